#!/usr/bin/env bash
# The screen tour: the real lumadoc, headless, walks its screens on one device
# in one language with the interface audit on (LUMADOC_UI_AUDIT), taking a
# screenshot of each state. It fails when a walk cannot reach a screen or
# when the audit wrote a line that the list of allowed lines below does not
# hold. Screenshots stay in OUT for a reviewer.
#   tour.sh DEVICE en|zh LUMADOC SEED_LIBRARY RESOURCES OUT
set -uo pipefail
device="$1" lang="$2" lumadoc="$3" seed="$4" resources="$5" out="$6"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
audit="$out/audit.txt"
: > "$audit"
failed=0
if [ "$lang" = zh ]; then strings="$resources/zh-Hans.lproj/Localizable.strings"; language=zh_CN
else strings="$resources/en.lproj/Localizable.strings"; language=en_US; fi
pad=0; [ "$device" = ipad ] && pad=1
# A walk passes on its last step and the audit; the leak check at each exit
# of the sanitized program would cost seconds a launch and decide nothing
# here (the unit tests run with it).
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The text of a key in the tour's language.
t() { sed -n "s/^\"$1\" *= *\"\(.*\)\";.*/\1/p" "$strings" | head -1; }
# The text of a key of the platform's own table (System.strings).
st() { sed -n "s/^\"$1\" *= *\"\(.*\)\";.*/\1/p" "$(dirname "$strings")/System.strings" | head -1; }

# A library to start from: folders, documents of one and of several pages,
# a starred one, and older documents for the sections.
seed_home() {
  "$seed" --home "$1" --days-ago 40 --doc "Old Scan:1" --days-ago 0 \
    --folder "Receipts" --folder "Taxes 2025@Receipts" \
    --doc "Invoice March:3:star" --doc "Lease Agreement@Receipts:2" --doc "Notes:1" >/dev/null 2>&1 ||
    { echo "FAILED: seeding $1"; exit 1; }
}
seed_home "$work/seeded"

# Homes that need a first launch (it writes the settings file), updated
# from a version before 2.1 so that the Backup entry shows: one with the
# rating prompt due at the next opened document, one with a Dropbox account
# chosen.
older="$work/older"
cp -a "$work/seeded" "$older"
ASAN_OPTIONS="$asan" "$lumadoc" --home "$older" --device "$device" --headless --script /dev/null >/dev/null 2>&1
perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$older/Documents/DefaultSet.plist"
account="$work/account"
cp -a "$older" "$account"
sqlite3 "$account/Documents/Lumadoc.sqlite" \
  "update Setting set backupType = 'dropbox', dropboxEmail = 'reader@example.com', dropboxlastTime = 1765000000"
google="$work/google"
cp -a "$account" "$google"
sqlite3 "$google/Documents/Lumadoc.sqlite" \
  "update Setting set backupType = 'google', dropboxEmail = NULL, googleDriveEmail = 'reader@example.com', googleDriveLastTime = 1765000000"
sed -i 's|<dict>|<dict><key>NewDocsCount</key><integer>2</integer>|' "$older/Documents/DefaultSet.plist"

# A photo library: pictures of the seeded pages (documents made in the same
# minute share page names), one of them in an album.
photos="$work/photos"
mkdir -p "$photos/Receipts"
n=0
for page in $(find "$work/seeded/Documents/Documents" -name '2*.jpg' | sort); do
  n=$((n + 1))
  if [ "$n" = 1 ]; then cp "$page" "$photos/Receipts/page$n.jpg"; else cp "$page" "$photos/page$n.jpg"; fi
done

# walk NAME empty|seeded|HOME [ARGS...]: runs the steps on stdin ({shot NAME}
# becomes a screenshot into OUT) on a fresh home, a copy of the seeded one or
# a copy of HOME.
walk() {
  local name="$1" kind="$2"; shift 2
  local home="$work/home-$name"
  rm -rf "$home"
  case "$kind" in
    empty) mkdir -p "$home" ;;
    seeded) cp -a "$work/seeded" "$home" ;;
    *) cp -a "$kind" "$home" ;;  # a home made before
  esac
  sed "s|{shot \([^}]*\)}|screenshot $out/$name-\1.png|" > "$work/$name.txt"
  local log started=$SECONDS
  log="$(LANGUAGE="$language" LUMADOC_UI_AUDIT="$audit" ASAN_OPTIONS="$asan" "$lumadoc" --home "$home" --device "$device" \
           --headless --script "$work/$name.txt" "$@" 2>&1)"
  if ! grep -q "script done" <<<"$log"; then
    echo "FAILED: walk $name did not finish: $(grep -m1 'lumadoc:' <<<"$log")"
    failed=1
  fi
  timings+=" $name $((SECONDS - started))s"
}
timings=""

source "$(dirname "${BASH_SOURCE[0]}")/walks.sh"

# Lines that may stay, with why: "KIND SCREEN TEXT<TAB>reason". Names the
# user gave, shortened by their labels on purpose ("shortened"), are no fault.
allowed="$(dirname "${BASH_SOURCE[0]}")/allowed.txt"
unexpected="$(grep -v '^shortened ' "$audit" | grep -v -x -F -f <(cut -f1 "$allowed" | grep -v '^#' | grep .) || true)"
if [ -n "$unexpected" ]; then
  echo "FAILED: the audit found (see $audit and the screenshots in $out):"
  echo "$unexpected"
  failed=1
fi
echo "walks (seconds each):$timings"
[ "$failed" = 0 ] && echo "ui_tour $device $lang: $(ls "$out"/*.png | wc -l) screens, audit clean, ${SECONDS}s"
exit "$failed"
