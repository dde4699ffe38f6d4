#!/usr/bin/env bash
# Times the whole `quorvia-cli render` command (load, play, mix, write a WAV) on songs and
# prints the median of N runs in times real time.
#   tools/bench-render.sh [-n RUNS] [-c CLI] [SONG...]
# Default songs: data/demo.mod and the corpus MODs ($QV_CORPUS_DIR or /work/corpus/songs).
# Medians of wall-clock and CPU (user + system) time; on a busy machine the CPU figure is
# the fair one.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=7
cli=build/quorvia-cli
while getopts "n:c:" o; do
  case $o in
    n) runs=$OPTARG ;;
    c) cli=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
songs=("$@")
if [ ${#songs[@]} -eq 0 ]; then
  songs=(data/demo.mod)
  corpus=${QV_CORPUS_DIR:-/work/corpus/songs}
  if [ -d "$corpus" ]; then
    while IFS= read -r f; do songs+=("$f"); done < <(find "$corpus" -iname '*.mod' | sort)
  fi
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf "%-40s %8s %10s %10s %12s %12s\n" song "song s" "wall ms" "cpu ms" "x rt (wall)" "x rt (cpu)"
for song in "${songs[@]}"; do
  seconds=$("$cli" info --json "$song" 2>/dev/null | python3 -c 'import json,sys; d=json.load(sys.stdin).get("durationSeconds"); print(d if d else 0)' || echo 0)
  [ "$seconds" = 0 ] && continue
  # Wall clock and CPU time (user + system, from bash's `times` of the child) per run.
  walls=() cpus=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    cpu=$( { TIMEFORMAT='%3U %3S'; time "$cli" render "$song" -o "$out/x.wav" 2>/dev/null; } 2>&1 )
    end=$(date +%s%N)
    walls+=($(((end - start) / 1000)))
    cpus+=($(python3 -c "import sys; u,s=map(float,sys.argv[1:3]); print(int((u+s)*1e6))" $cpu))
  done
  wall=$(printf "%s\n" "${walls[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  cpu=$(printf "%s\n" "${cpus[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  python3 -c "import sys; s=float(sys.argv[2]); w=int(sys.argv[3])/1e6; c=max(int(sys.argv[4]),1)/1e6; print('%-40s %8.1f %10.1f %10.1f %12.0f %12.0f' % (sys.argv[1][-40:], s, w*1000, c*1000, s/w, s/c))" "$song" "$seconds" "$wall" "$cpu"
done
