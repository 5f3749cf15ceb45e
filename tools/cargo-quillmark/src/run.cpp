/*
 * Runs the command: it parses the options, reads each source file, derives the items found in it
 * and reports expansions or diagnostics. `run_with_options` drives one `Reporter` over all paths,
 * and the `Reporter` lexes a file in parts, passing each item through derive, optional checks and
 * `report`. Text is collected per file in two strings and written once the file is done. Counts
 * and failure flags build up across files and decide the closing JSON line, the summary and the
 * exit status. `output_error` and `recording` are process-wide state, so runs must not overlap.
 */
#include "run.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "checks/message_check.hpp"
#include "diagnostics/char_width.hpp"
#include "diagnostics/snippet.hpp"
#include "diagnostics/source_map.hpp"
#include "input/sources.hpp"
#include "items/derive_item.hpp"
#include "items/derive_origin.hpp"
#include "items/find_items.hpp"
#include "lex/lex.hpp"
#include "options.hpp"
#include "rendering/diagnostic_writer.hpp"
#include "rendering/json_writer.hpp"
#include "rendering/pretty.hpp"
#include "rustfmt.hpp"
#include "syntax/parse.hpp"

namespace qm::tools {

namespace {

constexpr const char* kProgram = "quillmark-expand";

// Totals over all files. Skipped items are in `foreign` and not in `items`, and an item counted in
// `ok` can still add to `message_errors`, because the message check comes after the derive.
struct Counts {
  std::uint64_t files = 0;
  std::uint64_t items = 0;
  std::uint64_t ok = 0;
  std::uint64_t errors = 0;
  std::uint64_t aborts = 0;
  std::uint64_t lex_errors = 0;
  std::uint64_t message_errors = 0;
  std::uint64_t foreign = 0;
  std::uint64_t bytes = 0;
};

const char* status_name(DerivedItem::Status s) {
  switch (s) {
    case DerivedItem::Status::Ok:
      return "ok";
    case DerivedItem::Status::Error:
      return "error";
    case DerivedItem::Status::Abort:
      return "abort";
  }
  return "error";
}

const char* stage_name(DerivedItem::Stage s) {
  switch (s) {
    case DerivedItem::Stage::Lex:
      return "lex";
    case DerivedItem::Stage::Parse:
      return "parse";
    case DerivedItem::Stage::Derive:
      return "derive";
  }
  return "derive";
}

JsonValue json_position(Position p) {
  return JsonValue::object()
      .add("line", JsonValue::number(p.line))
      .add("column", JsonValue::number(p.column));
}

JsonValue json_text(std::string text) { return JsonValue::string(std::move(text)); }

// The first failed write to standard output: its errno, or 0.
int output_error = 0;
// When set, text meant for standard output goes into the record instead, together with each file's
// source and the message places that the checks find. Standard error is not redirected.
RunRecord* recording = nullptr;

void write_out(const std::string& text) {
  if (recording != nullptr) {
    recording->out += text;
    return;
  }
  // After the first failure nothing more is written, so the errno kept is that of the original
  // cause. `EIO` stands in when errno is 0, because 0 means no error here.
  if (output_error == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    output_error = errno != 0 ? errno : EIO;
  }
}

// Whether everything written reached standard output; if not, says so in
// the name of `program`.
bool output_written(const std::string& program) {
  // Output is buffered, so a full disk or a closed pipe may show only at this flush. The function
  // therefore has to run after the last write.
  if (output_error == 0 && std::fflush(stdout) != 0) output_error = errno != 0 ? errno : EIO;
  if (output_error == 0) return true;
  std::fprintf(stderr, "%s: error: cannot write to standard output: %s\n", program.c_str(),
               std::strerror(output_error));
  return false;
}

// Handles the files of one run in turn: `file` for each source, then `finish` and `summary`. It
// keeps a reference to the options, which must outlive it.
class Reporter {
 public:
  Reporter(const Options& options, bool colour)
      : options_(options), writer_(options.message_format, colour, options.packages) {}

