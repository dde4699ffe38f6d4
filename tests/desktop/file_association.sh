#!/usr/bin/env bash
# The desktop files as `cmake --install` puts them: the entry passes desktop-file-validate,
# and in a scratch data directory every module and playlist extension, in either letter
# case, maps to our MIME types, and each type to our entry.
#   tests/desktop/file_association.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in desktop-file-validate update-mime-database update-desktop-database xdg-mime gio; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --component desktop --prefix "$scratch/prefix" >/dev/null
share=$scratch/prefix/share
desktop-file-validate "$share/applications/org.quorvia.Quorvia.desktop"
for size in 48x48 256x256; do test -s "$share/icons/hicolor/$size/apps/quorvia.png"; done

update-mime-database "$share/mime"
update-desktop-database "$share/applications"
# xdg-mime asks GIO for a file's type (which reads the shared MIME database) on this
# desktop; without a desktop it would ask file(1), which knows nothing of these types.
export XDG_DATA_HOME=$share XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$scratch/config XDG_CURRENT_DESKTOP=GNOME
mkdir -p "$scratch/config" "$scratch/files"

failures=0
check() {  # extension, expected type
  for name in "song.$1" "SONG.${1^^}"; do
    head -c 256 /dev/zero >"$scratch/files/$name"
    got=$(xdg-mime query filetype "$scratch/files/$name")
    if [ "$got" != "$2" ]; then echo "FAIL: $name is '$got', expected '$2'"; failures=$((failures + 1)); fi
  done
  got=$(xdg-mime query default "$2")
  if [ "$got" != "org.quorvia.Quorvia.desktop" ]; then echo "FAIL: $2 opens with '$got'"; failures=$((failures + 1)); fi
}
check mod audio/x-mod
check mtm audio/x-mod
check xm audio/x-xm
check s3m audio/x-s3m
check stm audio/x-stm
check ptm audio/x-ptm
check mdl audio/x-mdl
check amf audio/x-amf
check dsm audio/x-dsm
check psm audio/x-psm
check it audio/x-it
check qvl application/x-quorvia-playlist
[ "$failures" -eq 0 ] && echo "all extensions map to Quorvia"
exit $((failures > 0))
