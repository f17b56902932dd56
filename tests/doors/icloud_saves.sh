#!/usr/bin/env bash
# Every saved page goes up when it is saved, and a launch behind the passcode
# runs the pass after an import, in the real program: an iPhone (E) and an
# iPad (P) on one iCloud folder. Each row of the table saves pages through
# one screen on one device; right after that launch the iCloud folder holds
# every live page of that device (before any other launch), and the other
# device's next launch has the page files (its screens show the pages, not
# blanks). Then E, locked by a passcode, launches: it fetches P's new page
# and sends its own page that the iCloud folder lacks.
# Usage: icloud_saves.sh LUMADOC SEED_LIBRARY [ROW...]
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
mkdir -p "$work/icloud"
source "$(dirname "${BASH_SOURCE[0]}")/icloud_homes.sh"

# The photo library of the import: a page picture of a seeded library.
"$seed" --home "$work/seedphotos" --doc Photo:1 >/dev/null
mkdir -p "$work/photos"
cp "$(find "$work/seedphotos/Documents" -name '[0-9]*.jpg' | head -n 1)" "$work/photos/photo-1.jpg"

# The iCloud copies of the live pages a home saved (or was seeded with) that
# the iCloud folder lacks (each page's image and original; every document
# lies at the top level).
unsent() {  # home
  q "$1" "select d.docPk || '/' || p.name || char(10) || case when p.fileOriginImageName != ''
                 then d.docPk || '/' || p.fileOriginImageName || char(10) else '' end
          from VqFile p join VqDoc d on d.docPk = p.fileFk
          where p.isDelete != '1' and d.isDelete != '1' and p.isSave = 1 and d.docFk = ''
                and p.userID in ('', '$(cat "$1/vendor-identifier")')" |
    while read -r page; do [ -z "$page" ] || [ -f "$work/icloud/Lumadoc/Documents/$page" ] || echo "$page"; done
}
pad() { device=ipad launch "$@"; }
pad_steps() { device=ipad steps "$@"; }

# The documents the rows open all show on the first screen of All Scans; the
# rows that make new documents (listed first from then on) come last.
"$seed" --home "$work/E" --doc Added:1 --doc Retaken:1 --doc Filtered:1 --doc Turned:1 --doc Cropped:1 >/dev/null
launch "$work/E" "$work/switch.txt" "E turns iCloud on"
icloud_on "$work/E" || fail "E's iCloud did not turn on"
cat >"$work/switch-pad.txt" <<'STEPS'
wait 1
tap "settingsBtn"
wait 1
tap "SwitchBtn"
settle
wait 1
settle
STEPS
pad "$work/P" "$work/switch-pad.txt" "P turns iCloud on"
icloud_on "$work/P" || fail "P's iCloud did not turn on"
pad "$work/P" "$work/again.txt" "P again"
[ -z "$(missing "$work/P")" ] || fail "P lacks E's page files after the switch-on: $(missing "$work/P")"