  void file(const SourceFile& source) {
    ++counts_.files;
    counts_.bytes += source.text.size();
    SourceMap map(source.text);
    // The entry is added before any item is looked at, since `check_item` appends its places to
    // the last entry.
    if (recording != nullptr) recording->files.push_back({source.path, source.text, {}});
    std::string out;
    std::string err;
    // The items that lexed and the lex error, in source order: the error is
    // known once the part before it is lexed, and told before the next.
    std::optional<qm::LexError> error;
    bool error_told = false;
    std::optional<qm::LexError> first =
        qm::lex_resynchronising(source.text, [&](const qm::LexedPart& part) {
          const std::vector<qm::ByteRange>& ranges = part.lexed.ranges;
          // The error is told once a later part has a token beyond it: with an error at byte 120,
          // a part whose first token starts at 140 triggers the report before its own items.
          if (error && !error_told && !ranges.empty() && ranges.front().begin > error->offset) {
            lex_error(out, err, source, map, *error);
            error_told = true;
          }
          items(out, err, source, map, part);
          // Set after the part's items are reported, so those come first. Only the first error is
          // kept, and a file reports one lex error at most.
          if (!error) error = part.error;
        });
    // No token followed the error, so no later part has told it.
    if (first && !error_told) lex_error(out, err, source, map, *first);
    // With rustfmt the expansions were held back until now, so that a single run can format the
    // whole file's.
    if (!to_format_.empty()) write_formatted(out);
    // A manifest that is not TOML leaves the file's package unknown.
    for (const std::string& e : writer_.manifest_errors()) {
      err += "error: " + e + "\n";
      broken_manifest_ = true;
    }
    write_out(out);
    std::fwrite(err.data(), 1, err.size(), stderr);
  }

  bool broken_manifest() const { return broken_manifest_; }

  // Each diagnostic of the message check counts, whereas warnings about early helper attributes do
  // not.
  bool any_failure() const {
    return counts_.errors + counts_.aborts + counts_.lex_errors + counts_.message_errors > 0;
  }

  // Failures make the JSON stream end unsuccessfully even without `check`, although the exit
  // status then stays 0 for them.
  std::string finish(bool unreadable) const {
    return writer_.finish(!unreadable && !any_failure());
  }

  std::string summary(double seconds) const {
    double mb = static_cast<double>(counts_.bytes) / 1e6;
    char rate[64];
    // A megabyte is 1e6 bytes: 2,500,000 bytes in half a second give 5.0 MB/s. A zero duration
    // gives 0.0 instead of a division by zero.
    std::snprintf(rate, sizeof rate, "%.3f s, %.1f MB/s", seconds,
                  seconds > 0 ? mb / seconds : 0.0);
    return "files " + std::to_string(counts_.files) + ", items " + std::to_string(counts_.items) +
           ", ok " + std::to_string(counts_.ok) + ", error " + std::to_string(counts_.errors) +
           ", abort " + std::to_string(counts_.aborts) + ", lex error " +
           std::to_string(counts_.lex_errors) + ", message error " +
           std::to_string(counts_.message_errors) + ", skipped " + std::to_string(counts_.foreign) +
           " (Display of another crate), bytes " + std::to_string(counts_.bytes) + ", " + rate +
           "\n";
  }

 private:
  // A lex error belongs to no item: in JSON, its name is null.
  void lex_error(std::string& out, std::string& err, const SourceFile& source, const SourceMap& map,
                 const qm::LexError& e) {
    // Lex errors have a count of their own and are left out of `items` and `errors`.
    ++counts_.lex_errors;
    DerivedItem failed;
    failed.status = DerivedItem::Status::Error;
    failed.stage = DerivedItem::Stage::Lex;
    failed.message = e.message;
    failed.begin = e.offset;
    // Covers one byte, or none when the error is at the end of the text: offset 10 in a text of 10
    // bytes gives [10, 10), which stays inside the source.
    failed.end = e.offset + (e.offset < source.text.size() ? 1 : 0);
    report(out, err, source, map, failed, map.position(e.offset), std::nullopt, nullptr);
  }

  // An item that a lex error cut short is left to that error.
  static bool cut_short(const qm::LexedPart& part, const FoundItem& item) {
    // This holds even if the part has no error itself.
    if (part.headless && item.first == 0) return true;
    // In a part with an error, an unclosed group inside the item's tokens also counts: for an item
    // over [5, 20), a group at 12 cuts it short and one at 20 does not.
    return part.error && (!item.whole || std::any_of(part.unclosed.begin(), part.unclosed.end(),
                                                     [&](std::uint32_t g) {
                                                       return g >= item.first && g < item.end;
                                                     }));
  }

