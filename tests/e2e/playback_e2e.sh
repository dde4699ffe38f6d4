#!/usr/bin/env bash
# Playback as a desktop user meets it, under a window manager (openbox), with real clicks
# and key presses through XTEST, read back over MPRIS, from the program's event lines and
# from screenshots compared with the command-line snapshot: Stop keeps the song and Play
# plays it again; a seek, then the time on the status line; File > Open File plays what it
# opens; Forward from a song outside the playlist goes to its first entry, and two broken
# entries passed over leave two notices (the window keeps its size) that the next song
# takes away; a playlist on the command line asks nothing at start-up; the exit question's
# three answers (Cancel stays; Save writes the playlist's own file; Don't Save discards
# the edits for the next start).
#   playback_e2e.sh QUORVIA QUORVIA_CLI SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, dbus-run-session, xdotool, openbox, gdbus, xwininfo or
# ImageMagick are missing.
set -euo pipefail

quorvia=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool openbox gdbus xwininfo import compare convert python3 -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/events.log
pid=
wm=
start_wm

# Waits until the latest "notices:" line of the program says N.
wait_notices() {
  for _ in $(seq 50); do
    [ "$(grep '^notices:' "$log" | tail -n 1)" = "notices: $1" ] && return 0
    sleep 0.1
  done
  fail "expected 'notices: $1', have '$(grep '^notices:' "$log" | tail -n 1)'"
}
press() {
  xdotool windowfocus --sync "$window"
  xdotool key "$@"
  sleep 0.3
}
# The client area's place and size: X Y WIDTH HEIGHT.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# Where the 240 x 240 picture lies on the screen (it is shown at zoom 2): PX PY.
picture_origin() {
  local x y w h
  read -r x y w h < <(geometry)
  echo $((x + (w - 480) / 2)) $((y + menu + (h - menu - 480) / 2))
}
click() {
  local px py
  read -r px py < <(picture_origin)
  xdotool mousemove $((px + 2 * $1)) $((py + 2 * $2)) click 1 mousemove 0 0
  sleep 0.4
}
# The picture now, brought back to 240 x 240, as NAME.png.
shot() {
  local px py
  read -r px py < <(picture_origin)
  import -window root "$scratch/root.png"
  convert "$scratch/root.png" -crop "480x480+$px+$py" +repage -sample 240x240 "$scratch/$1.png"
}
# The snapshot of the command line, as NAME.png.
snapshot() {
  local name=$1
  shift
  "$cli" snapshot "$@" -o "$scratch/$name.bmp" >/dev/null
  convert "$scratch/$name.bmp" "$scratch/$name.png"
}
# Pixels differing between two pictures in a region WxH+X+Y.
differ() { compare -metric AE -crop "$3" "$scratch/$1.png" "$scratch/$2.png" null: 2>&1 || true; }
status_strip=130x12+26+167

read -r play_x play_y stop_x stop_y < <(skin_centres "$source_dir/data/skins/main.qvs" 3 0)

for name in song other first gone notes last end; do cp "$source_dir/data/demo.mod" "$scratch/$name.mod"; done
"$cli" playlist new "$scratch/list.qvl" "$scratch/first.mod" "$scratch/gone.mod" "$scratch/notes.mod" \
  "$scratch/last.mod" "$scratch/end.mod" >/dev/null
rm "$scratch/gone.mod"
printf 'plain text, no song' >"$scratch/notes.mod"

start "$scratch/song.mod"
wait_module "$scratch/song.mod"
expect PlaybackStatus "'Playing'"
read -r _ _ width height < <(geometry)
menu=$((height - 480))

# Stop keeps the song: the status line is the snapshot's of the song stopped; Play plays it
# again from its start.
sleep 1.5
click "$stop_x" "$stop_y"
expect PlaybackStatus "'Stopped'"
shot stopped
snapshot expected-stopped "$scratch/song.mod" --stopped
[ "$(differ stopped expected-stopped "$status_strip")" = 0 ] || fail "the status line after Stop is not the stopped song's"
[ "$(grep -c '^module:' "$log")" -eq 1 ] || fail "Stop changed the song: $(grep '^module:' "$log")"
click "$play_x" "$play_y"
expect PlaybackStatus "'Playing'"
[ "$(position)" -lt 1500000 ] || fail "Play after Stop did not start from the beginning ($(position) us)"

# A seek forward by an order, paused there: the time shown is the position's, as the
# command-line snapshot draws the song paused at that second.
press Right
press space
expect PlaybackStatus "'Paused'"
at=$(position)
[ "$at" -ge 5000000 ] || fail "Right did not seek ($at us)"
shot paused
snapshot expected-paused "$scratch/song.mod" --seconds "$((at / 1000000))" --paused
[ "$(differ paused expected-paused "$status_strip")" = 0 ] ||
  fail "the status line after a seek to $at us is not the time there"

