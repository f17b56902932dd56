#!/usr/bin/env bash
# One running copy per home, in the real program. Copy A stops at the crop
# screen of a capture; while it is there, each of these is started on its
# home and must say the home is in use, end with status 3 and write nothing
# in the home: a second headless copy, the same home reached through a
# symlink, and seed-library; then a second copy again after "<home>/.lock"
# is removed, replaced by a link to a file elsewhere, and by a dangling
# link (the lock is on the home folder, not on that name). A then saves its
# capture as if nothing had happened. A copy killed with SIGKILL leaves no
# lock behind: the next one starts.
# Usage: home_lock.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }
leaks="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS="$leaks"

home="$work/home"
"$seed" --home "$home" --doc "Notes:2" >/dev/null || fail "seed-library failed"
mkdir -p "$work/camera"
cp "$(find "$home/Documents" -name '[0-9]*.jpg' | head -n 1)" "$work/camera/frame.jpg"
docs() { sqlite3 "$home/Documents/Lumadoc.sqlite" "select count(*) from VqDoc where isDelete != '1' and isSave = 1"; }
pages() { { find "$home/Documents/Documents" "$home/Documents/Folders" -type f -name '[0-9]*.jpg' 2>/dev/null || true; } | wc -l; }
# Every path in the home with its kind, size and change time.
snapshot() { find "$home" -printf '%p %y %s %C@\n' | sort; }
# Waits (bounded) for a condition that a running copy brings about by itself.
waitUntil() {  # seconds command...
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.05
  done
}

cat >"$work/a.txt" <<STEPS
tap "scan"
wait 0.5
tap "PhotoBtn"
settle
wait 0.5
tap "imageView"
settle
wait 1
screenshot $work/a-crop.png
until file $work/go 600
tap "Filter"
settle
wait 1
tap "saveBtn"
settle
wait 2
tap "OK"
settle
wait 2
STEPS
printf 'wait 1\n' >"$work/b.txt"

docsBefore="$(docs)"
pagesBefore="$(pages)"
"$lumadoc" --home "$home" --camera "$work/camera" --device iphone --headless --script "$work/a.txt" \
  >"$work/a.out" 2>&1 &
a=$!
pids+=("$a")
waitUntil 600 test -s "$work/a-crop.png" || fail "copy A never reached the crop screen: $(tail -5 "$work/a.out")"
# A stands still while the others try, so anything that changes in the home is theirs.
kill -STOP "$a"
ln -s "$home" "$work/link"
printf 'a file of the user\n' >"$work/elsewhere"
for case in second symlink seed removed linked dangling; do
  holder=" (process $a)"
  case $case in
    removed) rm -f "$home/.lock"; holder="" ;;
    linked) rm -f "$home/.lock"; ln -s "$work/elsewhere" "$home/.lock"; holder="" ;;
    dangling) rm -f "$home/.lock"; ln -s "$work/nothing" "$home/.lock"; holder="" ;;
  esac
  before="$(snapshot)"
  rc=0
  case $case in
    symlink) "$lumadoc" --home "$work/link" --headless --script "$work/b.txt" >"$work/$case.out" 2>&1 || rc=$? ;;
    seed) "$seed" --home "$home" --doc "Other:1" >"$work/$case.out" 2>&1 || rc=$? ;;
    *) "$lumadoc" --home "$home" --headless --script "$work/b.txt" >"$work/$case.out" 2>&1 || rc=$? ;;
  esac
  [ "$rc" = 3 ] || fail "$case: status $rc, not 3: $(cat "$work/$case.out")"
  grep -qF "already running on the home " "$work/$case.out" && grep -qF "$holder." "$work/$case.out" ||
    fail "$case: no message naming the home${holder:+ and its holder}: $(cat "$work/$case.out")"
  [ "$(snapshot)" = "$before" ] || fail "$case wrote in the home: $(diff <(echo "$before") <(snapshot) | head)"
done
[ "$(cat "$work/elsewhere")" = "a file of the user" ] || fail "the file a link pointed at was written"
kill -CONT "$a"
touch "$work/go"
wait "$a" || fail "copy A failed after the others tried: $(tail -5 "$work/a.out")"
[ "$(docs)" = $((docsBefore + 1)) ] || fail "copy A's capture was not saved: $(docs) documents, $docsBefore before"
[ "$(pages)" = $((pagesBefore + 1)) ] || fail "page files: $(pages), $pagesBefore before and one captured"

# A copy killed outright leaves the home free.
printf 'until file %s/never 600\n' "$work" >"$work/c.txt"
"$lumadoc" --home "$home" --headless --script "$work/c.txt" >"$work/c.out" 2>&1 &
c=$!
pids+=("$c")
waitUntil 600 grep -q "^home: " "$work/c.out" || fail "copy C never started"
kill -9 "$c"
wait "$c" 2>/dev/null || true
"$lumadoc" --home "$home" --headless --script "$work/b.txt" >"$work/d.out" 2>&1 ||
  fail "a copy after a killed one did not start: $(cat "$work/d.out")"
[ "$(docs)" = $((docsBefore + 1)) ] || fail "the library changed after the kill: $(docs) documents"
echo "home lock: ok"
