#!/usr/bin/env bash
# The screen tour: the real lumadoc, headless, walks its screens on one device
# in one language with the interface audit on (LUMADOC_UI_AUDIT), taking a
# screenshot of each state. It fails when a walk cannot reach a screen or
# when the audit wrote a line that the list of allowed lines below does not
# hold. Screenshots stay in OUT for a reviewer.
#   tour.sh DEVICE en|zh PART LUMADOC SEED_LIBRARY RESOURCES OUT
# PART names a line of parts.txt: only that line's walks are walked (the last
# part also walks every walk that no line names), on homes of its own.
set -uo pipefail
device="$1" lang="$2" part="$3" lumadoc="$4" seed="$5" resources="$6" out="$7"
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

# The part's walks, and whether it is the last part (the one that takes the
# walks no line names).
parts="$(dirname "${BASH_SOURCE[0]}")/parts.txt"
part_walks=" $(awk -v p="$part" '$1 == p { $1 = ""; print }' "$parts") "
listed=" $(awk '!/^#/ && NF { $1 = ""; print }' "$parts" | tr '\n' ' ') "
last_part="$(awk '!/^#/ && NF { p = $1 } END { print p }' "$parts")"
if [ "$part_walks" = "  " ]; then echo "FAILED: no part $part in $parts"; exit 1; fi
in_part() {  # NAME
  [[ "$part_walks" == *" $1 "* ]] && return 0
  if [ "$part" = "$last_part" ] && [[ "$listed" != *" $1 "* ]]; then
    echo "walk $1 is named in no line of parts.txt: the last part ($part) walks it"
    return 0
  fi
  return 1
}

# The text of a key in the tour's language.
t() { sed -n "s/^\"$1\" *= *\"\(.*\)\";.*/\1/p" "$strings" | head -1; }
# The text of a key of the platform's own table (System.strings).
st() { sed -n "s/^\"$1\" *= *\"\(.*\)\";.*/\1/p" "$(dirname "$strings")/System.strings" | head -1; }

# The homes walks start from, each made when a walk of this part first needs
# it: "seeded", a library of folders, documents of one and of several pages,
# a starred one, and older documents for the sections; "photos", a photo
# library of pictures of the seeded pages (documents made in the same minute
# share page names), one of them in an album (a walk names it with --photos
# "$photos"); "updated", the seeded home after a first launch (it writes the
# settings file), marked as updated from a version before 2.1 so that the
# Backup entry shows; "older", with the rating prompt due at the next opened
# document; "account", with a Dropbox account chosen and signed in (both
# services' sign-ins stored), "google" with a Google Drive one; "signedout",
# the account's home signed out again.
photos="$work/photos"
make_home() {  # KIND: makes $work/KIND
  local kind="$1" dir="$work/$1"
  [ -d "$dir" ] && return
  case "$kind" in
    seeded)
      "$seed" --home "$dir" --days-ago 40 --doc "Old Scan:1" --days-ago 0 \
        --folder "Receipts" --folder "Taxes 2025@Receipts" \
        --doc "Invoice March:3:star" --doc "Lease Agreement@Receipts:2" --doc "Notes:1" >/dev/null 2>&1 ||
        { rm -rf "$dir"; return 1; } ;;
    photos)
      make_home seeded || return 1
      mkdir -p "$dir/Receipts"
      local n=0 page
      for page in $(find "$work/seeded/Documents/Documents" -name '2*.jpg' | sort); do
        n=$((n + 1))
        if [ "$n" = 1 ]; then cp "$page" "$dir/Receipts/page$n.jpg"; else cp "$page" "$dir/page$n.jpg"; fi
      done ;;
    updated)
      make_home seeded || return 1
      cp -a "$work/seeded" "$dir"
      : >"$work/no-steps.txt"
      ASAN_OPTIONS="$asan" "$lumadoc" --home "$dir" --device "$device" --headless --script "$work/no-steps.txt" >/dev/null 2>&1 ||
        { rm -rf "$dir"; return 1; }
      perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$dir/Documents/DefaultSet.plist" ;;
    older)
      make_home updated || return 1
      cp -a "$work/updated" "$dir"
      sed -i 's|<dict>|<dict><key>NewDocsCount</key><integer>2</integer>|' "$dir/Documents/DefaultSet.plist" ;;
    account)
      make_home updated || return 1
      cp -a "$work/updated" "$dir"
      sqlite3 "$dir/Documents/Lumadoc.sqlite" \
        "update Setting set backupType = 'dropbox', dropboxEmail = 'reader@example.com', dropboxlastTime = 1765000000" &&
      # Stored sign-ins of both services (no walk reaches a cloud).
      (umask 077 && printf '%s' '{"dropbox":{"access_token":"tour-at","refresh_token":"tour-rt","account_id":"dbid:tour"},'\
'"google":{"access_token":"tour-at","refresh_token":"tour-rt","user":{"sub":"tour","email":"reader@example.com"}}}' \
        >"$dir/cloud-tokens.json") ;;
    google)
      make_home account || return 1
      cp -a "$work/account" "$dir"
      sqlite3 "$dir/Documents/Lumadoc.sqlite" \
        "update Setting set backupType = 'google', dropboxEmail = NULL, googleDriveEmail = 'reader@example.com', googleDriveLastTime = 1765000000" ;;
    signedout)
      make_home account || return 1
      cp -a "$work/account" "$dir"
      sqlite3 "$dir/Documents/Lumadoc.sqlite" \
        "update Setting set backupType = NULL, dropboxEmail = NULL, dropboxlastTime = NULL" &&
      rm -f "$dir/cloud-tokens.json" ;;
    six)  # one document of six pages (the composer's attachments)
      "$seed" --home "$dir" --doc "Six Pages:6" >/dev/null 2>&1 || { rm -rf "$dir"; return 1; } ;;
    *) return 1 ;;
  esac
}

# walk NAME empty|seeded|updated|older|account|google|signedout|six|HOME [ARGS...]:
# when NAME is a walk of this part, runs the steps on stdin ({shot NAME}
# becomes a screenshot into OUT) on a fresh home, a copy of one of the homes
# above, or a copy of HOME (the home another walk of the part left).
walk() {
  local name="$1" kind="$2"; shift 2
  if ! in_part "$name"; then cat >/dev/null; return; fi
  local home="$work/home-$name"
  rm -rf "$home"
  case "$kind" in
    empty) mkdir -p "$home" ;;
    /*)  # a home another walk left
      if [ ! -d "$kind" ]; then
        echo "FAILED: walk $name starts from $kind, which no walk of part $part made (parts.txt)"
        failed=1; cat >/dev/null; return
      fi
      cp -a "$kind" "$home" ;;
    *)
      if ! make_home "$kind"; then
        echo "FAILED: walk $name starts from $kind, which is no home of the tour"
        failed=1; cat >/dev/null; return
      fi
      cp -a "$work/$kind" "$home" ;;
  esac
  if [[ " $* " == *" $photos "* ]] && ! make_home photos; then
    echo "FAILED: walk $name: no photo library"
    failed=1; return
  fi
  walked+=1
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
declare -i walked=0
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
if [ "$walked" = 0 ]; then
  echo "FAILED: part $part has no walk on $device (parts.txt)"
  failed=1
fi
echo "walks (seconds each):$timings"
[ "$failed" = 0 ] && echo "ui_tour $device $lang $part: $(ls "$out"/*.png | wc -l) screens, audit clean, ${SECONDS}s"
exit "$failed"
