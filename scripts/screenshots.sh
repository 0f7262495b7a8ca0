#!/usr/bin/env bash
# Renders every window state to PNG files in build/screenshots, light and dark,
# under a virtual X display (Xvfb) when one can be started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVANE_SCREENSHOT_BUILD:-$root/build/test}"
out="$root/build/screenshots"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON >/dev/null
fi
targets=$(cd "$build" && ninja -t targets all | sed -n 's/^\(screenshots_[A-Za-z0-9_]*\): .*/\1/p' | grep -v '_autogen' | sort -u)
[[ -n "$targets" ]] || { echo "no screenshot programs" >&2; exit 1; }
cmake --build "$build" --target $targets
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=0
for target in $targets; do
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1200x24" "$build/bin/$target" "$out"
  else
    QT_QPA_PLATFORM=offscreen "$build/bin/$target" "$out"
  fi
done
echo "screenshots in $out"
