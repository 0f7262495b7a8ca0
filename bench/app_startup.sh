#!/usr/bin/env bash
# Start-up time (exec until the hold leader is grabbed; the median of five
# starts and their range), hold to hint window
# (Space held until "Orvane Hints" is mapped, the 200 ms activation delay
# included; the first hold and the median of five more), idle memory and idle
# CPU of the real app, with the starter bindings, 10 and 10,000 bindings, in
# the test desktop. Targets: live within 100 ms (starter) and 250 ms (10,000);
# hint window within the activation delay plus 50 ms; under 60 MB resident
# idle; under 0.5 % CPU over 30 s idle.
#   bash bench/app_startup.sh [BUILD_DIR] [IDLE_SECONDS]   (default build/release, 30)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
idle="${2:-30}"
if [[ "${ORVANE_TEST_DESKTOP:-}" != 1 ]]; then
  exec "$root/tests/desktop/run-in-test-desktop.sh" bash "$0" "$build" "$idle"
fi

work="$(mktemp -d)"
trap 'kill "${app:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/grab-probe" "$root/bench/grab-probe.c" -lX11 -lXi
cc -O2 -o "$work/hint-probe" "$root/bench/hint-probe.c" -lX11 -lXtst

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# COUNT hold-Space bindings of two and three keys, in the stored form.
make_config() {
  python3 - "$1" "$2" <<'PY'
import json, sys, uuid
letters = [0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6]
rows = []
for i in range(int(sys.argv[2])):
    keys = [letters[i % 26], letters[(i // 26) % 26]] + ([letters[(i // 676) % 26]] if i >= 676 else [])
    rows.append({"id": str(uuid.uuid4()).upper(), "enabled": True, "keys": keys,
                 "applicationScope": {"allBut": {"paths": []}},
                 "action": {"openURL": {"url": "https://example.com/%d" % i}},
                 "leaderKey": {"hold": {"info": {"keepsTapFunction": True, "keyCode": 49}}}})
json.dump({"schemaVersion": 3, "bindings": rows}, open(sys.argv[1], "w"))
PY
}

# Starts the app on a fresh copy of the case's home; sets `app` and `live_ms`.
start_app() {
  local config="$1" home="$2"
  rm -rf "$home"
  mkdir -p "$home/data/Orvane" "$home/config/Orvane" "$home/runtime"
  chmod 700 "$home/runtime"
  [[ -n "$config" ]] && cp "$config" "$home/data/Orvane/config.json"
  # The hint window without the extra delay an existing configuration gets;
  # with a configuration, the preferences of a returning user.
  if [[ -n "$config" ]]; then
    echo '{"HintWindowDelayAfterSpaceKeyDown": 0, "HintSearchTriggerKeyCode": 44}' >"$home/config/Orvane/name.tirl.Orvane.json"
  else
    echo '{"HintWindowDelayAfterSpaceKeyDown": 0}' >"$home/config/Orvane/name.tirl.Orvane.json"
  fi
  local start end
  start=$(now_ms)
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    "$build/bin/orvane" --debug-hide-key-bindings-window >/dev/null 2>&1 &
  app=$!
  "$work/grab-probe" 30000 || { echo "the app never went live" >&2; exit 1; }
  end=$(now_ms)
  live_ms=$((end - start))
}

stop_app() {
  kill "$app"
  wait "$app" 2>/dev/null || true
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

run_case() {
  local name="$1" config="$2" home="$work/home" starts=()
  # Start to live: the median of five starts, and their range.
  for _ in 1 2 3 4 5; do
    start_app "$config" "$home"
    starts+=("$live_ms")
    stop_app
  done
  local live range
  live=$(printf '%s\n' "${starts[@]}" | median)
  range="$(printf '%s\n' "${starts[@]}" | sort -n | head -n 1)-$(printf '%s\n' "${starts[@]}" | sort -n | tail -n 1)"
  start_app "$config" "$home"
  sleep 2
  local hints first="none" median_hint="none"
  if hints=$("$work/hint-probe" 6 10000); then
    first="$(head -n 1 <<<"$hints") ms"
    median_hint="$(tail -n +2 <<<"$hints" | median) ms"
  fi
  sleep 2
  local rss ticks0 ticks1 hz
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
  hz=$(getconf CLK_TCK)
  ticks0=$(awk '{print $14 + $15}' "/proc/$app/stat")
  sleep "$idle"
  ticks1=$(awk '{print $14 + $15}' "/proc/$app/stat")
  stop_app
  awk -v n="$name" -v ms="$live" -v range="$range" -v rss="$rss" -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$idle" \
    -v first="$first" -v median="$median_hint" \
    'BEGIN { printf "%-16s live after %4d ms (%s)   hint window after %s (first), %s (median)   resident %6.1f MB   idle CPU %5.2f %% over %d s\n", n, ms, range, first, median, rss / 1024, t * 100 / hz / s, s }'
}

make_config "$work/small.json" 10
make_config "$work/large.json" 10000
run_case starter ""
run_case "10 bindings" "$work/small.json"
run_case "10,000 bindings" "$work/large.json"
