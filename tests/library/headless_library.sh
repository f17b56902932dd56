#!/usr/bin/env bash
# The library in the real program, headless on fresh homes: All Scans of a new
# home, a new folder typed by hand (and one that tries to leave Documents/),
# the sort sheet's Name/Descending written and followed, and the grid and list
# forms of a seeded library. Usage: headless_library.sh LUMADOC SEED_LIBRARY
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

# A new home: the Starred folder is the one item; a new folder "Work".
home="$work/fresh"
cat > "$work/new.txt" <<STEPS
tap "All Scans"
wait 1
screenshot $work/fresh.png
tap "allscans_navbar_addfolder"
wait 1
type Work
tap "OK"
wait 1
tap "allscans_navbar_addfolder"
wait 1
type ../../evil
tap "OK"
wait 1
screenshot $work/folders.png
STEPS
run "$home" "$work/new.txt"
[ -s "$work/fresh.png" ] && [ -s "$work/folders.png" ] || fail "no screenshots"
[ -d "$home/Documents/Folders/Work" ] || fail "no directory Documents/Folders/Work"
if command -v sqlite3 >/dev/null; then
  [ "$(rows "$home" "select count(*) from VqFolder where name = 'Work' and isSave = 1 and folderFk = ''")" = 1 ] \
    || fail "no saved top-level folder row Work"
  [ "$(rows "$home" "select count(*) from VqFolder where name = '../../evil' and isSave = 1")" = 1 ] \
    || fail "the typed name ../../evil is not kept in its row"
fi
[ -z "$(find "$work" -name '*evil*' -not -path "$home/Documents/Folders/*")" ] || fail "a folder left Documents/Folders"
[ -n "$(find "$home/Documents/Folders" -maxdepth 1 -name '*evil')" ] || fail "the ../../evil folder has no safe directory"

# Sort sheet: Name, descending, with section titles.
cat > "$work/sort.txt" <<STEPS
tap "All Scans"
tap "navbar_icon_more"
wait 1
tap "Sort By"
wait 1
tap "Name"
tap "Ascending"
tap "switchBtn"
tap "Save"
wait 1
screenshot $work/name.png
STEPS
run "$home" "$work/sort.txt"
plist="$home/Documents/DefaultSet.plist"
grep -A1 "<key>AllScannerSortBy</key>" "$plist" | grep -q "AllScannerSortByName" || fail "sort key not written"
grep -A1 "<key>AllScannerSortByAD</key>" "$plist" | grep -q "<false/>" || fail "direction not written"
grep -A1 "<key>ShowSubtitle</key>" "$plist" | grep -q "<true/>" || fail "section titles not written"

# A seeded library in both forms.
home="$work/seeded"
"$seed" --home "$home" --folder Work --days-ago 40 --doc "Apple:3" --days-ago 2 --doc "Bank:2:star" \
  --days-ago 0 --doc "Zebra:1" --doc "Inside@Work:2" >/dev/null 2>&1 || fail "seed-library failed"
cat > "$work/forms.txt" <<STEPS
tap "All Scans"
settle
screenshot $work/grid.png
tap "navbar_icon_more"
wait 1
tap "List View"
wait 1
settle
screenshot $work/list.png
tap "Recent"
settle
screenshot $work/recent.png
STEPS
run "$home" "$work/forms.txt"
for s in grid list recent; do [ -s "$work/$s.png" ] || fail "no $s screenshot"; done
grep -A1 "<key>AllScannerShowType</key>" "$home/Documents/DefaultSet.plist" | grep -q "AllScannerShowList" \
  || fail "the list form was not stored"
if [ -n "${LUMADOC_SHOTS:-}" ]; then cp "$work"/*.png "$LUMADOC_SHOTS"/; fi
echo "library headless checks passed"
