#!/usr/bin/env bash
# Starts lumadoc headless on a fresh home for each device, taps through the
# shell and checks the screenshots; a second start on the same home is the
# same version launched twice.
set -euo pipefail
lumadoc="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

for device in iphone iphone-se ipad; do
  home="$work/$device"
  script="$work/$device.txt"
  if [ "$device" = ipad ]; then
    printf 'screenshot %s/%s-1.png\nwait 1\nscreenshot %s/%s-2.png\n' "$work" "$device" "$work" "$device" > "$script"
  else
    printf 'screenshot %s/%s-1.png\ntap "All Scans"\nwait 1\nscreenshot %s/%s-2.png\n' "$work" "$device" "$work" "$device" > "$script"
  fi
  for run in 1 2; do
    out="$("$lumadoc" --home "$home" --device "$device" --headless --script "$script" 2>&1)" || fail "$device run $run: $out"
    grep -q "script done" <<<"$out" || fail "$device run $run did not finish its script: $out"
  done
  for shot in 1 2; do
    png="$work/$device-$shot.png"
    [ -s "$png" ] || fail "$device: no screenshot $shot"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$device: screenshot $shot is not a PNG"
  done
  [ -f "$home/Documents/Lumadoc.sqlite" ] || fail "$device: the launch made no store"
  [ -f "$home/Documents/DefaultSet.plist" ] || fail "$device: the launch wrote no settings"
  grep -q "App_version" "$home/Documents/DefaultSet.plist" || fail "$device: App_version not stored"
done

# No display and no --headless: the program says how to run headless.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$lumadoc" --home "$work/nodisplay" 2>&1)" && fail "started without a display"
grep -q -- "--headless" <<<"$out" || fail "no headless hint: $out"
echo "app_headless_run: 3 devices passed"
