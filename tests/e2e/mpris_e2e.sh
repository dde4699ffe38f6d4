#!/usr/bin/env bash
# The desktop program driven the way media keys, sound menus and playerctl drive it: over
# MPRIS on a private session bus, with a private X server and silent sound. It plays a
# playlist given on the command line, then pause, play, next, seek, volume, repeat,
# set-position, stop, open-uri, shuffle, playlist repeat and quit, reading back
# PlaybackStatus, Metadata, Position, Volume, LoopStatus and Shuffle.
#   tests/e2e/mpris_e2e.sh QUORVIA QUORVIA_CLI SONG
# Exits 77 (skipped) when xvfb-run, dbus-run-session or gdbus are missing.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/e2e_lib.sh"

if [ "${1:-}" != "--inner" ]; then
  program=$1 cli=$2 song=$3
  e2e_require xvfb-run dbus-run-session gdbus
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/songs"
  for name in "first song" "zweites Stück" third; do cp "$song" "$work/songs/$name.mod"; done
  "$cli" playlist new "$work/list.qvl" "$work/songs/first song.mod" "$work/songs/zweites Stück.mod" \
    "$work/songs/third.mod" >/dev/null
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inner "$program" "$work"
fi

program=$2 work=$3
name=org.mpris.MediaPlayer2.quorvia
path=/org/mpris/MediaPlayer2
player=org.mpris.MediaPlayer2.Player

fail() { echo "FAIL: $*" >&2; exit 1; }
call() { gdbus call --session --dest "$name" --object-path "$path" --method "$@" >/dev/null; }
get() { gdbus call --session --dest "$name" --object-path "$path" --method org.freedesktop.DBus.Properties.Get "$player" "$1"; }
set_property() {
  gdbus call --session --dest "$name" --object-path "$path" --method org.freedesktop.DBus.Properties.Set "$player" "$1" "$2" >/dev/null
}
position() { get Position | sed -n 's/.*int64 \(-\{0,1\}[0-9]*\).*/\1/p'; }
# Waits up to five seconds for a property's value to match a pattern.
expect() {
  local value
  for _ in $(seq 50); do
    value=$(get "$1")
    [[ $value =~ $2 ]] && return 0
    sleep 0.1
  done
  fail "$1 is $value, expected /$2/"
}

"$program" "$work/list.qvl" >"$work/program.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/program.log"; fail "quorvia ended at start"; }
  sleep 0.1
done

root=$(gdbus call --session --dest "$name" --object-path "$path" --method org.freedesktop.DBus.Properties.GetAll org.mpris.MediaPlayer2)
[[ $root =~ \'Identity\':\ \<\'Quorvia\'\> ]] || fail "root properties: $root"
[[ $root =~ audio/x-xm ]] || fail "no module MIME types: $root"

# A playlist from the command line plays its first entry.
expect PlaybackStatus "'Playing'"
expect Metadata "first%20song\\.mod"
expect Metadata "'mpris:length': <int64 [1-9]"

call $player.Pause
expect PlaybackStatus "'Paused'"
call $player.Play
expect PlaybackStatus "'Playing'"

call $player.Next
expect Metadata "zweites%20St%C3%BCck\\.mod"
expect PlaybackStatus "'Playing'"

before=$(position)
[ "$before" -lt 5000000 ] || fail "position $before right after Next"
call $player.Seek 20000000
for _ in $(seq 50); do
  now=$(position)
  [ "$now" -ge 10000000 ] && break
  sleep 0.1
done
[ "$now" -ge 10000000 ] && [ "$now" -le 25000000 ] || fail "position $now after seeking 20 s from $before"

set_property Volume "<0.5>"
expect Volume "<0.5>"
set_property LoopStatus "<'Track'>"
expect LoopStatus "'Track'"
# Values of the wrong type or out of range are refused and change nothing.
if set_property Volume "<'loud'>" 2>/dev/null; then fail "a string was taken as the volume"; fi
if set_property LoopStatus "<'Sideways'>" 2>/dev/null; then fail "an unknown loop status was taken"; fi
expect LoopStatus "'Track'"

# SetPosition names the track it means: the current one moves, any other is ignored.
track=$(get Metadata | sed -n "s/.*'mpris:trackid': <objectpath '\([^']*\)'>.*/\1/p")
[ -n "$track" ] || fail "no track id in $(get Metadata)"
call $player.SetPosition /org/quorvia/Track/9999 0
sleep 0.3
[ "$(position)" -ge 10000000 ] || fail "SetPosition for another track moved the song"
call $player.SetPosition "$track" 0
for _ in $(seq 50); do now=$(position); [ "$now" -lt 5000000 ] && break; sleep 0.1; done
[ "$now" -lt 5000000 ] || fail "position $now after SetPosition 0"

call $player.Stop
expect PlaybackStatus "'Stopped'"

# OpenUri plays a module given as a file URI; other schemes are not opened.
call $player.OpenUri "file://$work/songs/third.mod"
expect Metadata "third\\.mod"
expect PlaybackStatus "'Playing'"
call $player.OpenUri "http://example.com/x.mod"
call org.mpris.MediaPlayer2.Raise
expect Metadata "third\\.mod"

# Shuffle and the playlist's repeat, set over MPRIS: Next goes on through the playlist and
# round it, never stopping; both are kept in the settings.
set_property Shuffle "<true>"
expect Shuffle "true"
if set_property Shuffle "<'yes'>" 2>/dev/null; then fail "a string was taken as Shuffle"; fi
set_property LoopStatus "<'Playlist'>"
expect LoopStatus "'Playlist'"
for _ in 1 2 3 4; do
  call $player.Next
  expect PlaybackStatus "'Playing'"
  expect Metadata "(first%20song|zweites%20St%C3%BCck|third)\\.mod"
done
set_property LoopStatus "<'Track'>"
expect LoopStatus "'Track'"
expect Shuffle "true"

call org.mpris.MediaPlayer2.Quit
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "quorvia still runs after Quit"
wait "$pid" || fail "quorvia ended with status $?"
settings=$work/config/quorvia/settings.ini
grep -q '^MasterVolume=128$' "$settings" || fail "volume not stored: $(cat "$settings")"
grep -q '^Repeat=true$' "$settings" || fail "repeat not stored: $(cat "$settings")"
grep -q '^Shuffle=true$' "$settings" || fail "shuffle not stored: $(cat "$settings")"
pass "$work/program.log"