# File > Open File plays what it opens.
press ctrl+o
chooser=$(find_window '^Open File$') || fail "no Open File dialog"
sleep 0.5
xdotool windowfocus --sync "$chooser" key ctrl+l
sleep 0.5
xdotool type --delay 5 "$scratch/other.mod"
sleep 0.3
xdotool key Return
wait_module "$scratch/other.mod"
expect PlaybackStatus "'Playing'"

# A playlist handed over starts nothing; Forward (Down) from the song outside it goes to
# its first entry, the next Forward over two broken entries to the fourth, with both
# notices to read over the picture: the window keeps its size.
timeout 10 "$quorvia" "$scratch/list.qvl" || fail "the second start did not end by itself"
sleep 0.5
wait_module "$scratch/other.mod"
press Down
wait_module "$scratch/first.mod"
read -r _ _ width height < <(geometry)
press Down
wait_module "$scratch/last.mod"
wait_notices 2
expect PlaybackStatus "'Playing'"
read -r _ _ width2 height2 < <(geometry)
[ "$width2 x $height2" = "$width x $height" ] || fail "the notices changed the window from $width x $height to $width2 x $height2"
shot notices
[ "$(differ notices stopped 240x60+0+0)" != 0 ] || fail "no notice over the picture"
press Down
wait_module "$scratch/end.mod"
wait_notices 0

# Exit with Ctrl+Q: the playlist has no edits, nothing is asked.
press ctrl+q
wait_end "Ctrl+Q"

# The last session left edits to list.qvl (a copy with one more entry): a start with a
# playlist on the command line asks nothing, keeps those edits in a file of their own and
# says where.
state=$XDG_STATE_HOME/quorvia
"$cli" playlist new "$state/playlist.qvl" "$scratch/first.mod" "$scratch/last.mod" "$scratch/end.mod" \
  "$scratch/song.mod" >/dev/null
printf 'playlist=%s\ncopy=1\ncurrent=0\n' "$scratch/list.qvl" >"$state/session"
"$cli" playlist new "$scratch/given.qvl" "$scratch/song.mod" >/dev/null
start "$scratch/given.qvl"
wait_module "$scratch/song.mod"
window_shown '^Open playlist...$' && fail "a question at start-up"
wait_notices 1
[ -f "$state/unsaved-playlist-1.qvl" ] || fail "the restored edits were not kept"
press ctrl+q
wait_end "Ctrl+Q with the given playlist"

# The edited list.qvl again, restored with its edits: Ctrl+Q asks. Cancel keeps the
# program; Save writes list.qvl itself (no file dialog) and ends.
cp "$state/unsaved-playlist-1.qvl" "$state/playlist.qvl"
printf 'playlist=%s\ncopy=1\ncurrent=0\n' "$scratch/list.qvl" >"$state/session"
start
wait_module "$scratch/first.mod"
press ctrl+q
question=$(find_window '^Exit...$') || fail "Ctrl+Q with unsaved edits did not ask"
xdotool windowactivate --sync "$question" key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Cancel ended the program"
press ctrl+q
question=$(find_window '^Exit...$') || fail "the second Ctrl+Q did not ask"
xdotool windowactivate --sync "$question" key alt+s
wait_end "Save"
window_shown '^Save playlist as...$' && fail "Save opened Save as for a playlist with a file"
entries=$("$cli" playlist list "$scratch/list.qvl" | awk 'NR > 2' | wc -l)
[ "$entries" = 4 ] || fail "Save did not write list.qvl: $("$cli" playlist list "$scratch/list.qvl")"

# Edits once more, then Don't Save: the next start has the playlist as saved, unchanged,
# and its Ctrl+Q asks nothing.
"$cli" playlist new "$state/playlist.qvl" "$scratch/first.mod" >/dev/null
printf 'playlist=%s\ncopy=1\ncurrent=0\n' "$scratch/list.qvl" >"$state/session"
start
wait_module "$scratch/first.mod"
press ctrl+q
question=$(find_window '^Exit...$') || fail "Ctrl+Q with unsaved edits did not ask"
xdotool windowactivate --sync "$question" key alt+n
wait_end "Don't Save"
grep -qx 'copy=0' "$state/session" || fail "Don't Save kept the edits: $(cat "$state/session")"
start
wait_module "$scratch/first.mod"
press ctrl+q
wait_end "Ctrl+Q after Don't Save"
entries=$("$cli" playlist list "$scratch/list.qvl" | awk 'NR > 2' | wc -l)
[ "$entries" = 4 ] || fail "Don't Save changed list.qvl"

kill "$wm" 2>/dev/null || true
pass
