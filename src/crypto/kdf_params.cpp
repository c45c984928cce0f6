/*
 * Reads and writes `KdfParams` as JSON. Reading passes the three key names to `json::form::read`,
 * which calls back with a key's position. `read_field` reads every member as an unsigned 64-bit
 * number and narrows it to 32 bits after a range check. Writing always produces the object form,
 * and `parse_kdf_params` applies the same reader to a whole text.
 */
#include "crypto/kdf_params.h"

#include <array>

#include <limits>
#include "json/record_form.h"

namespace crypto {
namespace {

constexpr std::array<std::string_view, 3> keys{"memoryKib", "iterations", "lanes"};

// 4294967295 is accepted. 4294967296 throws `json::Error` rather than wrapping to 0.
std::uint32_t read_u32(json::Reader& reader) {
  std::uint64_t v = reader.u64();
  if (v > std::numeric_limits<std::uint32_t>::max()) throw json::Error("KdfParams: number out of range");
  return static_cast<std::uint32_t>(v);
}

// All three members share one type, so the number is read and range-checked before the switch. The
// index follows `keys`: 0 memoryKib, 1 iterations, 2 lanes.
void read_field(json::Reader& reader, KdfParams& params, std::size_t index) {
  std::uint32_t v = read_u32(reader);
  switch (index) {
    case 0: params.memoryKib = v; break;
    case 1: params.iterations = v; break;
    default: params.lanes = v; break;
  }
}

}  // namespace

KdfParams read_kdf_params(json::Reader& reader) {
  KdfParams params;
  // Every member is required, in both the object and the array form.
  json::form::read(reader, keys, json::form::Met<3>().set(), keys.size(),
                   [&](std::size_t i) { read_field(reader, params, i); });
  return params;
}

// Widening each uint32 to u64 loses nothing, so a written value reads back through `read_u32`
// without failing its range check.
void write_json(json::Writer& writer, const KdfParams& params) {
  writer.begin_object();
  writer.key("memoryKib");
  writer.u64(params.memoryKib);
  writer.key("iterations");
  writer.u64(params.iterations);
  writer.key("lanes");
  writer.u64(params.lanes);
  writer.end_object();
}

std::string to_json(const KdfParams& params) {
  std::string out;
  json::Writer writer(out);
  write_json(writer, params);
  return out;
}

std::optional<KdfParams> parse_kdf_params(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_kdf_params(r); });
}

}  // namespace crypto
