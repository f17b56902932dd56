#!/usr/bin/env bash
# The iPad library in the real program on a fresh seeded home: the left pane
# switches from Recents to All Scans, a folder opens inside it, the selection
# opens in the pop-over container, and a move and a copy made there land in
# the store and on disk. Usage: headless_ipad.sh LUMADOC SEED_LIBRARY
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
echo "iPad library headless: ok"
