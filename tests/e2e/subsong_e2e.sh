#!/usr/bin/env bash
# Choosing a song inside a module in the window, end to end on a virtual X display with a
# session bus of its own: a MOD whose second pattern jumps over the third order holds two
# songs; the title says "1/2", Song > Subsong lists both, and choosing the second plays
# it: the title says "2/2". A screenshot with the menu open is kept as subsong_menu.png in the build's Testing folder
# (or $QV_E2E_SHOTS) for a person to look at.
#   subsong_e2e.sh QUORVIA
# Exits 77 (skipped) when xvfb-run, xdotool, import, python3 or dbus-run-session are missing.
set -euo pipefail

quorvia=$(realpath "$1")
shots=${QV_E2E_SHOTS:-$PWD}

source "$(dirname "$(realpath "$0")")/e2e_lib.sh"
e2e_session xdotool import python3 -- "$@"
export QV_TRACE_EVENTS=1
log=$scratch/program.log
pid=

# Orders 0, 1, 0, 0; pattern 1 ends with a jump to order 3, so order 2 starts a song.
song=$scratch/subsongs.mod
python3 - "$song" <<'PY'
import struct, sys
header = b"subsongs".ljust(20, b"\0")
header += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", 32, 0, 64, 0, 32)
header += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
header += bytes([4, 127]) + bytes([0, 1, 0, 0] + [0] * 124) + b"M.K."
def pattern(jump):
    rows = [bytearray(16) for _ in range(64)]
    rows[0][0:4] = bytes([0x01, 0xAC, 0x10, 0x00])  # C-2 (period 428), sample 1
    if jump:
        rows[63][4:8] = bytes([0x00, 0x00, 0x0B, 0x03])  # B03
    return b"".join(rows)
data = bytes([60] * 32 + [196] * 32)
open(sys.argv[1], "wb").write(header + pattern(False) + pattern(True) + data)
PY

start "$song"
wait_module "$song"
find_window '^subsongs 1/2 - Quorvia$' >/dev/null || fail "the title does not say 1/2"
xdotool windowfocus --sync "$window"
# Song > Subsong, by the menus' mnemonics: the submenu opens on its first song.
xdotool key alt+s
sleep 0.5
xdotool key b
sleep 0.5
import -window root "$shots/subsong_menu.png"
xdotool key Down Return
find_window '^subsongs 2/2 - Quorvia$' >/dev/null || fail "choosing the second song did not play it"

grep -E "Gtk-(CRITICAL|WARNING)" "$log" && fail "GTK complained"
xdotool windowfocus --sync "$window" key ctrl+q 2>/dev/null || xdotool key ctrl+q
wait_end "Ctrl+Q"
pass
