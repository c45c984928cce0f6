// Peak memory of reading a ~30 MB document that is one object holding a list
// of byte integers through TextReader::bytes(). Prints the process's peak
// resident size before and after the read, and the increase relative to the
// document's size.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "json/reader.h"

namespace {

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main() {
  const std::size_t target = 30u * 1024 * 1024;
  std::string doc;
  doc.reserve(target + 64);
  doc += "{\"ciphertext\":[";
  for (std::uint32_t i = 0; doc.size() < target; ++i) {
    if (i) doc += ',';
    doc += std::to_string((i * 2654435761u) >> 24);
  }
  doc += "]}";
  const long before = peak_kib();

  auto start = std::chrono::steady_clock::now();
  auto bytes = json::read_document(doc, [](json::Reader& r) {
    std::vector<std::uint8_t> out;
    std::string key;
    r.begin_object();
    while (r.next_key(key)) out = r.bytes();
    return out;
  });
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long after = peak_kib();
  if (!bytes) {
    std::fprintf(stderr, "document refused\n");
    return 1;
  }
  std::printf("document %.1f MB, %zu bytes read in %.1f ms (%.0f MB/s)\n", doc.size() / 1e6, bytes->size(), ms,
              doc.size() / 1e6 / (ms / 1e3));
  std::printf("peak RSS before read %ld KiB, after %ld KiB, increase %ld KiB (%.2fx document size)\n", before, after,
              after - before, (after - before) * 1024.0 / static_cast<double>(doc.size()));
  return 0;
}