viewer() { printf '%stap "page1"\\nwait 2\\n' "$(top_doc "$1")"; }
top_doc() { printf 'tap "All Scans"\\nwait 1\\ntap "%s"\\nwait 1\\n' "$1"; }
adjust='tap "adjustBtn"\nsettle\nwait 1\n'
named='tap "OK"\nsettle\nwait 2\n'
# row | device that saves | the steps (their camera is the built-in sample)
rows=(
  "page added on the document screen|E|$(top_doc Added)tap \"icon_ add carema\"\\nwait 0.5\\n$photo"
  "page retaken|E|$(viewer Retaken)tap \"moreBtn\"\\nwait 1\\ntap \"Delete\"\\nwait 1\\ntap \"Retake\"\\nwait 1\\n$photo"
  "page filtered|E|$(viewer Filtered)${adjust}tap \"Filter\"\\nsettle\\nwait 1\\ntap \"Gray\"\\nsettle\\nwait 1\\ntap \"saveBtn\"\\nsettle\\nwait 2\\n"
  "page turned|E|$(viewer Turned)tap \"rotateBtn\"\\nsettle\\nwait 2\\ntap \"backBtn\"\\nwait 2\\n"
  "page cropped|E|$(viewer Cropped)${adjust}drag 3 122 60 180\\nwait 1\\n$crop_save"
  "page signed|E|$(viewer Added)tap \"moreBtn\"\\nwait 1\\ntap \"Add Signature\"\\nwait 1\\ndrag 300 150 550 250\\nwait 1\\ntap \"Save\"\\nwait 2\\ntap \"Save\"\\nwait 2\\n"
  "iPhone scan|E|tap \"scan\"\\nwait 0.5\\n${photo}${named}"
  "iPad scan|P|tap \"addPageBtn\"\\nwait 0.5\\n${photo}${named}"
  "import from the photo library|E|tap \"scan\"\\nwait 1\\ntap \"imageView\"\\nsettle\\nwait 1\\ntap \"select1\"\\nwait 0.5\\ntap \"Done(1)\"\\nsettle\\nwait 2\\nsettle\\nwait 2\\nsettle\\ntap \"Filter\"\\nsettle\\nwait 2\\nsettle\\ntap \"saveBtn\"\\nsettle\\nwait 2\\n${named}"
)
failed=0
n=0
for row in "${rows[@]}"; do
  n=$((n + 1))
  IFS='|' read -r what maker script <<<"$row"
  [ "$only" = "  " ] || [[ "$only" == *" $n "* ]] || continue
  other=P
  [ "$maker" = E ] || other=E
  # Only what this row leaves unsent or missing counts against it.
  before="$(count "$work/$maker")" was="$(unsent "$work/$maker" | sort)" lacked="$(missing "$work/$other" | sort)"
  if [ "$maker" = P ]; then pad_steps "P, $what" "$work/P" "$script"; else photos="$work/photos" steps "E, $what" "$work/E" "$script"; fi
  [ "$(count "$work/$maker")" != "$before" ] || [[ "$what" != *scan* && "$what" != *added* && "$what" != *import* ]] ||
    { echo "FAIL row $n: $what: $maker's library did not grow ($before)"; failed=1; continue; }
  left="$(comm -13 <(echo "$was") <(unsent "$work/$maker" | sort))"
  [ -z "$left" ] || { echo "FAIL row $n: $what: not in the iCloud folder after the save: $left"; failed=1; continue; }
  if [ "$other" = P ]; then pad "$work/P" "$work/again.txt" "P after $what"; else launch "$work/E" "$work/again.txt" "E after $what"; fi
  lost="$(comm -13 <(echo "$lacked") <(missing "$work/$other" | sort))"
  [ -z "$lost" ] || { echo "FAIL row $n: $what: $other lacks the page files: $lost"; failed=1; continue; }
  echo "ok   row $n: $what"
done

# E behind a passcode. P makes a new scan; the iCloud copy of one of E's pages
# is gone (as a save whose upload a killed run cut short). E's launches
# through the lock fetch P's page and send E's own again.
n=$((n + 1))
if [ "$only" = "  " ] || [[ "$only" == *" $n "* ]]; then
  steps "E turns a passcode on" "$work/E" 'tap "navbar_icon_setting"\nwait 1\ntap "Security"\nwait 1\ntap "Turn Passcode On"\nwait 1\ntype 1234\nwait 3\ntype 1234\nwait 3\n'
  [ -n "$(q "$work/E" "select passcode from Setting")" ] || fail "E's passcode is not on"
  pad_steps "P makes a new scan" "$work/P" "tap \"addPageBtn\"\\nwait 0.5\\n${photo}${named}"
  gone="$(q "$work/E" "select name from VqFile where fileFk = (select docPk from VqDoc where name = 'Turned') and isDelete != '1'")"
  rm "$work/icloud/Lumadoc/Documents/$(q "$work/E" "select docPk from VqDoc where name = 'Turned'")/$gone"
  printf 'wait 1\nsettle\ntype 1234\nwait 3\nsettle\nwait 1\nsettle\n' >"$work/locked.txt"
  launch "$work/E" "$work/locked.txt" "E through the lock"
  what="a launch through the passcode fetches the other device's page and sends its own"
  if [ "$(count "$work/E")" != "$(count "$work/P")" ]; then echo "FAIL row $n: $what: E holds $(count "$work/E"), P $(count "$work/P")"; failed=1
  elif [ -n "$(missing "$work/E")" ]; then echo "FAIL row $n: $what: E lacks $(missing "$work/E")"; failed=1
  elif [ -n "$(unsent "$work/E")" ]; then echo "FAIL row $n: $what: not sent again: $(unsent "$work/E")"; failed=1
  else echo "ok   row $n: $what"; fi
fi
[ "$failed" = 0 ] || fail "saved pages did not go up"
echo "every saved page went up"
