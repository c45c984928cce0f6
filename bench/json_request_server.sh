#!/usr/bin/env bash
# Peak memory and time of one large command request through the real server.
#
#   bash bench/json_request_server.sh SERVER [MiB] [SHAPE ...]
#
# For each shape a fresh server (SERVER, e.g. build/release/corvanta) is
# started on a free loopback port with an empty data directory; one POST
# /api/invoke {"command":"vault_status","args":[SHAPE,SHAPE,...]} of about
# MiB mebibytes is sent with curl; the server's peak resident size after the
# request minus its resident size before it is printed as a ratio to the
# body size. Shapes: numbers ("0,"), strings ("\"\","), keys (an object of
# "k":0 members). The server is stopped by its PID.
set -euo pipefail
server="$(realpath "$1")"
mib="${2:-64}"
shift $(( $# >= 2 ? 2 : $# ))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(numbers strings keys)

work="$(mktemp -d /tmp/corvanta-request-bench-XXXXXX)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

printf '%-8s %8s %10s %10s  %s\n' shape body time peak/body answer
for shape in "${shapes[@]}"; do
  python3 - "$work/body.json" "$mib" "$shape" <<'EOF'
import sys
path, mib, shape = sys.argv[1], int(sys.argv[2]), sys.argv[3]
target = mib * 1024 * 1024
head = '{"command":"vault_status","args":'
open_, item, close = {"numbers": ("[", "0,", "]"), "strings": ("[", '"",', "]"),
                      "keys": ("{", '"k":0,', "}")}[shape]
count = (target - len(head) - 2 - len(open_) - len(close) + 1) // len(item)
with open(path, "w") as f:
    f.write(head + open_ + (item * count)[:-1] + close + "}")
EOF
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  token="$(python3 -c 'import secrets; print(secrets.token_hex(32))')"
  rm -rf "$work/data"
  CORVANTA_DATA_DIR="$work/data" CORVANTA_BIND="127.0.0.1:$port" CORVANTA_ORIGIN="http://127.0.0.1:$port" \
    CORVANTA_ACCESS_TOKEN="$token" "$server" >"$work/server.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    curl -fs "http://127.0.0.1:$port/api/runtime" >/dev/null 2>&1 && break
    sleep 0.1
  done
  before="$(status_kib "$pid" VmRSS)"
  size="$(stat -c %s "$work/body.json")"
  start="$(date +%s.%N)"
  answer="$(curl -s --max-time 600 -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    --data-binary "@$work/body.json" "http://127.0.0.1:$port/api/invoke" | head -c 60)"
  end="$(date +%s.%N)"
  peak="$(status_kib "$pid" VmHWM)"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  python3 -c "import sys; b,s,e,p,n=map(float,sys.argv[1:6]); print('%-8s %4.0f MiB %8.2f s %9.2fx  %s' % (sys.argv[6], n/1048576, e-s, (p-b)*1024/n, sys.argv[7]))" \
    "$before" "$start" "$end" "$peak" "$size" "$shape" "$answer"
done
