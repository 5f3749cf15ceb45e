#include "message_merge.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "diagnostics/snippet.hpp"
#include "diagnostics/source_map.hpp"
#include "input/module_tree.hpp"
#include "rendering/colour.hpp"
#include "rendering/json_writer.hpp"
#include "syntax/utf8.hpp"

namespace qm::tools {

namespace message_merging {
namespace {

using Kind = JsonValue::Kind;

JsonValue* primary_span(JsonValue& message) {
  JsonValue* spans = message.find("spans");
  if (spans == nullptr || spans->kind != Kind::Array) return nullptr;
  for (JsonValue& s : spans->items) {
    const JsonValue* p = s.find("is_primary");
    if (p != nullptr && p->kind == Kind::Bool && p->boolean) return &s;
  }
  return nullptr;
}

qm::ByteRange span_range(const JsonValue& span) {
  const JsonValue* b = span.find("byte_start");
  const JsonValue* e = span.find("byte_end");
  if (b == nullptr || e == nullptr) return {0, 0};
  return {static_cast<std::uint32_t>(b->index()), static_cast<std::uint32_t>(e->index())};
}

std::string span_file(const JsonValue& span) {
  const JsonValue* f = span.find("file_name");
  return f != nullptr ? std::string(f->str()) : "";
}

std::string text_of(const JsonValue* v) { return v != nullptr ? std::string(v->str()) : ""; }

std::string code_of(const JsonValue& message) {
  const JsonValue* code = message.find("code");
  return code != nullptr ? text_of(code->find("code")) : "";
}

// Whether a span's text, from its first highlighted character, opens a doc
// comment: rustc counts `highlight_start` in characters, from 1.
bool opens_doc_comment(const JsonValue& span) {
  const JsonValue* lines = span.find("text");
  if (lines == nullptr || lines->items.empty()) return false;
  const JsonValue& first = lines->items.front();
  const std::string text = text_of(first.find("text"));
  const JsonValue* start = first.find("highlight_start");
  std::size_t skip = start != nullptr ? start->index(1) : 1;
  std::size_t at = 0;
  while (skip > 1 && at < text.size()) {
    const qm::Char c = qm::char_at(text, at);
    at += c.len == 0 ? 1 : c.len;
    --skip;
  }
  const std::string_view from = std::string_view(text).substr(at);
  for (std::string_view opener : {"///", "//!", "/**", "/*!"}) {
    if (from.substr(0, opener.size()) == opener) return true;
  }
  return false;
}

// Walks the suggestions of a message's children, the spans that carry a
// replacement: `keep` may move one, and says whether it stays.
template <typename Keep>
void filter_suggestions(JsonValue& message, Keep keep) {
  JsonValue* children = message.find("children");
  if (children == nullptr) return;
  for (JsonValue& c : children->items) {
    JsonValue* spans = c.find("spans");
    if (spans == nullptr) continue;
    std::vector<JsonValue> kept;
    for (JsonValue& s : spans->items) {
      const JsonValue* with = s.find("suggested_replacement");
      if (with == nullptr || with->is_null() || keep(s)) kept.push_back(std::move(s));
    }
    spans->items = std::move(kept);
  }
}

// A suggestion that would put a name in place of a doc comment, where the
// checks know no message to move it into (an item that a macro made): it
// goes, and the help stays as words.
bool drop_doc_comment_suggestions(JsonValue& message) {
  bool dropped = false;
  filter_suggestions(message, [&](const JsonValue& s) {
    if (!opens_doc_comment(s)) return true;
    dropped = true;
    return false;
  });
  return dropped;
}

// Level, message and spans: what makes two diagnostics the same one.
std::string key_of(const JsonValue& message) {
  std::string key = text_of(message.find("level")) + '\x1f' + text_of(message.find("message"));
  if (const JsonValue* spans = message.find("spans")) {
    for (const JsonValue& s : spans->items) {
      qm::ByteRange r = span_range(s);
      const JsonValue* p = s.find("is_primary");
      key += '\x1f' + span_file(s) + ':' + std::to_string(r.begin) + '-' + std::to_string(r.end) +
             (p != nullptr && p->boolean ? "*" : "") + text_of(s.find("label"));
    }
  }
  return key;
}

// The first text in backquotes after `from`.
std::string quoted_after(const std::string& text, std::size_t from = 0) {
  std::size_t open = text.find('`', from);
  if (open == std::string::npos) return "";
  std::size_t close = text.find('`', open + 1);
  return close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

std::string last_segment(const std::string& path) {
  std::size_t colons = path.rfind("::");
  return colons == std::string::npos ? path : path.substr(colons + 2);
}

// The formatting trait that a placeholder's spec asks for.
std::string trait_of(const std::string& spec) {
  if (spec.empty()) return "Display";
  if (spec == "?" || spec == "x?" || spec == "X?") return "Debug";
  static const char* const kTraits[][2] = {{"x", "LowerHex"}, {"X", "UpperHex"}, {"o", "Octal"},
                                           {"b", "Binary"},   {"e", "LowerExp"}, {"E", "UpperExp"},
                                           {"p", "Pointer"}};
  for (const auto& t : kTraits) {
    if (spec == t[0]) return t[1];
  }
  return "";
}

// A type as the compiler names it and as the field declares it, both
// without white space: the same when they agree but for a path or a
// reference before them.
bool same_type(std::string named, std::string declared) {
  auto strip = [](std::string& t) {
    while (!t.empty() && t[0] == '&') {
      t.erase(0, 1);
      if (!t.empty() && t[0] == '\'') {
        std::size_t k = 1;
        while (k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) != 0 || t[k] == '_'))
          ++k;
        t.erase(0, k);
      }
      if (t.compare(0, 3, "mut") == 0) t.erase(0, 3);
    }
  };
  strip(named);
  strip(declared);
  if (named.empty() || declared.empty()) return false;
  if (named == declared) return true;
  auto ends_with = [](const std::string& a, const std::string& b) {
    return a.size() > b.size() + 2 && a.compare(a.size() - b.size(), b.size(), b) == 0 &&
           a.compare(a.size() - b.size() - 2, 2, "::") == 0;
  };
  return ends_with(named, declared) || ends_with(declared, named);
}

// The type and trait of a trait-bound error, as rustc words it.
bool unmet_bound(const std::string& text, std::string& type, std::string& trait) {
  const std::string bound = "the trait bound `";
  if (text.compare(0, bound.size(), bound) == 0) {
    std::string pair = quoted_after(text);
    std::size_t colon = pair.rfind(": ");
    if (colon == std::string::npos) return false;
    type = pair.substr(0, colon);
    trait = last_segment(pair.substr(colon + 2));
    return true;
  }
  std::size_t verb = text.find("` doesn't implement `");
  if (text.empty() || text[0] != '`' || verb == std::string::npos) return false;
  type = text.substr(1, verb - 1);
  trait = last_segment(quoted_after(text, verb + 1));
  return true;
}

bool overlaps(const qm::ByteRange& a, const qm::ByteRange& b) {
  return a.begin < b.end && a.end > b.begin;
}

// Whether the range lies within the characters of one placeholder.
bool inside_one_name(const qm::ByteRange& r, const MessagePlace& place) {
  return std::any_of(place.printed.begin(), place.printed.end(),
                     [&](const MessagePlace::Printed& p) {
                       return r.begin >= p.whole.begin && r.end <= p.whole.end;
                     });
}

struct FileText {
  const RunRecord::FilePlaces* file = nullptr;
  SourceMap map;
  explicit FileText(const RunRecord::FilePlaces& f) : file(&f), map(f.text) {}
};

void set_number(JsonValue& object, const char* key, std::size_t n) {
  if (JsonValue* v = object.find(key)) *v = JsonValue::number(n);
}

// The span moved onto `r`, its lines and columns counted as rustc counts
// them. Its expansion goes: the characters are the user's own.
void move_span(JsonValue& span, const FileText& f, qm::ByteRange r) {
  Position first = f.map.position(r.begin);
  Position last = f.map.position(r.end);
  set_number(span, "byte_start", r.begin);
  set_number(span, "byte_end", r.end);
  set_number(span, "line_start", first.line);
  set_number(span, "line_end", last.line);
  set_number(span, "column_start", first.column);
  set_number(span, "column_end", last.column);
  if (JsonValue* text = span.find("text")) {
    JsonValue line;
    line.kind = Kind::Object;
    line.members.emplace_back("text", JsonValue::string(std::string(f.map.line_text(first.line))));
    line.members.emplace_back("highlight_start", JsonValue::number(first.column));
    line.members.emplace_back("highlight_end",
                              JsonValue::number(first.line == last.line ? last.column : 1));
    text->kind = Kind::Array;
    text->items.assign(1, line);
  }
  if (JsonValue* e = span.find("expansion")) *e = JsonValue();
}

// `[CODE]` after the severity of a rendered text, as rustc writes it.
std::string with_code(const std::string& rendered, const std::string& code) {
  if (code.empty()) return rendered;
  for (const char* word : {"error", "warning"}) {
    std::size_t at = rendered.find(word);
    if (at == std::string::npos) continue;
    std::size_t end = at + std::string(word).size();
    if (rendered.compare(end, 1, "[") == 0) return rendered;
    return rendered.substr(0, end) + "[" + code + "]" + rendered.substr(end);
  }
  return rendered;
}

// The message rendered again from its JSON, after its spans moved.
std::string rendered_again(const JsonValue& message, const FileText& f, const RenderedForm& form,
                           const JsonValue& span) {
  Diagnostic d;
  const bool warning = text_of(message.find("level")) != "error";
  d.severity = warning ? Diagnostic::Severity::Warning : Diagnostic::Severity::Error;
  d.message = text_of(message.find("message"));
  qm::ByteRange r = span_range(span);
  d.primary = Annotation{r.begin, r.end, text_of(span.find("label"))};
  if (const JsonValue* children = message.find("children")) {
    for (const JsonValue& c : children->items) {
      std::string note = text_of(c.find("level")) + ": " + text_of(c.find("message"));
      if (const JsonValue* spans = c.find("spans")) {
        for (const JsonValue& s : spans->items) {
          const JsonValue* with = s.find("suggested_replacement");
          if (with != nullptr && with->kind == Kind::String &&
              with->text.find('\n') == std::string::npos) {
            note += ": `" + with->text + "`";
          }
        }
      }
      d.notes.push_back(std::move(note));
    }
  }
  const std::string code = code_of(message);
  std::string plain;
  if (form.short_form) {
    Position at = f.map.position(r.begin);
    plain = f.file->path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
            (warning ? "warning" : "error") + (code.empty() ? "" : "[" + code + "]") + ": " +
            d.message + "\n";
    return plain;
  }
  plain = with_code(render_snippet(f.map, f.file->path, d), code);
  if (!form.ansi) return plain;
  const bool lines = r.end > r.begin && f.map.position(r.begin).line != f.map.position(r.end).line;
  return coloured_diagnostic(plain, warning, lines);
}

}  // namespace
}  // namespace message_merging

