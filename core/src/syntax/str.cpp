/*
 * Searches and compares byte views and manages the storage of the owned string. A capacity of 0
 * means the string points at the shared empty literal, so nothing is freed or written until grow()
 * has allocated. Growing appends go through grow(), while assign(), insert() and copy assignment
 * build a separate string first and then move it in, which leaves the old value intact if
 * allocation throws.
 */
#include "str.hpp"

#include <new>

#include "bytes.hpp"
#include "vec.hpp"

namespace qm {

std::size_t StrView::find(StrView needle, std::size_t pos) const {
  // Checking `pos` first keeps the subtraction from wrapping.
  if (pos > size_ || needle.size_ > size_ - pos) return npos;
  if (needle.size_ == 0) return pos;
  const std::size_t last = size_ - needle.size_;
  while (pos <= last) {
    // Only starts that leave room for the whole needle are scanned: for "ab" in "abcab" from 1,
    // `last` is 3, three bytes are searched and the match is at 3.
    const char* first = find_byte(data_ + pos, needle.data_[0], last - pos + 1);
    if (first == nullptr) return npos;
    pos = static_cast<std::size_t>(first - data_);
    if (compare_bytes(data_ + pos, needle.data_, needle.size_) == 0) return pos;
    ++pos;
  }
  return npos;
}

StrView StrView::substr(std::size_t pos, std::size_t count) const {
  if (pos > size_) pos = size_;
  const std::size_t rest = size_ - pos;
  // Comparing with the rest, not adding to `pos`, lets a count of npos mean "to the end" without
  // overflow.
  return StrView(data_ + pos, count < rest ? count : rest);
}

bool operator==(StrView a, StrView b) {
  return a.size() == b.size() && (a.empty() || compare_bytes(a.data(), b.data(), a.size()) == 0);
}

Str::Str(Str&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  // Leaves `other` with capacity 0, so its destructor doesn't free the buffer taken over here.
  other.release();
}

Str::~Str() {
  if (capacity_ != 0) ::operator delete(data_);
}

void Str::push_back(char c) {
  // Also true for an empty string without storage, so the shared NUL is not overwritten.
  if (size_ == capacity_) grow(size_ + 1);
  data_[size_] = c;
  data_[++size_] = '\0';
}

Str operator+(Str text, StrView more) {
  text.append(more);
  return text;
}

int StrView::compare(StrView other) const {
  const std::size_t common = size_ < other.size_ ? size_ : other.size_;
  const int order = common == 0 ? 0 : compare_bytes(data_, other.data_, common);
  if (order != 0) return order;
  if (size_ == other.size_) return 0;
  // With equal common bytes the shorter comes first: "ab" against "abc" gives -1.
  return size_ < other.size_ ? -1 : 1;
}

Str& Str::operator=(const Str& other) {
  if (this != &other) {
    Str copy(other);
    *this = move(copy);
  }
  return *this;
}

Str& Str::operator=(Str&& other) noexcept {
  // Without this test, self-move would free the buffer it is about to keep.
  if (this != &other) {
    if (capacity_ != 0) ::operator delete(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.release();
  }
  return *this;
}

void Str::grow(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Doubling keeps repeated appends amortised: at capacity 15, a request for 16 gives 30, in 31
  // bytes with the NUL. Where doubling would overflow, the exact request is used.
  const std::size_t doubled =
      capacity_ > static_cast<std::size_t>(-1) / 2 ? capacity : capacity_ * 2;
  std::size_t chosen = doubled > capacity ? doubled : capacity;
  if (chosen < 15) chosen = 15;
  if (chosen == static_cast<std::size_t>(-1)) throw std::bad_alloc();
  auto* fresh = static_cast<char*>(allocate_array(chosen + 1, 1));
  // The extra byte is the NUL; the old buffer is released only after this copy.
  copy_bytes(fresh, data_, size_ + 1);
  if (capacity_ != 0) ::operator delete(data_);
  data_ = fresh;
  capacity_ = chosen;
}

void Str::append(StrView text) {
  if (text.empty()) return;
  // Text from inside this string fits before the end, or moves with it.
  if (text.size() <= capacity_ - size_) {
    copy_bytes(data_ + size_, text.data(), text.size());
    size_ += text.size();
    data_[size_] = '\0';
  } else {
    append_grown(text);
  }
}

Str::Str(const char* text) { append(text); }

Str::Str(const Str& other) : Str(other.view()) {}

void Str::append_grown(StrView text) {
  if (text.size() > static_cast<std::size_t>(-1) - size_) throw std::bad_alloc();
  // `text` may lie inside this string: copy it before the storage moves.
  if (size_ + text.size() > capacity_) {
    // Compared as integers, because ordering pointers into unrelated arrays is unspecified. The
    // offset from the old base outlives the move and locates the text in the new buffer.
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    const bool inside = at >= base && at < base + size_;
    grow(size_ + text.size());
    if (inside) text = StrView(data_ + (at - base), text.size());
  }
  copy_bytes(data_ + size_, text.data(), text.size());
  size_ += text.size();
  data_[size_] = '\0';
}

void Str::append(std::size_t count, char c) {
  if (count == 0) return;
  if (count > static_cast<std::size_t>(-1) - size_) throw std::bad_alloc();
  grow(size_ + count);
  fill_bytes(data_ + size_, c, count);
  size_ += count;
  data_[size_] = '\0';
}

void Str::assign(const char* data, std::size_t size) {
  // `data` may point into this string, whose buffer stays alive until the move.
  Str fresh;
  fresh.append(StrView(data, size));
  *this = move(fresh);
}

void Str::insert(std::size_t pos, StrView text) {
  QM_CHECK_LIMIT("Str insert position", pos, size_);
  // Built apart, so `text` may be part of this string; inserting "X" at 1 in "ab" joins "a", "X"
  // and "b".
  Str joined;
  joined.reserve(size_ + text.size());
  joined.append(view().substr(0, pos));
  joined.append(text);
  joined.append(view().substr(pos));
  *this = move(joined);
}

void append_decimal(std::size_t value, Str& out) {
  // Twenty digits hold the largest 64-bit value. They come out lowest first, hence the backward
  // loop, and the do-while writes "0" for zero.
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n != 0) out.push_back(digits[--n]);
}

void append_hex(std::uint32_t value, Str& out) {
  // Eight digits cover 32 bits; 255 gives "ff".
  char digits[8];
  std::size_t n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value % 16];
    value /= 16;
  } while (value != 0);
  while (n != 0) out.push_back(digits[--n]);
}

}  // namespace qm
