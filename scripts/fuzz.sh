#!/usr/bin/env bash
# Builds the fuzz tree (clang; every library instrumented for coverage and
# checked by AddressSanitizer and UndefinedBehaviorSanitizer) and runs every
# fuzz target for the given number of seconds, three at a time, each on a
# working copy of its corpus in fuzz/corpus/<target>. Prints per target the
# executions, the coverage (cov/ft) and the findings.
#
#   scripts/fuzz.sh [seconds] [--merge] [target...]
#
# seconds   how long each target runs (default 60)
# --merge   afterwards add the inputs that reach new coverage to
#           fuzz/corpus/<target>, minimised by libFuzzer's merge, at most
#           CORVANTA_FUZZ_MERGE_MAX (default 10) per target and none larger
#           than 4 KiB, smallest first
# target... only these targets (corpus names, e.g. json_reader), in this order
#
# CORVANTA_FUZZ_RUNS=N stops each target after N executions if that comes
# before the time limit; CORVANTA_FUZZ_MAX_LEN=N lets inputs grow to N bytes
# (libFuzzer's default: 4096, or the largest corpus input).
#
# Work corpora, logs and findings (crash-*, leak-*, timeout-*, oom-*) stay in
# build/fuzz/runs/<target>/. Exits 1 when any target found something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds=60
merge=0
only=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    ''|*[!0-9]*) only+=("$arg") ;;
    *) seconds="$arg" ;;
  esac
done
merge_max="${CORVANTA_FUZZ_MERGE_MAX:-10}"
runs_limit="${CORVANTA_FUZZ_RUNS:-}"
max_len="${CORVANTA_FUZZ_MAX_LEN:-}"
parallel=3

# The libraries, the front-end files embedded by the HTTP library included,
# need what the ordinary build needs.
bash "$root/scripts/install-deps.sh"

# clang's fuzzer and sanitizer runtimes are only recommended by clang, so a
# machine set up without recommended packages may lack them.
need=()
for pkg in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_FUZZ=ON -DCORVANTA_TESTS=OFF >/dev/null
nice cmake --build "$build" -j "${CORVANTA_FUZZ_JOBS:-4}" --target fuzzers

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Targets that write files (the side file) fsync them; on a memory file
# system that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

runs="$build/runs"
mkdir -p "$runs"

# One target: copy the seed corpus into the working corpus (which keeps what
# earlier runs found), run the fuzzer, keep its log.
run_one() {
  local binary="$1" corpus="$2" name work
  name="$(basename "$corpus")"
  work="$runs/$name"
  mkdir -p "$work/corpus" "$work/findings"
  cp -n "$corpus"/* "$work/corpus/" 2>/dev/null || true
  nice "$binary" "$work/corpus" \
    -max_total_time="$seconds" ${runs_limit:+-runs="$runs_limit"} ${max_len:+-max_len="$max_len"} -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" >"$work/log" 2>&1 || true
}

# The targets to run, in the order given (else in the build's order).
declare -A binary_of corpus_of
order=()
while read -r binary corpus; do
  name="$(basename "$corpus")"
  binary_of[$name]="$binary"
  corpus_of[$name]="$corpus"
  order+=("$name")
done <"$build/fuzz/targets.txt"
if [ "${#only[@]}" -gt 0 ]; then
  for name in "${only[@]}"; do
    [ -n "${binary_of[$name]:-}" ] || { echo "no fuzz target $name (have: ${order[*]})" >&2; exit 2; }
  done
  order=("${only[@]}")
fi

names=()
for name in "${order[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "== $name (${seconds}s${runs_limit:+, at most $runs_limit executions})"
  run_one "${binary_of[$name]}" "${corpus_of[$name]}" &
  names+=("$name|${binary_of[$name]}|${corpus_of[$name]}")
done
wait

found=0
printf '\n%-18s %12s %7s %8s  %s\n' target executions cov ft findings
for entry in "${names[@]}"; do
  IFS='|' read -r name binary corpus <<<"$entry"
  work="$runs/$name"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)"
  status="$(grep -E '^#[0-9]+.*cov: ' "$work/log" | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")"
  findings="$(cd "$work/findings" && ls 2>/dev/null | grep -E '^(crash|leak|timeout|oom)-' | tr '\n' ' ' || true)"
  if [ -n "$findings" ] || grep -qE '^==[0-9]+==ERROR|^SUMMARY: ' "$work/log"; then
    found=1
    [ -n "$findings" ] || findings="see $work/log"
  fi
  printf '%-18s %12s %7s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${findings:-none}"

  if [ "$merge" -eq 1 ]; then
    # libFuzzer's merge into a copy of the seed corpus adds only the inputs
    # of the working corpus that reach coverage the seeds do not; of those
    # the smallest are taken.
    fresh="$work/merge"
    rm -rf "$fresh"
    cp -r "$corpus" "$fresh"
    "$binary" -merge=1 -max_len=4096 "$fresh" "$work/corpus" >"$work/merge.log" 2>&1 || true
    added=0
    while read -r file; do
      [ -n "$file" ] || continue
      [ "$added" -lt "$merge_max" ] || break
      cp "$file" "$corpus/"
      added=$((added + 1))
    done < <(cd "$fresh" && find . -type f -printf '%s %f\n' | sort -n | cut -d' ' -f2- |
               while read -r f; do [ -e "$corpus/$f" ] || echo "$fresh/$f"; done)
    echo "   merged $added new inputs into fuzz/corpus/$name"
    rm -rf "$fresh"
  fi
done
exit "$found"
