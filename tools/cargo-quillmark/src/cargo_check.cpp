#include "cargo_check.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "child_process.hpp"
#include "input/workspace.hpp"
#include "members.hpp"
#include "message_merge.hpp"
#include "options.hpp"
#include "run.hpp"

namespace qm::tools {

namespace cargo_checking {
namespace {

struct CheckArgs {
  // Passed on to cargo, in order, without --message-format.
  std::vector<std::string> passed;
  MessageFormat format;
  ColourChoice colour = ColourChoice::Auto;
  bool colour_given = false;
  std::string manifest_path;
  bool workspace = false;
  std::vector<std::string> packages;
  std::vector<std::string> excluded;
};

// The value of `--name VALUE` or `--name=VALUE` at args[i], moving i past it.
bool option_value(int argc, char** args, int& i, std::string_view name, std::string& value) {
  std::string_view arg = args[i];
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (arg != name || i + 1 >= argc) return false;
  value = args[++i];
  return true;
}

std::string read_args(int argc, char** args, CheckArgs& out) {
  for (int i = 0; i < argc; ++i) {
    if (args[i] == nullptr) continue;
    const std::string_view arg = args[i];
    if (arg == "--") {
      for (; i < argc; ++i) out.passed.emplace_back(args[i]);
      break;
    }
    std::string value;
    const int at = i;
    if (option_value(argc, args, i, "--message-format", value)) {
      std::string error = add_message_format(out.format, value);
      if (!error.empty()) return error;
      continue;
    }
    if (option_value(argc, args, i, "--color", value)) {
      std::string error = add_colour_flag(value, out.colour);
      if (!error.empty()) return error;
      out.colour_given = true;
    } else if (option_value(argc, args, i, "--manifest-path", value)) {
      out.manifest_path = value;
    } else if (option_value(argc, args, i, "--package", value) ||
               option_value(argc, args, i, "-p", value)) {
      out.packages.push_back(value);
    } else if (arg.size() > 2 && arg.substr(0, 2) == "-p" && arg[2] != '-') {
      out.packages.emplace_back(arg.substr(2));
    } else if (option_value(argc, args, i, "--exclude", value)) {
      out.excluded.push_back(value);
    } else if (arg == "--workspace" || arg == "--all") {
      out.workspace = true;
    }
    for (int k = at; k <= i; ++k) out.passed.emplace_back(args[k]);
  }
  return "";
}

// What cargo is asked for: always JSON, rendered as the user's form shows
// it.
std::string cargo_format(const MessageFormat& user, bool colour) {
  RenderedForm form;
  std::string out = "json";
  if (user.kind == MessageFormat::Kind::Json) {
    if (user.short_rendered) out += ",json-diagnostic-short";
    if (user.ansi_rendered || (user.render_diagnostics && colour)) {
      out += ",json-diagnostic-rendered-ansi";
    }
    return out;
  }
  if (user.kind == MessageFormat::Kind::Short) out += ",json-diagnostic-short";
  if (colour) out += ",json-diagnostic-rendered-ansi";
  return out;
}

class Output {
 public:
  explicit Output(const MessageFormat& format) : format_(format) {}

  // One line of the merged stream, where the user's form puts it.
  void line(const std::string& text) {
    const bool json = format_.kind == MessageFormat::Kind::Json && !format_.render_diagnostics;
    if (!json) {
      std::optional<JsonValue> v = read_json(text);
      const JsonValue* reason = v ? v->find("reason") : nullptr;
      if (reason != nullptr && reason->str() == "compiler-message") {
        const JsonValue* m = v->find("message");
        const JsonValue* r = m != nullptr ? m->find("rendered") : nullptr;
        if (r != nullptr) std::fputs(std::string(r->str()).c_str(), stderr);
        std::fflush(stderr);
        return;
      }
      // Human and short print no other message; a line that is none
      // (a build script's, say) is passed on.
      if (reason != nullptr && format_.kind != MessageFormat::Kind::Json) return;
    }
    if (closed_) return;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
      closed_ = true;
    }
  }
  bool closed() const { return closed_; }

