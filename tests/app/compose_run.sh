#!/usr/bin/env bash
# The mail composer on the real program, headless, each row of the table on
# a fresh home with the interface audit on: what is typed where lands in the
# written mail exactly as shown, a recipient that is not an address is
# refused with nothing written, and a mail of six JPEG pages names them all.
#   compose_run.sh LUMADOC SEED_LIBRARY
set -uo pipefail
lumadoc="$1" seed="$2"
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $row: $*"; failed=1; }

# The feedback mail from the settings, on each device.
feedback_iphone='tap "All Scans"
wait 1
tap "navbar_icon_setting"
wait 1
tap "Send Feedback"
wait 1'
feedback_ipad='tap "settingsBtn"
wait 1
tap "Send Feedback"
wait 1'
# Where the fields are: the end of To and of Subject, the body's first line.
to_iphone='370 113' subject_iphone='370 158' body_iphone='60 200'
to_ipad='1000 90' subject_ipad='1000 135' body_ipad='60 180'

# ROW DEVICE HOME_DOCS STEPS: runs the steps, leaves the mail in $eml (none: empty).
run() {
  row="$1" device="$2" docs="$3" steps="$4"
  home="$work/$row"
  if [ -n "$docs" ]; then "$seed" --home "$home" --doc "$docs" >/dev/null 2>&1 || { fail "seed-library"; return; }; fi
  printf '%s\n' "$steps" > "$work/$row.txt"
  local out
  out="$(LUMADOC_UI_AUDIT="$work/$row.audit" "$lumadoc" --home "$home" --device "$device" --headless \
    --script "$work/$row.txt" 2>&1)" || { fail "$out"; return; }
  grep -q "script done" <<<"$out" || fail "the script did not finish: $out"
  [ -s "$work/$row.audit" ] && fail "the audit wrote: $(cat "$work/$row.audit")"
  eml="$(ls "$home"/Outbox/*.eml 2>/dev/null | head -1)"
  if [ -n "$eml" ]; then tr -d '\r' < "$eml" > "$work/$row.eml"; eml="$work/$row.eml"; fi
}
header() { sed -n "/^\$/q; s/^$1: //p" "$eml"; }
body() { sed -n '/^$/,$p' "$eml" | sed 1d; }

for device in iphone ipad; do
  feedback="feedback_$device" to="to_$device" subject="subject_$device" bodyat="body_$device"

  # Typed in the body (on the iPad after a click near the top): the words
  # open the body, before the device lines; the recipient is unchanged.
  run "body-$device" "$device" "" "${!feedback}
tap ${!to}
tap ${!bodyat}
type Hello
tap Send
wait 2"
  [ -n "$eml" ] || fail "no mail written"
  [ -n "$eml" ] && {
    [ "$(header To)" = "feedback@lumadoc.app" ] || fail "To: $(header To)"
    [ "$(header Subject)" = "Lumadoc Feedback" ] || fail "Subject: $(header Subject)"
    [ "$(body | head -1)" = "Hello" ] || fail "the body does not open with the words typed: $(body | head -3)"
    body | grep -q "^Model : " || fail "the device lines are gone"
  }

  # Typed in the subject, then in the body: each text in its own field.
  run "subject-$device" "$device" "" "${!feedback}
tap ${!subject}
type  great app
tap ${!bodyat}
type body text
tap Send
wait 2"
  [ -n "$eml" ] && {
    [ "$(header Subject)" = "Lumadoc Feedback great app" ] || fail "Subject: $(header Subject)"
    [ "$(body | head -1)" = "body text" ] || fail "body: $(body | head -1)"
    [ "$(header To)" = "feedback@lumadoc.app" ] || fail "To: $(header To)"
  } || fail "no mail written"
done

# The keys: the feedback mail opens with the caret in the body before the
# device lines; the caret's keys and Delete edit the body, Up and Down go
# between its lines; Send does nothing while To is empty; while the message
# about a bad recipient shows, typing reaches nothing and Return is its OK,
# after which editing goes on where it was (the body, then To).
clear_to="$(printf 'key backspace\n%.0s' $(seq 20))"
for device in iphone ipad; do
  feedback="feedback_$device" to="to_$device" bodyat="body_$device"
  run "keys-$device" "$device" "" "${!feedback}
