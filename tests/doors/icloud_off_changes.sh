#!/usr/bin/env bash
# What a user changes while iCloud is off survives the switch-on, in the real
# program: homes E and G share one iCloud folder, both with iCloud on; E
# turns it off and makes one change per row of the table below through the
# screens (one launch each), G deletes a document that E renames afterwards
# and renames one that E renamed before, and deletes a subfolder; then E
# turns iCloud on and both are launched again. Both stores must then show
# every change of E, G's later rename, the renamed document whole with its
# pages, every page file in place and nothing set aside; the deleted
# subfolder leaves no directory and its name free.
# Before that, with both on, a restore: G backs up to the fake cloud, E
# deletes a document and a folder, G deletes another document and scans a new
# one, and E restores: what the backup holds comes back whole on both, and
# G's new scan stays.
# Usage: icloud_off_changes.sh LUMADOC SEED_LIBRARY FAKE_CLOUD
set -euo pipefail
lumadoc="$1"
seed="$2"
fake_cloud="$3"
work="$(mktemp -d)"
cloud_pid=""
trap '[ -z "$cloud_pid" ] || kill "$cloud_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/icloud_homes.sh"
"$seed" --home "$work/E" --folder Work --folder Other --folder Shelf1 --folder Shelf2 --folder Shelf3 \
  --doc Memo:1 --doc Filed@Work:1 --doc Between@Work:1 \
  --doc Report@Shelf1:2 --doc Unstar@Shelf1:1:star --doc Pages@Shelf1:3 --doc Covered@Shelf1:2 \
  --doc Renamed@Shelf2:1 --doc DelPage@Shelf2:2 --doc DelDoc@Shelf2:1 --doc Turned@Shelf2:1 \
  --doc Xdoc@Shelf3:2 --doc Later@Shelf3:1 --folder Shelf4 --doc Added@Shelf4:1 --doc Retaken@Shelf4:1 \
  --doc Cropped@Shelf4:1 --doc Filtered@Shelf4:1 --doc Signed@Shelf4:1 \
  --folder Old@Other --doc Inner@Old:1 --folder Box@Other --doc Boxed@Box:2 --doc Recall@Other:2 --doc Recall2@Other:2 >/dev/null
oldPk="$(sqlite3 "$work/E/Documents/Lumadoc.sqlite" "select folderPk from VqFolder where name = 'Old'")"
mkdir "$work/icloud"
printf 'wait 1\nsettle\nwait 6\nsettle\n' >"$work/again.txt"

# Both on: G gets E's library and its page files.
launch "$work/E" "$work/switch.txt" "E turns iCloud on"
icloud_on "$work/E" || fail "E's iCloud did not turn on"
launch "$work/G" "$work/switch.txt" "G turns iCloud on"
icloud_on "$work/G" || fail "G's iCloud did not turn on"
launch "$work/G" "$work/again.txt" "G again"
[ "$(count "$work/G")" = "22/31" ] || fail "G holds $(count "$work/G") of E's documents/pages after the switch-on"
[ -z "$(missing "$work/G")" ] || fail "G lacks page files after the switch-on: $(missing "$work/G")"

