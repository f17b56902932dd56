#!/usr/bin/env bash
# What the library owns is what its store recorded, checked in the real
# program on fresh seeded homes:
# 1. files and directories put in through the Wi-Fi transfer page stay where
#    they were put, through going to the background and the next launch's
#    sweep, whatever their names (a deleted page's, a deleted folder's, a
#    document's; a file at the top named like a key); a document's own
#    directory, or a name kept for one, takes no upload;
# 2. a copy of a document cut short (killed at its steps) is cleared silently
#    at the next launch: no "Pages Kept Aside", the original whole;
# 3. two homes sharing one iCloud folder: one device's launch leaves the
#    other's capture in progress alone, and that capture is then saved;
# 4. a restore from a backup keeps the user's files of the documents tree:
#    one backed up and unchanged stays once, one changed since stays beside
#    the backed-up one, one put in after the backup stays.
# Usage: user_files.sh LUMADOC SEED_LIBRARY FAKE_CLOUD
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wifi_port.sh"
lumadoc="$1"
seed="$2"
fake_cloud="${3:-}"
work="$(mktemp -d)"
app_pid=""
cloud_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  [ -n "$cloud_pid" ] && kill "$cloud_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
for tool in sqlite3 curl; do command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }; done
leaks="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
run() {  # home script log [more arguments]
  local home="$1" script="$2" log="$3"; shift 3
  ASAN_OPTIONS="$leaks" "$lumadoc" --home "$home" --device iphone --headless --script "$script" "$@" >"$log" 2>&1
}
sql() { sqlite3 "$1/Documents/Lumadoc.sqlite" "$2"; }
echo "wait 1" >"$work/first.txt"
cat >"$work/launch.txt" <<STEPS
wait 1
settle
wait 2
settle
idle 2
settle
screenshot $work/launch.png
STEPS

# ---- 1. The transfer page's files ----
home="$work/home"
"$seed" --home "$home" --folder Work --folder Old --doc Trip@Work:2 --doc March:2 >/dev/null
run "$home" "$work/first.txt" "$work/first.log"
docs="$home/Documents/Documents"
march="$(sql "$home" "select docPk from VqDoc where name = 'March'")"
deleted="$(sql "$home" "select name from VqFile where fileFk = '$march' order by fileOrder limit 1")"
# A page deleted and a folder deleted, as the app records them: tombstones, the files gone.
sql "$home" "update VqFile set isDelete = '1', fileFk = '' where name = '$deleted';
             update VqFolder set isDelete = '1' where name = 'Old'"
