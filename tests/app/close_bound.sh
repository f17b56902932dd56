#!/usr/bin/env bash
# Closing does not wait for work nobody confirmed: with the text of 40 pages
# being recognised, the close stops the recognition and ends within its
# bound (the app logs how long its close took), the home is free again at
# once, and the next copy starts on it.
# Usage: close_bound.sh LUMADOC SEED_LIBRARY BOUND_SECONDS
set -euo pipefail
lumadoc="$1" seed="$2" bound="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export LANGUAGE=en LANG=C.UTF-8 LC_ALL=C.UTF-8
home="$work/home"
log="$home/lumadoc.log"
"$seed" --home "$home" --doc "Ledger:40" >/dev/null || fail "seed-library failed"

# Every page of the document chosen and sent to recognition; the script ends
# (and the app closes) while the pages are still being read.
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
"$lumadoc" --home "$home" --device ipad --headless --script "$work/ocr.txt" >"$work/out" 2>"$work/err" ||
  fail "the run failed: $(tail -n 20 "$work/err")"
line="$(grep -o 'close: [0-9.]* s (text recognition of [0-9]* pages stopped)' "$log" | tail -n 1)"
[ -n "$line" ] || fail "the log does not say how the close went: $(tail -n 20 "$log")"
read -r took stopped < <(sed -E 's/close: ([0-9.]+) s \(text recognition of ([0-9]+) pages stopped\)/\1 \2/' <<<"$line")
# The close met recognition under way: most of the 40 pages were still to do.
[ "$stopped" -ge 20 ] || fail "only $stopped pages were being recognised at the close: $line"
awk -v t="$took" -v b="$bound" 'BEGIN { exit !(t <= b) }' || fail "the close took $took s, over its bound of $bound s"

# Nothing was saved: the pages have no stored text, and the next copy starts.
printf 'wait 1\n' >"$work/again.txt"
"$lumadoc" --home "$home" --device ipad --headless --script "$work/again.txt" >"$work/out2" 2>"$work/err2" ||
  fail "the next copy did not start: $(cat "$work/err2")"
if command -v sqlite3 >/dev/null; then
  stored="$(sqlite3 "$home/Documents/Lumadoc.sqlite" "select count(*) from VqFile where ifnull(fileOther1, '') != ''")"
  [ "$stored" = 0 ] || fail "$stored pages got text nobody saved"
fi
echo "close bound: $line"
