#!/usr/bin/env bash
# Installs what is missing, checks that no include points up a layer and
# that the C++ sources keep their format, builds,
# and runs every test: the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite on the optimised build,
# then the front-end's own tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

echo "== layers"
python3 scripts/check-layers.py

echo "== C++ format"
git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' |
  xargs clang-format --dry-run --Werror

jobs="$(nproc)"
bash scripts/build.sh build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCORVANTA_SANITIZE=ON
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== unit tests under ASan/UBSan"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE slow
echo "== all tests, optimised build"
ctest --test-dir build/release --output-on-failure -j "$jobs"

if [ -f web/package.json ]; then
  echo "== front-end lint and import circles"
  (cd web && npm run lint --silent)
  echo "== front-end unit tests"
  (cd web && npm test --silent)
  echo "== browser tests against the real server"
  # The release build has already built web/dist and embedded it.
  (cd web && CORVANTA_E2E_SERVER="$root/build/release/corvanta" npm run e2e --silent)
fi
