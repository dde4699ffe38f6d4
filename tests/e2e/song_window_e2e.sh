#!/usr/bin/env bash
# The song window end to end, on a virtual X display with a session bus of its own: an
# Impulse Tracker song with a message plays, Ctrl+I opens the song window on it, whose
# title names the song; a screenshot of the window is kept as song_window.png in the
# build's Testing folder (or $QV_E2E_SHOTS) for a person to look at.
#   song_window_e2e.sh QUORVIA SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, xdotool, import or dbus-run-session are missing, or the
# shared test songs are not there.
set -euo pipefail

quorvia=$(realpath "$1")
source_dir=$(realpath "$2")
shots=${QV_E2E_SHOTS:-$PWD}
song=${QV_TESTDATA_DIR:-$source_dir/../shared/testdata}/behaviour/it/SampleSustainAfterPorta.it
[ -f "$song" ] || { echo "SKIP: $song is not there"; exit 77; }
song=$(realpath "$song")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool import convert -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/program.log
pid=

start "$song"
wait_module "$song"
xdotool windowfocus --sync "$window"
xdotool key ctrl+i
info=$(find_window '^Song Info - SampleSustainAfterPorta$') || fail "Ctrl+I opened no song window"
sleep 1

eval "$(xdotool getwindowgeometry --shell "$info")"
[ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 200 ] || fail "the song window is ${WIDTH}x${HEIGHT}"
import -window root "$scratch/root.png"
convert "$scratch/root.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shots/song_window.png"
# The message is drawn: the window is not one plain colour.
colours=$(convert "$shots/song_window.png" -format %k info:)
[ "$colours" -gt 8 ] || fail "the song window shows $colours colours only"

grep -E "Gtk-(CRITICAL|WARNING)" "$log" && fail "GTK complained"
xdotool windowfocus --sync "$window" key ctrl+q 2>/dev/null || xdotool key ctrl+q
wait_end "Ctrl+Q"
echo "PASS"
