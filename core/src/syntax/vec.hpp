// A growable array with the part of std::vector's interface the core uses.
// Every clean build of a user's crate compiles the core, and <vector> alone
// costs each unit more than the core's largest source file; this header
// includes nothing heavier than <initializer_list>. The core is compiled at
// -Og or -O0, which inline little or nothing, and a compiler's cost follows
// the functions it emits, so the work is done once, by the element type
// erased functions of VecStorage, and an array of a new element type adds
// at most three small functions (destroy, copy and move one) to the units
// that use it: the members are forced inline and only forward.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "checks.hpp"
#include "lang.hpp"

namespace qm {

// Storage for `count` objects of `size` bytes. Throws std::bad_alloc when
// the request overflows or memory is short, as the standard containers do,
// so that the C entry's guard reports it the same way.
void* allocate_array(std::size_t count, std::size_t size);

// The capacity after `capacity` when one more element is wanted.
std::size_t grown_capacity(std::size_t capacity, std::size_t element_size);

// The storage of a Vec for any element type, which the functions below are
// told the size of and, when copying its bytes will not do, how to make and
// end one. Elements are relocated by copying their bytes, never by their
// move constructors: the element types of the core own their storage
// through pointers and none points into itself.
class VecStorage {
 public:
  // Ends the `count` elements at `data`; null for trivial element types.
  using DestroyFn = void (*)(void* data, std::size_t count);
  // Makes an element at `slot` from the one at `from`, a copy or a move;
  // null for trivial element types, whose bytes are copied.
  using CopyFn = void (*)(void* slot, const void* from);
  using MoveFn = void (*)(void* slot, void* from);

 protected:
  QM_INLINE constexpr VecStorage() noexcept {}

  // Ends every element and frees the storage; the array is empty after.
  void release(DestroyFn destroy) noexcept;
  // Ends the elements from `size` on.
  void truncate(std::size_t size, std::size_t element_size, DestroyFn destroy) noexcept;
  // New storage for `capacity` elements, which must exceed the size.
  void grow(std::size_t capacity, std::size_t element_size);
  // Appends a copy of, or what is moved out of, the element at `from`,
  // which may be one of this array's: it is read before the old storage is
  // freed. When making it throws, the array is as it was.
  void push_copy(std::size_t element_size, CopyFn copy, const void* from);
  void push_move(std::size_t element_size, MoveFn move, void* from);
  // Makes an empty array a copy of `count` elements at `items`, with room
  // for that many; when a copy throws, the array is empty again.
  void copy_from(const void* items, std::size_t count, std::size_t element_size, CopyFn copy,
                 DestroyFn destroy);
  // Assignments end the old elements only once the new ones are in place,
  // so `other` may be owned by one of them.
  void assign_copy(const VecStorage& other, std::size_t element_size, CopyFn copy,
                   DestroyFn destroy);
  void assign_move(VecStorage& other, DestroyFn destroy) noexcept;
  // Moves the elements from `at` on one place up, for a new element at
  // `at`; there must be room for one more.
  void open_gap(std::size_t at, std::size_t element_size) noexcept;
  void swap_storage(VecStorage& other) noexcept;

  // Takes the storage of `other`, which is left empty; this must be
  // empty. One call where a move is written: inlined, its six copies of a
  // word made every implicit move of a record that holds arrays larger
  // than its calls, in every unit.
  void take_storage(VecStorage& other) noexcept;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// What VecStorage calls to end, copy and move elements of a type that
// copying bytes will not do for.
template <typename T>
void destroy_elements(void* data, std::size_t count) {
  T* items = static_cast<T*>(data);
  for (std::size_t i = 0; i < count; ++i) items[i].~T();
}
template <typename T>
void copy_element(void* slot, const void* from) {
  ::new (Place{slot}) T(*static_cast<const T*>(from));
}
template <typename T>
void move_element(void* slot, void* from) {
  ::new (Place{slot}) T(move(*static_cast<T*>(from)));
}

template <typename T>
class Vec : private VecStorage {
  static constexpr bool kTrivial = __is_trivially_copyable(T);
  // The element's size, which for an array of pointers is a pointer's.
  static constexpr std::size_t kSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression)

  QM_INLINE static constexpr DestroyFn destroyer() {
    if constexpr (kTrivial) {
      return nullptr;
    } else {
      return &destroy_elements<T>;
    }
  }
  QM_INLINE static constexpr CopyFn copier() {
    if constexpr (kTrivial) {
      return nullptr;
    } else {
      return &copy_element<T>;
    }
  }

