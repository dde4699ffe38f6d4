#!/usr/bin/env bash
# Builds the Debian package in a build tree, shows what is in it, checks it with lintian
# (reported, not fatal), installs it with apt-get as a user would, runs the installed
# programs once from /usr/bin and removes the package again, so the machine is left as it
# was. Needs root (or sudo) for apt-get.
#   tools/package-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if dpkg-query -W -f='${Status}' quorvia 2>/dev/null | grep -q "install ok installed"; then
  echo "package-check: a quorvia package is installed already; not touching it" >&2
  exit 1
fi

rm -f "$build"/quorvia_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quorvia_*.deb)
echo "package-check: built $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

if command -v lintian >/dev/null; then
  echo "package-check: lintian (reported only)"
  lintian --tag-display-limit 0 "$deb" || true
else
  echo "package-check: lintian not installed, skipped"
fi

work=$(mktemp -d)
installed=0
dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' | sed -n 's/^ii *//p' | sort >"$work/before"
# Removes the package and whatever it pulled in that was not there before.
cleanup() {
  if [ "$installed" = 1 ]; then
    dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' | sed -n 's/^ii *//p' | sort >"$work/after"
    mapfile -t added < <(comm -13 "$work/before" "$work/after")
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq "${added[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# apt-get wants a path with a slash to take a file instead of a package name.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >/dev/null
installed=1

/usr/bin/quorvia-cli --version
/usr/bin/quorvia-cli render /usr/share/quorvia/demo.mod -o "$work/demo.wav"
[ -s "$work/demo.wav" ] || { echo "package-check: render wrote nothing" >&2; exit 1; }
if command -v man >/dev/null; then man -l /usr/share/man/man1/quorvia-cli.1.gz >/dev/null; fi
if [ -e /usr/bin/quorvia ]; then
  /usr/bin/quorvia --version
fi
echo "package-check: installed programs ran; removing the package"
