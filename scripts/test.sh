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
# Clang builds the sanitizer configuration in a little over half GCC's
# processor time (the undefined behaviour sanitizer costs GCC most at -O0);
# the release build (scripts/run.sh) stays with GCC. A folder configured with
# the other compiler starts over.
cache="$root/build/test/CMakeCache.txt"
if [[ -f "$cache" ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$cache"; then
  rm -rf "$cache" "$root/build/test/CMakeFiles"
fi
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
  -DORVANE_STRICT_WARNINGS=ON >/dev/null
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
# Desktop entries run side by side, each in a desktop of its own, up to the
# size of the "desktops" pool (ctest's resource spec; ORVANE_TEST_DESKTOPS=n
# sets it): three by default. Much of a desktop step is waiting for another
# process (the X server, the app, D-Bus), so on a small machine three side by
# side, with one more job for the other entries, take half the time of one
# at a time (README).
desktops="${ORVANE_TEST_DESKTOPS:-3}"
[[ "$desktops" =~ ^[1-9][0-9]*$ ]] || { echo "test command: ORVANE_TEST_DESKTOPS must be a count: $desktops" >&2; exit 2; }
((desktops + 1 > jobs)) && jobs=$((desktops + 1))
spec="$root/build/test/desktops.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [{"id": "0", "slots": %d}]}]}\n' \
  "$desktops" >"$spec"
ctest --output-on-failure -j "$jobs" --resource-spec-file "$spec" "${skip[@]}" "$@"
