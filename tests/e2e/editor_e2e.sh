#!/usr/bin/env bash
# The playlist editor and the volume window end to end, on a virtual X display with a
# session bus of its own: File > New Playlist opens the editor, which walks into a folder
# of songs; two are added, the second moved up, Done; File > Save Playlist as... writes
# the playlist, which quorvia-cli reads back in that order. The desktop entry is written
# at start. Settings > Volume shows the
# volume window, a drag on its track sets the volume, and Exit stores it in the settings.
#   editor_e2e.sh QUORVIA QUORVIA_CLI SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, xdotool or dbus-run-session are missing.
set -euo pipefail

quorvia=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool -- "$@"
mkdir -p "$HOME/songs"
for name in a.mod b.mod c.xm; do cp "$source_dir/data/demo.mod" "$HOME/songs/$name"; done
log=$scratch/program.log
pid=

# A click at a position inside a window (the window's own coordinates).
click_in() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
}

start
# At start the program tells the desktop it opens module and playlist files.
entry=$XDG_DATA_HOME/applications/org.quorvia.Quorvia.desktop
for _ in $(seq 50); do [ -s "$XDG_DATA_HOME/mime/packages/quorvia.xml" ] && [ -s "$entry" ] && break; sleep 0.1; done
grep -qxF "Exec=\"$quorvia\" %f" "$entry" || fail "no desktop entry for $quorvia: $(cat "$entry" 2>/dev/null)"

# File > New Playlist (the second item): the editor starts in the home directory here.
xdotool windowfocus --sync "$window" key alt+f
sleep 0.5
xdotool key Down Return
editor=$(find_window '^Playlist$') || fail "New Playlist opened no editor"
sleep 0.5
# Typing a name finds its row; Enter walks into the folder.
xdotool windowfocus --sync "$editor" type songs
sleep 0.3
xdotool key Return
sleep 0.5

# The rows and buttons where the editor's layout puts them: a.mod and b.mod (Ctrl for the
# second), Add; the second playlist row, Up; Done.
click_in "$editor" 100 64
xdotool keydown ctrl
click_in "$editor" 100 87
xdotool keyup ctrl
click_in "$editor" 474 94
click_in "$editor" 100 353
click_in "$editor" 474 181
click_in "$editor" 474 536
sleep 0.3
window_shown '^Playlist$' && fail "Done left the editor open"

# File > Save Playlist as... (the fifth item), a name without extension: .qvl is added.
xdotool windowfocus --sync "$window" key alt+f
sleep 0.5
xdotool key Down Down Down Down Return
chooser=$(find_window '^Save playlist as...$') || fail "no save dialog"
sleep 0.5
xdotool windowfocus --sync "$chooser" key ctrl+a
xdotool type --delay 5 "$scratch/saved"
sleep 0.3
xdotool key Return
for _ in $(seq 50); do [ -s "$scratch/saved.qvl" ] && break; sleep 0.1; done
[ -s "$scratch/saved.qvl" ] || fail "the playlist was not saved"
names=$("$cli" playlist list "$scratch/saved.qvl" | awk 'NR > 2 { print $(NF - 1) }' | tr '\n' ' ')
[ "$names" = "b.mod a.mod " ] || fail "saved playlist holds '$names'; $("$cli" playlist list "$scratch/saved.qvl")"

# Settings > Volume (the fourth item, after Mixer, System and Playback rules), then a drag along the track from x 60 to x 93 (the
# window shows the picture twice as large): volume (93 - 33) / 121 x 256 = 126.
xdotool windowfocus --sync "$window" key alt+t
sleep 0.5
xdotool key Down Down Down Return
volume=$(find_window '^Volume Control$') || fail "Settings > Volume showed no volume window"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$volume")"
xdotool mousemove $((X + 120)) $((Y + 46)) mousedown 1 mousemove $((X + 150)) $((Y + 46)) \
  mousemove $((X + 186)) $((Y + 46)) mouseup 1
sleep 0.3

xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
settings=$XDG_CONFIG_HOME/quorvia/settings.ini
grep -q '^MasterVolume=126$' "$settings" || fail "volume not stored: $(cat "$settings" 2>/dev/null)"
pass
