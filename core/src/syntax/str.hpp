// Byte strings: a view and an owned, growable string, with the part of
// std::string_view's and std::string's interface the core uses. <string>
// and <string_view> are among the costliest standard headers to parse, and
// every unit of the core would pay for them; these need no standard header
// but <cstddef> and <cstdint>.
// Text is bytes: comparisons and searches never look at encodings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.hpp"
#include "checks.hpp"
#include "lang.hpp"

namespace qm {

// A non-owning [data, data + size) of bytes; it must not outlive them.
class StrView {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  QM_INLINE constexpr StrView() noexcept {}
  QM_INLINE constexpr StrView(const char* data, std::size_t size) noexcept
      : data_(data), size_(size) {}
  // A NUL-terminated string, such as a literal; never null.
  QM_INLINE constexpr StrView(const char* text) noexcept  // NOLINT(google-explicit-constructor)
      : data_(text),
        size_((QM_CHECK_STATE(text != nullptr, "StrView", "made from a null pointer"),
               __builtin_strlen(text))) {}
  // Any contiguous string of char with data() and size(): an owned Str, and
  // for the tools and tests, the standard library's strings.
  template <typename S,
            typename = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data()),
                                static_cast<std::size_t>(static_cast<const S*>(nullptr)->size()))>
  QM_INLINE constexpr StrView(const S& text) noexcept  // NOLINT(google-explicit-constructor)
      : data_(text.data()), size_(text.size()) {}

  // For the tools and tests: any string type made from a pointer and a
  // length, such as the standard library's.
  template <typename S, typename = decltype(S(static_cast<const char*>(nullptr), std::size_t{}))>
  explicit operator S() const {
    return S(data_, size_);
  }

  QM_INLINE constexpr const char* data() const { return data_; }
  QM_INLINE constexpr std::size_t size() const { return size_; }
  QM_INLINE constexpr bool empty() const { return size_ == 0; }
  QM_INLINE constexpr char operator[](std::size_t i) const {
    QM_CHECK_INDEX("StrView", i, size_);
    return data_[i];
  }
  QM_INLINE constexpr const char* begin() const { return data_; }
  QM_INLINE constexpr const char* end() const { return data_ + size_; }
  QM_INLINE constexpr char front() const {
    QM_CHECK_STATE(size_ != 0, "StrView", "front() of an empty view");
    return data_[0];
  }
  QM_INLINE constexpr char back() const {
    QM_CHECK_STATE(size_ != 0, "StrView", "back() of an empty view");
    return data_[size_ - 1];
  }

  // At most `count` bytes from `pos`; `pos` past the end gives an empty view.
  // Out of line: inlined, it made the code around every use larger than a
  // call, in every unit.
  StrView substr(std::size_t pos, std::size_t count = npos) const;
  QM_INLINE constexpr void remove_prefix(std::size_t count) {
    QM_CHECK_LIMIT("StrView remove_prefix count", count, size_);
    data_ += count;
    size_ -= count;
  }
  QM_INLINE constexpr void remove_suffix(std::size_t count) {
    QM_CHECK_LIMIT("StrView remove_suffix count", count, size_);
    size_ -= count;
  }

  // The first offset at or after `pos` where `c` or `needle` starts, or npos.
  QM_INLINE std::size_t find(char c, std::size_t pos = 0) const {
    if (pos >= size_) return npos;
    const char* found = find_byte(data_ + pos, c, size_ - pos);
    return found == nullptr ? npos : static_cast<std::size_t>(found - data_);
  }
  std::size_t find(StrView needle, std::size_t pos = 0) const;
  bool starts_with(StrView prefix) const {
    return prefix.size_ <= size_ &&
           (prefix.size_ == 0 || compare_bytes(data_, prefix.data_, prefix.size_) == 0);
  }

  // Byte-wise order, each byte taken as unsigned, a prefix first: the order
  // of std::string.
  int compare(StrView other) const;

 private:
  const char* data_ = "";
  std::size_t size_ = 0;
};

// Out of line, as the moves and the destructor of Str are: inlined, each
// made the code around every use several times larger than a call, in
// every unit, for a few instructions of a derive saved.
bool operator==(StrView a, StrView b);
QM_INLINE bool operator!=(StrView a, StrView b) { return !(a == b); }
QM_INLINE bool operator<(StrView a, StrView b) { return a.compare(b) < 0; }

