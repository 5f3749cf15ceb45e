#include "diagnostic_json.hpp"

#include <algorithm>

#include "json_writer.hpp"

namespace qm::tools {

namespace {

std::string optional_string(std::string_view text) {
  return text.empty() ? "null" : json_string(text);
}

// Columns as the compiler's JSON counts them: the characters before the
// offset in its line, plus one.
std::uint32_t column_of(const SourceMap& map, std::uint32_t offset) {
  return map.position(offset).column;
}

std::uint32_t characters(std::string_view line) {
  std::uint32_t n = 0;
  for (char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The source lines that the range touches, each with the 1-based columns
// it highlights, the end exclusive.
std::string span_lines(const SourceMap& map, std::uint32_t begin, std::uint32_t end) {
  Position first = map.position(begin);
  Position last = map.position(end);
  std::string out = "[";
  for (std::uint32_t line = first.line; line <= last.line; ++line) {
    std::string_view text = map.line_text(line);
    std::uint32_t from = line == first.line ? first.column : 1;
    std::uint32_t to = line == last.line ? last.column : characters(text) + 1;
    if (out.size() > 1) out += ',';
    out += JsonObject()
               .string("text", text)
               .number("highlight_start", from)
               .number("highlight_end", to)
               .finish();
  }
  return out + "]";
}

std::string span_json(std::string_view file_name, const SourceMap& map, const Annotation& a,
                      bool primary, const Suggestion* suggestion) {
  std::uint32_t begin = a.begin;
  std::uint32_t end = std::max(a.end, a.begin);
  Position first = map.position(begin);
  Position last = map.position(end);
  JsonObject o;
  o.string("file_name", file_name).number("byte_start", begin).number("byte_end", end);
  o.number("line_start", first.line).number("line_end", last.line);
  o.number("column_start", first.column).number("column_end", column_of(map, end));
  o.raw("is_primary", primary ? "true" : "false");
  o.raw("text", span_lines(map, begin, end));
  o.raw("label", optional_string(a.label));
  if (suggestion != nullptr) {
    o.string("suggested_replacement", suggestion->replacement);
    o.string("suggestion_applicability",
             suggestion->applicability == Suggestion::Applicability::MachineApplicable
                 ? "MachineApplicable"
                 : "MaybeIncorrect");
  } else {
    o.null("suggested_replacement").null("suggestion_applicability");
  }
  o.null("expansion");
  return o.finish();
}

std::string diagnostic_object(std::string_view message, std::string_view level,
                              const std::string& spans, const std::string& children,
                              std::string_view rendered, bool has_rendered) {
  JsonObject o;
  o.string("$message_type", "diagnostic");
  o.string("message", message).null("code").string("level", level);
  o.raw("spans", spans).raw("children", children);
  if (has_rendered) {
    o.string("rendered", rendered);
  } else {
    o.null("rendered");
  }
  return o.finish();
}

// A note such as "help: ..." as a child diagnostic of its level.
std::string child_json(std::string_view file_name, const SourceMap& map, std::string_view note,
                       const Suggestion* suggestion) {
  std::string_view level = "note";
  std::string_view text = note;
  for (std::string_view kind : {"help", "note"}) {
    if (note.size() > kind.size() + 1 && note.substr(0, kind.size()) == kind &&
        note.substr(kind.size(), 2) == ": ") {
      level = kind;
      text = note.substr(kind.size() + 2);
    }
  }
  std::string spans = "[";
  if (suggestion != nullptr) {
    Annotation at{suggestion->begin, suggestion->end, ""};
    spans += span_json(file_name, map, at, true, suggestion);
  }
  spans += "]";
  return diagnostic_object(text, level, spans, "[]", "", false);
}

}  // namespace

std::string compiler_message_json(const CargoPackage& package, std::string_view file_name,
                                  const SourceMap& map, const Diagnostic& d,
                                  std::string_view rendered) {
  std::string spans = "[" + span_json(file_name, map, d.primary, true, nullptr);
  if (d.secondary) spans += "," + span_json(file_name, map, *d.secondary, false, nullptr);
  spans += "]";
  std::string children = "[";
  for (std::size_t k = 0; k < d.notes.size(); ++k) {
    const Suggestion* offered = d.suggestion && d.suggestion->note == k ? &*d.suggestion : nullptr;
    if (children.size() > 1) children += ',';
    children += child_json(file_name, map, d.notes[k], offered);
  }
  children += "]";
  const char* level = d.severity == Diagnostic::Severity::Error ? "error" : "warning";
  JsonObject o;
  o.string("reason", "compiler-message");
  o.string("package_id", package.package_id);
  o.string("manifest_path", package.manifest_path);
  o.raw("target", package.target_json);
  o.raw("message", diagnostic_object(d.message, level, spans, children, rendered, true));
  return o.finish();
}

std::string build_finished_json(bool success) {
  return JsonObject()
      .string("reason", "build-finished")
      .raw("success", success ? "true" : "false")
      .finish();
}

}  // namespace qm::tools
