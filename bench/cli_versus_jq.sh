#!/usr/bin/env bash
# orvane-cli side by side with jq on a configuration of 10,000 bindings (about
# 16 MB, command trees and flat rows, as the tool writes it). Each round runs
# the tool and jq alternately on copies of the same file, so both meet the same
# machine load; the ratios are taken per round and their median is shown.
# Targets (tool / jq):
#   bindings list --limit 1 --json   <= 0.2   of  jq '.bindings[:1]'
#   bindings list --json             <= 0.3   of  jq '.bindings[:1]'
#   bindings add                     <= 0.35  of  jq's read-modify-write
#                                                 ('.bindings += [$row]' into a new file, renamed over the old)
# The adds make the tool's automatic backup as they would for a person: the
# first add of the run writes one, later ones find it younger than 300 s.
#   bash bench/cli_versus_jq.sh [BUILD_DIR] [ROUNDS]   (default build/release, 15)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
rounds="${2:-15}"
tool="$build/bin/orvane-cli"
command -v jq >/dev/null || { echo "jq is not installed (apt-get install jq)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work/legacy.json" <<'PY'
import json, sys, uuid
leaders = [{"hold": {"info": {"keepsTapFunction": True, "keyCode": 49}}},
           {"hold": {"info": {"keepsTapFunction": True, "keyCode": 6}}},
           {"tap": {"info": {"hotKey": {"singleModifier": {"info": {"singleTapModifier": {"command": {}}}}}}}},
           {"tap": {"info": {"hotKey": {"combo": {"info": {"keyCode": 40, "modifiersCode": 256}}}}}}]
rows = []
for i in range(10000):
    rows.append({"id": str(uuid.uuid4()).upper(), "enabled": True, "applicationScope": {"allBut": {"paths": []}},
                 "keys": [i % 40, (i // 40) % 40, i // 1600],
                 "action": {"openURL": {"url": "https://example.com/page/%d" % i}, "actionDescription": "d" * 60},
                 "leaderKey": leaders[i % 4]})
json.dump({"schemaVersion": 3, "bindings": rows}, open(sys.argv[1], "w"))
PY
config="$work/config.json"
cp "$work/legacy.json" "$config"
# The tool's own layout (trees and rows), then a copy of it for jq.
"$tool" bindings add --leader-kind hold --leader-key q --trigger-keys f12 --sleep --config "$config" >/dev/null
rm -rf "$work/backups"
cp "$config" "$work/jq.json"
echo "configuration: $(($(stat -c %s "$config") / 1000)) kB, 10,001 bindings"

now_ns() { date +%s%N; }
# Microseconds one run of the command takes (its output discarded).
time_us() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null
  end=$(now_ns)
  echo $(((end - start) / 1000))  # microseconds
}
jq_add() {
  jq --argjson row "{\"id\":\"J$1\",\"keys\":[1,2,3]}" '.bindings += [$row]' "$work/jq.json" >"$work/jq.json.new"
  mv "$work/jq.json.new" "$work/jq.json"
}

declare -a list1 listall add
for ((r = 0; r < rounds; r++)); do
  t=$(time_us "$tool" bindings list --limit 1 --json --config "$config")
  j=$(time_us jq '.bindings[:1]' "$work/jq.json")
  list1+=("$t $j")
  t=$(time_us "$tool" bindings list --json --config "$config")
  j=$(time_us jq '.bindings[:1]' "$work/jq.json")
  listall+=("$t $j")
  keys="f$((1 + r % 11)),f$((1 + (r / 11) % 11)),f$((1 + r / 121))"
  t=$(time_us "$tool" bindings add --leader-kind hold --leader-key w --trigger-keys "$keys" --sleep --config "$config")
  j=$(time_us jq_add "$r")
  add+=("$t $j")
done

report() {
  local name="$1" target="$2"
  shift 2
  printf '%s\n' "$@" | python3 -c '
import sys, statistics
name, target = sys.argv[1], float(sys.argv[2])
pairs = [tuple(map(int, l.split())) for l in sys.stdin if l.strip()]
tool = statistics.median(t for t, _ in pairs) / 1000
jq = statistics.median(j for _, j in pairs) / 1000
ratios = sorted(t / j for t, j in pairs)
ratio = statistics.median(ratios)
print("%-34s tool %7.1f ms   jq %7.1f ms   ratio %.2f (%.2f-%.2f)   target <= %.2f %s" % (
    name, tool, jq, ratio, ratios[0], ratios[-1], target, "ok" if ratio <= target else "MISSED"))
' "$name" "$target"
}
report "bindings list --limit 1 --json" 0.2 "${list1[@]}"
report "bindings list --json" 0.3 "${listall[@]}"
report "bindings add" 0.35 "${add[@]}"