# A restore with both on. The Backup row shows on a home updated from an older version.
source "$(dirname "${BASH_SOURCE[0]}")/../support/fake_cloud.sh"
start_fake_cloud "$fake_cloud" "$work/cloud" "$work/cloud.log" || fail "the fake cloud did not start: $(cat "$work/cloud.log")"
cloud_pid="$fake_cloud_pid"
export LUMADOC_CLOUD_BASE="$fake_cloud_base"
for home in E G; do perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$work/$home/Documents/DefaultSet.plist"; done
backup='tap "All Scans"\nwait 1\ntap "navbar_icon_setting"\nwait 1\ntap "Backup"\nwait 1\ntap "Dropbox"\nsettle\nwait 1\nsettle\n'
# What the restore brings back is dated now, so it comes first in All Scans:
# it lies in the folder Other, which keeps the rows of All Scans in place.
other='tap "All Scans"\nwait 1\ntap "Other"\nwait 1\n'
delete_folder='tap "navbar_icon_more"\nwait 1\ntap "Delete Folder"\nwait 1\ntap "Delete"\nwait 2\n'
steps "G backs up" "$work/G" "${backup}tap \"Back Up Now\"\nsettle\nwait 1\nsettle\n"
[ -s "$work/cloud/dropbox/Lumadoc.zip" ] || fail "G's backup is not in the fake cloud"
steps "E deletes Recall and Box" "$work/E" \
  "${other}tap \"Recall\"\nwait 1\n${delete_doc}tap \"Box\"\nwait 1\n$delete_folder"
[ "$(count "$work/E" Recall)/$(count "$work/E" Boxed)" = "0/0/0/0" ] || fail "E's deletes: $(count "$work/E" Recall), $(count "$work/E" Boxed)"
live_docs() { q "$1" "select docPk from VqDoc where isDelete != '1' and docPk != '' order by docPk"; }
before_scan="$(live_docs "$work/G")"
steps "G deletes Recall2, takes a new scan" "$work/G" \
  "${other}tap \"Recall2\"\nwait 1\n${delete_doc}tap \"AddButton\"\nwait 1\n${photo}tap \"OK\"\nsettle\nwait 2\n"
scanPk="$(comm -13 <(echo "$before_scan") <(live_docs "$work/G"))"
[ -n "$scanPk" ] && [ "$(count "$work/G" Recall2)" = "0/0" ] || fail "G's delete and scan: $(count "$work/G" Recall2), new: '$scanPk'"
steps "E restores" "$work/E" "${backup}tap \"Restore\"\nwait 1\ntap \"Restore\"\nsettle\nwait 1\nsettle\n"
for home in G E G; do launch "$work/$home" "$work/again.txt" "$home again after the restore"; done
# The page names of the documents whose page E rewrites.
declare -A before
for d in Turned Retaken Cropped Filtered Signed; do before[$d]="$(names_of "$work/G" $d)"; done

# The Backup row shown, the switch first warns that it takes the row away.
sed 's/^tap "SwitchBtn"$/&\nwait 1\ntap "Continue"/' "$work/switch.txt" >"$work/switch-warned.txt"
launch "$work/E" "$work/switch-warned.txt" "E turns iCloud off"
! icloud_on "$work/E" || fail "E's iCloud did not turn off"

