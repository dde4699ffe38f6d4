#!/usr/bin/env bash
# The desktop program's CPU use while it plays a song, with the song window closed and
# then open on its Patterns tab, on a virtual display with a dummy sound device: the
# extra share of a core the live pattern view costs. Prints each run and the medians.
#   tools/bench-song-window.sh QUORVIA SONG [RUNS] [SECONDS]
set -euo pipefail
quorvia=$(realpath "$1")
song=$(realpath "$2")
runs=${3:-3}
seconds=${4:-15}
if [ "${QV_BENCH_INSIDE:-}" != 1 ]; then
  dir=$(mktemp -d)
  trap "rm -rf '$dir'" EXIT
  QV_BENCH_INSIDE=1 QV_BENCH_SCRATCH="$dir" dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  exit
fi
export HOME=$QV_BENCH_SCRATCH XDG_CONFIG_HOME=$QV_BENCH_SCRATCH/config XDG_DATA_HOME=$QV_BENCH_SCRATCH/data
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy
ticks=$(getconf CLK_TCK)
# CPU seconds (user + system) the process has used so far.
cpu() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
# The share of a core used over $seconds.
share() {
  local a b
  a=$(cpu "$1"); sleep "$seconds"; b=$(cpu "$1")
  awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) / s * 100 }'
}
closed=() open=()
for run in $(seq "$runs"); do
  "$quorvia" "$song" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do window=$(xdotool search --onlyvisible --name 'Quorvia$' 2>/dev/null | head -n1 || true); [ -n "$window" ] && break; sleep 0.1; done
  sleep 2
  closed+=("$(share "$pid")")
  xdotool windowfocus --sync "$window" key ctrl+i
  sleep 1
  info=$(xdotool search --onlyvisible --name '^Song Info' 2>/dev/null | head -n1 || true)
  eval "$(xdotool getwindowgeometry --shell "$info")"
  xdotool mousemove $((X + 305)) $((Y + 18)) click 1
  sleep 2
  open+=("$(share "$pid")")
  echo "run $run: window closed ${closed[-1]} %, pattern view open ${open[-1]} % of a core"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median: closed $(median "${closed[@]}") %, open $(median "${open[@]}") %"
