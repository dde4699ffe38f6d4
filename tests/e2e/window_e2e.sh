#!/usr/bin/env bash
# The main window as a desktop user meets it, under a window manager (openbox), with real
# key presses through XTEST: the default keys (Space plays and pauses, Right and Left
# seek, D changes the visual, - and = the volume), read back over MPRIS and from
# screenshots; the window resized (the picture scaled to fit, compared with the
# command-line snapshot), a zoom too big for the screen, the zoom kept; the stored
# settings name the keys; an M3U playlist plays and Down goes on in it.
#   window_e2e.sh QUORVIA QUORVIA_CLI SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, dbus-run-session, xdotool, openbox, gdbus or
# ImageMagick are missing.
set -euo pipefail

quorvia=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool openbox gdbus xwininfo import compare convert -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/events.log
pid=
wm=
start_wm

# A real key press: the window has the focus, the key goes through XTEST.
press() {
  xdotool windowfocus --sync "$window"
  xdotool key "$@"
  sleep 0.3
}
shot() { import -window "$window" "$scratch/$1.png"; }
differs() { [ "$(compare -metric AE "$scratch/$1.png" "$scratch/$2.png" null: 2>&1 || true)" != 0 ]; }

cp "$source_dir/data/demo.mod" "$scratch/song.mod"
start "$scratch/song.mod"
wait_module "$scratch/song.mod"
expect PlaybackStatus "'Playing'"

# Space pauses and plays on.
press space
expect PlaybackStatus "'Paused'"
press space
expect PlaybackStatus "'Playing'"

# Right seeks forward by an order at once (the demo's orders are about 7 s long); Left
# seeks back. The song plays on.
before=$(position)
press Right
after=$(position)
[ "$after" -ge $((before + 4000000)) ] || fail "Right moved the position from $before to $after"
press Left
back=$(position)
[ "$back" -lt "$after" ] || fail "Left moved the position from $after to $back"
expect PlaybackStatus "'Playing'"
wait_module "$scratch/song.mod"

# D changes what the upper area shows: the song information gives way to a visual.
shot info
press d
shot visual
differs info visual || fail "D did not change the picture"

# - and = (+) step the volume down and up again.
press minus
expect Volume "0\\.9"
press equal
expect Volume "<1\\.0>"

# Two more presses: the song information again (the pictures below show it).
press d
press d

# The window resized: the picture takes the largest whole scale that fits the window and
# sits centred in it, pixel for pixel the command-line snapshot enlarged.
call_player() {
  gdbus call --session --dest org.mpris.MediaPlayer2.quorvia --object-path /org/mpris/MediaPlayer2 \
    --method "org.mpris.MediaPlayer2.Player.$1" >/dev/null
}
call_player Stop
expect PlaybackStatus "'Stopped'"
"$cli" snapshot "$scratch/song.mod" --stopped -o "$scratch/expected.bmp" >/dev/null
convert "$scratch/expected.bmp" "$scratch/expected.png"
# The client area's place and size: X Y WIDTH HEIGHT.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
read -r _ _ width height < <(geometry)
[ "$width" = 480 ] || fail "the window starts $width wide, not at zoom 2"
menu=$((height - 480))
# The picture at a scale, cut from a screenshot and brought back to 240 x 240, against the
# snapshot.
expect_picture() {
  local scale=$1 x y w h size=$((240 * $1)) pixels
  read -r x y w h < <(geometry)
  xdotool mousemove 0 0  # no tooltip over the picture
  sleep 0.3
  import -window root "$scratch/root.png"
  convert "$scratch/root.png" -crop "${size}x${size}+$((x + (w - size) / 2))+$((y + menu + (h - menu - size) / 2))" \
    +repage -sample 240x240 "$scratch/picture$scale.png"
  pixels=$(compare -metric AE "$scratch/picture$scale.png" "$scratch/expected.png" null: 2>&1 || true)
  [ "$pixels" = 0 ] || fail "at $w x $h the picture is not the snapshot at scale $scale ($pixels pixels differ)"
}
expect_picture 2
xdotool windowsize "$window" 560 $((menu + 500))
sleep 1
expect_picture 2
xdotool windowsize "$window" 300 $((menu + 300))
sleep 1
expect_picture 1
read -r _ _ width height < <(geometry)
[ "$height" -lt 480 ] || fail "the window did not shrink: $width x $height"

xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
settings=$XDG_CONFIG_HOME/quorvia/settings.ini
grep -q '^PlayKey=Space$' "$settings" || fail "keys not stored by name: $(cat "$settings")"
grep -q '^SeekForwardKey=Right$' "$settings" || fail "keys not stored by name: $(cat "$settings")"
grep -q '^Zoom=1$' "$settings" || fail "the zoom was not kept: $(cat "$settings")"

# Zoom 3 does not fit a 768-line screen with the menu bar and the frame: the window
# starts at the largest zoom that does, within the work area.
sed -i 's/^Zoom=1$/Zoom=3/' "$settings"
start "$scratch/song.mod"
wait_module "$scratch/song.mod"
call_player Stop
expect PlaybackStatus "'Stopped'"
sleep 0.5
read -r x y width height < <(geometry)
[ "$y" -ge 0 ] && [ $((y + height)) -le 768 ] && [ $((x + width)) -le 1024 ] ||
  fail "the window leaves the screen: $width x $height at $x,$y"
[ "$width" = 480 ] || fail "Zoom 3 on a 768-line screen gave a window $width wide"
expect_picture 2
xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
grep -q '^Zoom=2$' "$settings" || fail "the zoom shown was not kept: $(cat "$settings")"

# An M3U playlist of another player, with a relative and an absolute path: it plays from
# its first entry and Down goes to the next.
mkdir -p "$scratch/lists" "$scratch/songs"
cp "$source_dir/data/demo.mod" "$scratch/songs/first.mod"
cp "$source_dir/data/demo.mod" "$scratch/songs/second.mod"
printf '#EXTM3U\r\n#EXTINF:49,The first\r\n../songs/first.mod\r\n#EXTINF:49,The second\r\n%s\r\n' \
  "$scratch/songs/second.mod" >"$scratch/lists/list.m3u"
start "$scratch/lists/list.m3u"
wait_module "$scratch/songs/first.mod"
expect PlaybackStatus "'Playing'"
press Down
wait_module "$scratch/songs/second.mod"
xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
kill "$wm" 2>/dev/null || true
pass
