# Sourced by the window end-to-end scripts: runs the calling script again inside a session
# bus and a virtual X server of its own, then points HOME and the XDG directories at a
# scratch folder that is removed afterwards, so a test never touches the user's settings
# or desktop files and two tests never hand files to each other.
#   e2e_session TOOL... -- "$@"    exits 77 (skipped) when a tool is missing; returns only
#                                  inside the session, with $scratch set and HOME made

e2e_session() {
  local tools=()
  while [ "$1" != "--" ]; do tools+=("$1"); shift; done
  shift
  if [ "${QV_E2E_INSIDE:-}" != 1 ]; then
    for tool in xvfb-run dbus-run-session "${tools[@]}"; do
      command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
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
