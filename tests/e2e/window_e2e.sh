#!/usr/bin/env bash
# The main window as a desktop user meets it, under a window manager (openbox), with real
# key presses through XTEST: the default keys (Space plays and pauses, Right and Left
# seek, D changes the visual, - and = the volume), read back over MPRIS and from
# screenshots; the stored settings name the keys.
#   window_e2e.sh QUORVIA QUORVIA_CLI SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, dbus-run-session, xdotool, openbox, gdbus or
# ImageMagick are missing.
set -euo pipefail

quorvia=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool openbox gdbus import compare -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/events.log
pid=
wm=

openbox >/dev/null 2>&1 &
wm=$!
sleep 1

mpris() {
  gdbus call --session --dest org.mpris.MediaPlayer2.quorvia --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"
}
position() { mpris Position | sed -n 's/.*int64 \(-\{0,1\}[0-9]*\).*/\1/p'; }
# Waits up to five seconds for an MPRIS property to match a pattern.
expect() {
  local value=
  for _ in $(seq 50); do
    value=$(mpris "$1" 2>/dev/null) || value=
    [[ $value =~ $2 ]] && return 0
    sleep 0.1
  done
  fail "$1 is '$value', expected /$2/"
}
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

xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
settings=$XDG_CONFIG_HOME/quorvia/settings.ini
grep -q '^PlayKey=Space$' "$settings" || fail "keys not stored by name: $(cat "$settings")"
grep -q '^SeekForwardKey=Right$' "$settings" || fail "keys not stored by name: $(cat "$settings")"
grep -q '^Visual=1$' "$settings" || fail "the visual was not kept: $(cat "$settings")"
kill "$wm" 2>/dev/null || true
echo "PASS"
