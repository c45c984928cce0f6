// Fuzzes the snapshot bytes reader and the export-file import. Whatever is
// read must write back to text that reads as the same collection, and the
// checks must answer without crashing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/import.h"
#include "domain/records/snapshot_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto s = domain::read_snapshot(bytes)) {
    (void)domain::Snapshot::validate(*s);
    auto again = domain::read_snapshot(domain::write_compact(*s));
    if (!again || !(*again == *s)) __builtin_trap();
    auto from_value = domain::read_snapshot(domain::to_value(*s));
    if (!from_value || !(*from_value == *s)) __builtin_trap();
    (void)domain::Snapshot::merge(*s, *s);
  }

  auto imported = domain::parse_import(bytes);
  if (imported.ok()) {
    const domain::Snapshot& s = *imported;
    auto merged = domain::Snapshot::merge(s, s);
    if (!merged.ok() || !(*merged == s)) __builtin_trap();
    domain::Snapshot copy = domain::Snapshot::redacted(s, true);
    if (domain::Snapshot::validate(copy)) __builtin_trap();
    std::string text = domain::write_pretty(domain::VarnelFile{"tovik-varnel", 1, s});
    auto back = domain::parse_import(text);
    if (!back.ok() || !(*back == s)) __builtin_trap();
  }
  return 0;
}
