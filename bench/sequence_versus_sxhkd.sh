#!/usr/bin/env bash
# Key sequence to command, side by side with sxhkd, in the test desktop: the
# time from the press of a sequence's last key until the command bound to it
# has started, with 10 and with 10,000 bindings. Both daemons get the same
# bindings (the combination Ctrl+K, then three letters) and start the same
# command the same way: /bin/sh -c with a small program that notes when it
# started (bench/sequence-mark.c). sxhkd runs every command through its shell
# (SXHKD_SHELL); Orvane's bindings are Execute File actions of /bin/sh with the
# arguments -c and the command, so both start the same shell with the same
# arguments and the shell's start counts on both sides. The sequence timed is
# the one bound last, typed at a quick typist's pace. Each round starts one
# daemon, waits until it is idle, times its sequences and stops it, then does
# the same with the other (which goes first alternates), so both meet the same
# machine load; the ratio is taken per round and its median is shown.
# Target: Orvane / sxhkd <= 0.5 at 10 and at 10,000 bindings.
# With 10,000 chains under one prefix sxhkd takes seconds per sequence, so the
# default counts are small.
# Needs sxhkd (apt-get install sxhkd; it is not in packages.txt).
#   bash bench/sequence_versus_sxhkd.sh [BUILD_DIR] [ROUNDS] [PRESSES]   (default build/release, 5, 9)
set -euo pipefail
if [[ "${ORVANE_TEST_DESKTOP:-}" != 1 ]]; then
  exec "$(dirname "$0")/../tests/desktop/run-in-test-desktop.sh" bash "$0" "$@"
fi
# shellcheck source=bench/side_by_side.sh
source "$(dirname "$0")/side_by_side.sh"
side_by_side_setup "${1:-}" "${2:-5}" orvane
presses="${3:-9}"
require_peer sxhkd sxhkd
# The rounds run in subshells: the daemon running, if any, is noted in a file
# for the clean-up at exit.
stop_started() { if [[ -s "$work/daemon" ]]; then kill "$(cat "$work/daemon")" 2>/dev/null; fi; }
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
                 "action": {"executeFile": {"path": "/bin/sh", "argumentsText": "-c\n%s %s" % (mark, fifo)}},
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
  echo "$daemon" >"$work/daemon"
}

start_sxhkd() {
  SXHKD_SHELL=/bin/sh sxhkd -c "$work/sxhkd-$1.conf" >/dev/null 2>&1 &
  daemon=$!
  echo "$daemon" >"$work/daemon"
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
  rm -f "$work/daemon"
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median time, in microseconds, of PRESSES sequences with one daemon.
time_daemon() {
  local who="$1"
  "start_$who" "$count"
  wait_until_idle
  # shellcheck disable=SC2086
  "$work/sequence-probe" "$work/fifo" "$presses" ctrl+k $keys >"$work/times" || {
    echo "$who with $count bindings never ran the command" >&2
    stop_daemon
    exit 1
  }
  stop_daemon
  median <"$work/times"
}
time_orvane() { time_daemon orvane; }
time_sxhkd() { time_daemon sxhkd; }

run_case() {
  local name="$1" pairs=()
  count="$2"
  keys=$(make_configs "$count")
  for ((r = 0; r < rounds; r++)); do
    pairs+=("$(in_round_order "$r" time_orvane time_sxhkd)")
  done
  report_ratios "$name: last key to command" orvane sxhkd 0.5 "${pairs[@]}"
}

run_case "10 bindings" 10
run_case "10,000 bindings" 10000
