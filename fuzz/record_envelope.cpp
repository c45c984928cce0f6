// Reads arbitrary bytes as the plaintext of a sealed vault record. A
// readable envelope must write back (kind first, compact) to text that reads
// as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "vault/record_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto record = vault::read_record(input);
  if (!record) return 0;
  std::string text;
  json::Writer w(text);
  vault::write_envelope(w, *record);
  auto again = vault::read_record(text);
  if (!again || !(*again == *record)) std::abort();
  return 0;
}
