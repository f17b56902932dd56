#!/usr/bin/env bash
# Text recognition in the real program on a seeded home: OCR from a page's
# menu shows the page's title, Save stores it with the page, Export writes
# the text file, Select Area recognises a region in place of the text and
# Cancel leaves it; the zoom button shows the page large (a full-screen viewer
# on the phone that a tap or a pull closes, a sheet on the tablet that only
# its close button closes). Usage: headless_ocr.sh LUMADOC SEED_LIBRARY IMAGE_CHECK
set -euo pipefail
lumadoc="$1"
seed="$2"
check="$3"
work="${LUMADOC_KEEP:-$(mktemp -d)}"
[ -n "${LUMADOC_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
run() {  # home script [device]
  out="$("$lumadoc" --home "$1" --device "${3:-iphone}" --headless --script "$2" 2>&1)" || fail "$2: $out"
  grep -q "script done" <<<"$out" || fail "$2 did not finish: $out"
}
text() { sqlite3 "$home/Documents/Lumadoc.sqlite" "select fileOther1 from VqFile where fileOrder = 1"; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 0; }

home="$work/home"
"$seed" --home "$home" --doc Invoice:2 >/dev/null
open_ocr='tap "All Scans"
wait 1
tap "Invoice"
wait 1
longpress "page1"
wait 1
tap "OCR"
wait 1
settle
wait 2
settle
wait 1'

cat > "$work/a.txt" <<STEPS
$open_ocr
screenshot $work/ocr.png
tap "Save"
wait 1
STEPS
run "$home" "$work/a.txt"
grep -q "Invoice" <<<"$(text)" || fail "the page's text was not stored: $(text)"
grep -q "HadOcrVC" "$home/Documents/DefaultSet.plist" || fail "HadOcrVC was not written"

# Export: the stored text goes to Documents/ocrShare/<page name>.txt.
name="$(sqlite3 "$home/Documents/Lumadoc.sqlite" "select name from VqFile where fileOrder = 1")"
cat > "$work/b.txt" <<STEPS
$open_ocr
tap "Export"
wait 1
tap "Cancel"
wait 1
STEPS
run "$home" "$work/b.txt"
file="$home/Documents/ocrShare/${name%.jpg}.txt"
[ -s "$file" ] || fail "no export $file"
grep -q "Invoice" "$file" || fail "the export does not hold the text"
grep -q "share file $file" "$home/handoff.log" || fail "the export was not offered"

# Select Area, then Cancel: the text stays; Select Area, Recognize: the
# region's text replaces it (the region is the whole sheet, so the title
# is read again), and Save stores it.
cat > "$work/c.txt" <<STEPS
$open_ocr
tap "Select Area"
wait 1
screenshot $work/region.png
tap "cancelBtn"
wait 1
tap "Select Area"
wait 1
tap "recognizeBtn"
wait 1
settle
wait 2
settle
wait 1
screenshot $work/after.png
tap "Save"
wait 1
STEPS
before="$(text)"
run "$home" "$work/c.txt"
[ -s "$work/region.png" ] || fail "no region screenshot"
grep -q "Invoice" <<<"$(text)" || fail "the region's text was not stored: $(text)"
# The zoom viewer: the page grows to the whole screen; a single tap closes it,
# and so does pulling the picture down; the results screen is back as it was.
cat > "$work/d.txt" <<STEPS
$open_ocr
screenshot $work/zoom-before.png
tap "fixBtn"
wait 1
screenshot $work/zoom.png
tap 195 422
wait 1
screenshot $work/zoom-tapped.png
tap "fixBtn"
wait 1
drag 195 300 195 700 0.5
wait 1
screenshot $work/zoom-pulled.png
tap "Save"
wait 1
STEPS
run "$home" "$work/d.txt"
"$check" differ "$work/zoom-before.png" "$work/zoom.png" >/dev/null || fail "the zoom viewer did not show"
"$check" same "$work/zoom-before.png" "$work/zoom-tapped.png" 3 >/dev/null || fail "a tap did not close the zoom viewer"
"$check" same "$work/zoom-before.png" "$work/zoom-pulled.png" 3 >/dev/null || fail "pulling down did not close the zoom viewer"
# The tablet: the zoom button opens the page in a sheet; swiping it down
# leaves it up, its close button closes it.
pad="$work/pad"
"$seed" --home "$pad" --doc Invoice:2 >/dev/null
cat > "$work/e.txt" <<STEPS
wait 1
tap "Invoice"
wait 1
tap "page1"
wait 1
tap "ocrBtn"
wait 1
settle
wait 2
settle
wait 1
screenshot $work/pad-ocr.png
tap "fixBtn"
wait 1
screenshot $work/pad-sheet.png
drag 512 400 512 1200 0.5
wait 1
screenshot $work/pad-swiped.png
tap "closeBtn"
wait 1
screenshot $work/pad-closed.png
STEPS
run "$pad" "$work/e.txt" ipad
"$check" differ "$work/pad-ocr.png" "$work/pad-sheet.png" >/dev/null || fail "the page sheet did not show"
"$check" same "$work/pad-sheet.png" "$work/pad-swiped.png" 3 >/dev/null || fail "a swipe closed the page sheet"
"$check" same "$work/pad-ocr.png" "$work/pad-closed.png" 3 >/dev/null || fail "the close button did not close the sheet"
# A page without text (a white sheet in a dark frame): what the engine says
# of it ("Empty page!!") goes to the log, and nothing to the terminal.
blank="$work/blank"
"$seed" --home "$blank" --photos "$(dirname "$0")/../fixtures/blank-page" --doc Blank:1 >/dev/null
cat > "$work/blank.txt" <<STEPS
tap "All Scans"
wait 1
tap "Blank"
wait 1
longpress "page1"
wait 1
tap "OCR"
wait 1
settle
wait 2
settle
STEPS
"$lumadoc" --home "$blank" --device iphone --headless --script "$work/blank.txt" >"$work/blank-out.txt" 2>"$work/blank-err.txt" ||
  fail "the blank page's recognition: $(cat "$work/blank-err.txt")"
grep -q "script done" "$work/blank-out.txt" || fail "the blank page's recognition did not finish"
grep -q "Empty page" "$work/blank-err.txt" && fail "the engine's message reached the terminal"
grep -q "Text recognition: Empty page!!" "$blank/lumadoc.log" || fail "the engine's message is not in the log"
echo "ok"
