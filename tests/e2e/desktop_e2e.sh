#!/usr/bin/env bash
# The desktop program end to end, on a virtual X display with a session bus of its own:
# first starts with a missing file and a folder (a message, status 1, no window); a start with a song; Play/Pause, Stop and Forward
# pressed on the skin; a song opened through File > Open File (Ctrl+O), then stopped; the window's
# picture compared with the one quorvia-cli draws for the same state; second starts with
# a song (handed over), without a file (the song stays) and with a missing file or a folder
# (answered by the second start itself); Ctrl+Q and the stored settings.
#   desktop_e2e.sh QUORVIA QUORVIA_CLI SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, xdotool, dbus-run-session or ImageMagick are missing.
set -euo pipefail

quorvia=$(realpath "$1")
cli=$(realpath "$2")
source_dir=$(realpath "$3")

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool import compare convert python3 -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/events.log
pid=

# The skin element centres (window coordinates of the 240 x 240 picture), from the skin.
read -r play_x play_y stop_x stop_y forward_x forward_y < <(skin_centres "$source_dir/data/skins/main.qvs" 3 0 2)

cp "$source_dir/data/demo.mod" "$scratch/first.mod"
cp "$source_dir/data/demo.mod" "$scratch/second.MOD"
cp "$source_dir/data/demo.mod" "$scratch/third.mod"

settings=$XDG_CONFIG_HOME/quorvia/settings.ini

# Answers the "Could not open requested file" box of a start with a file that cannot be
# opened and checks that the start ended with status 1, naming the file and the reason.
#   answer_unopenable PID LOG FILE REASON
answer_unopenable() {
  local start_pid=$1 message status=0
  message=$(find_window '^Error$') || fail "no message box for $3"
  xdotool windowfocus --sync "$message" key Return
  timeout 10 tail --pid="$start_pid" -f /dev/null || fail "the message box did not end the start"
  wait "$start_pid" || status=$?
  [ "$status" = 1 ] || fail "the start with $3 ended with status $status"
  grep -qF "quorvia: $3: $4" "$2" || fail "the start did not name $3 ($4): $(cat "$2")"
}

# A first start with a missing file or a folder says so, opens no window and fails.
"$quorvia" "$scratch/missing.mod" >"$scratch/missing.log" 2>&1 &
answer_unopenable $! "$scratch/missing.log" "$scratch/missing.mod" "no such file"
window_shown '^(.* - )?Quorvia$' && fail "a window opened for a missing file"
mkdir "$scratch/folder.mod"
"$quorvia" "$scratch/folder.mod" >"$scratch/folder.log" 2>&1 &
answer_unopenable $! "$scratch/folder.log" "$scratch/folder.mod" "a folder, not a file"

"$quorvia" "$scratch/first.mod" >"$log" 2>&1 &
pid=$!
window=$(find_window '^(.* - )?Quorvia$') || fail "no main window"
wait_module "$scratch/first.mod"
xdotool windowfocus --sync "$window"

# The picture is the lower 480 x 480 of the window (scale 2), under the menu bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
origin_x=$X
origin_y=$((Y + HEIGHT - 480))
click() { xdotool mousemove $((origin_x + 2 * $1)) $((origin_y + 2 * $2)) click 1; sleep 0.3; }
# The 240 x 240 picture as the window shows it, brought back to its own size.
shot() {
  import -window root "$scratch/root.png"
  convert "$scratch/root.png" -crop "480x480+$origin_x+$origin_y" +repage -sample 50% "$1"
}
# Pixels differing between two pictures in a region WxH+X+Y.
differ() {
  compare -metric AE -crop "$3" "$1" "$2" null: 2>&1 || true
}

# Play/Pause pauses the playing song, Stop keeps it loaded, Forward without a playlist
# does nothing.
click "$play_x" "$play_y"
click "$stop_x" "$stop_y"
click "$forward_x" "$forward_y"
sleep 0.3
[ "$(grep -c '^module:' "$log")" -eq 1 ] || fail "Stop or Forward without a playlist changed the song"
wait_module "$scratch/first.mod"

# File > Open File through its shortcut and the chooser's location field.
xdotool key ctrl+o
chooser=$(find_window '^Open File$') || fail "no Open File dialog"
sleep 0.5  # the chooser takes keys once it is drawn
xdotool windowfocus --sync "$chooser" key ctrl+l
sleep 0.5
xdotool type --delay 5 "$scratch/second.MOD"
sleep 0.3
xdotool key Return
wait_module "$scratch/second.MOD"
xdotool windowfocus --sync "$window"
sleep 0.5
# What Open File opens plays; Stop then keeps it.
click "$stop_x" "$stop_y"
sleep 0.3

# Loaded, not playing: the whole picture is what the command-line snapshot draws.
shot "$scratch/window.png"
"$cli" snapshot "$scratch/second.MOD" --stopped -o "$scratch/expected.bmp" >/dev/null
convert "$scratch/expected.bmp" "$scratch/expected.png"
for region in 130x12+26+167 207x120+16+23 240x240+0+0; do
  pixels=$(differ "$scratch/window.png" "$scratch/expected.png" "$region")
  [ "$pixels" = 0 ] || fail "the picture differs from the snapshot in $region ($pixels pixels)"
done

# A second start with a file hands it over and ends at once.
timeout 10 "$quorvia" "$scratch/third.mod" || fail "the second start did not end by itself"
wait_module "$scratch/third.mod"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended"

# A second start without a file only brings the running copy to the front.
timeout 10 "$quorvia" || fail "the second start without a file did not end by itself"
sleep 0.5
wait_module "$scratch/third.mod"

# A second start with a file that does not exist, or a folder, says so itself and tells
# nobody.
"$quorvia" "$scratch/missing.mod" >"$scratch/missing.log" 2>&1 &
answer_unopenable $! "$scratch/missing.log" "$scratch/missing.mod" "no such file"
"$quorvia" "$scratch/folder.mod" >"$scratch/folder.log" 2>&1 &
answer_unopenable $! "$scratch/folder.log" "$scratch/folder.mod" "a folder, not a file"
wait_module "$scratch/third.mod"

# Exit through its shortcut: a normal end, settings stored.
xdotool windowfocus --sync "$window" key ctrl+q
wait_end "Ctrl+Q"
[ -f "$settings" ] || fail "no settings stored"
grep -q '^DisplayKey=' "$settings" || fail "settings incomplete: $(cat "$settings")"
grep -q '^QUORVIA_' "$settings" && fail "settings in the old numbered form: $(cat "$settings")"
pass