# row | what E does while off | what both stores show after the switch-on: a query and its answer
rows=(
  "move into a folder|tap \"All Scans\"\\nwait 1\\n$(move Memo Work)|folder_of @ Memo|Work"
  "move out of a folder|tap \"All Scans\"\\nwait 1\\ntap \"Work\"\\nwait 1\\n$(move Filed)|folder_of @ Filed|-"
  "move between folders|tap \"All Scans\"\\nwait 1\\ntap \"Work\"\\nwait 1\\n$(move Between Other)|folder_of @ Between|Other"
  "star|$(doc Shelf1 Report)tap \"Star\"\\nwait 2\\n|q @ \"select isStar from VqDoc where name = 'Report'\"|1"
  "unstar|$(doc Shelf1 Unstar)tap \"Starred\"\\nwait 2\\n|q @ \"select isStar from VqDoc where name = 'Unstar'\"|0"
  "page order|$(doc Shelf1 Pages)tap \"More\"\\nwait 1\\ntap \"Reorder\"\\nwait 1\\ntap \"reorderBtn1\"\\nwait 1\\nkey backspace\\ntype 3\\ntap \"Save\"\\nwait 1\\ntap \"Save\"\\nwait 2\\n|pages_of @ Pages|3,1,2"
  "cover page|$(doc Shelf1 Covered)scroll 195 400 0 300\\nwait 1\\nlongpress \"page2\"\\nwait 1\\ntap \"Cover\"\\nwait 1\\n|cover_of @ Covered|002.jpg"
  "rename|$(doc Shelf2 Renamed)$(rename RenamedE)|count @ RenamedE|1/1"
  "page deleted|$(doc Shelf2 DelPage)longpress \"page1\"\\nwait 1\\ntap \"Delete\"\\nwait 1\\ntap \"Delete\"\\nwait 1\\n|count @ DelPage|1/1"
  "document deleted|$(doc Shelf2 DelDoc)$delete_doc|count @ DelDoc|0/0"
  "page turned|$(doc Shelf2 Turned)tap \"page1\"\\nwait 2\\ntap \"rotateBtn\"\\nsettle\\nwait 2\\ntap \"backBtn\"\\nwait 2\\n|names_of @ Turned|!${before[Turned]}"
  "page added|$(doc Shelf4 Added)tap \"icon_ add carema\"\\nwait 0.5\\n$photo|count @ Added|1/2"
  "page retaken|$(page Retaken)tap \"moreBtn\"\\nwait 1\\ntap \"Delete\"\\nwait 1\\ntap \"Retake\"\\nwait 1\\n$photo|names_of @ Retaken|!${before[Retaken]}"
  "page cropped|$(page Cropped)${adjust}drag 3 122 60 180\\nwait 1\\n$crop_save|names_of @ Cropped|!${before[Cropped]}"
  "page filtered|$(page Filtered)${adjust}tap \"Filter\"\\nsettle\\nwait 1\\ntap \"Gray\"\\nsettle\\nwait 1\\ntap \"saveBtn\"\\nsettle\\nwait 2\\n|names_of @ Filtered|!${before[Filtered]}"
  "page signed|$(page Signed)tap \"moreBtn\"\\nwait 1\\ntap \"Add Signature\"\\nwait 1\\ndrag 300 150 550 250\\nwait 1\\ntap \"Save\"\\nwait 2\\ntap \"Save\"\\nwait 2\\n|names_of @ Signed|!${before[Signed]}"
  "later change on the other device wins|$(doc Shelf3 Later)$(rename LaterE)|count @ LaterG|1/1"
)
for row in "${rows[@]}"; do
  IFS='|' read -r what script _ _ <<<"$row"
  steps "E, $what" "$work/E" "$script"
done
# A new document made while off (through the store's own operations).
"$seed" --home "$work/E" --doc Fresh:1 >/dev/null
! icloud_on "$work/E" || fail "E's iCloud turned on by itself"

# G, on, deletes Xdoc and renames Later after E did, and deletes the
# subfolder Other/Old; then E renames Xdoc.
steps "G deletes Xdoc, renames Later" "$work/G" "$(doc Shelf3 Xdoc)${delete_doc}tap \"Later\"\\nwait 1\\n$(rename LaterG)"
[ "$(count "$work/G" Xdoc)" = "0/0" ] || fail "G's delete of Xdoc: $(count "$work/G" Xdoc)"
steps "G deletes Other/Old" "$work/G" "${other}tap \"Old\"\nwait 1\n$delete_folder"
[ "$(count "$work/G" Inner)" = "0/0" ] || fail "G's delete of Other/Old: $(count "$work/G" Inner)"
steps "E renames Xdoc" "$work/E" "$(doc Shelf3 Xdoc)$(rename Xe)"
rows+=("delete on one device, rename on the other|(above)|count @ Xe|1/2")
rows+=("new document|(above)|count @ Fresh|1/1")
rows+=("restored document|(above)|count @ Recall|1/2")
rows+=("restored document deleted on the other device|(above)|count @ Recall2|1/2")
rows+=("restored folder|(above)|count @ Boxed|1/2")
rows+=("restored document's folder|(above)|folder_of @ Boxed|Box")
rows+=("new scan of the other device kept by the restore|(above)|q @ \"select count(*) from VqFile where fileFk = '$scanPk' and isDelete != '1'\"|1")
rows+=("deleted subfolder: its parent kept, no name|(above)|q @ \"select printf('%d,%s', folderFk = (select folderPk from VqFolder where name = 'Other'), name) from VqFolder where folderPk = '$oldPk'\"|1,")
rows+=("deleted subfolder's name free at the top level|(above)|q @ \"select group_concat(name) from VqFolder where folderFk = '' and isDelete != '1' and name like 'Old%'\"|Old")