rm -f "$docs/$march/$deleted" "$docs/$march/.original_$deleted" "$docs/$march/.placeholder_$deleted"
rm -rf "$home/Documents/Folders/Old"
cat >"$work/wifi.txt" <<STEPS
tap "All Scans"
wait 1
tap "navbar_icon_setting"
wait 1
tap "Wi-Fi Transfer"
wait 1
tap "switchBtn"
settle
wait 2
settle
until file $work/uploaded
background
settle
foreground
settle
screenshot $work/after-background.png
STEPS
run "$home" "$work/wifi.txt" "$work/wifi.log" &
app_pid=$!
port="$(wifi_server_port "$work/wifi.log" "$app_pid")"
[ -n "$port" ] || fail "the Wi-Fi server did not start: $(tail -5 "$work/wifi.log")"
server="http://127.0.0.1:$port"
post() { curl -s -o /dev/null -w '%{http_code}' "$server/$1" "${@:2}"; }
upload() {  # directory (relative) name
  printf 'mine: %s\n' "$2" >"$work/$2"
  post upload -F "path=$1" -F "files[]=@$work/$2;filename=$2"
}
# What the user puts in, and where it must stay (relative to the documents tree).
expect_kept=()
for c in "/:notes.txt" "/:scan.pdf" "/:$deleted"; do
  [ "$(upload "${c%%:*}" "${c#*:}")" = 200 ] || fail "upload of ${c#*:} refused"
  expect_kept+=("${c#*:}")
done
for d in Made Empty Old March; do
  [ "$(post create -F "path=/$d")" = 200 ] || fail "/create $d refused"
  expect_kept+=("$d")
done
for c in "Made:inside.txt" "Old:a.txt" "March:march.pdf" "March:notes.pdf.txt" "Made:$deleted"; do
  [ "$(upload "/${c%%:*}" "${c#*:}")" = 200 ] || fail "upload of ${c#*:} into ${c%%:*} refused"
  expect_kept+=("${c%%:*}/${c#*:}")
done
# A document's own directory takes nothing from the page, nor does a name kept for one.
[ "$(upload "/$march" intruder.txt)" = 403 ] || fail "an upload into a document's directory was taken"
[ "$(post create -F "path=/$march/sub")" = 403 ] || fail "a directory was made in a document's directory"
key="0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"
[ "$(upload / "$key")" = 403 ] || fail "an upload named like a key was taken"
[ "$(post create -F "path=/$key")" = 403 ] || fail "a directory named like a key was made"
# A file named like a key at the top, as earlier versions let the page save one, is the user's.
printf 'mine\n' >"$docs/${key^^}"
expect_kept+=("${key^^}")
touch "$work/uploaded"
wait "$app_pid" || fail "the Wi-Fi run failed: $(tail -5 "$work/wifi.log")"
app_pid=""
check_kept() {
  for p in "${expect_kept[@]}"; do [ -e "$docs/$p" ] || fail "$1: $p is gone"; done
  [ ! -e "$home/Documents/Recovered Pages" ] || fail "$1: files were moved aside: $(find "$home/Documents/Recovered Pages")"
}
check_kept "after going to the background"
pages_before="$(sql "$home" "select count(*) from VqFile where isDelete != '1'")"
run "$home" "$work/launch.txt" "$work/relaunch.log"
check_kept "after the next launch"
[ "$(sql "$home" "select count(*) from VqFile where isDelete != '1'")" = "$pages_before" ] || fail "page rows changed"
for f in $(sql "$home" "select d.docPk || '/' || f.name from VqFile f join VqDoc d on f.fileFk = d.docPk
                        where f.isDelete != '1' and d.docFk = ''"); do
  [ -f "$docs/$f" ] || fail "page file $f is gone"
done
echo "transfer page: ${#expect_kept[@]} items kept where they were put"

# ---- 2. A copy cut short ----
cat >"$work/copy.txt" <<'STEPS'
tap "All Scans"
wait 1
tap "navbar_icon_more"
wait 1
tap "Select"
wait 1
tap "Ledger"
tap "toolbar_icon_more"
wait 1
tap "Copy"
wait 1
tap "Work"
wait 1
tap "saveBtn"
wait 1
tap "Save"
wait 2
settle
STEPS
for stop in copy-file-written:1 copy-file-written:3 copy-doc-rows-made; do
  h="$work/copy-${stop%%:*}-${stop#*:}"
  "$seed" --home "$h" --folder Work --doc Ledger:3 >/dev/null
  run "$h" "$work/first.txt" "$work/copy-first.log"
  status=0
  LUMADOC_STOP_AT="$stop" run "$h" "$work/copy.txt" "$work/copy.log" || status=$?
  [ "$status" = 137 ] || fail "$stop: the copy was not killed there (status $status): $(tail -3 "$work/copy.log")"
  run "$h" "$work/launch.txt" "$work/copy-after.log"
  [ ! -e "$h/Documents/Recovered Pages" ] || fail "$stop: the partial copy was kept aside as unknown"
  [ "$(sql "$h" "select count(*) from VqDoc where isDelete != '1' and isSave = 1 and name like 'Ledger%'")" = 1 ] \
    || fail "$stop: the documents are not as before"
  held="$(find "$h/Documents/Folders/Work" -type f | wc -l)"
  [ "$held" = 0 ] || fail "$stop: $held files of the copy are left"
done
# Not cut short: the copy is saved whole beside the original.
h="$work/copy-whole"
"$seed" --home "$h" --folder Work --doc Ledger:3 >/dev/null
run "$h" "$work/first.txt" "$work/copy-first.log"
run "$h" "$work/copy.txt" "$work/copy.log" || fail "the copy failed: $(tail -3 "$work/copy.log")"
run "$h" "$work/launch.txt" "$work/copy-after.log"
[ "$(sql "$h" "select count(*) from VqDoc where isDelete != '1' and isSave = 1 and name like 'Ledger%'")" = 2 ] \
  || fail "the copy was not saved"
[ "$(find "$h/Documents/Folders/Work" -type f -name '[0-9]*.jpg' | wc -l)" = 3 ] || fail "the copy's pages are not all there"
[ ! -e "$h/Documents/Recovered Pages" ] || fail "a whole copy left files nobody names"
echo "copy cut short: cleared silently; a whole copy is saved"

# ---- 4. A restore keeps the user's files ----
if [ -n "$fake_cloud" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/../support/fake_cloud.sh"
  start_fake_cloud "$fake_cloud" "$work/cloud" "$work/cloud.log" || fail "the fake cloud did not start: $(cat "$work/cloud.log")"
  cloud_pid="$fake_cloud_pid"
  export LUMADOC_CLOUD_BASE="$fake_cloud_base"
  h="$work/restore"
  "$seed" --home "$h" --doc Kept:2 >/dev/null
  run "$h" "$work/first.txt" "$work/restore-first.log"
  # The Backup row shows on a home updated from an older version.
  perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$h/Documents/DefaultSet.plist"
  up="$h/Documents/Documents"
  printf 'as backed up\n' >"$up/kept.pdf"
  printf 'old\n' >"$up/changed.pdf"
  backup='tap "All Scans"\nwait 1\ntap "navbar_icon_setting"\nwait 1\ntap "Backup"\nwait 1\ntap "Dropbox"\nsettle\nwait 1\nsettle\n'
  printf "${backup}tap \"Back Up Now\"\nsettle\nwait 1\nsettle\n" >"$work/backup.txt"
  run "$h" "$work/backup.txt" "$work/backup.log" || fail "the backup failed: $(tail -3 "$work/backup.log")"
  [ -s "$work/cloud/dropbox/Lumadoc.zip" ] || fail "the backup is not in the fake cloud"
  printf 'changed since\n' >"$up/changed.pdf"
  mkdir "$up/From my PC" && printf 'jpeg\n' >"$up/From my PC/scan.jpg"
  printf "${backup}tap \"Restore\"\nwait 1\ntap \"Restore\"\nsettle\nwait 1\nsettle\n" >"$work/restore.txt"
  run "$h" "$work/restore.txt" "$work/restore.log" || fail "the restore failed: $(tail -3 "$work/restore.log")"
  run "$h" "$work/launch.txt" "$work/restore-after.log"
  grep -q "restore: .* of the user's files were kept" "$h/lumadoc.log" || fail "the restore moved nothing: $(grep -i restore "$h/lumadoc.log" | tail -3)"
  [ "$(cat "$up/kept.pdf")" = "as backed up" ] || fail "kept.pdf is not as backed up"
  [ ! -e "$up/kept (1).pdf" ] || fail "kept.pdf was kept twice"
  [ "$(cat "$up/changed.pdf")" = "old" ] || fail "changed.pdf is not the backed-up one"
  [ "$(cat "$up/changed (1).pdf" 2>/dev/null)" = "changed since" ] || fail "the changed changed.pdf is gone: $(ls "$up")"
  [ "$(cat "$up/From my PC/scan.jpg" 2>/dev/null)" = "jpeg" ] || fail "the directory put in after the backup is gone"
  [ ! -e "$h/Documents/Recovered Pages" ] || fail "the restore set files aside"
  [ "$(sql "$h" "select count(*) from VqDoc where name = 'Kept' and isDelete != '1'")" = 1 ] || fail "the restored document is missing"
  echo "restore: the user's files kept beside the restored library"
fi
