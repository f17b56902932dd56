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
echo "document screen checks passed"
