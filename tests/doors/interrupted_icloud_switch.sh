#!/usr/bin/env bash
# The iCloud switch-over cut short by a dead process, in the real program: a
# seeded home (30 documents of 3 pages) turns the "iCloud Sync" switch of
# Settings on, or off again, with LUMADOC_STOP_AT set at each recorded step,
# so the program is killed there as a crash would; then the home is launched
# again. The store "iCloudIsOn" then names must hold every document and page
# of the library, each page file in place, and nothing set aside.
# Usage: interrupted_icloud_switch.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

leaks="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
launch() {  # home container script out [stop point]
  ASAN_OPTIONS="$leaks" LUMADOC_STOP_AT="${5:-}" "$lumadoc" --home "$1" --icloud "$2" --camera none \
    --device iphone --headless --script "$3" >"$4" 2>&1
}
icloud_on() {  # the settings file's "iCloudIsOn"
  grep -A1 '<key>iCloudIsOn</key>' "$1/Documents/DefaultSet.plist" | grep -q '<string>1</string>'
}
store() { if icloud_on "$1"; then echo "$1/Documents/Lumadoc-iCloud.sqlite"; else echo "$1/Documents/Lumadoc.sqlite"; fi; }
count() {  # live documents/live pages of the store in use
  sqlite3 "$(store "$1")" "select (select count(*) from VqDoc where isDelete != '1' and docPk != '') || '/' ||
                                  (select count(*) from VqFile where isDelete != '1' and fileFk != '')"
}

printf 'wait 1\nsettle\nwait 1\n' >"$work/again.txt"
cat >"$work/switch.txt" <<'STEPS'
wait 1
tap "navbar_icon_setting"
wait 1
tap "SwitchBtn"
settle
wait 1
STEPS

docs=()
for i in $(seq 1 30); do docs+=(--doc "Doc $i:3"); done
"$seed" --home "$work/seeded" "${docs[@]}" >/dev/null
mkdir -p "$work/icloud-seeded"
launch "$work/seeded" "$work/icloud-seeded" "$work/again.txt" "$work/seeded.out" || fail "the first launch failed"
[ "$(count "$work/seeded")" = "30/90" ] || fail "the seeded library: $(count "$work/seeded")"
# The same library with iCloud on, for the cases that turn it off.
cp -a "$work/seeded" "$work/seeded-on"
cp -a "$work/icloud-seeded" "$work/icloud-seeded-on"
launch "$work/seeded-on" "$work/icloud-seeded-on" "$work/switch.txt" "$work/seeded-on.out" || fail "switching on failed"
icloud_on "$work/seeded-on" || fail "iCloud did not turn on: $(tail -n 20 "$work/seeded-on.out")"
[ "$(count "$work/seeded-on")" = "30/90" ] || fail "after switching on: $(count "$work/seeded-on")"

# direction | stop point | whether iCloud is on after the next launch
# (tests/sync/SwitchTransactionTest.cpp kills the switch-over at every step;
# here a step before the key is saved and one after it, each way, in the program)
cases=(
  "on|icloud-merge-saved:60|1"
  "on|icloud-on-copied|1"
  "on|icloud-on-local-emptied:3|1"
  "off|icloud-dump-written|0"
  "off|icloud-off-switched|0"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r dir point expect <<<"$c"
  n=$((n + 1))
  home="$work/home-$n" icloud="$work/icloud-$n"
  from=seeded; [ "$dir" = on ] || from=seeded-on
  cp -a "$work/$from" "$home"
  cp -a "$work/icloud-$from" "$icloud"
  status=0
  launch "$home" "$icloud" "$work/switch.txt" "$work/$n-killed.out" "$point" || status=$?
  [ "$status" = 137 ] || fail "$dir at $point: not killed (exit $status): $(tail -n 20 "$work/$n-killed.out")"
  launch "$home" "$icloud" "$work/again.txt" "$work/$n-again.out" || fail "$dir at $point: the next launch failed"
  grep -q "script done" "$work/$n-again.out" || fail "$dir at $point: the next launch did not finish"
  on=0; icloud_on "$home" && on=1
  [ "$on" = "$expect" ] || fail "$dir at $point: iCloudIsOn is $on after the next launch"
  [ "$(count "$home")" = "30/90" ] || fail "$dir at $point: the store in use holds $(count "$home")"
  missing="$(sqlite3 "$(store "$home")" "select fileFk || '/' || name from VqFile where isDelete != '1'" |
    while read -r page; do [ -f "$home/Documents/Documents/$page" ] || echo "$page"; done)"
  [ -z "$missing" ] || fail "$dir at $point: stored pages without their file: $missing"
  [ ! -d "$home/Documents/Recovered Pages" ] || fail "$dir at $point: pages were set aside"
  ls -a "$home/Documents" | grep -q '^\.icloud-switch-' && fail "$dir at $point: the record was left"
  echo "$dir, killed at $point: iCloudIsOn $on, $(count "$home") in the store in use"
done
echo "every interrupted switch-over left the whole library in the store in use"
