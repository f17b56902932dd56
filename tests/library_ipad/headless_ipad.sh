#!/usr/bin/env bash
# The iPad library in the real program on a fresh seeded home: the left pane
# switches from Recents to All Scans, a folder opens inside it, the selection
# opens in the pop-over container, and a move and a copy made there land in
# the store and on disk. Then, on a second home, the search pop-over: a folder
# found by search opens the pop-over's folder pane, which makes a subfolder,
# renames the folder, switches to the grid and moves a document through its
# selection; back on the search (the bar's back chevron, at 175,302), Cancel
# closes the pop-over.
# Usage: headless_ipad.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
home="$work/home"
"$seed" --home "$home" --folder Bills --folder Taxes --doc Water@Bills:2 --doc Receipt:3 --doc Passport:1:star \
  --doc Notes:2 >/dev/null
cat > "$work/steps.txt" <<STEPS
wait 1
screenshot $work/recents.png
tap "allScansBtn"
wait 1
tap "Bills"
wait 1
tap "Water"
wait 1
tap "icon_back"
wait 1
tap "navbar_icon_more"
wait 1
tap "allScanSelectBtn"
wait 1
tap "Receipt"
tap "Button_Move"
wait 1
tap "Bills"
wait 1
tap "btnSave"
wait 1
tap "Save"
wait 2
tap "navbar_icon_more"
wait 1
tap "allScanSelectBtn"
wait 1
tap "Notes"
tap "Button_Copy"
wait 1
tap "Taxes"
wait 1
tap "btnSave"
wait 1
tap "Save"
wait 2
screenshot $work/after.png
STEPS
out="$("$lumadoc" --home "$home" --device ipad --headless --script "$work/steps.txt" 2>&1)" || fail "script: $out"
grep -q "script done" <<<"$out" || fail "script did not finish: $out"
[ -s "$work/recents.png" ] && [ -s "$work/after.png" ] || fail "no screenshots"
if command -v sqlite3 >/dev/null; then
  db="$home/Documents/Lumadoc.sqlite"
  q() { sqlite3 "$db" "$1"; }
  bills="$(q "select folderPk from VqFolder where name = 'Bills'")"
  taxes="$(q "select folderPk from VqFolder where name = 'Taxes'")"
  [ "$(q "select docFk from VqDoc where name = 'Receipt' and isDelete != '1'")" = "$bills" ] || fail "Receipt not moved"
  receipt="$(q "select docPk from VqDoc where name = 'Receipt'")"
  [ -d "$home/Documents/Folders/Bills/$receipt" ] || fail "Receipt's directory not moved"
  [ ! -e "$home/Documents/Documents/$receipt" ] || fail "Receipt's old directory left"
  copy="$(q "select docPk from VqDoc where name like 'Notes %' and docFk = '$taxes' and isSave = 1")"
  [ -n "$copy" ] || fail "no copy of Notes in Taxes"
  [ "$(q "select count(*) from VqFile where fileFk = '$copy' and isSave = 1")" = 2 ] || fail "copy without its pages"
  [ "$(ls "$home/Documents/Folders/Taxes/$copy" | grep -c '\.jpg$')" = 2 ] || fail "copy without its page files"
  [ "$(q "select count(*) from VqFile where fileFk = (select docPk from VqDoc where name = 'Notes' and docFk = '')")" = 2 ] \
    || fail "the source lost pages"
fi

# The search pop-over and its folder pane.
home2="$work/home2"
"$seed" --home "$home2" --folder Bills --folder Taxes --doc Water@Bills:2 --doc Receipt:3 --doc "Bill copy:1" >/dev/null
cat > "$work/search.txt" <<STEPS
wait 1
tap "allScansBtn"
wait 1
tap "searchBar"
wait 1
type bill
wait 1
screenshot $work/search.png
tap "Bills"
wait 1
tap "allscans_navbar_addfolder"
wait 1
tap "OK"
wait 1
tap "navbar_icon_rename"
wait 1
type Invoices
tap "OK"
wait 1
tap "navbar_icon_more"
wait 1
tap "layoutBtn"
wait 1
screenshot $work/pane-grid.png
tap "toolbar_icon_select"
wait 1
tap "Water"
tap "Button_Move"
wait 1
tap "Taxes"
wait 1
tap "btnSave"
wait 1
tap "Save"
wait 2
screenshot $work/pane-after-move.png
tap 175 302
wait 1
tap "Cancel"
wait 1
screenshot $work/closed.png
STEPS
out="$("$lumadoc" --home "$home2" --device ipad --headless --script "$work/search.txt" 2>&1)" || fail "search script: $out"
grep -q "script done" <<<"$out" || fail "search script did not finish: $out"
for shot in search pane-grid pane-after-move closed; do [ -s "$work/$shot.png" ] || fail "no $shot screenshot"; done
grep -A1 "<key>SearchShowType</key>" "$home2/Documents/DefaultSet.plist" | grep -q SearchShowGrids || fail "grid not kept"
if command -v sqlite3 >/dev/null; then
  db="$home2/Documents/Lumadoc.sqlite"
  q() { sqlite3 "$db" "$1"; }
  invoices="$(q "select folderPk from VqFolder where name = 'Invoices' and folderFk = ''")"
  [ -n "$invoices" ] || fail "Bills not renamed"
  [ "$(q "select count(*) from VqFolder where name = 'Bills'")" = 0 ] || fail "the old name is left"
  [ -d "$home2/Documents/Folders/Invoices" ] && [ ! -e "$home2/Documents/Folders/Bills" ] || fail "directory not renamed"
  [ "$(q "select count(*) from VqFolder where name = 'New Folder' and folderFk = '$invoices' and isSave = 1")" = 1 ] \
    || fail "no subfolder made in the pane"
  [ -d "$home2/Documents/Folders/Invoices/sub_Folder/New Folder" ] || fail "subfolder directory missing"
  taxes="$(q "select folderPk from VqFolder where name = 'Taxes'")"
  water="$(q "select docPk from VqDoc where name = 'Water'")"
  [ "$(q "select docFk from VqDoc where docPk = '$water'")" = "$taxes" ] || fail "Water not moved"
  [ "$(ls "$home2/Documents/Folders/Taxes/$water" | grep -c '^[0-9].*\.jpg$')" = 2 ] || fail "Water's pages not moved"
  [ ! -e "$home2/Documents/Folders/Invoices/$water" ] || fail "Water's old directory left"
fi
echo "iPad library headless: ok"
