#!/usr/bin/env bash
# orvane-cli side by side with jq on a configuration of 10,000 bindings (about
# 16 MB, command trees and flat rows, as the tool writes it). Each round runs
# the tool and jq alternately on copies of the same file, so both meet the same
# machine load; the ratios are taken per round and their median is shown.
# Targets (tool / jq):
#   bindings list --limit 1 --json   <= 0.2   of  jq listing the first row
#   bindings list --json             <= 0.3   of  jq listing every row
#   bindings add                     <= 0.35  of  jq's read-modify-write
#                                                 ('.bindings += [$row]' into a new file, renamed over the old)
# jq's listing is the tool's job as far as jq can do it: the same JSON text
# (each row's id, enabled state, shortcut and action summary, with the counts,
# indented as the tool's), from a table of the key names the file uses and
# the two action kinds it holds.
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

# The key names of the codes in the file, for jq's shortcuts.
names='{"0":"A","1":"S","2":"D","3":"F","4":"H","5":"G","6":"Z","7":"X","8":"C","9":"V","11":"B","12":"Q",
"13":"W","14":"E","15":"R","16":"Y","17":"T","18":"1","19":"2","20":"3","21":"4","22":"6","23":"5","24":"=",
"25":"9","26":"7","27":"-","28":"8","29":"0","30":"]","31":"O","32":"U","33":"[","34":"I","35":"P","36":"Enter",
"37":"L","38":"J","39":"'"'"'","40":"K","49":"Space","96":"F5","97":"F6","98":"F7","99":"F3","100":"F8","101":"F9",
"103":"F11","109":"F10","111":"F12","118":"F4","120":"F2","122":"F1"}'
# shellcheck disable=SC2016  # jq's variables
jq_listing='def key: $names[tostring] // "Key \(.)";
def leader: if .hold then "hold \(.hold.info.keyCode | key)"
  elif .tap.info.hotKey.combo then "tap Ctrl+\(.tap.info.hotKey.combo.info.keyCode | key)"
  else "tap Ctrl" end;
(.bindings | length) as $total
| [.bindings[:$limit][]
   | {action: (.action | del(.actionDescription) | to_entries[0]
               | if .key == "openURL" then "Open URL: \(.value.url)" else (.key[:1] | ascii_upcase) + .key[1:] end),
      enabled, id, shortcut: ([(.leaderKey | leader)] + [.keys[] | key] | join(" then "))}] as $rows
| {data: {count: ($rows | length), keyBindings: $rows, totalCount: $total}, ok: true, schemaVersion: 1,
   type: "bindings.list"}'
# LIMIT (a number, or null for every row): jq listing that many rows.
jq_list() { jq --argjson names "$names" --argjson limit "$1" "$jq_listing" "$work/jq.json"; }

# A row as the tool's adds make it (hold W, three function keys, Sleep).
jq_add() {
  local row='{"id":"J'"$1"'","enabled":true,"keys":[122,120,99],"action":{"sleep":{}},
    "leaderKey":{"hold":{"info":{"keepsTapFunction":true,"keyCode":13}}},"applicationScope":{"allBut":{"paths":[]}}}'
  jq --argjson row "$row" '.bindings += [$row]' "$work/jq.json" >"$work/jq.json.new"
  mv "$work/jq.json.new" "$work/jq.json"
}

declare -a list1 listall add
for ((r = 0; r < rounds; r++)); do
  tool_list1() { time_us "$tool" bindings list --limit 1 --json --config "$config"; }
  tool_list() { time_us "$tool" bindings list --json --config "$config"; }
  peer_list1() { time_us jq_list 1; }
  peer_list() { time_us jq_list null; }
  keys="f$((1 + r % 11)),f$((1 + (r / 11) % 11)),f$((1 + r / 121))"
  tool_add() { time_us "$tool" bindings add --leader-kind hold --leader-key w --trigger-keys "$keys" --sleep --config "$config"; }
  peer_add() { time_us jq_add "$r"; }
  list1+=("$(in_round_order "$r" tool_list1 peer_list1)")
  listall+=("$(in_round_order "$r" tool_list peer_list)")
  add+=("$(in_round_order "$r" tool_add peer_add)")
done

report_ratios "bindings list --limit 1 --json" tool jq 0.2 "${list1[@]}"
report_ratios "bindings list --json" tool jq 0.3 "${listall[@]}"
report_ratios "bindings add" tool jq 0.35 "${add[@]}"