  // Takes the items of one part through filter, derive, check and report. The order of the steps
  // matters: `report` needs the check's findings to set the JSON status and to leave out errors
  // that they already tell.
  void items(std::string& out, std::string& err, const SourceFile& source, const SourceMap& map,
             const qm::LexedPart& part) {
    const qm::LexedSource& file = part.lexed;
    std::vector<FoundItem> found_items = find_items(file.buffer, options_.all_items);
    std::optional<DisplayImports> imports;
    for (const FoundItem& item : found_items) {
      if (cut_short(part, item)) continue;
      if (!options_.all_items) {
        // Built at most once per part, for the first item that needs it, and not at all when all
        // items are wanted.
        if (!imports) imports.emplace(file.buffer);
        if (imports->foreign(item)) {
          ++counts_.foreign;
          continue;
        }
      }
      ++counts_.items;
      ItemInput input = cut_item(file.buffer, item);
      DerivedItem derived = derive_item(file, item, input);
      if (derived.status == DerivedItem::Status::Ok) ++counts_.ok;
      if (derived.status == DerivedItem::Status::Error) ++counts_.errors;
      if (derived.status == DerivedItem::Status::Abort) ++counts_.aborts;
      // Token indexes are turned into byte offsets through `ranges`; an index outside it falls
      // back to the start of the file.
      std::uint32_t at = item.first < file.ranges.size() ? file.ranges[item.first].begin : 0;
      std::string name =
          item.name < file.buffer.size() ? std::string(file.buffer.text_of(item.name)) : "";
      std::vector<Diagnostic> found = early_helper_warnings(file, item);
      const bool refused = refuses_item(derived);
      // Items that failed to parse or aborted are not checked.
      if (options_.check && (derived.status == DerivedItem::Status::Ok || refused)) {
        check_item(found, file, input, source);
      }
      // The check points at the character inside the message, where the
      // derive's error covers the whole literal: one of the two is enough.
      const bool explained = refused && told_by_check(found, derived.message);
      report(out, err, source, map, derived, map.position(at), name, &input.buffer, found,
             explained);
      // These follow the derive's own error, which `report` has just written. In JSON they belong
      // to the item's object, under `checks`, when checking is on.
      if (!options_.json && !options_.quiet) {
        for (const Diagnostic& d : found) writer_.write(source, map, d, out, err);
      }
    }
  }

  // Two errors count as the same when their texts are equal; positions are not compared, because
  // the check's is narrower by design.
  static bool told_by_check(const std::vector<Diagnostic>& found, const std::string& message) {
    return std::any_of(found.begin(), found.end(),
                       [&](const Diagnostic& d) { return d.message == message; });
  }

  // The derive's own refusal of an item that parsed, such as a message
  // whose placeholder names an unknown trait or no field; the item's
  // messages are then checked as if it derived, and the check's
  // diagnostic, at the character, stands for the derive's where they agree.
  static bool refuses_item(const DerivedItem& derived) {
    return derived.status == DerivedItem::Status::Error &&
           derived.stage == DerivedItem::Stage::Derive;
  }

  // The compiler refuses a helper attribute before the derive that brings
  // it in (a lint that denies by default), though the derive would see it.
  static std::vector<Diagnostic> early_helper_warnings(const qm::LexedSource& file,
                                                       const FoundItem& item) {
    std::vector<Diagnostic> out;
    for (const EarlyHelper& h : helpers_before_derive(file.buffer, item)) {
      Diagnostic d;
      d.severity = Diagnostic::Severity::Warning;
      d.message = "derive helper attribute is used before it is introduced";
      // `path` and `display` are token indexes, so each label covers exactly one token.
      d.primary = Annotation{file.ranges[h.path].begin, file.ranges[h.path].end, ""};
      d.secondary = Annotation{file.ranges[h.display].begin, file.ranges[h.display].end,
                               "the attribute is introduced here"};
      d.notes.emplace_back("note: the compiler refuses this by default (`legacy_derive_helpers`)");
      d.notes.emplace_back("help: move the attribute after `#[derive(Display)]`");
      out.push_back(std::move(d));
    }
    return out;
  }

  void check_item(std::vector<Diagnostic>& found, const qm::LexedSource& file,
                  const ItemInput& input, const SourceFile& source) {
    qm::Result<qm::DeriveInput> parsed = qm::parse_derive_input(input.buffer);
    // Nothing is reported for an item that does not parse here.
    if (!parsed.ok()) return;
    ItemSource item_source{source.text, file, input};
    if (recording != nullptr) {
      std::vector<MessagePlace> places = message_places(item_source, parsed.value());
      // Relies on `file` having added the entry for the current source.
      std::vector<MessagePlace>& into = recording->files.back().places;
      into.insert(into.end(), places.begin(), places.end());
    }
    for (Diagnostic& d : check_messages(item_source, parsed.value())) {
      // Counted whatever its severity, so a finding here is enough to make a checked run fail.
      ++counts_.message_errors;
      found.push_back(std::move(d));
    }
  }