type Hi
key left
key left
type <
key end
type >
key down
type 2
key up
key home
key delete
tap ${!to}
$clear_to
tap Send
wait 1
type bob
tap ${!bodyat}
tap Send
wait 1
type zzz
key return
wait 1
type !
tap ${!to}
type @example.com
tap Send
wait 2"
  [ -n "$eml" ] && {
    [ "$(ls "$home"/Outbox/*.eml | wc -l)" = 1 ] || fail "$(ls "$home"/Outbox/*.eml | wc -l) mails written"
    [ "$(header To)" = "bob@example.com" ] || fail "To: $(header To)"
    [ "$(body | head -3 | tr '\n' '|')" = "Hi>!|2||" ] && body | sed -n 4p | grep -q "^Model : " ||
      fail "body: $(body | head -4 | tr '\n' '|')"
  } || fail "no mail written"
done

# Cancel, or Escape, on a mail the user changed asks first: Escape again
# (the question's Cancel) goes back to the mail, typing goes on in the body
# where it was; Save Draft writes the mail into Drafts and sends nothing;
# Delete Draft writes nothing.
drafts() { ls "$home"/Drafts/*.eml 2>/dev/null | wc -l; }
for device in iphone ipad; do
  feedback="feedback_$device"
  run "cancel-back-$device" "$device" "" "${!feedback}
type Hi
key escape
wait 1
until \"Save Draft\" 5
key escape
wait 1
type  there
tap Send
wait 2"
  [ -n "$eml" ] && { [ "$(body | head -1)" = "Hi there" ] || fail "body: $(body | head -1)"; } || fail "no mail written"
  [ "$(drafts)" = 0 ] || fail "a draft was written"

  run "save-draft-$device" "$device" "" "${!feedback}
type Draft words
key escape
wait 1
tap \"Save Draft\"
wait 2
tap \"Send Feedback\"
wait 1
key escape
wait 1"
  [ -z "$eml" ] || fail "a saved draft was sent"
  [ "$(drafts)" = 1 ] || fail "$(drafts) drafts written"
  d="$(ls "$home"/Drafts/*.eml 2>/dev/null | head -1)"
  [ -n "$d" ] && { tr -d '\r' < "$d" | grep -q "^Draft words" || fail "the draft lacks the words typed"; }

  run "delete-draft-$device" "$device" "" "${!feedback}
type Gone
tap Cancel
wait 1
tap \"Delete Draft\"
wait 2
tap \"Send Feedback\"
wait 1"
  [ -z "$eml" ] || fail "a deleted draft was sent"
  [ "$(drafts)" = 0 ] || fail "a deleted draft was saved"
done

# A recipient that is not an address: the message names it and nothing is
# written (the script fails when the message is not shown).
run bad-recipient iphone "" "$feedback_iphone
tap $to_iphone
type , bob
tap Send
wait 1
tap \"“bob” is not a valid email address.\"
tap OK
wait 1"
[ -z "$eml" ] || fail "a mail was written for a refused recipient"

# Six pages as JPEG: every attachment is named (the audit finds no name cut)
# and goes out.
run six-jpeg iphone "Six Pages:6" 'tap "All Scans"
wait 1
tap "Six Pages"
wait 1
tap "Share"
settle 240
tap "optionsBtn"
wait 1
tap "JPEG"
wait 1
tap "optionsDoneBtn"
wait 1
tap "share_email"
settle 240
wait 1
tap Send
wait 1
type ann@example.com
tap Send
wait 2'
[ -n "$eml" ] && {
  names="$(grep -o 'filename=[^;]*' "$eml" | sort -u | wc -l)"
  [ "$names" = 6 ] || fail "$names attachments in the mail"
  [ "$(ls "$home"/Outbox/*.eml | wc -l)" = 1 ] || fail "a mail without a recipient was written"
  [ "$(header To)" = "ann@example.com" ] || fail "To: $(header To)"
} || fail "no mail written"

[ "$failed" = 0 ] && echo "app_compose_run: passed"
exit "$failed"