using namespace message_merging;

MessageMerger::MessageMerger(RunRecord record, RenderedForm form, std::string root,
                             std::function<std::vector<CargoTarget>()> list_targets)
    : record_(std::move(record)),
      form_(form),
      root_(std::move(root)),
      list_targets_(std::move(list_targets)) {
  std::size_t at = 0;
  while (at < record_.out.size()) {
    std::size_t end = record_.out.find('\n', at);
    if (end == std::string::npos) end = record_.out.size();
    std::optional<JsonValue> line = read_json(std::string_view(record_.out).substr(at, end - at));
    at = end + 1;
    if (!line || text_of(line->find("reason")) != "compiler-message") continue;
    JsonValue* message = line->find("message");
    JsonValue* span = message != nullptr ? primary_span(*message) : nullptr;
    if (span == nullptr) continue;
    Finding f;
    f.file = span_file(*span);
    qm::ByteRange r = span_range(*span);
    f.begin = r.begin;
    f.end = r.end;
    f.error = text_of(message->find("level")) == "error";
    f.line = std::move(*line);
    findings_.push_back(std::move(f));
  }
  // Sorted indexes, so that each compiler message finds its findings and
  // its derived message in logarithmic time, however many a file holds.
  for (std::size_t k = 0; k < findings_.size(); ++k) by_place_.push_back(k);
  std::stable_sort(by_place_.begin(), by_place_.end(), [&](std::size_t a, std::size_t b) {
    const Finding& x = findings_[a];
    const Finding& y = findings_[b];
    return x.file != y.file ? x.file < y.file : x.begin < y.begin;
  });
  for (std::size_t k = 0; k < record_.files.size(); ++k) {
    std::vector<MessagePlace>& places = record_.files[k].places;
    std::sort(places.begin(), places.end(), [](const MessagePlace& a, const MessagePlace& b) {
      return a.text.begin < b.text.begin;
    });
    file_index_.emplace(record_.files[k].path, k);
  }
}

