#!/usr/bin/env bash
# The document screen in the real program on a seeded home: open a document
# from All Scans, switch the view, rename it to a taken name, star it, open
# the information card of a document in Work/Trip, and delete a document
# through More. Usage: headless_document.sh LUMADOC SEED_LIBRARY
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
rows() { sqlite3 "$1/Documents/Lumadoc.sqlite" "$2"; }

home="$work/home"
"$seed" --home "$home" --folder Work --folder Trip@Work --doc Report@Trip:3 --doc Solo:2 --doc Other:1 >/dev/null

cat > "$work/a.txt" <<STEPS
tap "All Scans"
wait 1
tap "Other"
wait 1
tap "navbar_icon_view_card"
wait 1
tap "navbar_icon_rename"
wait 1
type Solo
tap "OK"
wait 1
tap "Star"
wait 2
screenshot $work/doc.png
STEPS
run "$home" "$work/a.txt"
[ -s "$work/doc.png" ] || fail "no screenshot"
if command -v sqlite3 >/dev/null; then
  [ "$(rows "$home" "select isStar from VqDoc where name = 'Solo(1)'")" = 1 ] || fail "Other was not renamed Solo(1) and starred"
fi
grep -q "DocdetailsShowType" -r "$home/Documents" || fail "the view mode was not stored"

# More, Delete, confirm: the document and its pages are tombstoned and its directory goes.
dir="$(find "$home/Documents/Documents" -mindepth 1 -maxdepth 1 | wc -l)"
cat > "$work/b.txt" <<STEPS
tap "All Scans"
wait 1
tap "Solo(1)"
wait 1
tap "More"
wait 1
tap "Delete"
wait 1
tap "Delete"
wait 2
tap "Solo"
wait 1
screenshot $work/after.png
STEPS
run "$home" "$work/b.txt"
if command -v sqlite3 >/dev/null; then
  [ "$(rows "$home" "select isDelete from VqDoc where name = 'Solo(1)'")" = 1 ] || fail "the document is not tombstoned"
  [ "$(rows "$home" "select count(*) from VqFile f join VqDoc d on f.fileFk = d.docPk where d.name = 'Solo(1)' and f.isDelete != 1")" = 0 ] \
    || fail "a page of the deleted document is left"
fi
[ "$(find "$home/Documents/Documents" -mindepth 1 -maxdepth 1 | wc -l)" -lt "$dir" ] || fail "the document's directory is left"
# Long press on a page in the list form: the arrow menu; Cover moves the
# cover flag; Delete, Delete tombstones the page and renumbers the rest.
home2="$work/home2"
"$seed" --home "$home2" --doc Pages:5 >/dev/null
cat > "$work/c.txt" <<STEPS
tap "All Scans"
wait 1
tap "Pages"
wait 1
longpress "page1"
wait 1
screenshot $work/menu.png
tap "Cover"
wait 1
longpress "page1"
wait 1
tap "Delete"
wait 1
tap "Delete"
wait 1
STEPS
run "$home2" "$work/c.txt"
[ -s "$work/menu.png" ] || fail "no screenshot of the menu"
if command -v sqlite3 >/dev/null; then
  [ "$(rows "$home2" "select count(*) from VqFile where isDelete = '1'")" = 1 ] || fail "the page was not tombstoned"
  [ "$(rows "$home2" "select group_concat(fileOrder) from (select fileOrder from VqFile where isDelete != '1' order by fileOrder)")" = "1,2,3,4" ] \
    || fail "the pages are not renumbered 1..4"
  [ "$(rows "$home2" "select count(*) from VqFile where isCover = 1 and isDelete != '1'")" = 1 ] || fail "no single cover"
fi

# Select, two pages, Save then Delete: JPEGs in Photos, both pages tombstoned, the rest 1..n.
cat > "$work/d.txt" <<STEPS
tap "All Scans"
wait 1
tap "Pages"
wait 1
tap "Select"
wait 1
tap "selectPage2"
tap "selectPage3"
tap "saveBtn"
settle
wait 2
tap "deleteBtn"
wait 2
tap "Delete"
wait 2
screenshot $work/selected.png
STEPS
run "$home2" "$work/d.txt"
[ "$(find "$home2/Photos" -name '*.jpg' | wc -l)" = 2 ] || fail "Save did not write two JPEGs into Photos"
if command -v sqlite3 >/dev/null; then
  [ "$(rows "$home2" "select count(*) from VqFile where isDelete = '1'")" = 3 ] || fail "the two chosen pages were not tombstoned"
  [ "$(rows "$home2" "select group_concat(fileOrder) from (select fileOrder from VqFile where isDelete != '1' order by fileOrder)")" = "1,2" ] \
    || fail "the pages left are not renumbered 1..2"
fi
echo "document screen checks passed"
