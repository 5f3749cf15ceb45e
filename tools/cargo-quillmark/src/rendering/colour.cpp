/*
 * Adds ANSI colours to a diagnostic that is already laid out as plain text. coloured_diagnostic
 * cuts the text into lines and feeds them in order to one Painter, which tells the kind of each
 * line from its position and characters alone. The arrow line fixes the gutter's width, on which
 * the reading of the later lines depends. Rows of marks also leave behind the colour for labels
 * hanging below them, so lines cannot be painted separately or out of order.
 */
#include "colour.hpp"

#include <vector>

namespace qm::tools {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kBlue = "\x1b[1m\x1b[94m";
constexpr std::string_view kRed = "\x1b[1m\x1b[91m";
constexpr std::string_view kYellow = "\x1b[1m\x1b[33m";

// Empty text writes no escape codes, which lets callers pass a remainder without testing it.
void paint(std::string& out, std::string_view style, std::string_view text) {
  if (text.empty()) return;
  out.append(style).append(text).append(kReset);
}

bool is_mark(char c) { return c == '^' || c == '-' || c == '_' || c == '|' || c == '/'; }

class Painter {
 public:
  Painter(bool warning, bool spans_lines)
      : level_(warning ? kYellow : kRed), spans_lines_(spans_lines) {}

  void line(std::string_view text, bool first, std::string& out) {
    if (first) return header(text, out);
    if (text.empty()) return;
    // The arrow's column is the width of the line numbers: in "  --> a.rs:12:5" it is 2, so in "12
    // | x" the number is the first two characters and " |" follows. Once found, it is not looked
    // for again.
    if (gutter_ == std::string_view::npos) {
      std::size_t arrow = text.find("--> ");
      if (arrow != std::string_view::npos && text.find_first_not_of(' ') == arrow) {
        gutter_ = arrow;
        out.append(text.substr(0, arrow));
        paint(out, kBlue, "--> ");
        out.append(text.substr(arrow + 4));
        return;
      }
    }
    // This line has no gutter, so it must be caught before the gutter tests, which would copy it
    // uncoloured.
    if (text == "...") return paint(out, kBlue, text);
    bool known = gutter_ != std::string_view::npos;
    if (known && text.size() > gutter_ + 3 && text.substr(gutter_, 3) == " = ") {
      return note(text, out);
    }
    // `known` is tested first because adding 2 to npos would wrap round to a small number. A line
    // that does not fit the gutter is copied as it is.
    if (!known || text.size() < gutter_ + 2 || text.substr(gutter_, 2) != " |") {
      out.append(text);
      return;
    }
    std::string_view number = text.substr(0, gutter_);
    std::string_view rest = text.substr(gutter_ + 2);
    // A number before the bar means source text; blanks there mean a row of marks or labels.
    bool numbered = number.find_first_not_of(' ') != std::string_view::npos;
    if (numbered) {
      paint(out, kBlue, number);
      out += ' ';
    } else {
      out.append(number).append(" ");
    }
    paint(out, kBlue, "|");
    if (numbered) return source(rest, out);
    marks(rest, out);
  }

 private:
  void header(std::string_view text, std::string& out) const {
    // The first ": " parts the severity from the message, so a later one stays in the bold
    // message.
    std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos) {
      out.append(text);
      return;
    }
    paint(out, level_, text.substr(0, colon));
    paint(out, kBold, text.substr(colon));
  }

  void note(std::string_view text, std::string& out) const {
    out.append(text.substr(0, gutter_ + 1));
    paint(out, kBlue, "= ");
    std::string_view body = text.substr(gutter_ + 3);
    std::size_t colon = body.find(": ");
    if (colon == std::string_view::npos) {
      out.append(body);
      return;
    }
    paint(out, kBold, body.substr(0, colon));
    out.append(body.substr(colon));
  }

  // A numbered line: its source text, after the drawing of a range over
  // several lines.
  void source(std::string_view rest, std::string& out) const {
    if (spans_lines_ && rest.size() >= 3) {
      out += ' ';
      // Column 0 after the bar is a blank and column 1 holds the drawing, if there is one; the
      // source text starts at column 2.
      if (rest[1] != ' ') {
        paint(out, level_, rest.substr(1, 1));
      } else {
        out += ' ';
      }
      out.append(rest.substr(2));
      return;
    }
    out.append(rest);
  }

  // A line below the source: runs of marks, each in its annotation's
  // colour, then the rightmost annotation's label; or the bar and the label
  // that hang below the leftmost annotation.
  void marks(std::string_view rest, std::string& out) {
    if (rest.empty()) return;
    if (spans_lines_) {
      std::size_t start = rest.find_first_not_of(' ');
      out.append(rest.substr(0, start));
      if (start != std::string_view::npos) paint(out, level_, rest.substr(start));
      return;
    }
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      out.append(rest);
      return;
    }
    // Tested before the lone bar, so that a label reading just "|" is still painted as a label.
    if (hanging_next_) {
      hanging_next_ = false;
      out.append(rest.substr(0, start));
      paint(out, hanging_, rest.substr(start));
      return;
    }
    if (rest.substr(start) == "|") {
      out.append(rest.substr(0, start));
      paint(out, hanging_, "|");
      hanging_next_ = true;
      return;
    }
    std::size_t i = 0;
    std::string_view last = level_;
    bool first_run = true;
    while (i < rest.size()) {
      if (rest[i] == ' ') {
        out += ' ';
        ++i;
        continue;
      }
      if (!is_mark(rest[i])) break;
      std::size_t j = i;
      while (j < rest.size() && rest[j] == rest[i]) ++j;
      // In " -- ^^^ bad" the dashes are blue and the carets take the severity's colour, which
      // `last` then carries to "bad". `hanging_` keeps the blue of the first run, for a label
      // below it.
      last = rest[i] == '-' ? kBlue : level_;
      if (first_run) hanging_ = last;
      first_run = false;
      paint(out, last, rest.substr(i, j - i));
      i = j;
    }
    paint(out, last, rest.substr(i));
  }

  std::string_view level_;
  bool spans_lines_;
  // npos until the arrow line has been seen.
  std::size_t gutter_ = std::string_view::npos;
  std::string_view hanging_ = kBlue;
  bool hanging_next_ = false;
};

}  // namespace

std::string coloured_diagnostic(std::string_view plain, bool warning, bool spans_lines) {
  Painter painter(warning, spans_lines);
  std::string out;
  out.reserve(plain.size() * 2);
  bool first = true;
  while (!plain.empty()) {
    std::size_t end = plain.find('\n');
    std::string_view text = plain.substr(0, end);
    painter.line(text, first, out);
    first = false;
    if (end == std::string_view::npos) break;
    // The break is written outside the painted runs, so no colour crosses a line. A final break is
    // kept and starts no further line.
    out += '\n';
    plain.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace qm::tools