MessageMerger::Finding* MessageMerger::finding_at(const std::string& file, std::uint32_t begin,
                                                  std::uint32_t end, bool error) {
  auto k =
      std::lower_bound(by_place_.begin(), by_place_.end(), std::make_pair(&file, begin),
                       [&](std::size_t i, const std::pair<const std::string*, std::uint32_t>& x) {
                         const Finding& f = findings_[i];
                         return f.file != *x.first ? f.file < *x.first : f.begin < x.second;
                       });
  for (; k != by_place_.end(); ++k) {
    Finding& f = findings_[*k];
    if (f.file != file || f.begin != begin) break;
    if (f.end == end && f.error == error) return &f;
  }
  return nullptr;
}

// A check's finding inside the derived message `text` that tells what the
// compiler's `message` tells: one with its words, else, for a message
// without a code (the derive's own errors and the format-string errors,
// which report a message's first mistake), the first one not yet told.
MessageMerger::Finding* MessageMerger::finding_in(const std::string& file,
                                                  const qm::ByteRange& text,
                                                  const JsonValue& message) {
  const bool error = text_of(message.find("level")) == "error";
  const std::string words = text_of(message.find("message"));
  Finding* first_untold = nullptr;
  auto k =
      std::lower_bound(by_place_.begin(), by_place_.end(), std::make_pair(&file, text.begin),
                       [&](std::size_t i, const std::pair<const std::string*, std::uint32_t>& x) {
                         const Finding& f = findings_[i];
                         return f.file != *x.first ? f.file < *x.first : f.begin < x.second;
                       });
  for (; k != by_place_.end(); ++k) {
    Finding& f = findings_[*k];
    if (f.file != file || f.begin >= text.end) break;
    if (f.error != error || f.end > text.end) continue;
    const JsonValue* m = f.line.find("message");
    if (m != nullptr && text_of(m->find("message")) == words) return &f;
    if (first_untold == nullptr && !f.told) first_untold = &f;
  }
  return code_of(message).empty() ? first_untold : nullptr;
}

