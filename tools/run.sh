#!/usr/bin/env bash
# The main job: installs what is missing, builds, and plays the bundled demo song. With a
# display (DISPLAY or WAYLAND_DISPLAY) and a sound card it opens the desktop player,
# `quorvia`, on the song; without a display it plays the song in the terminal with
# quorvia-cli; without a sound card it renders the song to build/demo.wav and says so.
#   tools/run.sh [SONG]      a song of your own instead of the demo
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
song=${1:-data/demo.mod}
cli=build/quorvia-cli
# play exits 69 when there is no sound device; any other failure is the song's own.
no_sound=69

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ninja -C build quorvia quorvia-cli
  # A silent second of playing tells whether a sound card can be opened.
  status=0
  timeout --preserve-status -s INT 1 "$cli" play --volume 0 "$song" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne "$no_sound" ]; then
    exec build/quorvia "$song"
  fi
else
  ninja -C build quorvia-cli
  status=0
  "$cli" play "$@" || status=$?
  [ "$status" -eq "$no_sound" ] || exit "$status"
fi
echo "run: no sound output here; rendering to build/demo.wav instead"
exec "$cli" render "$song" -o build/demo.wav
