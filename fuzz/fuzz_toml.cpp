// Fuzzes the manifest reader: any bytes as a `Cargo.toml`. It must answer
// a document or one error inside the text, the same each time, within its
// depth limit of values and without a second error on the way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "input/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qm::tools::TomlError error;
  std::optional<qm::tools::TomlDocument> doc = qm::tools::read_toml(text, error);
  if (!doc) {
    if (error.message.empty() || error.begin > error.end || error.end > size) __builtin_trap();
  }
  qm::tools::TomlError again;
  std::optional<qm::tools::TomlDocument> second = qm::tools::read_toml(text, again);
  if (doc.has_value() != second.has_value()) __builtin_trap();
  if (!doc && (again.begin != error.begin || again.message != error.message)) __builtin_trap();
  if (doc && doc->entries.size() != second->entries.size()) __builtin_trap();
  return 0;
}
