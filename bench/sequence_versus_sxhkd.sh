#!/usr/bin/env bash
# Key sequence to command, side by side with sxhkd, in the test desktop: the
# time from the press of a sequence's last key until the command bound to it
# has started, with 10 and with 10,000 bindings. Both daemons get the same
# bindings (the combination Ctrl+K, then three letters) and run the same
# command, a small program that notes when it started (bench/sequence-mark.c):
# Orvane as an Execute File action, sxhkd through its shell (/bin/sh). The
# sequence timed is the one bound last, typed at a quick typist's pace. Each
# round starts one daemon, waits until it is idle, times its sequences and
# stops it, then does the same with the other (which goes first alternates),
# so both meet the same machine load; the ratio is taken per round and its
# median is shown. Target: Orvane / sxhkd <= 0.5 at 10 and at 10,000 bindings.
# With 10,000 chains under one prefix sxhkd takes seconds per sequence, so the
# default counts are small.
# Needs sxhkd (apt-get install sxhkd; it is not in packages.txt).
#   bash bench/sequence_versus_sxhkd.sh [BUILD_DIR] [ROUNDS] [PRESSES]   (default build/release, 5, 9)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
rounds="${2:-5}"
presses="${3:-9}"
command -v sxhkd >/dev/null || { echo "sxhkd is not installed (apt-get install sxhkd)" >&2; exit 1; }
if [[ "${ORVANE_TEST_DESKTOP:-}" != 1 ]]; then
  exec "$root/tests/desktop/run-in-test-desktop.sh" bash "$0" "$build" "$rounds" "$presses"
fi

work="$(mktemp -d)"
trap 'kill "${daemon:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/sequence-probe" "$root/bench/sequence-probe.c" -lX11 -lXtst
cc -O2 -static -o "$work/sequence-mark" "$root/bench/sequence-mark.c"
mkfifo "$work/fifo"

# COUNT bindings of Ctrl+K and three letters, for both daemons; prints the
# letters of the one bound last.
make_configs() {
  python3 - "$work" "$1" "$work/sequence-mark" "$work/fifo" <<'PY'
import json, sys, uuid
work, count, mark, fifo = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
names = "abcdefghijklmnopqrstuv"
codes = [0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9]  # the same letters
rows, chains = [], []
for i in range(count):
    letters = [i % 22, (i // 22) % 22, i // 484]
    rows.append({"id": str(uuid.uuid4()).upper(), "enabled": True, "keys": [codes[l] for l in letters],
                 "applicationScope": {"allBut": {"paths": []}},
                 "action": {"executeFile": {"path": mark, "argumentsText": fifo}},
                 "leaderKey": {"tap": {"info": {"hotKey": {"combo": {"info": {"keyCode": 40, "modifiersCode": 256}}}}}}})
    chains.append("ctrl + k ; %s\n\t%s %s\n" % (" ; ".join(names[l] for l in letters), mark, fifo))
json.dump({"schemaVersion": 3, "bindings": rows}, open(work + "/orvane-%d.json" % count, "w"))
open(work + "/sxhkd-%d.conf" % count, "w").write("".join(chains))
print(" ".join(names[l] for l in letters))
PY
}

start_orvane() {
  local home="$work/home"
  rm -rf "$home"
  mkdir -p "$home/data/Orvane" "$home/config/Orvane" "$home/runtime"
  chmod 700 "$home/runtime"
  cp "$work/orvane-$1.json" "$home/data/Orvane/config.json"
  echo '{"HintSearchTriggerKeyCode": 44}' >"$home/config/Orvane/name.tirl.Orvane.json"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    "$build/bin/orvane" --debug-hide-key-bindings-window >/dev/null 2>&1 &
  daemon=$!
}

start_sxhkd() {
  SXHKD_SHELL=/bin/sh sxhkd -c "$work/sxhkd-$1.conf" >/dev/null 2>&1 &
  daemon=$!
}

# Until the daemon has stopped using the processor (its start-up is over):
# keys typed into a daemon still reading its bindings would be lost.
wait_until_idle() {
  local before=-1 now
  for ((i = 0; i < 600; i++)); do
    now=$(awk '{ print $14 + $15 }' "/proc/$daemon/stat")
    [[ "$now" == "$before" ]] && return
    before=$now
    sleep 0.5
  done
}

stop_daemon() {
  kill "$daemon"
  wait "$daemon" 2>/dev/null || true
  daemon=0
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median time, in microseconds, of PRESSES sequences with one daemon.
time_daemon() {
  local who="$1" count="$2" keys="$3"
  "start_$who" "$count"
  wait_until_idle
  # shellcheck disable=SC2086
  "$work/sequence-probe" "$work/fifo" "$presses" ctrl+k $keys >"$work/times" || {
    echo "$who with $count bindings never ran the command" >&2
    exit 1
  }
  stop_daemon
  median <"$work/times"
}

run_case() {
  local name="$1" count="$2" keys pairs=()
  keys=$(make_configs "$count")
  for ((r = 0; r < rounds; r++)); do
    local o s
    if ((r % 2 == 0)); then
      o=$(time_daemon orvane "$count" "$keys")
      s=$(time_daemon sxhkd "$count" "$keys")
    else
      s=$(time_daemon sxhkd "$count" "$keys")
      o=$(time_daemon orvane "$count" "$keys")
    fi
    pairs+=("$o $s")
  done
  printf '%s\n' "${pairs[@]}" | python3 -c '
import sys, statistics
name = sys.argv[1]
pairs = [tuple(map(int, l.split())) for l in sys.stdin if l.strip()]
orvane = statistics.median(o for o, _ in pairs) / 1000
sxhkd = statistics.median(s for _, s in pairs) / 1000
ratios = sorted(o / s for o, s in pairs)
ratio = statistics.median(ratios)
print("%-16s last key to command: orvane %6.2f ms   sxhkd %6.2f ms   ratio %.2f (%.2f-%.2f)   target <= 0.50 %s" % (
    name, orvane, sxhkd, ratio, ratios[0], ratios[-1], "ok" if ratio <= 0.5 else "MISSED"))
' "$name"
}

run_case "10 bindings" 10
run_case "10,000 bindings" 10000
