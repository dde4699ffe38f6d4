#!/usr/bin/env bash
# The song window end to end, on a virtual X display with a session bus of its own: an
# Impulse Tracker song with a message plays, Ctrl+I opens the song window on it, whose
# title names the song; its Patterns tab moves with the song. Screenshots of both are kept
# as song_window.png and pattern_view.png in the test's working folder (or $QV_E2E_SHOTS)
# for a person to look at.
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
e2e_session xdotool import convert compare -- "$@"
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

# The Patterns tab (the fourth) scrolls the pattern as the song plays: two pictures a
# moment apart differ.
xdotool mousemove $((X + 305)) $((Y + 18)) click 1
sleep 1
import -window root "$scratch/root.png"
convert "$scratch/root.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shots/pattern_view.png"
sleep 0.7
import -window root "$scratch/root2.png"
convert "$scratch/root2.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$scratch/later.png"
changed=$(compare -metric AE "$shots/pattern_view.png" "$scratch/later.png" null: 2>&1 || true)
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the pattern view did not move ($changed)"

grep -E "Gtk-(CRITICAL|WARNING)" "$log" && fail "GTK complained"
xdotool windowfocus --sync "$window" key ctrl+q 2>/dev/null || xdotool key ctrl+q
wait_end "Ctrl+Q"
pass
