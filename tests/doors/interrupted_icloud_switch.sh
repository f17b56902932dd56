#!/usr/bin/env bash
# The iCloud switch-over cut short by a dead process, in the real program: a
# seeded home (30 documents of 3 pages) shares its iCloud folder with a
# second device (a second home whose switch-on put 3 documents of 2 pages
# there, one in a folder), turns the "iCloud Sync" switch of Settings on, or
# off again, with LUMADOC_STOP_AT set at each recorded step, so the program
# is killed there as a crash would; then the home is launched again. The
# store "iCloudIsOn" then names must hold every document and page of both
# libraries, each page file in place (the second device's fetched, its
# folder's directory made, "iCloudLastTime" stamped), and nothing set aside.
# The same killed home launched without the iCloud folder must show the
# library (iCloud is turned off and the last dump reloaded), and again once
# the folder is back, with no "Library Records Incomplete".
# Usage: interrupted_icloud_switch.sh LUMADOC SEED_LIBRARY GROUP
# GROUP picks the kill points: on-merge (before the key is saved), on-after
# (after it, and the pass after the switch-on) or off.
set -euo pipefail
lumadoc="$1"
seed="$2"
group="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/icloud_homes.sh"
launch() {  # home container ("" for none) script out [stop point]
  local icloud=()
  [ -z "$2" ] || icloud=(--icloud "$2")
  ASAN_OPTIONS="$leaks" LUMADOC_STOP_AT="${5:-}" "$lumadoc" --home "$1" "${icloud[@]}" --camera none \
    --device iphone --headless --script "$3" >"$4" 2>&1
}
relaunch() {  # home container out what: a launch that must finish
  local logged
  logged=$(stat -c %s "$1/lumadoc.log" 2>/dev/null || echo 0)
  launch "$1" "$2" "$work/again.txt" "$3" || fail "$4: the launch failed: $(tail -n 20 "$3")"
  grep -q "script done" "$3" || fail "$4: the launch did not finish"
  # What this launch logged (the app's lines go to the home's log, not the terminal).
  ! tail -c +"$((logged + 1))" "$1/lumadoc.log" | grep -q "ClearUnSaveDoc: .*nothing is removed" ||
    fail "$4: the library's records were taken as incomplete"
}

# The second device: its switch-on puts its library into the iCloud folder.
mkdir -p "$work/icloud-seeded"
"$seed" --home "$work/theirs" --folder Shared --doc "Theirs 1@Shared:2" --doc "Theirs 2:2" --doc "Theirs 3:2" >/dev/null
launch "$work/theirs" "$work/icloud-seeded" "$work/switch.txt" "$work/theirs.out" || fail "the second device's switch failed"
icloud_on "$work/theirs" || fail "the second device's iCloud did not turn on: $(tail -n 20 "$work/theirs.out")"

docs=()
for i in $(seq 1 30); do docs+=(--doc "Doc $i:3"); done
"$seed" --home "$work/seeded" "${docs[@]}" >/dev/null
relaunch "$work/seeded" "$work/icloud-seeded" "$work/seeded.out" "the first launch"
[ "$(count "$work/seeded")" = "30/90" ] || fail "the seeded library: $(count "$work/seeded")"
# The same library with iCloud on, for the cases that turn it off.
cp -a "$work/seeded" "$work/seeded-on"
cp -a "$work/icloud-seeded" "$work/icloud-seeded-on"
launch "$work/seeded-on" "$work/icloud-seeded-on" "$work/switch.txt" "$work/seeded-on.out" || fail "switching on failed"
icloud_on "$work/seeded-on" || fail "iCloud did not turn on: $(tail -n 20 "$work/seeded-on.out")"
[ "$(count "$work/seeded-on")" = "33/96" ] || fail "after switching on: $(count "$work/seeded-on")"
[ -z "$(missing "$work/seeded-on")" ] || fail "after switching on, pages without their file: $(missing "$work/seeded-on")"