  static JsonValue json_checks(const SourceMap& map, const std::vector<Diagnostic>& found) {
    JsonValue list = JsonValue::array();
    for (const Diagnostic& d : found) {
      JsonValue o = JsonValue::object();
      o.add("severity", json_text(d.severity == Diagnostic::Severity::Error ? "error" : "warning"));
      o.add("message", json_text(d.message)).add("label", json_text(d.primary.label));
      o.add("start", json_position(map.position(d.primary.begin)));
      // An end before the begin is raised to it, so a consumer sees an empty range, never a
      // reversed one.
      o.add("end", json_position(map.position(std::max(d.primary.end, d.primary.begin))));
      JsonValue notes = JsonValue::array();
      for (const std::string& n : d.notes) notes.push(json_text(n));
      o.add("notes", std::move(notes));
      list.push(std::move(o));
    }
    return list;
  }

  // Writes the outcome of one item or lex error: a JSON line, diagnostics, or an expansion with a
  // header. A null `input` means that there are no tokens to print an expansion from.
  void report(std::string& out, std::string& err, const SourceFile& source, const SourceMap& map,
              const DerivedItem& derived, Position at, const std::optional<std::string>& name,
              const qm::TokenBuffer* input, const std::vector<Diagnostic>& found = {},
              bool explained = false) {
    // The counts are already updated by now, so a quiet run ends with the same exit status.
    if (options_.quiet) return;
    bool ok = derived.status == DerivedItem::Status::Ok;
    if (options_.json) {
      // A derived item whose message the compiler would refuse has failed
      // too: its status is the first such mistake's.
      const auto mistake = std::find_if(found.begin(), found.end(), [](const Diagnostic& d) {
        return d.severity == Diagnostic::Severity::Error;
      });
      // Three outcomes follow: clean, failed in the derive (`!ok`), or derived with a mistake in a
      // message. `mistake` is dereferenced only in the last, where it points at an element.
      const bool clean = ok && mistake == found.end();
      JsonValue o = JsonValue::object();
      o.add("file", json_text(source.path))
          .add("line", JsonValue::number(at.line))
          .add("column", JsonValue::number(at.column));
      o.add("name", name ? json_text(*name) : JsonValue());
      o.add("status", json_text(ok && !clean ? "error" : status_name(derived.status)));
      if (!ok) o.add("stage", json_text(stage_name(derived.stage)));
      // Checked items that derived but contain a mistake get a stage of their own; a clean item
      // has no `stage` member.
      if (!clean && ok) o.add("stage", json_text("check"));
      o.add("expansion", clean && input != nullptr
                             ? json_text(tokens_on_one_line(derived.output, *input))
                             : JsonValue());
      if (clean) {
        o.add("message", JsonValue());
      } else if (!ok) {
        o.add("message", json_text(derived.message));
        o.add("start", json_position(map.position(derived.begin)));
        o.add("end", json_position(map.position(derived.end)));
      } else {
        o.add("message", json_text(mistake->message));
        o.add("start", json_position(map.position(mistake->primary.begin)));
        o.add("end", json_position(map.position(mistake->primary.end)));
      }
      if (options_.check) o.add("checks", json_checks(map, found));
      out += write_json(o);
      out += '\n';
      return;
    }
    if (!ok) {
      // The check's diagnostic says the same at a narrower place and is written by `items` right
      // after this call.
      if (!explained) {
        writer_.failure(source, map, derived.message, derived.begin, derived.end, out, err);
      }
      for (const DerivedItem::LaterError& e : derived.later) {
        if (told_by_check(found, e.message)) continue;
        writer_.failure(source, map, e.message, e.begin, e.end, out, err);
      }
      return;
    }
    // A check run prints diagnostics only, and no expansions.
    if (options_.check || input == nullptr) return;
    std::string header = "// " + source.path + ":" + std::to_string(at.line) + ":" +
                         std::to_string(at.column) + "  " + name.value_or("") + "\n";
    if (options_.rustfmt) {
      // Both texts are made now, because the derived output and the item's tokens are gone when
      // the file is finished. The indented one is the fallback if rustfmt gives no result.
      to_format_.push_back({std::move(header), tokens_on_one_line(derived.output, *input),
                            pretty_print(derived.output, *input)});
      return;
    }
    out += header + pretty_print(derived.output, *input) + "\n";
  }

