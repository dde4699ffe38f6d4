#!/usr/bin/env bash
# Fetches real module files from Debian's game-data packages into a folder of the build
# tree (never into git): tools/fetch-corpus.sh [DEST], DEST defaulting to build/corpus.
# The songs land in DEST/songs/PACKAGE/. A failed download is reported, not fatal: the
# corpus tests then skip.
set -u
dest=${1:-build/corpus}
packages=(tecnoballz-data circuslinux-data njam-data monsterz-data pachi-data ceferino-data ri-li-data
  gl-117-data ironseed-data heroes-sound-tracks freedroid-data flobopuyo
  cuyo-data gltron tomatoes-data)
mkdir -p "$dest/debs" "$dest/songs"
dest=$(cd "$dest" && pwd)
if [ -f "$dest/.complete" ] && [ "$(cat "$dest/.complete")" = "${packages[*]}" ]; then
  echo "corpus: $(find "$dest/songs" -type f | wc -l) songs already in $dest/songs"
  exit 0
fi
cd "$dest/debs" || exit 0
missing=0
for p in "${packages[@]}"; do
  ls "${p}"_*.deb >/dev/null 2>&1 && continue
  if ! apt-get download "$p" >/dev/null 2>&1; then
    echo "corpus: could not download $p (apt-get update may be needed)" >&2
    missing=1
  fi
done
for deb in *.deb; do
  [ -f "$deb" ] || continue
  p=${deb%%_*}
  tmp=$(mktemp -d)
  if dpkg-deb -x "$deb" "$tmp"; then
    mkdir -p "$dest/songs/$p"
    find "$tmp" -type f \( -iname '*.mod' -o -iname '*.xm' -o -iname '*.s3m' -o -iname '*.stm' \
      -o -iname '*.mtm' -o -iname '*.ptm' -o -iname '*.mdl' -o -iname '*.amf' -o -iname '*.dsm' \
      -o -iname '*.psm' -o -name '*.it' -o -name '*.IT' \) -exec cp -f {} "$dest/songs/$p/" \;
  fi
  rm -rf "$tmp"
done
count=$(find "$dest/songs" -type f | wc -l)
echo "corpus: $count songs in $dest/songs"
[ "$missing" = 0 ] && echo "${packages[*]}" > "$dest/.complete"
exit 0
