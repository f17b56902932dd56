#!/usr/bin/env bash
# The settings and the lock on the real program, headless on a fresh home:
# the iCloud switch without a container, the feedback mail in the Outbox,
# a passcode set on the iPad settings page and stored hashed, and the lock at
# the next launch on the phone refusing a wrong code and opening on the right one.
set -euo pipefail
lumadoc="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
home="$work/home"
run() {
  local device="$1" script="$2" out
  out="$("$lumadoc" --home "$home" --device "$device" --headless --script "$script" 2>&1)" || fail "$device: $out"
  grep -q "script done" <<<"$out" || fail "$device did not finish its script: $out"
}

# iPad: the side bar's settings entry, then the rows of the settings pane.
cat > "$work/pad.txt" <<STEPS
tap 40 272
wait 1
tap "SwitchBtn"
wait 1
tap "Got It"
wait 1
tap 200 423
wait 1
screenshot $work/compose.png
tap "Send"
wait 3
tap 200 355
wait 1
tap "Turn Passcode On"
wait 1
type 1234
wait 3
type 1234
wait 3
screenshot $work/security.png
STEPS
run ipad "$work/pad.txt"

grep -q "<string>0</string>" <(grep -A1 "iCloudIsOn" "$home/Documents/DefaultSet.plist") || fail "iCloudIsOn is not 0"
eml=("$home"/Outbox/*.eml)
[ -f "${eml[0]}" ] || fail "no feedback mail in the Outbox"
body="$(tr -d '\r' < "${eml[0]}" | sed -n '/^$/,$p' | head -5)"
[ "$(printf '%s' "$body" | head -4 | tr -d '\n')" = "" ] || fail "the body does not start with three blank lines: $body"
tr -d '\r' < "${eml[0]}" | sed -n '/^$/,$p' | sed -n 5p | grep -q "^Model : " || fail "no Model line"
code="$(sqlite3 "$home/Documents/Lumadoc.sqlite" "select passcode from Setting")"
# Only the prefix, the rounds, a salt and a hash in hexadecimal: no room for the digits.
[[ "$code" =~ ^pbkdf2_sha256:[0-9]+:[0-9a-f]{32}:[0-9a-f]{64}$ ]] || fail "passcode not stored hashed: $code"

# Phone, next launch: the lock screen.
cat > "$work/phone.txt" <<STEPS
wait 1
screenshot $work/lock.png
type 0000
wait 3
screenshot $work/refused.png
type 1234
wait 2
tap "All Scans"
screenshot $work/unlocked.png
STEPS
run iphone "$work/phone.txt"
for shot in compose security lock refused unlocked; do
  [ -s "$work/$shot.png" ] || fail "no screenshot $shot"
done
cmp -s "$work/lock.png" "$work/unlocked.png" && fail "the lock screen did not go away"
echo "app_settings_run: passed"
