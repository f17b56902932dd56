#!/usr/bin/env bash
# A launch up to the first frame of All Scans loads none of the heavy
# libraries that live in modules opened on first use (image codecs, video
# capture, text recognition, HTTP client, the SDL window, SVG and GIF
# pictures, PDF joining, mail), also while the
# thumbnails of the listed documents' pages are read and cached. The first
# launch on a machine draws the SVG icons once into the icon cache; the
# launch checked is the one after it.
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$seed" --home "$work/home" --doc "Invoice:2" --doc "Letter:1:star" > /dev/null
printf 'tap "All Scans"\nscreenshot %s/allscans.png\nsettle\n' "$work" > "$work/script.txt"
export XDG_CACHE_HOME="$work/cache"
"$lumadoc" --home "$work/home" --device iphone --headless --script "$work/script.txt" > "$work/first.txt" 2>&1 ||
  { cat "$work/first.txt"; echo "FAILED: the first launch did not run"; exit 1; }
ls "$work/cache/lumadoc/icons/"*.rgba > /dev/null 2>&1 || { echo "FAILED: the first launch cached no icon"; exit 1; }
rm -f "$work/allscans.png"
# The dynamic loader names every library it opens, at start and by dlopen.
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$lumadoc" --home "$work/home" --device iphone --headless \
  --script "$work/script.txt" > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; echo "FAILED: lumadoc did not run"; exit 1; }
[ -s "$work/allscans.png" ] || { echo "FAILED: no screenshot of All Scans"; exit 1; }
opened="$(cat "$work"/ld.* | sed -n 's/.*file=\([^ ]*\).*generating link map.*/\1/p' | sort -u)"
[ -n "$opened" ] || { echo "FAILED: the loader listed no library"; exit 1; }
heavy="$(grep -E 'liblumadoc-|libopencv_(imgcodecs|videoio)|libgdal|libgst|libavcodec|libtesseract|libcurl|libSDL2|librsvg|libgdk_pixbuf|libqpdf|libgmime' <<<"$opened" || true)"
if [ -n "$heavy" ]; then
  echo "FAILED: the launch loaded:"
  echo "$heavy"
  exit 1
fi
echo "$(wc -l <<<"$opened") libraries at launch"
