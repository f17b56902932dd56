#!/usr/bin/env bash
# Saves cut short by a dead process, in the real program: each case runs a
# write on a fresh seeded home (3 documents of 3 pages and a folder) with
# LUMADOC_STOP_AT set, so the program is killed at that point as a crash or a
# power cut would, then launches the home again. The library must then show
# each document as it was before or as it is after, and no page file may be
# left on disk that no stored page names (nothing half made stays hidden).
# Usage: interrupted_saves.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

# A small photo for the camera and the photo library: a seeded page.
"$seed" --home "$work/seedphotos" --doc Photo:1 >/dev/null
mkdir -p "$work/camera" "$work/photos"
photo="$(find "$work/seedphotos/Documents" -name '[0-9]*.jpg' | head -n 1)"
cp "$photo" "$work/camera/frame.jpg"
for i in 1 2 3; do cp "$photo" "$work/photos/photo-$i.jpg"; done

leaks="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
launch() {  # home script out [stop point]
  ASAN_OPTIONS="$leaks" LUMADOC_STOP_AT="${4:-}" "$lumadoc" --home "$1" --camera "$work/camera" \
    --photos "$work/photos" --device iphone --headless --script "$2" >"$3" 2>&1
}
# Each live folder, and each live document with its live pages' orders and file names.
rows() {
  sqlite3 "$1/Documents/Lumadoc.sqlite" \
    "select 'folder ' || name from VqFolder where isDelete != '1' union all
     select * from (select d.name || ':' || ifnull(group_concat(f.fileOrder || '=' || f.name, ','), '') from VqDoc d
     left join (select * from VqFile where isDelete != '1' order by fileOrder) f on f.fileFk = d.docPk
     where d.isDelete != '1' group by d.docPk order by d.name)"
}
# Page files that no live page names (a page's siblings carry a prefix).
strays() {
  local names
  names="$(sqlite3 "$1/Documents/Lumadoc.sqlite" "select name from VqFile where isDelete != '1'")"
  (cd "$1/Documents" && find Documents Folders -type f 2>/dev/null) | while read -r path; do
    base="${path##*/}"
    for prefix in .original_ .placeholder_ .crop_; do base="${base#"$prefix"}"; done
    grep -qxF "$base" <<<"$names" || echo "$path"
  done
}

cat >"$work/capture.txt" <<'STEPS'
tap "scan"
wait 0.5
tap "PhotoBtn"
settle
wait 0.5
tap "imageView"
settle
wait 1
settle
wait 1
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
cat >"$work/import.txt" <<'STEPS'
tap "scan"
wait 1
tap "imageView"
settle
wait 1
tap "select1"
tap "select2"
tap "select3"
wait 0.5
tap "Done(3)"
settle
wait 2
settle
STEPS
# The first page of Trip in the viewer.
viewer='tap "All Scans"
wait 1
tap "Trip"
wait 1
tap "page1"
wait 2'
cat >"$work/rotate.txt" <<STEPS
$viewer
tap "rotateBtn"
settle
wait 2
STEPS
cat >"$work/sign.txt" <<STEPS
$viewer
tap "moreBtn"
wait 1
tap "Add Signature"
wait 1
drag 300 150 550 250
wait 1
tap "Save"
wait 2
tap "Save"
wait 2
settle
STEPS
cat >"$work/rename-folder.txt" <<'STEPS'
tap "All Scans"
wait 1
tap "Work"
wait 1
tap "navbar_icon_more"
wait 1
tap "Rename"
wait 1
type Renamed
tap "OK"
settle
wait 2
STEPS
printf 'wait 1\nsettle\nwait 1\n' >"$work/again.txt"

# case | stop point | the script that reaches it
cases=(
  "capture|capture-save|capture"
  "import, killed after its second page|import-row:2|import"
  "rotation|rewrite-file-written|rotate"
  "signature|rewrite-file-written|sign"
  "folder rename|folder-renamed-on-disk|rename-folder"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name point script <<<"$c"
  n=$((n + 1))
  home="$work/home-$n"
  "$seed" --home "$home" --folder Work --doc Trip:3 --doc Tour:3 --doc Memo@Work:3 >/dev/null
  launch "$home" "$work/again.txt" "$work/$n-first.out" || fail "$name: the first launch failed"
  before="$(rows "$home")"
  # The same write, not cut short, gives the state after it.
  cp -a "$home" "$work/whole-$n"
  launch "$work/whole-$n" "$work/$script.txt" "$work/$n-whole.out" || true
  grep -q "script done" "$work/$n-whole.out" || fail "$name: the write itself did not finish: $(tail -n 20 "$work/$n-whole.out")"
  after="$(rows "$work/whole-$n")"
  [ "$after" != "$before" ] || fail "$name: the write changed nothing"

  status=0
  launch "$home" "$work/$script.txt" "$work/$n-killed.out" "$point" || status=$?
  [ "$status" = 137 ] || fail "$name: not killed at $point (exit $status): $(tail -n 20 "$work/$n-killed.out")"
  launch "$home" "$work/again.txt" "$work/$n-again.out" || fail "$name: the next launch failed: $(tail -n 20 "$work/$n-again.out")"
  grep -q "script done" "$work/$n-again.out" || fail "$name: the next launch did not finish"
  now="$(rows "$home")"
  # Page file names carry the time they were written: compare documents and
  # page counts with the finished write, and names with the state before.
  shape() { sed -E 's/=[^,]*//g'; }
  if [ "$now" != "$before" ] && [ "$(shape <<<"$now")" != "$(shape <<<"$after")" ]; then
    fail "$name: neither before nor after:
before: $before
after:  $after
now:    $now"
  fi
  missing="$(sqlite3 "$home/Documents/Lumadoc.sqlite" "select name from VqFile where isDelete != '1'" |
    while read -r page; do [ -n "$(find "$home/Documents" -name "$page" -type f | head -n 1)" ] || echo "$page"; done)"
  [ -z "$missing" ] || fail "$name: stored pages without their file: $missing"
  left="$(strays "$home")"
  [ -z "$left" ] || fail "$name: page files nobody names were left: $left"
  grep -q "Recovered" "$home/lumadoc.log" && fail "$name: pages were set aside as recovered"
  echo "$name: killed at $point, then $( [ "$now" = "$before" ] && echo "as before" || echo "as after")"
done
echo "every interrupted save left a whole library"
