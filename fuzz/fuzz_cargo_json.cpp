// Fuzzes what `cargo quillmark check` reads from cargo: the JSON reader,
// whose output must read back as itself (once written: the writer spells
// an invalid byte as `\ufffd`, which reads back as the character), and the
// merging of a line into the stream, which must take any line without a
// fault.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/json_reader.hpp"
#include "message_merge.hpp"
#include "rendering/json_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  if (std::optional<qm::tools::JsonValue> value = qm::tools::read_json(line)) {
    std::optional<qm::tools::JsonValue> once = qm::tools::read_json(qm::tools::write_json(*value));
    if (!once) __builtin_trap();
    const std::string written = qm::tools::write_json(*once);
    std::optional<qm::tools::JsonValue> again = qm::tools::read_json(written);
    if (!again || qm::tools::write_json(*again) != written) __builtin_trap();
  }
  // The line as cargo's, and as the checks' own finding beside it.
  qm::tools::RunRecord record;
  record.out = line + "\n";
  record.files.push_back({"src/lib.rs", "/// {x}\n#[derive(Display)]\nstruct S { y: u8 }\n", {}});
  qm::tools::MessageMerger merger(std::move(record), qm::tools::RenderedForm{}, "/nonexistent",
                                  [] { return std::vector<qm::tools::CargoTarget>(); });
  merger.take(line);
  merger.rest();
  return 0;
}
