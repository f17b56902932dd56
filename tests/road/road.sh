#!/usr/bin/env bash
# One page's whole road in the real program, headless on fresh homes:
# scan two pages from the built-in sample scene in batch, move a corner,
# choose B&W 2, save as "Road test"; find it in All Scans, open it, rename it,
# star it, recognise its text; mail it as an A4 PDF; back it up to the fake cloud and restore it
# into a second home; switch the Wi-Fi server on and fetch "/list" and a page;
# turn a passcode on and relaunch through the lock. After each stretch it
# checks the rows, the files and screenshots against the kept references.
#
# Usage: road.sh DEVICE LUMADOC FAKE_CLOUD IMAGE_CHECK REFERENCE_DIR
# With ROAD_UPDATE_REFERENCES=1 the screenshots replace the references.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/wifi_port.sh"
device="$1" lumadoc="$2" fake_cloud="$3" check="$4" refs="$5/$1"
work="$(mktemp -d)"
cloud_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$cloud_pid" ] && kill "$cloud_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED ($device): $*"; exit 1; }
step() { echo "--- $device: $*"; }
# Where each device shows what the road taps by position: the crop editor's
# top-left corner (from, to).
pad=0
corner="108 245 90 230"
if [ "$device" = ipad ]; then pad=1; corner="182 222 255 235"; fi

# The fake Dropbox on a free port.
source "$(dirname "${BASH_SOURCE[0]}")/../support/fake_cloud.sh"
start_fake_cloud "$fake_cloud" "$work/cloud" "$work/cloud.log" || fail "the fake cloud did not start: $(cat "$work/cloud.log")"
cloud_pid="$fake_cloud_pid"
export LUMADOC_CLOUD_BASE="$fake_cloud_base"

# The road checks what the user sees; leaks are the unit tests' business, and
# the leak checker's stop of a program with many threads at its exit now and
# then fails by itself on a loaded machine.
road_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
run() {  # home script
  local out
  out="$(ASAN_OPTIONS="$road_asan" "$lumadoc" --home "$1" --device "$device" --headless --script "$2" 2>&1)" || fail "$2: $(grep -v '保存成功' <<<"$out" | tail -20)"
  grep -q "script done" <<<"$out" || fail "$2 did not finish"
}
rows() { sqlite3 "$1/Documents/Lumadoc.sqlite" "$2"; }
# A screenshot compared loosely with its kept reference.
shot() {  # name
  local png="$work/$1.png"
  [ -s "$png" ] || fail "no screenshot $1"
  if [ "${ROAD_UPDATE_REFERENCES:-0}" = 1 ]; then
    mkdir -p "$refs" && cp "$png" "$refs/$1.png"
    return
  fi
  "$check" same "$refs/$1.png" "$png" >"$work/check.txt" 2>&1 || fail "screenshot $1 is not the expected screen: $(cat "$work/check.txt") (kept in $png)"
}
# Turns the home into one updated from an older version, which shows the Backup entry.
older_version() {
  perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$1/Documents/DefaultSet.plist"
}

home="$work/home"
second="$work/second"

# ---- 1. Scan, crop, filter, save; find, open, rename, star; mail ----
# Photos come at the camera's resolution and pages at 2,000 pixels and more:
# each step that starts work on them waits for it (settle), lets the clock
# move for the animations and timers, and waits for what they started.
step "scan two pages, move a corner, B&W 2, save"
if [ "$pad" = 1 ]; then scan='tap "addPageBtn"'; else scan='tap "scan"'; fi
cat > "$work/scan.txt" <<STEPS
$scan
wait 1
tap "Batch"
wait 1
tap "PhotoBtn"
settle
wait 2
settle
tap "PhotoBtn"
settle
wait 2
settle
tap "imageView"
settle
wait 2
settle
tap "Adjust"
settle
wait 1
settle
screenshot $work/crop-before.png
drag $corner
wait 1
screenshot $work/crop.png
tap "NextBtn"
settle
wait 1
settle
tap "B&W 2"
settle
wait 1
settle
tap "saveBtn"
settle
wait 2
settle
screenshot $work/review.png
tap "Save"
settle
wait 2
settle
type Road test
tap "OK"
settle
wait 2
settle
STEPS
run "$home" "$work/scan.txt"
"$check" differ "$work/crop-before.png" "$work/crop.png" 0.3 >/dev/null || fail "the corner did not move"
shot review
[ "$(rows "$home" "select count(*) from VqDoc where name = 'Road test' and isSave = 1 and isDelete != '1'")" = 1 ] \
  || fail "no saved document Road test: $(rows "$home" "select name, isSave from VqDoc")"
docPk="$(rows "$home" "select docPk from VqDoc where name = 'Road test'")"
[ "$(rows "$home" "select count(*) from VqFile where fileFk = '$docPk' and isSave = 1 and isDelete != '1'")" = 2 ] \
  || fail "Road test does not have two saved pages"