 public:
  QM_INLINE constexpr Vec() noexcept {}
  QM_INLINE Vec(std::initializer_list<T> items) {
    copy_from(items.begin(), items.size(), kSize, copier(), destroyer());
  }
  QM_INLINE Vec(const Vec& other) : VecStorage() {
    copy_from(other.data_, other.size_, kSize, copier(), destroyer());
  }
  QM_INLINE Vec(Vec&& other) noexcept : VecStorage() { take_storage(other); }
  QM_INLINE Vec& operator=(const Vec& other) {
    assign_copy(other, kSize, copier(), destroyer());
    return *this;
  }
  QM_INLINE Vec& operator=(Vec&& other) noexcept {
    assign_move(other, destroyer());
    return *this;
  }
  QM_INLINE ~Vec() { release(destroyer()); }

  QM_INLINE std::size_t size() const { return size_; }
  QM_INLINE std::size_t capacity() const { return capacity_; }
  QM_INLINE bool empty() const { return size_ == 0; }
  QM_INLINE T* data() { return static_cast<T*>(data_); }
  QM_INLINE const T* data() const { return static_cast<const T*>(data_); }
  QM_INLINE T& operator[](std::size_t i) {
    QM_CHECK_INDEX("Vec", i, size_);
    return data()[i];
  }
  QM_INLINE const T& operator[](std::size_t i) const {
    QM_CHECK_INDEX("Vec", i, size_);
    return data()[i];
  }
  QM_INLINE T* begin() { return data(); }
  QM_INLINE T* end() { return data() + size_; }
  QM_INLINE const T* begin() const { return data(); }
  QM_INLINE const T* end() const { return data() + size_; }
  QM_INLINE T& front() {
    QM_CHECK_STATE(size_ != 0, "Vec", "front() of an empty array");
    return data()[0];
  }
  QM_INLINE const T& front() const {
    QM_CHECK_STATE(size_ != 0, "Vec", "front() of an empty array");
    return data()[0];
  }
  QM_INLINE T& back() {
    QM_CHECK_STATE(size_ != 0, "Vec", "back() of an empty array");
    return data()[size_ - 1];
  }
  QM_INLINE const T& back() const {
    QM_CHECK_STATE(size_ != 0, "Vec", "back() of an empty array");
    return data()[size_ - 1];
  }

  // Trivial elements, the tokens and indices that the hot loops push, are
  // stored in place; the rest go through VecStorage.
  QM_INLINE void push_back(const T& value) {
    if constexpr (kTrivial) {
      if (size_ != capacity_) {
        ::new (Place{data() + size_}) T(value);
        ++size_;
        return;
      }
    }
    push_copy(kSize, copier(), &value);
  }
  QM_INLINE void push_back(T&& value) {
    if constexpr (kTrivial) {
      push_back(static_cast<const T&>(value));
    } else {
      push_move(kSize, &move_element<T>, &value);
    }
  }
  // Constructs the element first, so it may be made from this array's own
  // elements.
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(forward<Args>(args)...));
    return back();
  }
  // Moves the elements from `position` on one place up to make room.
  void insert(const T* position, T value) {
    const std::size_t at = static_cast<std::size_t>(position - data());
    QM_CHECK_LIMIT("Vec insert position", at, size_);
    if (size_ == capacity_) grow(grown_capacity(capacity_, kSize), kSize);
    open_gap(at, kSize);
    ::new (Place{data() + at}) T(move(value));
  }
  QM_INLINE void pop_back() {
    QM_CHECK_STATE(size_ != 0, "Vec", "pop_back() of an empty array");
    --size_;
    data()[size_].~T();
  }
  QM_INLINE void clear() { truncate(0, kSize, destroyer()); }
  QM_INLINE void reserve(std::size_t capacity) {
    if (capacity > capacity_) grow(capacity, kSize);
  }
  // New elements are value-initialised, as std::vector's are.
  void resize(std::size_t size) {
    if (size < size_) {
      truncate(size, kSize, destroyer());
      return;
    }
    reserve(size);
    for (; size_ < size; ++size_) ::new (Place{data() + size_}) T();
  }
  QM_INLINE void swap(Vec& other) noexcept { swap_storage(other); }
};

}  // namespace qm
