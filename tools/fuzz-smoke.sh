#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a share of the
# given seconds on seeds made by the tests' fixture builders plus the regression inputs
# in fuzz/regressions/TARGET/. A crash fails the run and leaves the input in build-fuzz/.
#   tools/fuzz-smoke.sh [TOTAL_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DQV_FUZZ=ON -DQV_SANITIZE=address -DQV_APPS=OFF \
  -DQV_TESTS=OFF -DQV_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C build-fuzz -j"$(nproc)"

# Seeds come from the test fixtures: the normal test build writes them.
seeds=build-fuzz/seeds
rm -rf "$seeds"
QV_SEED_DIR="$seeds" build/quorvia_tests --gtest_filter='FuzzSeeds.*' >/dev/null

targets=(build-fuzz/fuzz_*)
per=$(( total / ${#targets[@]} ))
[ "$per" -lt 5 ] && per=5
status=0
for exe in "${targets[@]}"; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")            # fuzz_load_module
  dir=${name#fuzz_}                  # load_module
  work=build-fuzz/work-$dir
  rm -rf "$work"; mkdir -p "$work"
  # Seed folder: the registered prefix named in fuzz/NAME.seeds (one line), else the target.
  prefix=$dir
  [ -f "fuzz/$name.seeds" ] && prefix=$(head -n1 "fuzz/$name.seeds")
  [ -d "$seeds/$prefix" ] && cp "$seeds/$prefix"/* "$work"/ 2>/dev/null || true
  [ -d "fuzz/regressions/$dir" ] && cp "fuzz/regressions/$dir"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${per}s on $(ls "$work" | wc -l) seeds"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$exe" -max_total_time="$per" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix=build-fuzz/ "$work" > "build-fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FAILED (see build-fuzz/$name.log)"; tail -n 40 "build-fuzz/$name.log"; status=1
  else
    grep -E '^#[0-9]+.*DONE' "build-fuzz/$name.log" | tail -n1 || true
  fi
done
exit $status