 private:
  MessageFormat format_;
  bool closed_ = false;
};

int usage(const std::string& message, const char* command) {
  std::fprintf(stderr,
               "error: %s\n\nUsage: cargo quillmark %s [ARGS]...\n\nFor more information, try "
               "'--help'.\n",
               message.c_str(), command);
  return 1;
}

// The checks over the packages that cargo checks, run where cargo runs
// the compiler, in JSON with the rendered form cargo was asked for.
bool run_checks(const CheckArgs& args, const RenderedForm& form, RunRecord& record,
                std::string& root, std::string& error) {
  Workspace workspace;
  if (!find_workspace(args.manifest_path, workspace, error)) return false;
  root = workspace.root;
  std::vector<std::size_t> chosen;
  if (!choose_members(workspace, args.workspace, args.packages, args.excluded, chosen, error)) {
    return false;
  }
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  Options options;
  options.check = true;
  options.quiet = false;
  options.program = "cargo-quillmark";
  options.message_format.kind = MessageFormat::Kind::Json;
  options.message_format.given = true;
  options.message_format.short_rendered = form.short_form;
  options.message_format.ansi_rendered = form.ansi;
  if (!hand_down_members(workspace, chosen, options, error)) return false;
  if (!options.paths.empty() || !options.walk_problems.empty()) {
    run_with_options(options, "", &record);
  }
  std::filesystem::current_path(here, ec);
  return true;
}

// The targets of the workspace's packages in cargo's order, as `cargo
// metadata` gives them, each in the form of a message's `target`.
std::vector<CargoTarget> workspace_targets(const std::string& cargo, const CheckArgs& args) {
  ChildSpec spec;
  spec.argv = {cargo, "metadata", "--no-deps", "--format-version", "1"};
  if (!args.manifest_path.empty()) {
    spec.argv.emplace_back("--manifest-path");
    spec.argv.push_back(args.manifest_path);
  }
  spec.stdout_pipe = true;
  spec.stderr_discarded = true;
  ChildProcess child;
  std::string error;
  std::string text;
  if (!child.start(spec, error)) return {};
  while (child.read_some(text, false) == ChildProcess::ReadResult::Data) {
  }
  if (child.wait().value_or(1) != 0) return {};
  std::optional<JsonValue> metadata = read_json(text);
  const JsonValue* packages = metadata ? metadata->find("packages") : nullptr;
  if (packages == nullptr) return {};
  std::vector<CargoTarget> out;
  for (const JsonValue& p : packages->items) {
    const JsonValue* targets = p.find("targets");
    if (targets == nullptr) continue;
    for (const JsonValue& t : targets->items) {
      CargoTarget target;
      target.package_id = std::string(p.find("id") != nullptr ? p.find("id")->str() : "");
      target.manifest_path =
          std::string(p.find("manifest_path") != nullptr ? p.find("manifest_path")->str() : "");
      target.target.kind = JsonValue::Kind::Object;
      for (const char* key :
           {"kind", "crate_types", "name", "src_path", "edition", "doc", "doctest", "test"}) {
        if (const JsonValue* v = t.find(key)) target.target.members.emplace_back(key, *v);
      }
      out.push_back(std::move(target));
    }
  }
  return out;
}

}  // namespace
}  // namespace cargo_checking

int run_cargo_check(const char* command, int argc, char** args, const char* version) {
  using namespace cargo_checking;
  (void)version;
  CheckArgs check;
  std::string error = read_args(argc, args, check);
  if (!error.empty()) return usage(error, command);
  std::string colour_error;
  const bool colour = colours_standard_error(check.colour_given, check.colour, colour_error);
  if (!colour_error.empty()) return usage(colour_error, command);
  const std::string format = cargo_format(check.format, colour);
  RenderedForm form;
  form.short_form = format.find("json-diagnostic-short") != std::string::npos;
  form.ansi = format.find("json-diagnostic-rendered-ansi") != std::string::npos;

  ChildSpec spec;
  const char* cargo = std::getenv("CARGO");
  spec.argv.emplace_back(cargo != nullptr && *cargo != '\0' ? cargo : "cargo");
  spec.argv.emplace_back(command);
  // Before any `--`, whose rest is the compiler's.
  auto dashes = check.passed.begin();
  while (dashes != check.passed.end() && *dashes != "--") ++dashes;
  spec.argv.insert(spec.argv.end(), check.passed.begin(), dashes);
  spec.argv.push_back("--message-format=" + format);
  spec.argv.insert(spec.argv.end(), dashes, check.passed.end());
  spec.stdout_pipe = true;
  spec.own_group = true;
  ChildProcess child;
  if (!child.start(spec, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 101;
  }
  stop_on_signals(child);

  // cargo starts while the checks run: they take a few milliseconds.
  RunRecord record;
  std::string root;
  if (!run_checks(check, form, record, root, error)) {
    // cargo says the same of a manifest it cannot read.
    record = RunRecord();
  }
  const std::string program = spec.argv[0];
  MessageMerger merger(std::move(record), form, root,
                       [&] { return workspace_targets(program, check); });
  Output output(check.format);
  std::string pending;
  bool finished = false;
  bool lost = false;
  for (;;) {
    const ChildProcess::ReadResult got = child.read_some(pending, true);
    if (got == ChildProcess::ReadResult::Interrupted) break;
    lost = got == ChildProcess::ReadResult::OutputClosed;
    if (lost) break;
    std::size_t start = 0;
    for (std::size_t nl = pending.find('\n'); nl != std::string::npos;
         nl = pending.find('\n', start)) {
      std::string line = pending.substr(start, nl - start);
      start = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find("\"reason\":\"build-finished\"") != std::string::npos) finished = true;
      for (const std::string& out : merger.take(line)) output.line(out);
    }
    pending.erase(0, start);
    if (output.closed()) break;
    if (got == ChildProcess::ReadResult::End) {
      if (!pending.empty()) {
        for (const std::string& out : merger.take(pending)) output.line(out);
      }
      break;
    }
  }
  // Stopped, or no one reads on: cargo goes too, and with it the build
  // directory's lock.
  if (pending_stop_signal() != 0 || output.closed() || lost) {
    child.stop();
    child.wait();
    if (pending_stop_signal() != 0) die_of_signal(pending_stop_signal());
    return 101;
  }
  if (!finished) {
    for (const std::string& out : merger.rest()) output.line(out);
  }
  const int status = child.wait().value_or(101);
  if (status == 0 && merger.own_error_told()) return 101;
  return status;
}

}  // namespace qm::tools
