/*
 * Works out how many terminal columns text takes and rewrites it so that it is displayed at that
 * width. columns_before measures a line up to a byte offset and shown_line makes the printable
 * form. The two must agree on each character, or markers placed by column would drift from the
 * text above them: a change to char_columns usually needs one in shown_line.
 */
#include "char_width.hpp"

#include <algorithm>
#include <iterator>

#include "syntax/utf8.hpp"

namespace qm::tools {

namespace char_width_tables {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// A tab counts the same wherever it stands, not up to the next tab stop; shown_line writes it as
// that many spaces.
constexpr std::uint32_t kTabColumns = 4;

// Sorted, inclusive. The East Asian Width classes W and F and the emoji
// that terminals show two columns wide.
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Sorted, inclusive: combining marks, zero-width characters, variation
// selectors and the emoji modifiers that join the character before them.
constexpr CodeRange kZero[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x200B, 0x200F}, {0x2060, 0x2064},   {0x20D0, 0x20FF},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

// upper_bound finds the first range that starts after `c`, so only the one before it can hold `c`.
// In kWide, 0x231B lands on the range {0x231A, 0x231B} and is in it, while 0x231C lands there too
// but lies past its last. This relies on sorted ranges that do not overlap.
template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  const CodeRange* end = ranges + N;
  const CodeRange* it = std::upper_bound(
      ranges, end, c, [](char32_t value, const CodeRange& r) { return value < r.first; });
  return it != ranges && c <= std::prev(it)->last;
}

}  // namespace
}  // namespace char_width_tables

// The bidirectional embedding, override and isolate controls, which can make a terminal show
// characters in another order than the source holds them.
bool is_text_flow_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::uint32_t char_columns(char32_t c) {
  using namespace char_width_tables;
  if (c == '\t') return kTabColumns;
  // Control characters and flow controls count as one column because shown_line puts one visible
  // sign in place of each.
  if (c < 0x300 || is_text_flow_control(c)) return 1;
  // Must come before kWide: the emoji modifiers 0x1F3FB to 0x1F3FF also lie inside its range
  // 0x1F3F8 to 0x1F43E and would count as two.
  if (in_ranges(kZero, c)) return 0;
  return in_ranges(kWide, c) ? 2 : 1;
}

// An offset inside a character counts the whole character: for `世界`, 3 bytes each, offset 4 gives
// 4 columns. An offset past the line is cut to its length.
std::uint32_t columns_before(std::string_view line, std::size_t bytes) {
  std::uint32_t columns = 0;
  std::size_t i = 0;
  bytes = std::min(bytes, line.size());
  while (i < bytes) {
    qm::Char ch = qm::char_at(line, i);
    columns += ch.code == qm::kEof ? 1 : char_columns(ch.code);
    i += ch.len == 0 ? 1 : ch.len;
  }
  return columns;
}

std::string shown_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const qm::Char ch = qm::char_at(line, i);
    const std::size_t len = ch.len == 0 ? 1 : ch.len;
    const char32_t c = ch.code;
    if (c == '\t') {
      out.append(char_columns(U'\t'), ' ');
    } else if (c < 0x20 || c == 0x7F) {
      // The control pictures: U+2400 for NUL up to U+241F, and U+2421 for DEL.
      const char32_t picture = c == 0x7F ? 0x2421 : 0x2400 + c;
      // Written as three UTF-8 bytes: escape, 0x1B, becomes U+241B, the bytes E2 90 9B.
      out += static_cast<char>(0xE0 | (picture >> 12));
      out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (picture & 0x3F));
    } else if (is_text_flow_control(c)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (c != 0x200D) {
      // The zero-width joiner U+200D is dropped, so joined emoji appear side by side, each with
      // the width that char_columns gives it.
      out.append(line.substr(i, len));
    }
    i += len;
  }
  return out;
}

// Splits at `\n` first, since shown_line would turn a line break into a picture. A final `\n` is
// kept, and a `\r` before it shows as U+240D.
std::string shown_lines(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t stop = text.find('\n', at);
    if (stop == std::string_view::npos) stop = text.size();
    out += shown_line(text.substr(at, stop - at));
    if (stop < text.size()) out += '\n';
    at = stop + 1;
  }
  return out;
}

// Aligns to the right: 7 at width 3 gives two spaces and `7`. A number longer than the width is
// written in full.
std::string padded_number(std::uint32_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

}  // namespace qm::tools
