#!/usr/bin/env bash
# The whole test run: installs what is missing, fetches the real-song corpus, builds with
# warnings as errors, runs the tests, builds, installs and removes the Debian package, runs
# the tests again under ASan + UBSan, the audio tests under ThreadSanitizer, and a short
# fuzzing run of every file reader.
#   tools/test.sh            everything
#   FUZZ_SECONDS=N           seconds per fuzz target (default 60 split over the targets)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

step() { printf '\n==== %s (at %d s)\n' "$*" "$SECONDS"; }

step "dependencies"
tools/install-deps.sh

step "real-song corpus"
tools/fetch-corpus.sh build/corpus
export QV_CORPUS_DIR="$root/build/corpus/songs"

step "build (warnings as errors)"
cmake -S . -B build -G Ninja -DQV_WERROR=ON >/dev/null
ninja -C build -j"$jobs"

step "tests"
ctest --test-dir build --output-on-failure -j"$jobs"

step "Debian package: build, inspect, install, run, remove"
tools/package-check.sh build

step "tests under AddressSanitizer + UndefinedBehaviorSanitizer"
# The sanitizer builds look for faults at run time; the warning gate is the build above
# (GCC's flow warnings misfire on instrumented code). Line tables (-g1) are all a sanitizer
# report needs, and they halve the time these builds take to compile.
cmake -S . -B build-asan -G Ninja -DQV_WERROR=OFF -DQV_SANITIZE=address -DQV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
ninja -C build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

step "audio, application and batch tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DQV_WERROR=OFF -DQV_SANITIZE=thread -DQV_BENCH=OFF \
  -DQV_TEST_GLOBS="tests/mixer*_test.cpp;tests/mix_routine*_test.cpp;tests/audio_output*_test.cpp;tests/player*_test.cpp;tests/app*_test.cpp;tests/app_test_support.cpp;tests/cli_batch_test.cpp;tests/test_support.cpp;tests/mod_fixture.cpp;tests/song_fixture.cpp;tests/it_fixture.cpp;tests/render_check.cpp" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
ninja -C build-tsan -j"$jobs" quorvia_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 SDL_AUDIODRIVER=dummy \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^(Mixer|MixRoutine|AudioOutput|Player|App|BatchRunner|CliBatch)'

step "fuzz smoke"
tools/fuzz-smoke.sh "${FUZZ_SECONDS:-60}"
step "done"
