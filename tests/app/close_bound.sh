#!/usr/bin/env bash
# Closing does not wait for work nobody confirmed. For each kind of such work
# under way at the close (the text of 40 pages being recognised, 11 photos
# being imported, a backup of 120 photo pages being zipped), the close stops
# it and takes no longer than a few times the same machine's close with
# nothing running (the app logs how long each close took, so the comparison
# holds however loaded the machine is); the process ends cleanly (status 0,
# no sanitizer report, the store closed with no log beside it); nothing
# nobody confirmed was kept; the next copy starts on the home at once.
# Usage: close_bound.sh LUMADOC SEED_LIBRARY PHOTOS_DIR (11 photos or more) FAKE_CLOUD
set -euo pipefail
lumadoc="$1" seed_tool="$2" photos="$3" fake_cloud="$4"
work="$(mktemp -d)"
cloud_pid=""
trap '[ -z "$cloud_pid" ] || kill "$cloud_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
export LANGUAGE=en LANG=C.UTF-8 LC_ALL=C.UTF-8
# A close may take this many times the one with nothing running; the log
# gives milliseconds, and the idle close counts as at least 0.1 s.
ratio=10
count() { sqlite3 "$1/Documents/Lumadoc.sqlite" "$2"; }

# The scripts: nothing under way; every page of a 40-page document sent to
# recognition; 11 photos picked in the camera's album. Each ends (and the
# app closes) with its work under way.
printf 'wait 1\n' >"$work/idle.txt"
cat >"$work/ocr.txt" <<'STEPS'
tap "allScansBtn"
wait 1
tap "Ledger"
wait 1
tap "allscans_navbar_select"
wait 1
tap "Select All"
wait 1
tap "OCR"
wait 1
idle 1
STEPS
{
  printf 'tap "scan"\nwait 1\ntap "imageView"\nsettle\nwait 1\n'
  for i in $(seq 1 11); do printf 'tap "select%d"\n' "$i"; done
  printf 'wait 0.5\ntap "Done(11)"\n'
} >"$work/import.txt"
# The backup, to Dropbox (the fake cloud's): signed in, then Back Up Now.
printf 'tap "All Scans"\nwait 1\ntap "navbar_icon_setting"\nwait 1\ntap "Backup"\nwait 1\ntap "Dropbox"
settle\nwait 1\nsettle\ntap "Back Up Now"\n' >"$work/backup.txt"
source "$(dirname "${BASH_SOURCE[0]}")/../support/fake_cloud.sh"
start_fake_cloud "$fake_cloud" "$work/cloud" "$work/cloud.log" || fail "the fake cloud did not start: $(cat "$work/cloud.log")"
cloud_pid="$fake_cloud_pid"
export LUMADOC_CLOUD_BASE="$fake_cloud_base"
# The backup's home: 120 photo pages, the Backup row shown (a home updated
# from an older version), and the archive an earlier upload that failed
# left to be tried again.
backup_home="$work/backup-home"
"$seed_tool" --home "$backup_home" --photos "$photos" --doc Album:120 >/dev/null || fail "backup: seed-library failed"
"$lumadoc" --home "$backup_home" --headless --script "$work/idle.txt" >/dev/null 2>&1 || fail "backup: the first launch failed"
perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$backup_home/Documents/DefaultSet.plist"
head -c 100000 /dev/urandom >"$backup_home/Documents/Lumadoc.zip"
earlier="$(sha256sum <"$backup_home/Documents/Lumadoc.zip")"

# The close's time in seconds as the run's log gives it; the run must end
# cleanly, its log flushed and its store closed.
close_of() { # NAME HOME SCRIPT [ARGS...]
  local name="$1" home="$2" script="$3"
  shift 3
  local status=0
  "$lumadoc" --home "$home" "$@" --headless --script "$script" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "$name: status $status: $(tail -n 20 "$work/err")"
  ! grep -qE 'Sanitizer|runtime error' "$work/err" || fail "$name: a sanitizer report: $(head -n 30 "$work/err")"
  [ ! -e "$home/Documents/Lumadoc.sqlite-wal" ] || fail "$name: the store was not closed (its log is left beside it)"
  local line
  line="$(grep -oE 'close: [0-9.]+ s \(text recognition of [0-9]+ pages stopped; import of [0-9]+ pictures stopped; zipping of [0-9]+ backups stopped\)' \
    "$home/lumadoc.log" | tail -n 1)"
  [ -n "$line" ] || fail "$name: the log does not say how the close went: $(tail -n 20 "$home/lumadoc.log")"
  echo "$line" >"$work/close-line"
  sed -E 's/close: ([0-9.]+) s .*/\1/' <<<"$line"
}