  // The file's expansions with one rustfmt run; each one that it cannot
  // format as the others is printed as without it.
  void write_formatted(std::string& out) {
    std::vector<std::string> pieces;
    for (const Unformatted& u : to_format_) pieces.push_back(u.one_line);
    // Results are matched by position, so there must be one for each piece, in the same order.
    // Without a result every expansion uses its own indented form.
    std::optional<std::vector<std::string>> formatted = format_with_rustfmt(pieces);
    for (std::size_t k = 0; k < to_format_.size(); ++k) {
      const Unformatted& u = to_format_[k];
      out += u.header;
      out += formatted ? (*formatted)[k] : u.pretty;
      out += '\n';
    }
    // The list outlives the file, and leftovers would be printed again with the next one.
    to_format_.clear();
  }

  struct Unformatted {
    std::string header;
    std::string one_line;
    std::string pretty;
  };
  std::vector<Unformatted> to_format_;

  const Options& options_;
  DiagnosticWriter writer_;
  Counts counts_;
  bool broken_manifest_ = false;
};

void print_problem(const std::string& program, const std::string& subject,
                   const std::string& message) {
  std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), shown_line(subject).c_str(),
               shown_line(message).c_str());
}

}  // namespace

// Returns 2 when options, input or output failed, 1 when a check run found failures, else 0.
int run_with_options(const Options& options, const char* version, RunRecord* record) {
  recording = record;
  if (options.help) {
    write_out(usage_text());
    return output_written(options.program) ? 0 : 2;
  }
  if (options.version) {
    write_out(std::string(kProgram) + " " + version + "\n");
    return output_written(options.program) ? 0 : 2;
  }
  std::string colour_error;
  // Settled before any file is read, so an unusable `CARGO_TERM_COLOR` stops the run without
  // partial output.
  const bool colour = colours_standard_error(options.colour_given, options.colour, colour_error);
  if (!colour_error.empty()) {
    std::fprintf(stderr, "%s: error: %s\n", options.program.c_str(),
                 shown_line(colour_error).c_str());
    return 2;
  }
  auto started = std::chrono::steady_clock::now();
  // Starts from the problems met while the options were read, and `collect_paths` adds its own to
  // them.
  std::vector<SourceProblem> problems = options.walk_problems;
  std::vector<std::string> paths = collect_paths(options.paths, problems);
  for (const SourceProblem& p : problems) print_problem(options.program, p.path, p.message);
  // Taken before the loop, which clears the list for each file so that no problem is printed
  // twice.
  bool unreadable = !problems.empty();
  Reporter reporter(options, colour);
  for (const std::string& path : paths) {
    // Nothing more can be shown once the output is lost.
    if (output_error != 0) break;
    problems.clear();
    SourceFile source;
    if (!read_source(path, source, problems)) {
      for (const SourceProblem& p : problems) print_problem(options.program, p.path, p.message);
      unreadable = true;
      // An unreadable file costs the run its success, but the remaining files are still processed.
      continue;
    }
    reporter.file(source);
  }
  // Broken manifests must be included before `finish`, or the closing JSON line could report
  // success for a run that exits with 2.
  unreadable = unreadable || reporter.broken_manifest();
  write_out(reporter.finish(unreadable));
  const bool written = output_written(options.program);
  if (options.summary) {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::string line = reporter.summary(elapsed.count());
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  // Tested first, so trouble with input or output outranks failures that the check found.
  if (unreadable || !written) return 2;
  return options.check && reporter.any_failure() ? 1 : 0;
}

namespace {

int run(int argc, char** argv, const char* version) {
  ParsedOptions parsed = parse_options(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: error: %s\nTry '%s --help' for more information.\n", kProgram,
                 shown_line(parsed.error).c_str(), kProgram);
    return 2;
  }
  return run_with_options(parsed.options, version);
}

}  // namespace

}  // namespace qm::tools

// An exception must not leave a function with C linkage that C code may call, so all are caught
// here and turned into a message and status 2.
extern "C" int quillmark_expand_main(int argc, char** argv, const char* version) {
  try {
    return qm::tools::run(argc, argv, version);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmark-expand: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "quillmark-expand: internal error\n");
  }
  return 2;
}