// An owned string of bytes, always followed by a NUL byte that is not part
// of it. Allocation failure throws std::bad_alloc and leaves it unchanged.
class Str {
 public:
  QM_INLINE constexpr Str() noexcept {}
  QM_INLINE explicit Str(StrView text) { append(text); }
  Str(const char* text);  // NOLINT(google-explicit-constructor)
  QM_INLINE Str(std::size_t count, char c) { append(count, c); }
  Str(const Str& other);
  Str(Str&& other) noexcept;
  Str& operator=(const Str& other);
  Str& operator=(Str&& other) noexcept;
  ~Str();

  // Read only: an empty string's bytes are a shared literal, so no
  // accessor hands out a pointer or reference to write through; text
  // changes through the members below, which make room first.
  QM_INLINE const char* data() const { return data_; }
  QM_INLINE const char* c_str() const { return data_; }
  QM_INLINE std::size_t size() const { return size_; }
  QM_INLINE bool empty() const { return size_ == 0; }
  QM_INLINE char operator[](std::size_t i) const {
    QM_CHECK_INDEX("Str", i, size_);
    return data_[i];
  }
  QM_INLINE const char* begin() const { return data_; }
  QM_INLINE const char* end() const { return data_ + size_; }
  QM_INLINE char front() const {
    QM_CHECK_STATE(size_ != 0, "Str", "front() of an empty string");
    return data_[0];
  }
  QM_INLINE char back() const {
    QM_CHECK_STATE(size_ != 0, "Str", "back() of an empty string");
    return data_[size_ - 1];
  }
  QM_INLINE StrView view() const { return StrView(data_, size_); }
  template <typename S, typename = decltype(S(static_cast<const char*>(nullptr), std::size_t{}))>
  explicit operator S() const {
    return S(data_, size_);
  }
  QM_INLINE StrView substr(std::size_t pos, std::size_t count = StrView::npos) const {
    return view().substr(pos, count);
  }
  QM_INLINE std::size_t find(char c, std::size_t pos = 0) const { return view().find(c, pos); }
  QM_INLINE std::size_t find(StrView needle, std::size_t pos = 0) const {
    return view().find(needle, pos);
  }
  QM_INLINE bool starts_with(StrView prefix) const { return view().starts_with(prefix); }

  // Out of line: inlined, it made every loop that builds text larger.
  void push_back(char c);
  QM_INLINE void pop_back() {
    QM_CHECK_STATE(size_ != 0, "Str", "pop_back() of an empty string");
    data_[--size_] = '\0';
  }
  void append(StrView text);
  void append(std::size_t count, char c);
  void assign(const char* data, std::size_t size);
  QM_INLINE void assign(StrView text) { assign(text.data(), text.size()); }
  QM_INLINE Str& operator+=(StrView text) {
    append(text);
    return *this;
  }
  QM_INLINE Str& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // `text` goes in before the byte at `pos`, which must be at most size().
  void insert(std::size_t pos, StrView text);
  QM_INLINE void reserve(std::size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }
  QM_INLINE void swap(Str& other) noexcept {
    swap_plain(data_, other.data_);
    swap_plain(size_, other.size_);
    swap_plain(capacity_, other.capacity_);
  }
  QM_INLINE void clear() {
    if (capacity_ != 0) data_[0] = '\0';
    size_ = 0;
  }

 private:
  // Room for at least `capacity` bytes and the NUL after them; amortised.
  void grow(std::size_t capacity);
  QM_INLINE void release() noexcept {
    data_ = const_cast<char*>(kEmpty);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    size_ = 0;
    capacity_ = 0;
  }
  void append_grown(StrView text);

  // The empty string points at a shared NUL, which is never written: every
  // write first makes room, an empty one has none, and no accessor gives
  // a way to write around that.
  char* data_ = const_cast<char*>(kEmpty);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;

  static constexpr const char* kEmpty = "";
};

// `text` followed by `more`.
Str operator+(Str text, StrView more);

// The decimal digits of `value`, as std::to_string writes them.
void append_decimal(std::size_t value, Str& out);
// The lower-case hexadecimal digits of `value`, no prefix, no leading zeros.
void append_hex(std::uint32_t value, Str& out);

}  // namespace qm