# group | direction | stop point | whether iCloud is on after the next launch
# (tests/sync/SwitchTransactionTest.cpp kills the switch-over at every step;
# here steps before the key is saved and after it, each way, and the pass
# after the switch-on, in the program)
cases=(
  "on-merge|on|icloud-merge-saved:60|1"
  "on-merge|on|icloud-on-copied|1"
  "on-merge|on|icloud-on-switched|1"
  "on-after|on|icloud-dump-written|1"
  "on-after|on|icloud-on-local-emptied:3|1"
  "on-after|on|icloud-sync-started|1"
  "on-after|on|icloud-page-downloaded:2|1"
  "off|off|icloud-dump-written|0"
  "off|off|icloud-off-switched|0"
)
n=0 ran=0
for c in "${cases[@]}"; do
  IFS='|' read -r in dir point expect <<<"$c"
  n=$((n + 1))
  [ "$in" = "$group" ] || continue
  ran=$((ran + 1))
  home="$work/home-$n" icloud="$work/icloud-$n"
  from=seeded; [ "$dir" = on ] || from=seeded-on
  cp -a "$work/$from" "$home"
  cp -a "$work/icloud-$from" "$icloud"
  status=0
  launch "$home" "$icloud" "$work/switch.txt" "$work/$n-killed.out" "$point" || status=$?
  [ "$status" = 137 ] || fail "$dir at $point: not killed (exit $status): $(tail -n 20 "$work/$n-killed.out")"
  # The killed home as it is, for a launch without the iCloud folder.
  cp -a "$home" "$home-away"

  relaunch "$home" "$icloud" "$work/$n-again.out" "$dir at $point"
  on=0; icloud_on "$home" && on=1
  [ "$on" = "$expect" ] || fail "$dir at $point: iCloudIsOn is $on after the next launch"
  [ "$(count "$home")" = "33/96" ] || fail "$dir at $point: the store in use holds $(count "$home")"
  [ "$(count "$home" 'Theirs %')" = "3/6" ] || fail "$dir at $point: the second device's library: $(count "$home" 'Theirs %')"
  lost="$(missing "$home")"
  [ -z "$lost" ] || fail "$dir at $point: stored pages without their file: $lost"
  [ -d "$home/Documents/Folders/Shared" ] || fail "$dir at $point: the second device's folder has no directory"
  grep -q '<key>iCloudLastTime</key>' "$home/Documents/DefaultSet.plist" || fail "$dir at $point: iCloudLastTime is not set"
  [ ! -d "$home/Documents/Recovered Pages" ] || fail "$dir at $point: pages were set aside"
  ls -a "$home/Documents" | grep -q '^\.icloud-switch-' && fail "$dir at $point: the record was left"
  echo "$dir, killed at $point: iCloudIsOn $on, $(count "$home") in the store in use, every page file in place"

  [ "$dir" = on ] || continue
  # iCloud out of reach at the next launch, then back.
  away="$home-away"
  relaunch "$away" "" "$work/$n-away.out" "$dir at $point, without the iCloud folder"
  ! icloud_on "$away" || fail "$dir at $point: iCloud stayed on without the iCloud folder"
  [ "$(count "$away" 'Doc %')" = "30/90" ] || fail "$dir at $point: without the iCloud folder the library shows $(count "$away" 'Doc %')"
  relaunch "$away" "$icloud" "$work/$n-back.out" "$dir at $point, the iCloud folder back"
  [ "$(count "$away" 'Doc %')" = "30/90" ] || fail "$dir at $point: with the iCloud folder back the library shows $(count "$away" 'Doc %')"
  lost="$(missing "$away" 'Doc %')"
  [ -z "$lost" ] || fail "$dir at $point: with the iCloud folder back, pages without their file: $lost"
  [ ! -d "$away/Documents/Recovered Pages" ] || fail "$dir at $point: pages were set aside after iCloud was out of reach"
  echo "$dir, killed at $point, then launched without the iCloud folder and with it: $(count "$away" 'Doc %') of this device shown"
done
[ "$ran" -gt 0 ] || fail "no kill points in group '$group'"
echo "every interrupted switch-over ($group) left the whole library in the store in use"
