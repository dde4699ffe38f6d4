#!/usr/bin/env bash
# Times the whole `quorvia-cli render` command (load, play, mix, write a WAV) on songs and
# prints the median of N runs in times real time.
#   tools/bench-render.sh [-n RUNS] [-c CLI] [SONG...]
# Default songs: data/demo.mod and the corpus MODs ($QV_CORPUS_DIR or /work/corpus/songs).
# Medians of wall-clock and CPU (user + system) time; on a busy machine the CPU figure is
# the fair one.
#   tools/bench-render.sh -b [-n RUNS] [-c CLI] [DIR]
# Batch mode: every song of DIR (default: the corpus, walked with -r) rendered by one
# `render --dir` command with -j 1 and with -j 2, against one process per song, one at a
# time. Prints the median wall-clock time of each, songs per second and times real time.
#   tools/bench-render.sh -a [-n RUNS] [-c CLI] [-f wav|flac|raw|-] SONG...
# Automatic against fixed amplification: each song rendered with the default "auto" and
# with `-a` at the amplification auto chose, runs interleaved; medians of wall-clock and CPU
# time of both and their ratio. -f picks the output (default wav; '-' is standard output).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=7
cli=build/quorvia-cli
batch=
versus=
ext=wav
while getopts "n:c:baf:" o; do
  case $o in
    n) runs=$OPTARG ;;
    c) cli=$OPTARG ;;
    b) batch=1 ;;
    a) versus=1 ;;
    f) ext=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

median() { printf "%s\n" "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

if [ -n "$batch" ]; then
  dir=${1:-${QV_CORPUS_DIR:-/work/corpus/songs}}
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  songs=()
  while IFS= read -r f; do songs+=("$f"); done < <("$cli" info --jsonl -r "$dir" 2>/dev/null |
    python3 -c 'import json,sys; [print(d["file"]) for d in map(json.loads, sys.stdin) if d.get("durationSeconds")]')
  seconds=$("$cli" info --jsonl "${songs[@]}" | python3 -c 'import json,sys; print(sum(json.loads(l)["durationSeconds"] for l in sys.stdin))')
  echo "${#songs[@]} songs, $seconds s of audio, median of $runs runs"
  printf "%-28s %10s %10s %12s\n" way "wall ms" "songs/s" "x real time"
  report() {
    python3 -c "import sys; n=int(sys.argv[2]); s=float(sys.argv[3]); w=int(sys.argv[4])/1e6; print('%-28s %10.0f %10.1f %12.0f' % (sys.argv[1], w*1000, n/w, s/w))" "$1" "${#songs[@]}" "$seconds" "$2"
  }
  now() { date +%s%N; }
  walls=()
  for ((i = 0; i < runs; i++)); do
    rm -rf "${out:?}"/*
    start=$(now)
    for song in "${songs[@]}"; do "$cli" render "$song" -o "$out/x.wav" 2>/dev/null; done
    walls+=($((($(now) - start) / 1000)))
  done
  report "one process per song" "$(median "${walls[@]}")"
  for j in 1 2; do
    walls=()
    for ((i = 0; i < runs; i++)); do
      rm -rf "${out:?}"/*
      start=$(now)
      "$cli" render "${songs[@]}" -d "$out" -j $j 2>/dev/null
      walls+=($((($(now) - start) / 1000)))
    done
    report "one batch, -j $j" "$(median "${walls[@]}")"
  done
  exit 0
fi
if [ -n "$versus" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  target=$out/x.$ext
  [ "$ext" = - ] && target=-
  # Wall-clock and CPU microseconds of one render, to $out/t.
  timed() {
    local start end cpu
    start=$(date +%s%N)
    cpu=$( { TIMEFORMAT='%3U %3S'; time "$cli" render "$@" -o "$target" >/dev/null 2>"$out/err"; } 2>&1 )
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $(python3 -c "import sys; u,s=map(float,sys.argv[1:3]); print(int((u+s)*1e6))" $cpu)"
  }
  printf "%-32s %5s %9s %9s %6s %9s %9s %6s\n" song amp "auto ms" "fixed ms" ratio "auto cpu" "fix cpu" ratio
  for song in "$@"; do
    "$cli" render "$song" -o "$target" >/dev/null 2>"$out/err" || { echo "$song: render failed" >&2; continue; }
    amp=$(sed -n 's/^Amplification \(.*\) (auto)$/\1/p' "$out/err")
    aw=() ac=() fw=() fc=()
    for ((i = 0; i < runs; i++)); do
      read -r w c < <(timed "$song"); aw+=("$w"); ac+=("$c")
      read -r w c < <(timed "$song" -a "$amp"); fw+=("$w"); fc+=("$c")
    done
    python3 -c "import sys; n=sys.argv; a,f,b,g=(int(x) for x in n[3:7]); print('%-32s %5s %9.0f %9.0f %6.2f %9.0f %9.0f %6.2f' % (n[1][-32:], n[2], a/1e3, f/1e3, a/f, b/1e3, g/1e3, b/max(g,1)))" \
      "$song" "$amp" "$(median "${aw[@]}")" "$(median "${fw[@]}")" "$(median "${ac[@]}")" "$(median "${fc[@]}")"
  done
  exit 0
fi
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
