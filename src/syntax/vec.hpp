// A growable array with the part of std::vector's interface the core uses.
// Every clean build of a user's crate compiles the core, and <vector> alone
// costs each unit more than the core's largest source file; this header
// includes nothing heavier than <new>. The core is compiled at -Og or -O0,
// which inline little or nothing, so the code is shaped for that: trivially
// copyable elements (tokens, indices, pointers) share one out-of-line
// growth function, and the accessors are forced inline.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>

#include "lang.hpp"

namespace qm {

// Storage for `count` objects of `size` bytes. Throws std::bad_alloc when
// the request overflows or memory is short, as the standard containers do,
// so that the C entry's guard reports it the same way.
void* allocate_array(std::size_t count, std::size_t size);

// The capacity after `capacity` when one more element is wanted.
std::size_t grown_capacity(std::size_t capacity, std::size_t element_size);

// Moves `size` trivially copyable elements of `element_size` bytes into
// new storage for `capacity` of them and frees the old one.
void* reallocate_trivial(void* data, std::size_t size, std::size_t capacity,
                         std::size_t element_size);

// Elements are moved, never copied, when the storage grows, and their move
// constructors must not throw. Allocation failure throws std::bad_alloc and
// leaves the array as it was.
template <typename T>
class Vec {
  static constexpr bool kTrivial = __is_trivially_copyable(T);
  // The element's size, which for an array of pointers is a pointer's.
  static constexpr std::size_t kSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression)

 public:
  Vec() noexcept = default;
  Vec(std::initializer_list<T> items) : Vec() {
    reserve(items.size());
    for (const T& item : items) push_back(item);
  }
  Vec(const Vec& other) : Vec() {
    reserve(other.size_);
    if constexpr (kTrivial) {
      if (other.size_ != 0) std::memcpy(data_, other.data_, other.size_ * kSize);
      size_ = other.size_;
    } else {
      for (const T& item : other) push_back(item);
    }
  }
  QM_INLINE Vec(Vec&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      Vec copy(other);
      swap(copy);
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      Vec taken(move(other));
      swap(taken);
    }
    return *this;
  }
  ~Vec() {
    destroy_from(0);
    ::operator delete(data_);
  }

  QM_INLINE std::size_t size() const { return size_; }
  QM_INLINE std::size_t capacity() const { return capacity_; }
  QM_INLINE bool empty() const { return size_ == 0; }
  QM_INLINE T* data() { return data_; }
  QM_INLINE const T* data() const { return data_; }
  QM_INLINE T& operator[](std::size_t i) { return data_[i]; }
  QM_INLINE const T& operator[](std::size_t i) const { return data_[i]; }
  QM_INLINE T* begin() { return data_; }
  QM_INLINE T* end() { return data_ + size_; }
  QM_INLINE const T* begin() const { return data_; }
  QM_INLINE const T* end() const { return data_ + size_; }
  QM_INLINE T& front() { return data_[0]; }
  QM_INLINE const T& front() const { return data_[0]; }
  QM_INLINE T& back() { return data_[size_ - 1]; }
  QM_INLINE const T& back() const { return data_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == capacity_) {
      grow_and_push(value);
    } else {
      ::new (Place{data_ + size_}) T(value);
      ++size_;
    }
  }
  void push_back(T&& value) {
    if (size_ == capacity_) {
      grow_and_push(move(value));
    } else {
      ::new (Place{data_ + size_}) T(move(value));
      ++size_;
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
    const std::size_t at = static_cast<std::size_t>(position - data_);
    push_back(move(value));
    for (std::size_t i = size_ - 1; i > at; --i) {
      T moved(move(data_[i]));
      data_[i] = move(data_[i - 1]);
      data_[i - 1] = move(moved);
    }
  }
  void pop_back() {
    --size_;
    data_[size_].~T();
  }
  void clear() { destroy_from(0); }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }
  // New elements are value-initialised, as std::vector's are.
  void resize(std::size_t size) {
    if (size < size_) {
      destroy_from(size);
      return;
    }
    reserve(size);
    for (; size_ < size; ++size_) ::new (Place{data_ + size_}) T();
  }
  void swap(Vec& other) noexcept {
    swap_plain(data_, other.data_);
    swap_plain(size_, other.size_);
    swap_plain(capacity_, other.capacity_);
  }

 private:
  // `value` may be an element of this array: it is taken before the
  // storage moves.
  template <typename U>
  void grow_and_push(U&& value) {
    T taken(forward<U>(value));
    grow(grown_capacity(capacity_, kSize));
    ::new (Place{data_ + size_}) T(move(taken));
    ++size_;
  }

  // New storage for `capacity` elements, which must exceed the size.
  void grow(std::size_t capacity) {
    if constexpr (kTrivial) {
      data_ = static_cast<T*>(reallocate_trivial(data_, size_, capacity, kSize));
    } else {
      static_assert(noexcept(T(move(*static_cast<T*>(nullptr)))),
                    "elements move into new storage with nothing to undo a throwing move");
      T* fresh = static_cast<T*>(allocate_array(capacity, kSize));
      for (std::size_t i = 0; i < size_; ++i) {
        ::new (Place{fresh + i}) T(move(data_[i]));
        data_[i].~T();
      }
      ::operator delete(data_);
      data_ = fresh;
    }
    capacity_ = capacity;
  }

  QM_INLINE void destroy_from(std::size_t size) noexcept {
    if constexpr (!kTrivial) {
      for (std::size_t i = size; i < size_; ++i) data_[i].~T();
    }
    size_ = size;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace qm
