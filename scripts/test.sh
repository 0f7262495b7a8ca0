#!/usr/bin/env bash
# Builds the sanitizer test configuration and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
# ccache: paths relative to the checkout, so clones in other folders share the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [[ -f "$root/tests/mcp/package.json" && ! -d "$root/tests/mcp/node_modules" ]]; then
  (cd "$root/tests/mcp" && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON >/dev/null
cmake --build "$root/build/test"
cd "$root/build/test"
ctest --output-on-failure -j "$(nproc)" "$@"
