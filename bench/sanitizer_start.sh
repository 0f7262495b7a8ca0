#!/usr/bin/env bash
# What one start of a program costs in the sanitizer build, where the desktop
# tests start them hundreds of times: processor time (user and system), page
# faults and context switches of
#   - the app from exec until it holds the Space grab (live), then SIGTERM;
#   - one `orvane-cli bindings list --json`;
#   - one test program start that runs no test (test_desktop_orvane).
# Each is the median of COUNT runs (perf stat), in the test desktop, with the
# ASAN_OPTIONS the test runner gives the tests.
#   bash bench/sanitizer_start.sh [BUILD_DIR] [COUNT]   (default build/test, 5)
# Pin it to spare cores for steady figures: taskset -c 4,5 bash bench/sanitizer_start.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
count="${2:-5}"
if [[ "${ORVANE_TEST_DESKTOP:-}" != 1 ]]; then
  exec "$root/tests/desktop/run-in-test-desktop.sh" bash "$0" "$build" "$count"
fi
command -v perf >/dev/null || { echo "needs perf (linux-perf)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'kill "${runner:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/grab-probe" "$root/bench/grab-probe.c" -lX11 -lXi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" QT_QPA_PLATFORM=xcb
events=task-clock,user_time,system_time,page-faults,context-switches

fresh_home() {
  rm -rf "$work/home"
  mkdir -p "$work/home/data" "$work/home/config" "$work/home/runtime"
  chmod 700 "$work/home/runtime"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    XDG_RUNTIME_DIR="$work/home/runtime"
}

# One line from a perf stat -x, file: "task_ms user_ms system_ms faults switches".
row() {
  awk -F, '$3 == "task-clock" { t = $1 } $3 == "user_time" { u = $1 / 1e6 } $3 == "system_time" { s = $1 / 1e6 }
           $3 == "page-faults" { f = $1 } $3 == "context-switches" { c = $1 }
           END { printf "%.0f %.0f %.0f %d %d\n", t, u, s, f, c }' "$1"
}

app_once() {
  fresh_home
  perf stat -x, -e "$events" -o "$work/stat" -- "$build/bin/orvane" --debug-hide-key-bindings-window \
    >/dev/null 2>&1 &
  runner=$!
  "$work/grab-probe" 60000 || { echo "the app never went live" >&2; exit 1; }
  local app
  app=$(pgrep -P "$runner" | head -n 1)
  kill "$app"
  wait "$runner" || true
  row "$work/stat"
}

cli_once() {
  perf stat -x, -e "$events" -o "$work/stat" -- "$build/bin/orvane-cli" bindings list --json >/dev/null
  row "$work/stat"
}

test_program_once() {
  perf stat -x, -e "$events" -o "$work/stat" -- "$build/bin/test_desktop_orvane" --gtest_filter=NONE >/dev/null
  row "$work/stat"
}

# Runs CASE COUNT times (after one warm-up) and prints the median of each column.
measure() {
  local name="$1" fn="$2" i
  "$fn" >/dev/null
  for ((i = 0; i < count; i++)); do "$fn"; done >"$work/rows"
  local columns=() c
  for c in 1 2 3 4 5; do
    columns+=("$(cut -d' ' -f"$c" "$work/rows" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')")
  done
  printf '%-34s task %6s ms   user %6s ms   system %6s ms   page faults %7s   context switches %6s\n' \
    "$name" "${columns[@]}"
}

fresh_home
measure "orvane start to live and quit" app_once
measure "orvane-cli bindings list --json" cli_once
measure "test program start (no test)" test_program_once
