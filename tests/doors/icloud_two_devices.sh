#!/usr/bin/env bash
# Two (or three) devices on one iCloud folder converge, in the real program:
# each road of the table below starts from fresh homes that share a fresh
# iCloud folder, makes its changes through the screens, turns every device
# on and launches each again; then every home must show what the road
# expects, hold the same library, keep every live page's file, show no live
# row under a deleted parent and set nothing aside (no "Recovered Pages").
# Usage: icloud_two_devices.sh LUMADOC SEED_LIBRARY [ROAD...]
set -euo pipefail
lumadoc="$1"
seed="$2"
shift 2
only=" $* "
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }
work="$root"
source "$(dirname "${BASH_SOURCE[0]}")/icloud_homes.sh"

fresh() {  # road number: its own homes and iCloud folder
  work="$root/road$1"
  mkdir -p "$work/icloud"
  cp "$root/switch.txt" "$root/again.txt" "$work/"
  ahead=0
}
on() {  # home: turns its switch on (it must stay on)
  launch "$1" "$work/switch.txt" "$(basename "$1") turns iCloud on"
  icloud_on "$1" || fail "$(basename "$1")'s iCloud did not turn on"
}
off() {
  launch "$1" "$work/switch.txt" "$(basename "$1") turns iCloud off"
  ! icloud_on "$1" || fail "$(basename "$1")'s iCloud did not turn off"
}
again() { local h; for h in "$@"; do launch "$work/$h" "$work/again.txt" "$h again"; done; }
new_folder() { printf 'tap "All Scans"\\nwait 1\\ntap "allscans_navbar_addfolder"\\nwait 1\\ntype %s\\ntap "OK"\\nwait 1\\n' "$1"; }
rename_folder() {  # folder new-name
  printf 'tap "All Scans"\\nwait 1\\ntap "%s"\\nwait 1\\ntap "navbar_icon_more"\\nwait 1\\ntap "Rename"\\nwait 1\\ntype %s\\ntap "OK"\\nwait 2\\n' "$1" "$2"
}
delete_folder() {
  printf 'tap "All Scans"\\nwait 1\\ntap "navbar_icon_more"\\nwait 1\\ntap "Select"\\nwait 1\\ntap "%s"\\ntap "toolbar_icon_delete"\\nwait 1\\ntap "Delete"\\nwait 2\\n' "$1"
}
top_doc() { printf 'tap "All Scans"\\nwait 1\\ntap "%s"\\nwait 1\\n' "$1"; }
rotate='tap "page1"\nwait 2\ntap "rotateBtn"\nsettle\nwait 2\ntap "backBtn"\nwait 2\n'
cover2='scroll 195 400 0 300\nwait 1\nlongpress "page2"\nwait 1\ntap "Cover"\nwait 1\n'
# E with the library, both on, G holding it too.
both_on() {
  "$seed" --home "$work/E" "$@" >/dev/null
  on "$work/E"
  on "$work/G"
  again G
}
live_folders() { q "$1" "select count(*) from VqFolder where isDelete != '1' and name = '$2'"; }
# What every home must show at the end of each road.
whole() {  # home...
  local h bad=0 first=""
  for h in "$@"; do
    local home="$work/$h" lost
    icloud_on "$home" || { echo "FAIL $h: iCloud is off"; bad=1; }
    lost="$(missing "$home")"
    [ -z "$lost" ] || { echo "FAIL $h: pages without their file: $lost"; bad=1; }
    [ ! -d "$home/Documents/Recovered Pages" ] ||
      { echo "FAIL $h: files set aside: $(find "$home/Documents/Recovered Pages" -type f | wc -l)"; bad=1; }
    q "$home" "select count(*) from VqDoc d where d.isDelete != '1' and d.docPk != '' and not exists
               (select 1 from VqFile p where p.fileFk = d.docPk and p.isDelete != '1')" | grep -qx 0 ||
      { echo "FAIL $h: live documents without pages"; bad=1; }
    q "$home" "select (select count(*) from VqDoc d join VqFolder f on f.folderPk = d.docFk
                       where d.isDelete != '1' and f.isDelete = '1' and not exists
                       (select 1 from VqFolder l where l.folderPk = d.docFk and l.isDelete != '1'))
                    + (select count(*) from VqFile p join VqDoc d on d.docPk = p.fileFk
                       where p.isDelete != '1' and d.isDelete = '1')" | grep -qx 0 ||
      { echo "FAIL $h: live rows under deleted parents"; bad=1; }
    local lib
    lib="$(q "$home" "select ifnull(f.name, '-') || '/' || d.name || ':' || group_concat(p.fileOrder || '=' || p.name)
                      from VqDoc d join VqFile p on p.fileFk = d.docPk and p.isDelete != '1'
                      left join VqFolder f on f.folderPk = d.docFk and f.isDelete != '1'
                      where d.isDelete != '1' group by d.docPk order by 1")"
    if [ -z "$first" ]; then first="$lib"; elif [ "$lib" != "$first" ]; then echo "FAIL $h: another library than ${1}'s"; bad=1; fi
  done
  return $bad
}
expect() {  # what home query answer
  local got
  got="$(eval "${2//@/\"\$work/\$1\"}")"
  [ "$got" = "$3" ] || { echo "FAIL $1: $4: got '$got', wanted '$3'"; return 1; }
}
# A road's end: on each home every expectation of the table on stdin (a
# line "query|answer|what"), then the whole library.
ends() {  # home...
  local table h query want what ok=0
  table="$(cat)"
  for h in "$@"; do
    while IFS='|' read -r -u 3 query want what; do
      expect "$h" "$query" "$want" "$what" || ok=1
    done 3<<<"$table"
  done
  whole "$@" && return $ok
}

# 1. A page rewritten on the other device, both on, and while off.
road1() {
  both_on --folder Work --doc Memo:2 --doc Kept@Work:2
  steps "E rotates Memo's page" "$work/E" "$(top_doc Memo)$rotate"
  again G G
  off "$work/E"
  steps "E, off, rotates Kept's page" "$work/E" "$(doc Work Kept)$rotate"
  on "$work/E"
  again G E G
  whole E G
}
# 2. A move and a folder rename made on the other device while E is off.
road2() {
  both_on --folder Work --folder Other --doc Memo:1 --doc Filed@Work:2 --doc Held@Other:3
  off "$work/E"
  steps "G moves Memo into Work" "$work/G" "tap \"All Scans\"\\nwait 1\\n$(move Memo Work)"
  steps "G moves Filed out of Work" "$work/G" "tap \"All Scans\"\\nwait 1\\ntap \"Work\"\\nwait 1\\n$(move Filed)"
  steps "G renames Other" "$work/G" "$(rename_folder Other OtherG)"
  on "$work/E"
  again G E G
  ends E G <<'END'
folder_of @ Memo|Work|Memo's folder
folder_of @ Filed|-|Filed's folder
folder_of @ Held|OtherG|Held's folder
END
}
# 3. A folder of the same name made on both devices.
road3() {
  both_on --doc Memo:1 --doc Doc2:1
  off "$work/E"
  steps "E, off, makes Trips and moves Memo in" "$work/E" "$(new_folder Trips)$(move Memo Trips)"
  steps "G makes Trips and moves Doc2 in" "$work/G" "$(new_folder Trips)$(move Doc2 Trips)"
  on "$work/E"
  again G E G
  ends E G <<'END'
live_folders @ Trips|1|live folders Trips
folder_of @ Memo|Trips|Memo's folder
folder_of @ Doc2|Trips|Doc2's folder
END
}
# 4. A deletion meets a later change, in either order of the switch-ons.
road4() {
  both_on --doc X:2 --doc Y:2
  on "$work/F"
  off "$work/E"
  off "$work/F"
  steps "E, off, deletes X" "$work/E" "$(top_doc X)${delete_doc}"
  steps "E, off, deletes Y" "$work/E" "$(top_doc Y)${delete_doc}"
  steps "G sets X's cover" "$work/G" "$(top_doc X)${cover2}"
  steps "G rotates X's page" "$work/G" "$(top_doc X)$rotate"
  steps "F, off, rotates Y's page" "$work/F" "$(top_doc Y)$rotate"
  on "$work/F"
  on "$work/E"
  again G E F G
  ends E F G <<'END'
count @ X|1/2|X after a later change
count @ Y|1/2|Y after a later change
END
}
# 5. Folders deleted around a change.
road5() {
  both_on --folder Shelf --folder Gone --doc X@Shelf:1 --doc Stays@Shelf:1 --doc InGone@Gone:1 --doc Memo3:1
  off "$work/E"
  steps "E, off, deletes Shelf" "$work/E" "$(delete_folder Shelf)"
  steps "G renames X" "$work/G" "$(doc Shelf X)$(rename XG)"
  steps "G deletes Gone" "$work/G" "$(delete_folder Gone)"
  steps "E, off, moves Memo3 into Gone" "$work/E" "tap \"All Scans\"\\nwait 1\\n$(move Memo3 Gone)"
  on "$work/E"
  again G E G
  ends E G <<'END'
folder_of @ XG|Shelf|XG, changed after Shelf's deletion
count @ Stays|0/0|Stays, deleted with Shelf
folder_of @ Memo3|Gone|Memo3, moved into Gone after its deletion
count @ InGone|0/0|InGone, deleted with Gone
END
}

failed=0
roads=(
  "1|a page rewritten on the other device sets nothing aside"
  "2|a move and a folder rename on the other device set nothing aside"
  "3|the switch turns on after both devices made a folder of the same name"
  "4|a deletion loses to a later change, whatever order the devices turn on in"
  "5|folders deleted around a change keep only what was changed afterwards"
)
for row in "${roads[@]}"; do
  IFS='|' read -r n what <<<"$row"
  [ "$only" = "  " ] || [[ "$only" == *" $n "* ]] || continue
  fresh "$n"
  if "road$n"; then echo "ok   road $n: $what"; else echo "FAIL road $n: $what"; failed=1; fi
done
[ "$failed" = 0 ] || fail "devices on one iCloud folder did not converge"
echo "every road ended the same on every device"
