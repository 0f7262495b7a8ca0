#!/usr/bin/env bash
# Builds the sanitizer test configuration (every target) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
# ccache: paths relative to the checkout, so clones in other folders share the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if [[ -f "$root/tests/mcp/package.json" && ! -d "$root/tests/mcp/node_modules" ]]; then
  (cd "$root/tests/mcp" && npm ci --no-audit --no-fund --loglevel=error)
fi
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_STRICT_WARNINGS=ON >/dev/null
cmake --build "$root/build/test"
cd "$root/build/test"
# ORVANE_SKIP_DESKTOP_TESTS=1 leaves out the tests that need the test desktop
# (on a machine that cannot run Xvfb); a desktop test that skips itself fails.
skip=()
if [[ "${ORVANE_SKIP_DESKTOP_TESTS:-}" == 1 ]]; then
  echo "test command: leaving out the desktop tests (ORVANE_SKIP_DESKTOP_TESTS=1)" >&2
  skip=(-LE desktop)
fi
jobs=$(nproc)
ctest --output-on-failure -j "$jobs" "${skip[@]}" "$@"
