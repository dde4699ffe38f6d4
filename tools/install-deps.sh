#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need (Debian 12).
# Does nothing when they are all present.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 python3-numpy git
  libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev nettle-dev
  libsdl2-dev libsndfile1-dev libgtkmm-3.0-dev libx11-dev libxext-dev
  dpkg-dev lintian
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  xvfb xauth dbus-daemon dbus-x11 xdotool x11-utils imagemagick openbox
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
