#!/usr/bin/env bash
# Builds the release configuration of the programs and starts the app.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
# ccache: paths relative to the checkout, so clones in other folders share the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs: tests and benchmarks are the test command's to build.
cmake --build "$root/build/release" --target orvane orvane-cli brimble-extension
exec "$root/build/release/bin/orvane" "$@"
