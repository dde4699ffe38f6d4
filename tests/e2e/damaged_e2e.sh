#!/usr/bin/env bash
# Damaged songs end to end, on a virtual X display with a session bus of its own: a song
# whose file ends inside its sample data plays, and the notice bar names what is missing;
# the song window lists it too; an XM cut inside its header is refused with a message box
# whose text gives the reason. Screenshots are kept as damaged_notice.png,
# damaged_song_info.png and damaged_error.png in the test's working folder (or
# $QV_E2E_SHOTS) for a person to look at.
#   damaged_e2e.sh QUORVIA SOURCE_DIR
# Exits 77 (skipped) when xvfb-run, xdotool, import, convert or dbus-run-session are missing.
set -euo pipefail

quorvia=$(realpath "$1")
source_dir=$(realpath "$2")
shots=${QV_E2E_SHOTS:-$PWD}

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool import convert -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/program.log
pid=

# The demo song without its last 100 bytes, which are sample data.
size=$(stat -c %s "$source_dir/data/demo.mod")
head -c $((size - 100)) "$source_dir/data/demo.mod" >"$scratch/cut.mod"
# The 80 first bytes of an XM: its signature, names, version 1.04 and a header size of 276.
{
  printf 'Extended Module: %-20s\x1a%-20s\x04\x01\x14\x01\x00\x00' "cut" "FastTracker v2.00"
  head -c 16 /dev/zero
} >"$scratch/header.xm"
[ "$(stat -c %s "$scratch/header.xm")" = 80 ] || fail "the cut XM is not 80 bytes"

# A song cut in its sample data plays, with a notice of what it lacks.
start "$scratch/cut.mod"
wait_module "$scratch/cut.mod"
notice="notice: cut.mod: sample 6 is cut short: 800 of 900 bytes are in the file"
for _ in $(seq 50); do grep -q "^$notice" "$log" && break; sleep 0.1; done
grep -q "^$notice" "$log" || fail "no notice of the cut sample"
window_shown '^Error$' && fail "a song that loads showed a message box"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "$scratch/root.png"
convert "$scratch/root.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shots/damaged_notice.png"

# The song window lists the warning under the song's details.
xdotool windowfocus --sync "$window" key ctrl+i
info=$(find_window '^Song Info - Quorvia demo$') || fail "Ctrl+I opened no song window"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$info")"
import -window root "$scratch/root.png"
convert "$scratch/root.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shots/damaged_song_info.png"
xdotool windowfocus --sync "$info" key Escape 2>/dev/null || true
sleep 0.3

# The XM cut inside its header: refused, with the loader's message and the reason; the
# song that plays goes on.
# A second start hands the file to the running copy, as opening it from a file manager does.
"$quorvia" "$scratch/header.xm" >>"$scratch/second.log" 2>&1 &
message=$(find_window '^Error$') || fail "the damaged XM was not reported"
want="message: Error: Loader failed (corrupt file maybe?)  header.xm: XM song: cut short: the header needs 336 bytes, the file has 80"
grep -qxF "$want" "$log" || fail "the message does not give the reason"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$message")"
import -window root "$scratch/root.png"
convert "$scratch/root.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shots/damaged_error.png"
xdotool windowfocus --sync "$message" key Return
sleep 0.3
wait_module "$scratch/cut.mod"

grep -E "Gtk-(CRITICAL|WARNING)" "$log" && fail "GTK complained"
xdotool windowfocus --sync "$window" key ctrl+q 2>/dev/null || xdotool key ctrl+q
wait_end "Ctrl+Q"
pass
