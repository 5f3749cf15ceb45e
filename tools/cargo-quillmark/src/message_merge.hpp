// cargo's message stream with `cargo quillmark`'s own findings merged in:
// a compiler message about a derived message is pointed at the characters
// it concerns, each mistake is told once, and what only the checks found
// comes before the stream's end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "input/json_reader.hpp"
#include "run.hpp"

namespace qm::tools {

// How each message's `rendered` text is written, as cargo was asked.
struct RenderedForm {
  bool short_form = false;
  bool ansi = false;
};

// A target as cargo's messages name it.
struct CargoTarget {
  std::string package_id;
  std::string manifest_path;
  JsonValue target;
};

class MessageMerger {
 public:
  // `record` is the checks' run over the packages that cargo checks, its
  // output in cargo's JSON form with `form`'s rendered text, its paths
  // relative to `root`. `list_targets` gives the packages' targets in
  // cargo's order; it is called once, when a finding's file is in no
  // compiler message.
  MessageMerger(RunRecord record, RenderedForm form, std::string root,
                std::function<std::vector<CargoTarget>()> list_targets);

  // One line of cargo's standard output, without its line break: the lines
  // to pass on in its place (none, when it repeats what was passed on).
  std::vector<std::string> take(const std::string& line);
  // The checks' findings that no compiler message told, for the end of
  // the stream (before its `build-finished` line, which take() handles).
  std::vector<std::string> rest();
  // Whether an error that only the checks found was passed on.
  bool own_error_told() const { return own_error_; }

 private:
  struct Finding {
    JsonValue line;
    std::string file;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool error = false;
    bool told = false;
  };
  using Target = CargoTarget;

  // Lines that nothing changes are passed on as cargo wrote them.
  std::optional<std::string> compiler_message(JsonValue& line, const std::string& original);
  Finding* finding_at(const std::string& file, std::uint32_t begin, std::uint32_t end, bool error);
  Finding* finding_in(const std::string& file, const qm::ByteRange& text, const JsonValue& message);
  // The line to pass on, or empty when it repeats one passed on.
  std::string told(JsonValue line, const std::string* unchanged = nullptr);
  void note_target(const JsonValue& line);
  void set_target(JsonValue& line, const std::string& file);

  RunRecord record_;
  RenderedForm form_;
  std::vector<Finding> findings_;
  // The keys of each message passed on, and of each compiler message
  // taken, so that a repeat is dropped whatever its target.
  std::unordered_set<std::string> passed_;
  // The findings' indexes by file and first byte.
  std::vector<std::size_t> by_place_;
  std::unordered_map<std::string, std::size_t> file_index_;
  std::unordered_map<std::string, Target> file_targets_;
  std::string root_;
  std::function<std::vector<CargoTarget>()> list_targets_;
  std::optional<std::vector<CargoTarget>> targets_;
  bool own_error_ = false;
};

}  // namespace qm::tools
