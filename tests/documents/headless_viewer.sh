#!/usr/bin/env bash
# The page viewer in the real program on a seeded home: open a page from the
# grid, swipe to the next, rotate it, set it as the cover, delete a page, and
# pull the viewer closed. Usage: headless_viewer.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
run() {  # home script
  out="$("$lumadoc" --home "$1" --device iphone --headless --script "$2" 2>&1)" || fail "$2: $out"
  grep -q "script done" <<<"$out" || fail "$2 did not finish: $out"
}
command -v sqlite3 >/dev/null || { echo "sqlite3 missing: skipped"; exit 0; }
rows() { sqlite3 "$1/Documents/Lumadoc.sqlite" "$2"; }

home="$work/home"
"$seed" --home "$home" --doc Trip:3 >/dev/null
page2() { rows "$home" "select name from VqFile where isDelete != '1' and fileOrder = 2"; }
before="$(page2)"

cat > "$work/a.txt" <<STEPS
tap "All Scans"
wait 1
tap "Trip"
wait 1
tap "page1"
wait 2
tap "1/3"
drag 330 420 40 425
wait 1
tap "2/3"
tap "rotateBtn"
settle
wait 4
tap "moreBtn"
wait 1
tap "Set as Cover"
wait 1
screenshot $work/viewer.png
STEPS
run "$home" "$work/a.txt"
[ -s "$work/viewer.png" ] || fail "no screenshot"
after="$(page2)"
[ -n "$after" ] && [ "$after" != "$before" ] || fail "rotate did not write a new page file ($before -> $after)"
[ "$(rows "$home" "select isCover from VqFile where name = '$after'")" = 1 ] || fail "page 2 is not the cover"
[ "$(rows "$home" "select count(*) from VqFile where isCover = 1 and isDelete != '1'")" = 1 ] || fail "more than one cover"

cat > "$work/b.txt" <<STEPS
tap "All Scans"
wait 1
tap "Trip"
wait 1
tap "navbar_icon_view_card"
wait 1
tap "page3"
wait 2
tap "3/3"
tap "moreBtn"
wait 1
tap "Delete"
wait 1
tap "Delete"
wait 2
tap "2/2"
drag 195 330 195 640
wait 2
screenshot $work/grid.png
tap "page2"
wait 2
tap "2/2"
STEPS
run "$home" "$work/b.txt"
[ "$(rows "$home" "select count(*) from VqFile where isDelete != '1' and isSave = 1")" = 2 ] || fail "the page was not deleted"
[ "$(rows "$home" "select group_concat(fileOrder) from (select fileOrder from VqFile where isDelete != '1' order by fileOrder)")" = "1,2" ] || fail "pages not renumbered"
# iPad: the right pane shows the selected document; its only page opens in
# the pop-over container, and deleting it closes the container.
ipad="$work/ipad"
"$seed" --home "$ipad" --doc Single:1 --doc Pair:2 >/dev/null
cat > "$work/c.txt" <<STEPS
wait 1
tap "Single"
wait 1
tap "page1"
wait 1
tap "1/1"
screenshot $work/ipad-viewer.png
tap "deleteBtn"
wait 1
tap "Delete"
wait 2
screenshot $work/ipad-after.png
tap "Pair"
wait 1
tap "page2"
wait 1
tap "cancelBtn"
wait 1
tap "navbar_icon_rename"
wait 1
type Couple
tap "OK"
wait 1
tap "Couple"
STEPS
out="$("$lumadoc" --home "$ipad" --device ipad --headless --script "$work/c.txt" 2>&1)" || fail "ipad: $out"
grep -q "script done" <<<"$out" || fail "ipad script did not finish: $out"
[ "$(rows "$ipad" "select count(*) from VqFile f join VqDoc d on f.fileFk = d.docPk where d.name = 'Single' and f.isDelete != '1'")" = 0 ] || fail "the iPad page was not deleted"
[ "$(rows "$ipad" "select count(*) from VqDoc where name = 'Couple' and isDelete != '1'")" = 1 ] || fail "the iPad pane did not rename"
echo "page viewer headless: ok"