void MessageMerger::note_target(const JsonValue& line) {
  const JsonValue* message = line.find("message");
  const JsonValue* spans = message != nullptr ? message->find("spans") : nullptr;
  const JsonValue* target = line.find("target");
  if (spans == nullptr || target == nullptr) return;
  for (const JsonValue& s : spans->items) {
    std::string file = span_file(s);
    if (file_targets_.contains(file)) continue;
    Target t{text_of(line.find("package_id")), text_of(line.find("manifest_path")), *target};
    file_targets_.emplace(std::move(file), std::move(t));
  }
}

// The target of a compiler message about the same file, else the first
// target in cargo's order whose module tree holds it, else the checks' own
// guess (the package's first target).
void MessageMerger::set_target(JsonValue& line, const std::string& file) {
  const Target* found = nullptr;
  if (auto t = file_targets_.find(file); t != file_targets_.end()) found = &t->second;
  if (found == nullptr) {
    if (!targets_) targets_ = list_targets_ ? list_targets_() : std::vector<CargoTarget>();
    const std::string path = (std::filesystem::path(root_) / file).string();
    for (const Target& t : *targets_) {
      const JsonValue* src = t.target.find("src_path");
      if (src != nullptr && module_tree_holds(std::string(src->str()), path)) {
        found = &t;
        break;
      }
    }
  }
  if (found == nullptr) return;
  if (JsonValue* v = line.find("package_id")) *v = JsonValue::string(found->package_id);
  if (JsonValue* v = line.find("manifest_path")) *v = JsonValue::string(found->manifest_path);
  if (JsonValue* v = line.find("target")) *v = found->target;
}

std::string MessageMerger::told(JsonValue line, const std::string* unchanged) {
  JsonValue* message = line.find("message");
  if (message != nullptr && !passed_.insert(key_of(*message)).second) return "";
  return unchanged != nullptr ? *unchanged : write_json(line);
}

