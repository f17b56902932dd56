#!/usr/bin/env bash
# Writes on a real full disk and a real read-only home, in the real program:
# a seeded home (3 documents of 3 pages) on a small tmpfs that is then filled
# up, and the same home bind-mounted read-only. Rename, capture and import
# must each tell the user ("Not Saved" in the log of the alert), leave the
# stored rows and the page files as they were, and the renamed document must
# still show its stored title. Needs mount (root); skips (77) where mounting
# is not permitted. The two homes are two runs (CASE full or read-only), so
# that the suite runs them side by side.
# Usage: full_disk.sh LUMADOC SEED_LIBRARY CASE [SHOTS_DIR]
set -euo pipefail
lumadoc="$1"
seed="$2"
case="$3"
case "$case" in full | read-only) ;; *) echo "CASE: full or read-only, not $case"; exit 2 ;; esac
work="$(mktemp -d)"
shots="${4:-$work/shots}"
mkdir -p "$shots"
mounts=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  wait 2>/dev/null || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[$i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

mkdir -p "$work/disk" "$work/photos"
if ! mount -t tmpfs -o size=24m tmpfs "$work/disk" 2>/dev/null; then
  echo "mounting is not permitted here: skipped"
  exit 77
fi
mounts+=("$work/disk")

run() {  # home script name -> the program's output in $work/name.out
  local out="$work/$3.out"
  "$lumadoc" --home "$1" --photos "$work/photos" --device iphone --headless --script "$2" >"$out" 2>&1 || true
  grep -q "script done" "$out" || fail "$3 did not finish: $(grep -v "^ \+[0-9]\+ \+[0-9]\+ |Suppressions|^---|count  " "$out" | tail -n 25)"
}
# The rows, read from a copy of the store (sqlite3 needs room beside a store to open it).
rows() {
  rm -rf "$work/q" && mkdir -p "$work/q" && cp "$1"/Documents/Lumadoc.sqlite* "$work/q/"
  sqlite3 "$work/q/Lumadoc.sqlite" \
  "select d.name || ':' || count(f.filePk) from VqDoc d left join VqFile f on f.fileFk = d.docPk and f.isDelete != '1'
   where d.isDelete != '1' group by d.docPk order by d.name"
}
tree() { (cd "$1/Documents" && find Documents Folders -type f -printf '%p %s\n' 2>/dev/null | sort); }

# A home with room, launched once so that its settings file is written.
home="$work/disk/home"
"$seed" --home "$home" --doc Trip:3 --doc Tour:3 --doc Memo:3 >/dev/null
"$seed" --home "$work/seedphotos" --doc Photo:1 >/dev/null
find "$work/seedphotos/Documents" -name '[0-9]*.jpg' -exec cp {} "$work/photos/photo.jpg" \; -quit
printf 'wait 1\n' >"$work/launch.txt"
run "$home" "$work/launch.txt" launch

cat >"$work/rename.txt" <<STEPS
tap "All Scans"
wait 1
tap "Trip"
wait 1
tap "navbar_icon_rename"
wait 1
type Renamed
tap "OK"
wait 2
screenshot SHOTS/rename.png
tap "Got It"
wait 1
screenshot SHOTS/rename-after.png
STEPS
# Opening the camera already fails to make the new document (and the picker
# its count of visits): each alert is read before the next step.
cat >"$work/capture.txt" <<STEPS
tap "scan"
wait 1
tap "Got It"
wait 1
tap "PhotoBtn"
settle
wait 2
screenshot SHOTS/capture.png
STEPS
cat >"$work/import.txt" <<STEPS
tap "scan"
wait 1
tap "Got It"
wait 1
tap "imageView"
settle
wait 1
tap "Got It"
wait 1
tap "select1"
wait 0.5
tap "Done(1)"
settle
wait 2
screenshot SHOTS/import.png
STEPS

# Each write on the home as it is now, with the screenshots named after the case.
try() {  # home case
  local before_rows before_tree
  before_rows="$(rows "$1")"
  before_tree="$(tree "$1")"
  for step in rename capture import; do
    sed "s|SHOTS/|$shots/$2-|" "$work/$step.txt" >"$work/$2-$step.txt"
    run "$1" "$work/$2-$step.txt" "$2-$step"
    grep -q "write failed" "$work/$2-$step.out" || fail "$2 $step: the user was not told"
    [ "$(rows "$1")" = "$before_rows" ] || fail "$2 $step: the rows changed: $(rows "$1")"
    [ "$(tree "$1")" = "$before_tree" ] || fail "$2 $step: the page files changed"
  done
  [ -s "$shots/$2-rename-after.png" ] || fail "$2: no screenshot"
}

if [ "$case" = full ]; then
  # The disk fills up while the library is open: a reader holds the store open
  # (its -wal and -shm stay, as they do under a running app), so the program
  # can open the library on the full disk and only its writes fail.
  mkfifo "$work/hold"
  sqlite3 "$home/Documents/Lumadoc.sqlite" <"$work/hold" >/dev/null 2>&1 &
  exec 3>"$work/hold"
  echo "select count(*) from VqDoc;" >&3
  # Until the reader has the store open (its shared-memory file appears); a
  # loaded machine only makes this longer.
  for _ in $(seq 1200); do [ -e "$home/Documents/Lumadoc.sqlite-shm" ] && break; sleep 0.1; done
  [ -e "$home/Documents/Lumadoc.sqlite-shm" ] || fail "the store's reader did not open it"

  # The disk filled up: one large file, then small ones until nothing is left.
  dd if=/dev/zero of="$work/disk/filler" bs=64k 2>/dev/null || true
  for i in $(seq 1 200); do head -c 4096 /dev/zero >"$work/disk/filler-$i" 2>/dev/null || break; done
  try "$home" full
  echo "full disk: told, nothing changed"
else
  # The same home read-only (root ignores file modes: a read-only bind mount).
  mkdir -p "$work/ro"
  mount --bind "$home" "$work/ro" && mounts+=("$work/ro") && mount -o remount,bind,ro "$work/ro" ||
    { echo "a read-only bind mount is not permitted here: skipped"; exit 77; }
  try "$work/ro" readonly
  echo "read-only home: told, nothing changed"
fi
