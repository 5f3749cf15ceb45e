// Where each diagnostic goes, in the form that `--message-format` asks for:
// the compiler's human or short format on standard error, coloured or not,
// or cargo's JSON messages on standard output. Every form comes from the
// same record and the same rendering, so a message's `rendered` text is
// what the human format prints.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cargo_package.hpp"
#include "diagnostics/diagnostic.hpp"
#include "diagnostics/source_map.hpp"
#include "input/sources.hpp"
#include "output_style.hpp"

namespace qm::tools {

class DiagnosticWriter {
 public:
  // `colour` applies to what goes to standard error; `packages` are the
  // files' packages that the caller knows (see PackageFinder).
  DiagnosticWriter(const MessageFormat& format, bool colour,
                   std::map<std::string, CargoPackage> packages = {})
      : format_(format), colour_(colour), packages_(std::move(packages)) {}

  // An item that failed to lex, parse or derive, blamed on the byte range
  // [begin, end) as a whole.
  void failure(const SourceFile& source, const SourceMap& map, const std::string& message,
               std::uint32_t begin, std::uint32_t end, std::string& out, std::string& err);

  // Any diagnostic, with its labels, notes and suggestion.
  void write(const SourceFile& source, const SourceMap& map, const Diagnostic& d, std::string& out,
             std::string& err);

  // The manifests that naming a file's package in JSON met and could not
  // read, each once, since the last call (as read_manifest words them).
  std::vector<std::string> manifest_errors() { return packages_.take_errors(); }

  // The stream's last line in the JSON forms, else nothing.
  std::string finish(bool success) const;

 private:
  MessageFormat format_;
  bool colour_;
  PackageFinder packages_;
};

}  // namespace qm::tools