docdir="$home/Documents/Documents/$docPk"
first="$(rows "$home" "select name from VqFile where fileFk = '$docPk' and fileOrder = 1")"
for f in $(rows "$home" "select name from VqFile where fileFk = '$docPk'"); do
  for sib in "$f" ".original_$f" ".placeholder_$f"; do [ -s "$docdir/$sib" ] || fail "page file $sib is missing"; done
done
"$check" bw "$docdir/$first" >/dev/null || fail "the first page is not black and white (B&W 2)"

mail_pdf=$'tap "Share"\nsettle\nwait 1\ntap "optionsBtn"\nwait 1\ntap "PDF"\ntap "chip_A4"\ntap "Done"\nwait 1\ntap "share_email"\nsettle\nwait 1\nsettle\ntype road@example.com\nscreenshot '"$work"$'/compose.png\ntap "Send"\nsettle\nwait 2'
if [ "$pad" = 0 ]; then
  step "find it in All Scans, open, rename, star, recognise its text, mail an A4 PDF"
  expected="Road trip|1"
  cat > "$work/library.txt" <<STEPS
tap "All Scans"
settle
wait 2
settle
screenshot $work/allscans.png
tap "Road test"
settle
wait 2
settle
tap "navbar_icon_rename"
wait 1
key backspace
type Road trip
tap "OK"
wait 1
tap "Star"
settle
wait 2
settle
longpress "page1"
wait 1
tap "OCR"
settle
wait 2
settle
screenshot $work/ocr.png
tap "Save"
wait 1
$mail_pdf
tap "Cancel"
wait 1
STEPS
else
  step "find it in the All Scans pane, open, rename, star, recognise its text, mail an A4 PDF"
  expected="Road trip|1"
  cat > "$work/library.txt" <<STEPS
tap "allScansBtn"
settle
wait 2
settle
screenshot $work/allscans.png
tap "Road test"
settle
wait 2
settle
tap "navbar_icon_rename"
wait 1
key backspace
type Road trip
tap "OK"
wait 1
screenshot $work/renamed.png
tap "Road trip"
settle
wait 2
settle
tap "Star"
settle
wait 2
settle
tap "page1"
wait 1
tap "ocrBtn"
settle
wait 2
settle
screenshot $work/ocr.png
tap "Save"
wait 1
tap "cancelBtn"
wait 1
$mail_pdf
STEPS
fi
run "$home" "$work/library.txt"
shot allscans
[ "$pad" = 1 ] && shot renamed
shot ocr
shot compose
[ "$(rows "$home" "select name || '|' || isStar from VqDoc where docPk = '$docPk'")" = "$expected" ] \
  || fail "the document is not $expected (name|star): $(rows "$home" "select name, isStar from VqDoc")"
