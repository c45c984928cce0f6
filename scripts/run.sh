#!/usr/bin/env bash
# Installs what is missing, builds the server and starts it with its defaults.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_TESTS=OFF
exec build/release/corvanta
