#!/usr/bin/env bash
# A folder deleted on another device while this one runs leaves its name free
# at once, in the real program: homes E and G share one iCloud folder, both
# on. G is running when E deletes the folders Sub (a document of two pages)
# and Empty; G reads the deletion and, still in the same run, makes new
# folders Sub and Empty. They keep their names on both devices, and, once
# both have launched twice, the iCloud folder holds the files of the live
# pages and nothing else.
# Usage: icloud_folder_deleted_elsewhere.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/icloud_homes.sh"
"$seed" --home "$work/E" --folder Sub --folder Empty --doc Inside@Sub:2 --doc Memo:1 >/dev/null
mkdir "$work/icloud"
launch "$work/E" "$work/switch.txt" "E turns iCloud on"
launch "$work/G" "$work/switch.txt" "G turns iCloud on"
launch "$work/G" "$work/again.txt" "G again"
icloud_on "$work/E" && icloud_on "$work/G" || fail "iCloud did not turn on"
[ -d "$work/G/Documents/Folders/Sub" ] || fail "G has no directory for Sub"

new_folder() { printf 'tap "All Scans"\\nwait 1\\ntap "allscans_navbar_addfolder"\\nwait 1\\ntype %s\\ntap "OK"\\nwait 1\\n' "$1"; }
# G, once its launch is done (the screenshot tells), runs until E has
# deleted the folders, reads the journals (its timer) and makes the new
# folders in the same run.
printf '%b' "wait 1\nsettle\nwait 6\nsettle\nscreenshot $work/ready.png\nuntil file $work/deleted 300\nwait 6\nsettle\nwait 1\nsettle\n$(new_folder Sub)$(new_folder Empty)settle\nwait 1\nsettle\n" \
  >"$work/running.txt"
launch "$work/G" "$work/running.txt" "G, running" &
running=$!
for _ in $(seq 600); do [ -f "$work/ready.png" ] && break; sleep 0.5; done
[ -f "$work/ready.png" ] || fail "G's launch did not finish"
# Each folder deleted from its own menu, in one run of E.
delete_folder() { printf 'tap "All Scans"\\nwait 1\\ntap "%s"\\nwait 1\\ntap "navbar_icon_more"\\nwait 1\\ntap "Delete Folder"\\nwait 1\\ntap "Delete"\\nwait 2\\n' "$1"; }
steps "E deletes Sub and Empty" "$work/E" "$(delete_folder Sub)$(delete_folder Empty)"
deleted() { q "$work/E" "select count(*) from VqFolder where isDelete = '1' and folderOther1 in ('Sub', 'Empty')"; }
[ "$(deleted)" = 2 ] || fail "E did not delete Sub and Empty"
touch "$work/deleted"
wait "$running" || fail "G's run failed"
# Numbered names would show that G made them before it had read the deletion.
names() { q "$1" "select group_concat(name, ',') from (select name from VqFolder where isDelete != '1' and folderPk != '7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4' order by name)"; }
[ "$(names "$work/G")" = "Empty,Sub" ] || fail "G's folders after the new ones: $(names "$work/G")"
[ -z "$(find "$work/G/Documents/Folders/Sub" -type f)" ] || fail "the new Sub holds files on G"

# Both launch twice: the same folders, and the iCloud folder holds only what live rows name.
for home in E G E G; do launch "$work/$home" "$work/again.txt" "$home again"; done
copies() {  # the iCloud folder's files, and the copies the live rows of the home name
  (cd "$work/icloud/Lumadoc" && find Documents Folders -type f | sort)
}
named() {
  q "$1" "with recursive tree(pk, dir) as (
            select folderPk, name from VqFolder where folderFk = '' and isDelete != '1'
            union all select f.folderPk, tree.dir || '/sub_Folder/' || f.name
            from VqFolder f join tree on f.folderFk = tree.pk where f.isDelete != '1')
          select case when d.docFk = '' then 'Documents/' else 'Folders/' || t.dir || '/' end || d.docPk || '/' || n.file
          from VqFile p join VqDoc d on d.docPk = p.fileFk left join tree t on t.pk = d.docFk
          join (select filePk, name as file from VqFile union all
                select filePk, fileOriginImageName from VqFile where fileOriginImageName != '') n on n.filePk = p.filePk
          where p.isDelete != '1' and d.isDelete != '1'" | sort
}
for home in E G; do
  [ "$(names "$work/$home")" = "Empty,Sub" ] || fail "$home's folders: $(names "$work/$home")"
  [ "$(copies)" = "$(named "$work/$home")" ] ||
    fail "the iCloud folder against $home's rows: $(diff <(copies) <(named "$work/$home") | grep '^[<>]' | head -5)"
done
echo "the name of a folder deleted elsewhere was free at once"
