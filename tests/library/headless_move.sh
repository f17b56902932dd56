#!/usr/bin/env bash
# Folders, selection, move, copy, search and delete in the real program on a
# fresh seeded home: rows in the store, files on disk, a relaunch that keeps
# every page file, a destination that refuses the move, and screenshots.
# Usage: headless_move.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
locked=""
cleanup() { [ -n "$locked" ] && chattr -i "$locked" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
run() {  # script
  out="$("$lumadoc" --home "$home" --device iphone --headless --script "$1" 2>&1)" || fail "$1: $out"
  grep -q "script done" <<<"$out" || fail "$1 did not finish: $out"
}
command -v sqlite3 >/dev/null || { echo "sqlite3 missing: skipped"; exit 0; }
q() { sqlite3 "$home/Documents/Lumadoc.sqlite" "$1"; }
pages_on_disk() { find "$home/Documents" -name '*.jpg' -not -name '.*' | wc -l; }
# The steps that select DOC in the open folder and send it through
# More -> ACTION to the folders named after it, tapped in turn, then save.
file_doc() {  # doc action folder...
  local doc="$1" action="$2"
  shift 2
  cat <<STEPS
tap "navbar_icon_more"
wait 1
tap "Select"
wait 1
tap "$doc"
tap "toolbar_icon_more"
wait 1
tap "$action"
wait 1
STEPS
  local folder
  for folder in "$@"; do printf 'tap "%s"\nwait 1\n' "$folder"; done
  printf 'tap "saveBtn"\nwait 1\ntap "Save"\n'
}

home="$work/home"
"$seed" --home "$home" --folder Work --folder Taxes@Work --doc "Tax return@Work:2" --doc "OLD TAXES:1" \
  --doc "Letter@Work:3" --doc "Notes:1" >/dev/null 2>&1 || fail "seed-library failed"
letter="$(q "select docPk from VqDoc where name = 'Letter'")"

# Open Work, make Sub, and move Letter into it through Select -> More -> Move.
{
  cat <<STEPS
tap "All Scans"
wait 1
tap "Work"
wait 1
tap "allscans_navbar_addfolder"
wait 1
type Sub
tap "OK"
wait 1
STEPS
  file_doc Letter Move Work Sub
  printf 'wait 2\nscreenshot %s\n' "$work/moved.png"
} > "$work/move.txt"
run "$work/move.txt"
sub="$(q "select folderPk from VqFolder where name = 'Sub' and isDelete != '1'")"
[ -n "$sub" ] || fail "no folder Sub"
[ "$(q "select docFk from VqDoc where docPk = '$letter'")" = "$sub" ] || fail "Letter was not re-filed in Sub"
dir="$home/Documents/Folders/Work/sub_Folder/Sub/$letter"
[ "$(find "$dir" -type f | wc -l)" = 9 ] || fail "Letter's 3 pages with their siblings are not under Sub"
[ ! -e "$home/Documents/Folders/Work/$letter" ] || fail "Letter's old directory is still there"
before="$(pages_on_disk)"
printf 'wait 1\n' > "$work/relaunch.txt"
run "$work/relaunch.txt"
[ "$(pages_on_disk)" = "$before" ] && [ "$(find "$dir" -type f | wc -l)" = 9 ] || fail "the relaunch lost page files"

# A destination that refuses: the document and its pages stay, an error shows.
taxes="$home/Documents/Folders/Work/sub_Folder/Taxes"
if [ "$(id -u)" = 0 ]; then chattr +i "$taxes" 2>/dev/null && locked="$taxes"; else chmod 0555 "$taxes" && locked="-"; fi
if [ -n "$locked" ]; then
  tax="$(q "select docPk from VqDoc where name = 'Tax return'")"
  {
    printf 'tap "All Scans"\nwait 1\ntap "Work"\nwait 1\n'
    file_doc "Tax return" Move Work Taxes
    printf 'wait 0.2\nscreenshot %s\n' "$work/refused.png"
  } > "$work/refused.txt"
  run "$work/refused.txt"
  [ "$locked" = "-" ] && chmod 0755 "$taxes" || chattr -i "$taxes"
  locked=""
  work_pk="$(q "select folderPk from VqFolder where name = 'Work'")"
  [ "$(q "select docFk from VqDoc where docPk = '$tax'")" = "$work_pk" ] || fail "the refused move re-filed the row"
  [ "$(find "$home/Documents/Folders/Work/$tax" -type f | wc -l)" = 6 ] || fail "the refused move lost page files"
else
  echo "no way to make a directory read-only here: the refused move is not checked"
fi

# Copy Tax return into Work: a new saved document with copies of its pages,
# after one of them was rotated in the same run (its older file waits for the
# next launch's clean-up, and the copy does not take it along).
{
  cat <<STEPS
tap "All Scans"
wait 1
tap "Work"
wait 1
tap "Tax return"
wait 1
tap "page1"
wait 2
tap "rotateBtn"
settle
wait 2
tap "icon_back"
wait 1
tap "icon_back"
wait 1
STEPS
  file_doc "Tax return" Copy Work
  printf 'wait 2\n'
} > "$work/copy.txt"
run "$work/copy.txt"
copy="$(q "select docPk from VqDoc where name = 'Tax return copy' and isSave = 1")"
[ -n "$copy" ] || fail "no copy 'Tax return copy'"
src="$(q "select docPk from VqDoc where name = 'Tax return'")"
n=0
while IFS= read -r page; do
  cmp -s "$home/Documents/Folders/Work/$src/$page" "$home/Documents/Folders/Work/$copy/$page" || fail "page $page differs"
  n=$((n + 1))
done < <(q "select name from VqFile where fileFk = '$copy' and isSave = 1")
[ "$n" = 2 ] || fail "the copy has $n pages, not 2"
# The next launch sets nothing aside, and both documents keep their pages.
printf 'wait 2\nsettle\nwait 1\nsettle\n' > "$work/sweep.txt"
run "$work/sweep.txt"
aside="$(find "$home/Documents" -maxdepth 2 -name 'Recovered Pages*')"
[ -z "$aside" ] || fail "the launch after the copy set files aside: $(find "$aside" -type f)"
for doc in "$src" "$copy"; do
  while IFS= read -r page; do
    [ -f "$home/Documents/Folders/Work/$doc/$page" ] || fail "$doc lost $page"
  done < <(q "select name from VqFile where fileFk = '$doc' and isSave = 1 and isDelete != '1'")
done

# Search for "tax", case-insensitive, in a screenshot.
cat > "$work/search.txt" <<STEPS
tap "All Scans"
wait 1
tap "Search"
wait 1
type tax
key return
wait 1
screenshot $work/search.png
STEPS
run "$work/search.txt"
[ -s "$work/search.png" ] || fail "no search screenshot"

# Select two documents and delete them: tombstones, no files, the list without them.
old="$(q "select docPk from VqDoc where name = 'OLD TAXES'")"
notes="$(q "select docPk from VqDoc where name = 'Notes'")"
cat > "$work/delete.txt" <<STEPS
tap "All Scans"
wait 1
tap "navbar_icon_more"
wait 1
tap "Select"
wait 1
tap "OLD TAXES"
tap "Notes"
tap "toolbar_icon_delete"
wait 1
tap "Delete"
wait 2
screenshot $work/deleted.png
STEPS
run "$work/delete.txt"
for d in "$old" "$notes"; do
  [ "$(q "select isDelete from VqDoc where docPk = '$d'")" = 1 ] || fail "$d is not a tombstone"
  [ ! -e "$home/Documents/Documents/$d" ] || fail "$d's files are still there"
done
if [ -n "${LUMADOC_SHOTS:-}" ]; then cp "$work"/*.png "$LUMADOC_SHOTS"/; fi
echo "move, copy, search and delete checks passed"
