#!/usr/bin/env bash
# Prints the vault speed table: save, load, unlock and status through the
# command API at 5k and 20k entities (3 fields each), the bare Argon2id
# derivation, the sync merge at 5k and 20k, the growth from 5k to 20k, and
# the peak memory of a save beside the collection's JSON; medians of the
# repetitions (default 5).
#
#   bash bench/vault_table.sh [BUILD-DIR] [REPETITIONS]
#
# The benchmark runs with the program's own heap (freed memory zeroed and
# kept). The build directory (default build/bench) is configured as a Release build
# with the benchmarks and built when its benchmarks are missing. Figures
# measured on a busy machine vary: compare runs made one after another.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench}"
reps="${2:-5}"

if [ ! -x "$build/bench/bench_vault_api_wiped" ] || [ ! -x "$build/bench/bench_sync" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BENCH=ON -DCORVANTA_TESTS=OFF >/dev/null
  cmake --build "$build" --target bench_vault_api_wiped bench_sync -j 4 >/dev/null
fi

out="$(mktemp -d /tmp/corvanta-table-XXXXXX)"
trap 'rm -rf "$out"' EXIT
"$build/bench/bench_vault_api_wiped" --benchmark_repetitions="$reps" \
  --benchmark_out="$out/vault.json" --benchmark_out_format=json >"$out/vault.txt"
"$build/bench/bench_sync" --benchmark_filter='BM_Merge/(5000|20000)$' --benchmark_repetitions="$reps" \
  --benchmark_out="$out/sync.json" --benchmark_out_format=json >"$out/sync.txt"
python3 "$root/bench/vault_table.py" "$out/vault.json" "$out/sync.json"
