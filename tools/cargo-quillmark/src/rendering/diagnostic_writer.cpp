/*
 * Turns one diagnostic into text and appends it to one of the caller's two buffers; nothing here
 * writes to a stream. `failure` wraps a bare message and byte range in a `Diagnostic` and passes
 * it to `write`, which renders the plain text first and derives colour and JSON from it. `finish`
 * belongs after the last `write`, since its line closes the JSON stream.
 */
#include "diagnostic_writer.hpp"

#include "colour.hpp"
#include "diagnostic_json.hpp"
#include "diagnostics/char_width.hpp"
#include "diagnostics/snippet.hpp"

namespace qm::tools {

namespace {

// The end is exclusive, so the last byte covered is `end - 1`: for [10, 14) the lines of bytes 10
// and 13 are compared. An empty range counts as one line.
bool spans_lines(const SourceMap& map, const Diagnostic& d) {
  return d.primary.end > d.primary.begin &&
         map.position(d.primary.begin).line != map.position(d.primary.end - 1).line;
}

// The compiler's short format: `path:line:column: error: message`, and the
// primary label after one more colon. `path` is shown already: its control
// characters, like the message's, reach no terminal raw.
std::string short_form(const SourceMap& map, const std::string& path, const Diagnostic& d) {
  Position at = map.position(d.primary.begin);
  std::string out = path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
  out += d.severity == Diagnostic::Severity::Error ? "error: " : "warning: ";
  out += shown_line(d.message);
  if (!d.primary.label.empty()) out += ": " + shown_line(d.primary.label);
  return out + "\n";
}

// The short form with its severity and message coloured; the location
// stays plain, as the compiler prints it.
std::string coloured_short(const std::string& line, const std::string& path, bool warning) {
  // The search starts behind the path and its colon, so a ": " inside the path is not taken for
  // the end of the location. In `a.rs:3:5: error: x` it starts at 5, finds 8, and the coloured
  // part begins at 10.
  std::size_t head = line.find(": ", path.size() + 1);
  head = head == std::string::npos ? 0 : head + 2;
  return line.substr(0, head) + coloured_diagnostic(line.substr(head), warning, false);
}

}  // namespace

void DiagnosticWriter::failure(const SourceFile& source, const SourceMap& map,
                               const std::string& message, std::uint32_t begin, std::uint32_t end,
                               std::string& out, std::string& err) {
  Diagnostic d;
  d.message = message;
  d.primary = Annotation{begin, end, ""};
  write(source, map, d, out, err);
}

void DiagnosticWriter::write(const SourceFile& source, const SourceMap& map, const Diagnostic& d,
                             std::string& out, std::string& err) {
  const bool warning = d.severity == Diagnostic::Severity::Warning;
  const bool json = format_.kind == MessageFormat::Kind::Json;
  const bool short_text =
      json ? format_.short_rendered : format_.kind == MessageFormat::Kind::Short;
  const std::string shown_path = short_text ? shown_line(source.path) : std::string();
  std::string plain =
      short_text ? short_form(map, shown_path, d) : render_snippet(map, source.path, d);
  auto coloured = [&] {
    return short_text ? coloured_short(plain, shown_path, warning)
                      : coloured_diagnostic(plain, warning, spans_lines(map, d));
  };
  if (!json || format_.render_diagnostics) {
    err += colour_ ? coloured() : plain;
    return;
  }
  // The colour setting has no say here: only the message format decides whether `rendered` carries
  // escapes.
  std::string rendered = format_.ansi_rendered ? coloured() : plain;
  out += compiler_message_json(packages_.package_of(source.path), source.path, map, d, rendered);
  out += '\n';
}

std::string DiagnosticWriter::finish(bool success) const {
  if (format_.kind != MessageFormat::Kind::Json) return "";
  return build_finished_json(success) + "\n";
}

}  // namespace qm::tools
