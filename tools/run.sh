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
if "$cli" play --help >/dev/null 2>&1; then
  if "$cli" play "$@"; then exit 0; fi
  echo "run: no sound output here; rendering to build/demo.wav instead"
  "$cli" render "${1:-data/demo.mod}" -o build/demo.wav
  exit 0
fi
# Until playback exists: show what the program reads from the real-song corpus.
tools/fetch-corpus.sh build/corpus
find build/corpus/songs -type f | sort | head -n 5 | xargs "$cli" info