# The recognised text of the first page is stored with it: the sample page's heading.
text="$(rows "$home" "select fileOther1 from VqFile where fileFk = '$docPk' and fileOrder = 1")"
grep -Eqi "lumadoc|sample" <<<"$text" || fail "the recognised text was not stored: $text"
name="${expected%|*}"
eml=("$home"/Outbox/*.eml)
[ -f "${eml[0]}" ] || fail "no mail in the Outbox"
grep -q "^To: road@example.com" "${eml[0]}" || fail "the mail is not to the address typed into To"
# The PDF attachment, decoded from the mail's base64 part.
tr -d '\r' < "${eml[0]}" | awk '
  /^Content-Type: application\/pdf/ { inpart = 1; next }
  inpart && !body && /^$/ { body = 1; next }
  body && /^--/ { exit }
  body { print }' | base64 -d > "$work/mail.pdf" || fail "the mail has no readable PDF attachment"
grep -q "filename=\"${name}_[0-9]*.pdf\"" "${eml[0]}" || fail "the attachment is not named after the document"
info="$(pdfinfo "$work/mail.pdf")" || fail "pdfinfo cannot read the mailed PDF"
grep -q "^Pages: *2$" <<<"$info" || fail "the PDF does not have 2 pages: $info"
# A4 is 595 x 842 points.
grep -Eq "^Page size: *595(\.[0-9]+)? x 84[12](\.[0-9]+)? pts" <<<"$info" || fail "the PDF is not A4: $info"
docname="$(rows "$home" "select name from VqDoc where docPk = '$docPk'")"

# ---- 2. Backup to the fake Dropbox; Wi-Fi server; passcode ----
step "back up to the fake cloud, Wi-Fi transfer, passcode"
older_version "$home"
if [ "$pad" = 1 ]; then
  # The side bar's Settings entry: the settings list, the backup choice on the right.
  settings=$'tap 40 272\nwait 1'
  backup=$'tap "Dropbox"'
else
  settings=$'tap "All Scans"\nwait 1\ntap "navbar_icon_setting"\nwait 1'
  backup=$'tap "Backup"\nwait 1\ntap "Dropbox"'
fi
cat > "$work/backup.txt" <<STEPS
$settings
$backup
settle
wait 1
settle
tap "Back Up Now"
settle
wait 1
settle
screenshot $work/backup.png
STEPS
cat > "$work/wifi.txt" <<STEPS
$settings
tap "Wi-Fi Transfer"
wait 1
tap "switchBtn"
settle
wait 2
settle
screenshot $work/wifi.png
until file $work/fetched
tap "switchBtn"
settle
STEPS
cat > "$work/passcode.txt" <<STEPS
$settings
tap "Security"
wait 1
tap "Turn Passcode On"
wait 1
type 1234
wait 3
type 1234
wait 3
STEPS
run "$home" "$work/backup.txt"
shot backup
zip="$work/cloud/dropbox/Lumadoc.zip"
[ -s "$zip" ] || fail "no backup archive in the fake Dropbox"
listing="$(unzip -l "$zip")" || fail "the backup archive is not a zip"
for f in $(rows "$home" "select name from VqFile where fileFk = '$docPk'"); do
  grep -q "$f" <<<"$listing" || fail "the backup does not hold page $f: $listing"
done
[ -f "$home/cloud-tokens.json" ] && [ "$(stat -c %a "$home/cloud-tokens.json")" = 600 ] || fail "the sign-in token file is not 0600"
grep -rq "access_token\|refresh_token" "$home/Documents" && fail "a token leaked into Documents"

# The Wi-Fi server runs while the script idles; the pages are fetched meanwhile.
"$lumadoc" --home "$home" --device "$device" --headless --script "$work/wifi.txt" > "$work/wifi.log" 2>&1 &
app_pid=$!
wifi_port="$(wifi_server_port "$work/wifi.log" "$app_pid")"
[ -n "$wifi_port" ] || fail "the Wi-Fi server did not start: $(grep -v '保存成功' "$work/wifi.log" | tail -5)"
server="http://127.0.0.1:$wifi_port"
curl -sf "$server/list" > "$work/list.json" || fail "GET /list failed"
grep -q "\"$docname\"" "$work/list.json" || fail "/list does not name the document: $(cat "$work/list.json")"
curl -sf "$server/list?pk=$docPk" > "$work/pages.json" || fail "GET /list of the document failed"
page="$(grep -o '"path": *"[^"]*'"$first"'"' "$work/pages.json" | head -1 | sed 's/"path": *"//; s/"$//')"
[ -n "$page" ] || fail "the document's listing has no first page: $(cat "$work/pages.json")"
curl -sfG "$server/download" --data-urlencode "path=$page" -o "$work/page.jpg" || fail "GET /download failed"
cmp -s "$work/page.jpg" "$docdir/$first" || fail "the downloaded page differs from the stored one"
touch "$work/fetched"  # the run switches the server off and ends
wait "$app_pid" || fail "the Wi-Fi run failed: $(grep -v '保存成功' "$work/wifi.log" | tail -5)"
app_pid=""
grep -q "script done" "$work/wifi.log" || fail "the Wi-Fi run did not finish"
shot wifi

run "$home" "$work/passcode.txt"
code="$(rows "$home" "select passcode from Setting")"
[[ "$code" =~ ^pbkdf2_sha256:[0-9]+:[0-9a-f]{32}:[0-9a-f]{64}$ ]] || fail "the passcode is not stored hashed: $code"

# ---- 3. Restore into a second home ----
step "restore into a second home"
echo "wait 0" > "$work/first.txt"
run "$second" "$work/first.txt"
older_version "$second"
cat > "$work/restore.txt" <<STEPS
$settings
$backup
settle
wait 1
settle
tap "Restore"
wait 1
tap "Restore"
settle
wait 1
settle
STEPS
run "$second" "$work/restore.txt"
[ "$(rows "$second" "select count(*) from VqDoc where docPk = '$docPk' and name = '$docname' and isDelete != '1'")" = 1 ] \
  || fail "the restored home does not hold $docname: $(rows "$second" "select name from VqDoc")"
[ "$(rows "$second" "select count(*) from VqFile where fileFk = '$docPk' and isDelete != '1'")" = 2 ] \
  || fail "the restored document does not have its two pages"
cmp -s "$second/Documents/Documents/$docPk/$first" "$docdir/$first" || fail "the restored first page differs"

# ---- 4. Relaunch through the lock ----
step "relaunch through the lock"
# Behind the lock the library is reached again: a tap on the document that
# finds nothing would fail the script.
reopen=""
if [ "$pad" = 0 ]; then reopen=$'tap "All Scans"\nwait 1\ntap "'"$docname"$'"\nwait 1'
else reopen=$'tap "addPageBtn"\nwait 1'; fi
cat > "$work/lock.txt" <<STEPS
wait 1
screenshot $work/lock.png
type 1234
wait 3
screenshot $work/unlocked.png
$reopen
STEPS
run "$home" "$work/lock.txt"
shot lock
"$check" differ "$work/lock.png" "$work/unlocked.png" 3 >/dev/null || fail "the lock screen did not open"
echo "road ($device): passed"
