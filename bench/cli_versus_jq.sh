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
# shellcheck source=bench/side_by_side.sh
source "$(dirname "$0")/side_by_side.sh"
side_by_side_setup "${1:-}" "${2:-15}" orvane-cli
require_peer jq jq
tool="$build/bin/orvane-cli"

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

jq_add() {
  jq --argjson row "{\"id\":\"J$1\",\"keys\":[1,2,3]}" '.bindings += [$row]' "$work/jq.json" >"$work/jq.json.new"
  mv "$work/jq.json.new" "$work/jq.json"
}

declare -a list1 listall add
for ((r = 0; r < rounds; r++)); do
  tool_list1() { time_us "$tool" bindings list --limit 1 --json --config "$config"; }
  tool_list() { time_us "$tool" bindings list --json --config "$config"; }
  jq_list() { time_us jq '.bindings[:1]' "$work/jq.json"; }
  keys="f$((1 + r % 11)),f$((1 + (r / 11) % 11)),f$((1 + r / 121))"
  tool_add() { time_us "$tool" bindings add --leader-kind hold --leader-key w --trigger-keys "$keys" --sleep --config "$config"; }
  peer_add() { time_us jq_add "$r"; }
  list1+=("$(in_round_order "$r" tool_list1 jq_list)")
  listall+=("$(in_round_order "$r" tool_list jq_list)")
  add+=("$(in_round_order "$r" tool_add peer_add)")
done

report_ratios "bindings list --limit 1 --json" tool jq 0.2 "${list1[@]}"
report_ratios "bindings list --json" tool jq 0.3 "${listall[@]}"
report_ratios "bindings add" tool jq 0.35 "${add[@]}"
