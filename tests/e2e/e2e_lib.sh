# Sourced by the end-to-end scripts (from their own directory): the way into a private
# session bus, X server and scratch home, and the helpers that drive the desktop program.

# Exits 77 (skipped) naming the first of the tools that is not installed.
e2e_require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# Runs the calling script again inside a session bus and a virtual X server of its own,
# then points HOME and the XDG directories at a scratch folder that is removed afterwards,
# so a test never touches the user's settings or desktop files and two tests never hand
# files to each other.
#   e2e_session TOOL... -- "$@"    exits 77 (skipped) when a tool is missing; returns only
#                                  inside the session, with $scratch set and HOME made
e2e_session() {
  local tools=()
  while [ "$1" != "--" ]; do tools+=("$1"); shift; done
  shift
  if [ "${QV_E2E_INSIDE:-}" != 1 ]; then
    e2e_require xvfb-run dbus-run-session "${tools[@]}"
    local dir status=0
    dir=$(mktemp -d)
    trap "rm -rf '$dir'" EXIT
    QV_E2E_INSIDE=1 QV_E2E_SCRATCH="$dir" timeout 90 \
      dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@" || status=$?
    exit "$status"
  fi
  scratch=$QV_E2E_SCRATCH
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_DATA_HOME=$scratch/home/data
  export XDG_CACHE_HOME=$scratch/home/cache XDG_STATE_HOME=$scratch/home/state XDG_RUNTIME_DIR=$scratch/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory SDL_AUDIODRIVER=dummy
}

# The helpers below work on the calling script's $quorvia (the program), $log (its
# output), $pid (the running copy, empty when none) and $wm (a window manager it started,
# if any).

# Starts the openbox window manager ($wm) and gives it a second to take the screen.
start_wm() {
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
}

# The centres of skin elements (window coordinates of the 240 x 240 picture), read from
# the skin file: the x and y of each element asked for, on one line.
#   skin_centres SKIN.qvs INDEX...
skin_centres() {
  python3 - "$@" <<'PY'
import sys
b = open(sys.argv[1], 'rb').read()
w, h = b[0], b[1]
p = 770 + w * h
n = b[p]; p += 1
centres = []
for _ in range(n):
    left, bottom, right, top = b[p:p + 4]
    centres.append(((left + right) >> 1, h - 1 - ((bottom + top) >> 1)))
    p += 4 + 3 * (right - left + 1) * (top - bottom + 1)
print(*[v for i in sys.argv[2:] for v in centres[int(i)]])
PY
}

# Reports a failure with the program's output, ends what the test started and exits 1.
fail() {
  echo "FAIL: $*"
  echo "--- program output:"; cat "$log" || true
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  exit 1
}

# Fails when a program output holds a GTK warning or critical message: each one is a fault
# of the program (a widget used wrongly), even when nothing shows it on the screen.
#   gtk_clean FILE...
gtk_clean() {
  local file found
  for file in "$@"; do
    [ -f "$file" ] || continue
    found=$(grep -E 'Gtk-(CRITICAL|WARNING)|Gdk-(CRITICAL|WARNING)|GLib-GObject-(CRITICAL|WARNING)' "$file" || true)
    [ -z "$found" ] || { log=$file; fail "GTK complained in $(basename "$file"): $found"; }
  done
  return 0
}

# The end of a passing script: every output of the program it kept is checked first.
#   pass [FILE...]   (default: every *.log in $scratch)
pass() {
  if [ "$#" -gt 0 ]; then gtk_clean "$@"; else gtk_clean "$scratch"/*.log; fi
  echo "PASS"
}

# The first visible window whose title matches a pattern, waiting up to ten seconds.
# xdotool's search walks the whole window tree and exits on an X error when a window it
# is looking at goes away under it (a dialog closing as another opens), so it is asked
# again until it answers rather than trusted once.
find_window() {
  local found
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

# Succeeds when a visible window's title matches a pattern now (asked twice, for the same
# reason as above).
window_shown() {
  xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 ||
    { sleep 0.1; xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
}

# Waits until the program's output has a line "module: PATH" as its latest module line.
wait_module() {
  local want="module: $1"
  for _ in $(seq 200); do
    [ "$(grep '^module:' "$log" | tail -n 1)" = "$want" ] && return 0
    sleep 0.1
  done
  fail "expected '$want'"
}

# Waits for the running copy to end after ACTION and checks that it ended normally.
#   wait_end ACTION
wait_end() {
  timeout 10 tail --pid="$pid" -f /dev/null || fail "$1 did not end the program"
  wait "$pid" || fail "the program ended with status $?"
  pid=
}

# Starts the program with the given arguments and waits for its main window ($window).
start() {
  gtk_clean "$log"  # the output of an earlier start, before it is replaced
  "$quorvia" "$@" >"$log" 2>&1 &
  pid=$!
  window=$(find_window '^(.* - )?Quorvia$') || fail "no main window"
  sleep 0.5
}

# The running program's MPRIS player properties, for scripts that read its state.
#   mpris PROPERTY     the property as gdbus prints it
#   position           the position in microseconds
#   expect PROPERTY RE waits up to five seconds for the property to match, else fails
mpris() {
  gdbus call --session --dest org.mpris.MediaPlayer2.quorvia --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"
}
position() { mpris Position | sed -n 's/.*int64 \(-\{0,1\}[0-9]*\).*/\1/p'; }
expect() {
  local value=
  for _ in $(seq 50); do
    value=$(mpris "$1" 2>/dev/null) || value=
    [[ $value =~ $2 ]] && return 0
    sleep 0.1
  done
  fail "$1 is '$value', expected /$2/"
}
