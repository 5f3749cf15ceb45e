// The element type erased work of every Vec. It runs seldom, when an array
// grows or is copied, so it is compiled with the plain part of the core.
#include "bytes.hpp"
#include "vec.hpp"

namespace qm {

namespace {

char* element_at(void* data, std::size_t index, std::size_t element_size) {
  return static_cast<char*>(data) + index * element_size;
}

// Appends the element that `make` constructs at a slot, growing first when
// full: the new element is made in the new storage while the old one, which
// it may be made from, still holds the old elements' bytes.
template <typename Make>
void push_made(void*& data, std::size_t& size, std::size_t& capacity, std::size_t element_size,
               Make make) {
  // With room to spare the new element is built in place; size goes up only after make returns, so
  // a throw leaves the array unchanged.
  if (size != capacity) {
    make(element_at(data, size, element_size));
    ++size;
    return;
  }
  const std::size_t grown = grown_capacity(capacity, element_size);
  void* fresh = allocate_array(grown, element_size);
  try {
    make(element_at(fresh, size, element_size));
  } catch (...) {
    ::operator delete(fresh);
    throw;
  }
  // These bytes are copied after make, so an element that was the source arrives in its moved-from
  // state. The old block is then freed without destructors, because the copies own its contents
  // now.
  if (size != 0) copy_bytes(fresh, data, size * element_size);
  ::operator delete(data);
  data = fresh;
  capacity = grown;
  ++size;
}

}  // namespace

void VecStorage::release(DestroyFn destroy) noexcept {
  if (destroy != nullptr && size_ != 0) destroy(data_, size_);
  ::operator delete(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

// `size` must not exceed size_, since a larger value would count slots that hold no element.
// Capacity is kept for reuse.
void VecStorage::truncate(std::size_t size, std::size_t element_size, DestroyFn destroy) noexcept {
  if (destroy != nullptr && size < size_)
    destroy(element_at(data_, size, element_size), size_ - size);
  size_ = size;
}

void VecStorage::grow(std::size_t capacity, std::size_t element_size) {
  void* fresh = allocate_array(capacity, element_size);
  if (size_ != 0) copy_bytes(fresh, data_, size_ * element_size);
  ::operator delete(data_);
  data_ = fresh;
  capacity_ = capacity;
}

void VecStorage::push_copy(std::size_t element_size, CopyFn copy, const void* from) {
  push_made(data_, size_, capacity_, element_size, [&](void* slot) {
    if (copy == nullptr) {
      copy_bytes(slot, from, element_size);
    } else {
      copy(slot, from);
    }
  });
}

void VecStorage::push_move(std::size_t element_size, MoveFn move, void* from) {
  push_made(data_, size_, capacity_, element_size, [&](void* slot) { move(slot, from); });
}

void VecStorage::copy_from(const void* items, std::size_t count, std::size_t element_size,
                           CopyFn copy, DestroyFn destroy) {
  if (count == 0) return;
  data_ = allocate_array(count, element_size);
  capacity_ = count;
  if (copy == nullptr) {
    copy_bytes(data_, items, count * element_size);
    size_ = count;
    return;
  }
  const char* from = static_cast<const char*>(items);
  try {
    for (; size_ < count; ++size_)
      copy(element_at(data_, size_, element_size), from + size_ * element_size);
  } catch (...) {
    // A Vec constructor that throws never runs its destructor, so the partial copy is freed here;
    // size_ counts exactly the elements finished so far.
    release(destroy);
    throw;
  }
}

void VecStorage::assign_copy(const VecStorage& other, std::size_t element_size, CopyFn copy,
                             DestroyFn destroy) {
  if (this == &other) return;
  // If copying throws, this array has not been touched. VecStorage has no destructor that frees,
  // so the old storage, swapped into `copied`, must be released by hand.
  VecStorage copied;
  copied.copy_from(other.data_, other.size_, element_size, copy, destroy);
  swap_storage(copied);
  copied.release(destroy);
}

void VecStorage::assign_move(VecStorage& other, DestroyFn destroy) noexcept {
  if (this == &other) return;
  VecStorage taken;
  taken.take_storage(other);
  swap_storage(taken);
  // `other` is already empty here, so if ending the old elements destroys it, the block this array
  // took over survives.
  taken.release(destroy);
}

void VecStorage::take_storage(VecStorage& other) noexcept {
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

void VecStorage::open_gap(std::size_t at, std::size_t element_size) noexcept {
  if (at < size_) {
    // With size_ 5 and `at` 2, elements 2 to 4 move to places 3 to 5; the ranges overlap, so the
    // move must allow for that.
    move_bytes(element_at(data_, at + 1, element_size), element_at(data_, at, element_size),
               (size_ - at) * element_size);
  }
  // The slot at `at` is already counted but holds no live element, so the caller must construct
  // one there at once.
  ++size_;
}

void VecStorage::swap_storage(VecStorage& other) noexcept {
  swap_plain(data_, other.data_);
  swap_plain(size_, other.size_);
  swap_plain(capacity_, other.capacity_);
}

}  // namespace qm
