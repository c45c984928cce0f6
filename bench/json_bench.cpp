// Throughput of the strict JSON layer on a ~10 MB collection-shaped
// document, with nlohmann::json::parse of the same bytes as the reference.
// The time and peak memory of reading large command requests are measured
// by bench_json_request_memory (json_request_memory.cpp).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "json/document.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "json_snapshot_doc.h"

namespace {

const std::string& document() {
  static const std::string doc = json_bench::snapshot_document(10 * 1024 * 1024);
  return doc;
}

// Reads every token the way record readers do: keys into one reused buffer,
// each text and number taken out as a value of its own.
std::size_t walk(json::Reader& r, std::string& key) {
  switch (r.peek()) {
    case json::Token::Null: r.null(); return 1;
    case json::Token::Bool: return r.boolean() ? 1 : 2;
    case json::Token::Number: {
      json::Number n = r.number();
      return static_cast<std::size_t>(n.kind);
    }
    case json::Token::String: return r.string().size();
    case json::Token::Array: {
      std::size_t sum = 0;
      r.begin_array();
      while (r.next_element()) sum += walk(r, key);
      return sum;
    }
    case json::Token::Object: {
      std::size_t sum = 0;
      r.begin_object();
      while (r.next_key(key)) sum += key.size() + walk(r, key);
      return sum;
    }
  }
  return 0;
}

void BM_strict_walk(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    json::TextReader r(doc);
    std::string key;
    benchmark::DoNotOptimize(walk(r, key));
    r.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_parse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = json::parse(doc);
    if (!v) state.SkipWithError("document refused");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The compact document of the same bytes, as command requests are read.
void BM_document(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto d = json::Document::parse(doc);
    if (!d) state.SkipWithError("document refused");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// Every token of the compact document through its Reader, as record
// arguments are read.
void BM_document_walk(benchmark::State& state) {
  const std::string& doc = document();
  auto d = json::Document::parse(doc);
  for (auto _ : state) {
    json::NodeReader r(d->root());
    std::string key;
    benchmark::DoNotOptimize(walk(r, key));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_skip(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    json::TextReader r(doc);
    r.skip();
    r.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_write_compact(benchmark::State& state) {
  const std::string& doc = document();
  json::Value v = *json::parse(doc);
  std::size_t written = 0;
  for (auto _ : state) {
    std::string out = json::write_compact(v);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void BM_nlohmann_parse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_strict_walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_document)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_document_walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_skip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_compact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
