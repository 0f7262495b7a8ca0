# shellcheck shell=bash
# Shared by the benchmarks that time Orvane's programs side by side with a
# peer program (sourced, not run):
#   source "$(dirname "$0")/side_by_side.sh"
#   side_by_side_setup BUILD_DIR ROUNDS PROGRAM...   sets root, build, rounds, work
#   require_peer NAME PACKAGE                        stops when NAME is not installed
#   time_us COMMAND...                               microseconds one run takes
#   in_round_order ROUND OURS PEER                   runs the two functions, first
#                                                    OURS on even rounds, PEER on odd
#   report_ratios NAME OURS PEER TARGET PAIR...      one line: medians, median ratio
# The rounds alternate which side goes first, so both meet the same machine
# load, and the ratio is taken per round: on a busy machine the ratio holds
# even where the times do not.

# shellcheck disable=SC2034  # root, build, rounds and work are the callers'
side_by_side_setup() {
  local build_dir="$1" program
  rounds="$2"
  shift 2
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build_dir="${build_dir:-$root/build/release}"
  for program in "$@"; do
    if [[ ! -x "$build_dir/bin/$program" ]]; then
      cat >&2 <<EOF
$build_dir/bin/$program is missing. Build it optimised first:
  cmake -S $root -B $root/build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF
  cmake --build $root/build/release --target $*
EOF
      exit 1
    fi
  done
  build="$(cd "$build_dir" && pwd)"
  shopt -s inherit_errexit  # a side that fails ends the benchmark
  work="$(mktemp -d)"
  trap side_by_side_cleanup EXIT
}

# Callers that start programs of their own define stop_started to end them.
side_by_side_cleanup() {
  if declare -F stop_started >/dev/null; then stop_started || true; fi
  rm -rf "$work"
}

require_peer() {
  command -v "$1" >/dev/null || {
    echo "$1 is not installed (apt-get install $2)" >&2
    exit 1
  }
}

time_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# Prints "OURS_RESULT PEER_RESULT" whichever went first.
in_round_order() {
  local round="$1" ours peer
  if ((round % 2 == 0)); then
    ours=$("$2")
    peer=$("$3")
  else
    peer=$("$3")
    ours=$("$2")
  fi
  echo "$ours $peer"
}

# PAIRs are "OURS_US PEER_US", one per round.
report_ratios() {
  local name="$1" ours="$2" peer="$3" target="$4"
  shift 4
  printf '%s\n' "$@" | python3 -c '
import sys, statistics
name, ours, peer, target = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
pairs = [tuple(map(int, l.split())) for l in sys.stdin if l.strip()]
mine = statistics.median(o for o, _ in pairs) / 1000
theirs = statistics.median(p for _, p in pairs) / 1000
ratios = sorted(o / p for o, p in pairs)
ratio = statistics.median(ratios)
print("%-38s %s %8.2f ms   %s %8.2f ms   ratio %.3f (%.3f-%.3f)   target <= %.2f %s" % (
    name, ours, mine, peer, theirs, ratio, ratios[0], ratios[-1], target, "ok" if ratio <= target else "MISSED"))
' "$name" "$ours" "$peer" "$target"
}
