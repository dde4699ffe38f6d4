#!/usr/bin/env bash
# The desktop program's doors and its memory, end to end under a window manager (openbox)
# on a virtual X display with a session bus of its own: a playlist with a missing middle
# entry plays on past it; a song that fails to open leaves the playing one playing; the
# playlist and its current entry come back at the next start; closing the window (Alt+F4)
# with unsaved playlist edits asks first: Cancel keeps the program, Don't Save ends it and
# the edits do not come back at the next start.
#   session_e2e.sh QUORVIA QUORVIA_CLI SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, xdotool, dbus-run-session or openbox are missing.
set -euo pipefail

quorvia=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool openbox -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/events.log
pid=
wm=
start_wm

cp "$source_dir/data/demo.mod" "$scratch/one.mod"
cp "$source_dir/data/demo.mod" "$scratch/gone.mod"
cp "$source_dir/data/demo.mod" "$scratch/three.mod"
"$cli" playlist new "$scratch/list.qvl" "$scratch/one.mod" "$scratch/gone.mod" "$scratch/three.mod" >/dev/null
rm "$scratch/gone.mod"
printf 'plain text, no song' >"$scratch/junk.mod"

# Forward from the first entry passes over the missing one to the entry after it, with a
# notice in the window and no message box.
start "$scratch/list.qvl"
wait_module "$scratch/one.mod"
xdotool windowfocus --sync "$window" key XF86AudioNext
wait_module "$scratch/three.mod"
sleep 0.3
window_shown '^Error$' && fail "a skipped entry showed a message box"

# A song that cannot be opened is reported, and the song playing goes on.
xdotool windowfocus --sync "$window" key ctrl+o
chooser=$(find_window '^Open File$') || fail "no Open File dialog"
sleep 0.5
xdotool windowfocus --sync "$chooser" key ctrl+l
sleep 0.5
xdotool type --delay 5 "$scratch/junk.mod"
sleep 0.3
xdotool key Return
message=$(find_window '^Error$') || fail "a song that failed to open was not reported"
wait_module "$scratch/three.mod"
xdotool windowfocus --sync "$message" key Return
sleep 0.3
wait_module "$scratch/three.mod"

# Ctrl+Q; the next start without a file brings the playlist back at its current entry.
xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
start
wait_module "$scratch/three.mod"

# File > New Playlist (unsaved), then the window's close button by its key: the question
# comes; Cancel keeps the program running.
xdotool windowfocus --sync "$window" key alt+f
sleep 0.5
xdotool key Down Return
find_window '^Playlist$' >/dev/null || fail "New Playlist opened no editor"
sleep 0.5
xdotool windowactivate --sync "$window" key alt+F4
question=$(find_window '^Exit...$') || fail "closing with unsaved edits did not ask"
xdotool windowactivate --sync "$question" key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Cancel ended the program"

# Again, Don't Save: the program ends and the edits go: a playlist never saved does not
# come back, so closing the next start asks nothing.
xdotool windowactivate --sync "$window" key alt+F4
question=$(find_window '^Exit...$') || fail "the second close did not ask"
xdotool windowactivate --sync "$question" key alt+n
wait_end "Don't Save"
[ -f "$XDG_STATE_HOME/quorvia/session" ] && fail "Don't Save kept the playlist: $(cat "$XDG_STATE_HOME/quorvia/session")"
start
xdotool windowactivate --sync "$window" key alt+F4
wait_end "closing without unsaved edits"
kill "$wm" 2>/dev/null || true
pass