std::optional<std::string> MessageMerger::compiler_message(JsonValue& line,
                                                           const std::string& original) {
  JsonValue* message = line.find("message");
  if (message == nullptr) return original;
  // The same diagnostic for another target of the same file.
  if (!passed_.insert("rustc\x1f" + key_of(*message)).second) return std::nullopt;
  note_target(line);
  JsonValue* span = primary_span(*message);
  if (span == nullptr) return told(line, &original);
  const std::string file = span_file(*span);
  const qm::ByteRange at = span_range(*span);
  const bool error = text_of(message->find("level")) == "error";
  const RunRecord::FilePlaces* places = nullptr;
  if (auto f = file_index_.find(file); f != file_index_.end()) places = &record_.files[f->second];
  // rustc's span of a derived message is its doc line, or the first of
  // its lines; one that points inside it already is the user's own. The
  // messages of a file do not overlap: the last that starts before the
  // span ends is the only one it can touch.
  const MessagePlace* place = nullptr;
  if (places != nullptr) {
    auto p = std::upper_bound(
        places->places.begin(), places->places.end(), at.end,
        [](std::uint32_t end, const MessagePlace& m) { return end <= m.text.begin; });
    if (p != places->places.begin()) {
      --p;
      if (overlaps(at, p->text) && !inside_one_name(at, *p)) place = &*p;
    }
  }
  Finding* same = finding_at(file, at.begin, at.end, error);
  if (same == nullptr && place != nullptr) same = finding_in(file, place->text, *message);
  if (same != nullptr) {
    // One diagnostic for the mistake: the check's characters and words,
    // with rustc's code.
    same->told = true;
    JsonValue merged = *same->line.find("message");
    if (const JsonValue* code = message->find("code"); code != nullptr && !code->is_null()) {
      if (JsonValue* c = merged.find("code")) *c = *code;
      if (JsonValue* r = merged.find("rendered"); r != nullptr && r->kind == Kind::String) {
        r->text = with_code(r->text, code_of(*message));
      }
    }
    *message = std::move(merged);
    return told(line);
  }
  if (place == nullptr) {
    const bool dropped = drop_doc_comment_suggestions(*message);
    return told(line, dropped ? nullptr : &original);
  }
  // Re-pointing: exactly one place of the message fits.
  std::vector<qm::ByteRange> fits;
  const std::string code = code_of(*message);
  const std::string words = text_of(message->find("message"));
  std::string type;
  std::string trait;
  const bool unresolved = code == "E0425";
  const bool bound = code == "E0277" && unmet_bound(words, type, trait);
  for (const MessagePlace::Printed& p : place->printed) {
    bool fit = unresolved ? p.name == quoted_after(words)
                          : bound && trait_of(p.trait) == trait && same_type(type, p.type);
    // An unresolved name is its characters; an unmet bound, the whole
    // placeholder, whose spec chose the trait.
    const qm::ByteRange& where = unresolved ? p.at : p.whole;
    bool known = std::any_of(fits.begin(), fits.end(), [&](const qm::ByteRange& r) {
      return r.begin == where.begin && r.end == where.end;
    });
    if (fit && !known) fits.push_back(where);
  }
  const std::optional<qm::ByteRange> moved =
      fits.size() == 1 ? std::optional<qm::ByteRange>(fits[0]) : std::nullopt;
  FileText text(*places);
  bool changed = false;
  if (moved) {
    move_span(*span, text, *moved);
    changed = true;
  }
  // A suggestion over the whole message would replace it: it goes onto
  // the name it replaces, or goes.
  filter_suggestions(*message, [&](JsonValue& s) {
    const qm::ByteRange r = span_range(s);
    if (span_file(s) != file || !overlaps(r, place->text) || inside_one_name(r, *place)) {
      return true;
    }
    changed = true;
    if (!moved || !unresolved) return false;
    move_span(s, text, *moved);
    return true;
  });
  if (changed) {
    if (JsonValue* r = message->find("rendered"); r != nullptr && r->kind == Kind::String) {
      r->text = rendered_again(*message, text, form_, *primary_span(*message));
    }
  }
  return told(line, changed ? nullptr : &original);
}

std::vector<std::string> MessageMerger::take(const std::string& line) {
  std::optional<JsonValue> value = read_json(line);
  const std::string reason = value ? text_of(value->find("reason")) : "";
  if (reason == "compiler-message") {
    std::optional<std::string> out = compiler_message(*value, line);
    if (!out || out->empty()) return {};
    return {*out};
  }
  if (reason != "build-finished") return {line};
  std::vector<std::string> out = rest();
  const JsonValue* success = value->find("success");
  if (own_error_ && success != nullptr && success->boolean) {
    value->find("success")->boolean = false;
    out.push_back(write_json(*value));
  } else {
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> MessageMerger::rest() {
  std::vector<std::string> out;
  for (Finding& f : findings_) {
    if (f.told) continue;
    f.told = true;
    JsonValue line = f.line;
    set_target(line, f.file);
    std::string text = told(std::move(line));
    if (text.empty()) continue;
    own_error_ = own_error_ || f.error;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace qm::tools
