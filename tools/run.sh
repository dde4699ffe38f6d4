#!/usr/bin/env bash
# The main job: installs what is missing, builds, and plays the bundled demo song through
# the sound card. Without a sound card (or without a display) it renders the song to
# build/demo.wav instead and says so.
#   tools/run.sh [SONG]      a song of your own instead of the demo
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build quorvia-cli
cli=build/quorvia-cli
# play exits 69 when there is no sound device; any other failure is the song's own.
status=0
"$cli" play "$@" || status=$?
[ "$status" -eq 69 ] || exit "$status"
echo "run: no sound output here; rendering to build/demo.wav instead"
exec "$cli" render "${1:-data/demo.mod}" -o build/demo.wav