# Each kind of work: name, home, seed (seed-library arguments or -), script,
# the app's arguments. The close with nothing running comes first, on the
# same home and device: the machine's close as it is at that moment.
while IFS='|' read -r name home seed script args; do
  [ -n "$name" ] || continue
  [ "$seed" = - ] || "$seed_tool" --home "$home" $seed >/dev/null || fail "$name: seed-library failed"
  idle="$(eval close_of "\"nothing running before \$name\"" "\"\$home\"" "\"\$work/idle.txt\"" $args)"
  idle="$(awk -v t="$idle" 'BEGIN { print (t < 0.1 ? 0.1 : t) }')"
  took="$(eval close_of "\"\$name\"" "\"\$home\"" "\"\$script\"" $args)"
  line="$(cat "$work/close-line")"
  awk -v t="$took" -v i="$idle" -v r="$ratio" 'BEGIN { exit !(t <= i * r) }' ||
    fail "$name: the close took $took s, over $ratio times the close with nothing running ($idle s)"
  pages="$(sed -E 's/.*recognition of ([0-9]+) pages.*/\1/' <<<"$line")"
  pictures="$(sed -E 's/.*import of ([0-9]+) pictures.*/\1/' <<<"$line")"
  backups="$(sed -E 's/.*zipping of ([0-9]+) backups.*/\1/' <<<"$line")"
  # The close met the work under way and stopped it: most of the 40 pages
  # still to be recognised, or pictures of the import still to be read or
  # saved.
  case "$name" in
    recognition) [ "$pages" -ge 20 ] || fail "$name: only $pages pages were being recognised at the close: $line" ;;
    import) [ "$pictures" -ge 1 ] || fail "$name: no picture was being imported at the close: $line" ;;
    backup) [ "$backups" -ge 1 ] || fail "$name: no backup was being zipped at the close: $line" ;;
  esac
  # The backup is as if not started: no partial archive, the earlier one
  # whole, nothing uploaded. Then a partial archive as a killed run would
  # leave one, for the next launch.
  if [ "$name" = backup ]; then
    [ ! -e "$home/Documents/Lumadoc.zip.part" ] || fail "$name: the partial archive was left"
    [ "$(sha256sum <"$home/Documents/Lumadoc.zip")" = "$earlier" ] || fail "$name: the earlier archive changed"
    [ ! -e "$work/cloud/dropbox/Lumadoc.zip" ] || fail "$name: an archive was uploaded"
    head -c 5000 /dev/urandom >"$home/Documents/Lumadoc.zip.part"
  fi
  # The next copy starts at once, and what nobody confirmed was not kept: no
  # page has text nobody saved, the import left no page, no document and
  # nothing for Recovered Pages.
  eval "\"\$lumadoc\"" --home "\"\$home\"" $args --headless --script "\"\$work/idle.txt\"" >"$work/out2" 2>"$work/err2" ||
    fail "$name: the next copy did not start: $(cat "$work/err2")"
  texts="$(count "$home" "select count(*) from VqFile where ifnull(fileOther1, '') != ''")"
  [ "$texts" = 0 ] || fail "$name: $texts pages got text nobody saved"
  if [ "$name" = import ]; then
    rows="$(count "$home" "select count(*) from VqFile")" docs="$(count "$home" "select count(*) from VqDoc")"
    [ "$rows$docs" = 00 ] || fail "$name: the import nobody reviewed left $rows pages in $docs documents"
    ! find "$home/Documents" -iname '*recovered*' | grep -q . || fail "$name: the import left files nobody named"
  fi
  # A partial archive a killed run left goes at the next launch.
  [ "$name" != backup ] || [ ! -e "$home/Documents/Lumadoc.zip.part" ] ||
    fail "$name: the next launch left the killed run's partial archive"
  echo "close with $name: $took s (nothing running: $idle s); $line"
done <<TABLE
recognition|$work/ocr-home|--doc Ledger:40|$work/ocr.txt|--device ipad
import|$work/import-home|-|$work/import.txt|--device iphone --photos "$photos"
backup|$backup_home|-|$work/backup.txt|--device iphone
TABLE