launch "$work/E" "$work/switch.txt" "E turns iCloud on again"
icloud_on "$work/E" || fail "E's iCloud did not turn on again"
for home in G E G; do launch "$work/$home" "$work/again.txt" "$home again"; done
# No directory is left for the deleted subfolder; then G makes a top-level "Old".
for dir in "$work"/{E,G}/Documents/Folders "$work/icloud/Lumadoc/Folders"; do
  for left in Old Other/sub_Folder/Old; do [ ! -e "$dir/$left" ] || fail "$dir/$left is left for the deleted subfolder"; done
done
# Nor any other empty directory in the iCloud folder: each folder's holds its documents.
left="$(find "$work/icloud/Lumadoc/Folders" "$work/icloud/Lumadoc/Documents" -mindepth 1 -type d -empty)"
[ -z "$left" ] || fail "empty directories left in the iCloud folder: $left"
steps "G makes a top-level folder Old" "$work/G" 'tap "All Scans"\nwait 1\ntap "allscans_navbar_addfolder"\nwait 1\ntype Old\ntap "OK"\nwait 1\n'
launch "$work/E" "$work/again.txt" "E again"

# A "!NAMES" answer: the page names now (comma-separated) are as many as
# NAMES and none of them.
rewritten() {  # now before
  local IFS=, name
  local -a now was
  read -ra now <<<"$1"
  read -ra was <<<"$2"
  [ "${#now[@]}" -gt 0 ] && [ "${#now[@]}" = "${#was[@]}" ] || return 1
  for name in "${was[@]}"; do [[ ",$1," != *",$name,"* ]] || return 1; done
}
failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r what _ query expect <<<"$row"
  for home in E G; do
    got="$(eval "${query//@/\"\$work/\$home\"}")"
    if [ "${expect#!}" != "$expect" ]; then ok=$(rewritten "$got" "${expect#!}" && echo 1 || echo 0)
    else ok=$([ "$got" = "$expect" ] && echo 1 || echo 0); fi
    if [ "$ok" = 1 ]; then echo "ok   $home: $what"; else echo "FAIL $home: $what: got '$got', wanted '$expect'"; failed=1; fi
  done
done
for home in E G; do
  lost="$(missing "$work/$home")"
  [ -z "$lost" ] || { echo "FAIL $home: pages without their file: $lost"; failed=1; }
  lost="$(missing "$work/$home" % filePlaceholderName)"
  [ -z "$lost" ] || { echo "FAIL $home: pages without their thumbnail: $lost"; failed=1; }
  [ ! -d "$work/$home/Documents/Recovered Pages" ] ||
    { echo "FAIL $home: files set aside: $(find "$work/$home/Documents/Recovered Pages" -type f | head)"; failed=1; }
  q "$work/$home" "select count(*) from VqDoc d where d.isDelete != '1' and d.docPk != '' and not exists
                   (select 1 from VqFile p where p.fileFk = d.docPk and p.isDelete != '1')" | grep -qx 0 ||
    { echo "FAIL $home: live documents without pages"; failed=1; }
done
[ "$(count "$work/E")" = "$(count "$work/G")" ] || { echo "FAIL: E holds $(count "$work/E"), G $(count "$work/G")"; failed=1; }
[ "$failed" = 0 ] || fail "changes made while iCloud was off did not all survive the switch-on"
echo "every change made while iCloud was off survived the switch-on on both devices"
