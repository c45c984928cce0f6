#!/usr/bin/env bash
# Load bench of the web entry: wrk with 8 connections for 30 s against
# "/api/runtime", then for 30 s against the command "vault_status" on an
# unlocked vault holding 5000 entities. Automatic sync is on towards a
# loopback address where nothing listens, so each maintenance turn leaves one
# time-stamped "Sync: " line; the gaps between them show whether the loop
# kept its 30-second period under load.
#
# Needs wrk (apt-get install wrk) and a Release build of corvanta:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_TESTS=OFF
#   cmake --build build/release --target corvanta -j4
#   bench/load.sh build/release/corvanta
set -euo pipefail
binary="${1:?usage: load.sh PATH-TO-corvanta [entities] [seconds]}"
entities="${2:-5000}"
seconds="${3:-30}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port="$(free_port)"
dead_port="$(free_port)"
token="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
work="$(mktemp -d /tmp/corvanta-load-XXXXXX)"
origin="http://127.0.0.1:${port}"

CORVANTA_DATA_DIR="$work/data" CORVANTA_BIND="127.0.0.1:${port}" CORVANTA_ORIGIN="$origin" \
  CORVANTA_ACCESS_TOKEN="$token" "$binary" > "$work/out.log" \
  2> >(while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N | cut -c1-14)" "$line"; done > "$work/err.log") &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
started="$(date +%s.%N | cut -c1-14)"
for _ in $(seq 100); do grep -q . "$work/out.log" 2>/dev/null && break; sleep 0.1; done

python3 "$here/load_setup.py" "$origin" "$token" "$entities" "$dead_port"

echo "== /api/runtime (8 connections, ${seconds} s)"
wrk -t 2 -c 8 -d "${seconds}s" -H "Authorization: Bearer $token" "$origin/api/runtime"
echo "== vault_status (8 connections, ${seconds} s, ${entities} entities)"
CORVANTA_TOKEN="$token" CORVANTA_COMMAND=vault_status \
  wrk -t 2 -c 8 -d "${seconds}s" -s "$here/load_invoke.lua" "$origin/api/invoke"

echo "== maintenance turns (process started at $started; expected one every 30 s)"
grep 'Sync: ' "$work/err.log" || echo "no maintenance turn was seen"
awk -v start="$started" '/Sync: /{ t=$1; printf "turn at +%.1f s (gap %.1f s)\n", t-start, t-(prev?prev:start); prev=t }' "$work/err.log"
