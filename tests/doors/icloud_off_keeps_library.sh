#!/usr/bin/env bash
# iCloud off keeps the library on the device, in the real program: home B
# builds its library without the iCloud folder (seed-library, a launch),
# then is launched twice with the folder reachable and its "iCloud Sync"
# switch off: nothing may appear in the folder. Home D turns iCloud on in
# the folder and must not get B's documents. Then B turns iCloud on: B and
# D (after a relaunch) both hold KeepB and PrivateB with their 3 pages, every
# page file in place, nothing set aside.
# Usage: icloud_off_keeps_library.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/icloud_homes.sh"
launch() {  # home container ("" for none) script what: a launch that must finish
  local icloud=() out="$work/$(basename "$1")-$RANDOM.out"
  [ -z "$2" ] || icloud=(--icloud "$2")
  ASAN_OPTIONS="$leaks" "$lumadoc" --home "$1" "${icloud[@]}" --camera none --device iphone --headless \
    --script "$3" >"$out" 2>&1 || fail "$4: the launch failed: $(tail -n 20 "$out")"
  grep -q "script done" "$out" || fail "$4: the launch did not finish"
}
in_folder() { find "$work/icloud" -mindepth 1 | wc -l; }

# B's documents are the ones named like this (KeepB, PrivateB).
ofB='%B'
# A launch long enough for the exchange's 5-second tick.
printf 'wait 1\nsettle\nwait 6\nsettle\n' >"$work/again.txt"

"$seed" --home "$work/B" --doc PrivateB:2 --doc KeepB:1 >/dev/null
launch "$work/B" "" "$work/again.txt" "B without the iCloud folder"
mkdir "$work/icloud"
for n in 1 2; do
  launch "$work/B" "$work/icloud" "$work/again.txt" "B with the iCloud folder, switch off ($n)"
  ! icloud_on "$work/B" || fail "B's switch turned on by itself"
  [ "$(in_folder)" = 0 ] || fail "B's launch $n with the switch off wrote into the iCloud folder: $(find "$work/icloud" -mindepth 1 | head)"
done
echo "B launched twice with the switch off: $(in_folder) entries in the iCloud folder"

launch "$work/D" "$work/icloud" "$work/switch.txt" "D turns iCloud on"
icloud_on "$work/D" || fail "D's iCloud did not turn on"
[ "$(count "$work/D" "$ofB")" = "0/0" ] || fail "D got B's documents before B turned iCloud on: $(count "$work/D" "$ofB")"

launch "$work/B" "$work/icloud" "$work/switch.txt" "B turns iCloud on"
icloud_on "$work/B" || fail "B's iCloud did not turn on"
launch "$work/D" "$work/icloud" "$work/again.txt" "D again"
for home in B D; do
  [ "$(count "$work/$home" "$ofB")" = "2/3" ] || fail "$home holds $(count "$work/$home" "$ofB") of B's documents/pages"
  lost="$(missing "$work/$home" "$ofB")"
  [ -z "$lost" ] || fail "$home: pages without their file: $lost"
  [ ! -d "$work/$home/Documents/Recovered Pages" ] || fail "$home: pages were set aside"
done
echo "after B turned iCloud on: B and D hold KeepB and PrivateB, $(count "$work/D" "$ofB") documents/pages, every page file in place"
