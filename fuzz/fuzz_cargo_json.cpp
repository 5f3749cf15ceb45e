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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  if (std::optional<qmx::JsonValue> value = qmx::read_json(line)) {
    std::optional<qmx::JsonValue> once = qmx::read_json(qmx::write_json(*value));
    if (!once) __builtin_trap();
    const std::string written = qmx::write_json(*once);
    std::optional<qmx::JsonValue> again = qmx::read_json(written);
    if (!again || qmx::write_json(*again) != written) __builtin_trap();
  }
  // The line as cargo's, and as the checks' own finding beside it.
  qmx::RunRecord record;
  record.out = line + "\n";
  record.files.push_back({"src/lib.rs", "/// {x}\n#[derive(Display)]\nstruct S { y: u8 }\n", {}});
  qmx::MessageMerger merger(std::move(record), qmx::RenderedForm{}, "/nonexistent",
                            [] { return std::vector<qmx::CargoTarget>(); });
  merger.take(line);
  merger.rest();
  return 0;
}
