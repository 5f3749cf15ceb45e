/*
 * Writes diagnostics as the JSON lines that cargo prints for compiler messages.
 * compiler_message_json builds one span for each annotation and one child for each note, wraps
 * them in a diagnostic object and puts that beside the package's id, manifest and target. Byte
 * offsets become lines and columns through the SourceMap, which must be that of the text the
 * diagnostic's offsets refer to. build_finished_json writes the separate line that closes such a
 * stream.
 */
#include "diagnostic_json.hpp"

#include <algorithm>
#include <optional>

#include "json_writer.hpp"

namespace qm::tools {

namespace {

// An empty label is written as null, while text_value keeps an empty text as an empty string.
JsonValue string_or_null(std::string_view text) {
  return text.empty() ? JsonValue() : JsonValue::string(std::string(text));
}

JsonValue text_value(std::string_view text) { return JsonValue::string(std::string(text)); }

std::uint32_t characters(std::string_view line) {
  std::uint32_t n = 0;
  for (char c : line) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte "é" adds
    // one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The source lines that the range touches, each with the 1-based columns
// it highlights, the end exclusive.
JsonValue span_lines(const SourceMap& map, std::uint32_t begin, std::uint32_t end) {
  Position first = map.position(begin);
  Position last = map.position(end);
  JsonValue out = JsonValue::array();
  for (std::uint32_t line = first.line; line <= last.line; ++line) {
    std::string_view text = map.line_text(line);
    std::uint32_t from = line == first.line ? first.column : 1;
    // One past the last character, because the end is exclusive: a whole line of 10 characters is
    // highlighted from 1 to 11.
    std::uint32_t to = line == last.line ? last.column : characters(text) + 1;
    out.push(JsonValue::object()
                 .add("text", text_value(text))
                 .add("highlight_start", JsonValue::number(from))
                 .add("highlight_end", JsonValue::number(to)));
  }
  return out;
}

// Columns as the compiler's JSON counts them: the characters before the
// offset in its line, plus one.
JsonValue span_json(std::string_view file_name, const SourceMap& map, const Annotation& a,
                    bool primary, const Suggestion* suggestion) {
  std::uint32_t begin = a.begin;
  // An end before the begin is raised to it, giving an empty range instead of a reversed one.
  std::uint32_t end = std::max(a.end, a.begin);
  Position first = map.position(begin);
  Position last = map.position(end);
  JsonValue o = JsonValue::object();
  o.add("file_name", text_value(file_name))
      .add("byte_start", JsonValue::number(begin))
      .add("byte_end", JsonValue::number(end));
  o.add("line_start", JsonValue::number(first.line)).add("line_end", JsonValue::number(last.line));
  o.add("column_start", JsonValue::number(first.column))
      .add("column_end", JsonValue::number(last.column));
  o.add("is_primary", JsonValue::flag(primary));
  o.add("text", span_lines(map, begin, end));
  o.add("label", string_or_null(a.label));
  if (suggestion != nullptr) {
    o.add("suggested_replacement", text_value(suggestion->replacement));
    o.add("suggestion_applicability",
          text_value(suggestion->applicability == Suggestion::Applicability::MachineApplicable
                         ? "MachineApplicable"
                         : "MaybeIncorrect"));
  } else {
    // Both members are written even without a suggestion, so that every span has the same set of
    // members.
    o.add("suggested_replacement", JsonValue()).add("suggestion_applicability", JsonValue());
  }
  o.add("expansion", JsonValue());
  return o;
}

// Serves the message itself and its children alike; a child passes null for `rendered`, since the
// parent's text is the one given.
JsonValue diagnostic_object(std::string_view message, std::string_view level, JsonValue spans,
                            JsonValue children, JsonValue rendered) {
  JsonValue o = JsonValue::object();
  o.add("$message_type", text_value("diagnostic"));
  o.add("message", text_value(message)).add("code", JsonValue()).add("level", text_value(level));
  o.add("spans", std::move(spans)).add("children", std::move(children));
  o.add("rendered", std::move(rendered));
  return o;
}

// A note such as "help: ..." as a child diagnostic of its level.
JsonValue child_json(std::string_view file_name, const SourceMap& map, std::string_view note,
                     const Suggestion* suggestion) {
  // A note with neither prefix keeps its whole text at level "note".
  std::string_view level = "note";
  std::string_view text = note;
  for (std::string_view kind : {"help", "note"}) {
    // "help: add a comma" becomes level "help" with the text "add a comma". The test reads the
    // untouched `note`, so only one prefix is taken off: "note: help: x" keeps "help: x" as its
    // text.
    if (note.size() > kind.size() + 1 && note.substr(0, kind.size()) == kind &&
        note.substr(kind.size(), 2) == ": ") {
      level = kind;
      text = note.substr(kind.size() + 2);
    }
  }
  JsonValue spans = JsonValue::array();
  if (suggestion != nullptr) {
    // The replaced range is the child's own primary span, and its empty label comes out as null.
    Annotation at{suggestion->begin, suggestion->end, ""};
    spans.push(span_json(file_name, map, at, true, suggestion));
  }
  return diagnostic_object(text, level, std::move(spans), JsonValue::array(), JsonValue());
}

}  // namespace

std::string compiler_message_json(const CargoPackage& package, std::string_view file_name,
                                  const SourceMap& map, const Diagnostic& d,
                                  std::string_view rendered) {
  JsonValue spans = JsonValue::array();
  spans.push(span_json(file_name, map, d.primary, true, nullptr));
  if (d.secondary) spans.push(span_json(file_name, map, *d.secondary, false, nullptr));
  JsonValue children = JsonValue::array();
  for (std::size_t k = 0; k < d.notes.size(); ++k) {
    // `note` is the index of the one note that the suggestion belongs to; the other children get
    // no span. An index past the last note would leave the suggestion out of the JSON.
    const Suggestion* offered = d.suggestion && d.suggestion->note == k ? &*d.suggestion : nullptr;
    children.push(child_json(file_name, map, d.notes[k], offered));
  }
  const char* level = d.severity == Diagnostic::Severity::Error ? "error" : "warning";
  JsonValue o = JsonValue::object();
  o.add("reason", text_value("compiler-message"));
  o.add("package_id", text_value(package.package_id));
  o.add("manifest_path", text_value(package.manifest_path));
  // The package's target is written once per package, and read back here
  // to be nested.
  std::optional<JsonValue> target = read_json(package.target_json);
  // A target text that cannot be read as JSON gives a null target, and the message is still
  // written.
  o.add("target", target ? std::move(*target) : JsonValue());
  // `rendered` is taken as the caller made it, so its form, short or coloured, is settled before
  // this call.
  o.add("message", diagnostic_object(d.message, level, std::move(spans), std::move(children),
                                     text_value(rendered)));
  return write_json(o);
}

std::string build_finished_json(bool success) {
  return write_json(JsonValue::object()
                        .add("reason", text_value("build-finished"))
                        .add("success", JsonValue::flag(success)));
}

}  // namespace qm::tools
