// URL parsing and the Unicode text helpers on typical inputs.
#include <benchmark/benchmark.h>

#include <string>

#include "text/unicode.h"
#include "url/url.h"

namespace {

// Each capture registers its own benchmark over this loop; DoNotOptimize keeps every parse result
// alive, so the compiler cannot drop the call.
void parse_url(benchmark::State& state, const char* input) {
  for (auto _ : state) benchmark::DoNotOptimize(url::parse(input));
}
BENCHMARK_CAPTURE(parse_url, ascii, "https://api.example.com:8443/v1/chat/completions?x=1#f");
BENCHMARK_CAPTURE(parse_url, idna, "https://m\u00fcnchen.example/\u00e4\u00f6\u00fc?q=\u4e2d#x");
BENCHMARK_CAPTURE(parse_url, ipv6, "http://[2001:db8::ffff:1.2.3.4]:8080/a/../b");

void parse_relative(benchmark::State& state) {
  // The base is parsed once, before timing, and dereferenced unchecked; only resolving the
  // relative reference against it is timed.
  const url::Url base = *url::parse("https://dav.example.com/remote.php/dav/files/user/");
  for (auto _ : state) benchmark::DoNotOptimize(url::parse("../corvanta.varnel-backup.json", &base));
}
BENCHMARK(parse_relative);

void href(benchmark::State& state) {
  // Parsed once with user, port, query and fragment, so the loop times only turning the URL back
  // into text.
  const url::Url u = *url::parse("https://user@api.example.com:8443/v1/chat/completions?x=1#f");
  for (auto _ : state) benchmark::DoNotOptimize(u.href());
}
BENCHMARK(href);

void lower_case(benchmark::State& state) {
  std::string text;
  // 100 repeats give one call a few kilobytes; SetBytesProcessed counts UTF-8 bytes, not
  // characters.
  for (int i = 0; i < 100; ++i) text += "Api-Key \u0130\u212A\uff21 \u5bc6\u7801 ";
  for (auto _ : state) benchmark::DoNotOptimize(text::to_lower(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(lower_case);

void trim(benchmark::State& state) {
  // Whitespace sits at both ends around 10000 plain characters, so nearly all the input lies
  // between the ends.
  std::string text = "\u3000\u00a0 ";
  text += std::string(10000, 'x');
  text += " \u3000";
  for (auto _ : state) benchmark::DoNotOptimize(text::trim(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(trim);

}  // namespace

BENCHMARK_MAIN();
