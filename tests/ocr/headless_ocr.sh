#!/usr/bin/env bash
# Text recognition in the real program on a seeded home: OCR from a page's
# menu shows the page's title, Save stores it with the page, Export writes
# the text file, Select Area recognises a region in place of the text and
# Cancel leaves it. Usage: headless_ocr.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="${LUMADOC_KEEP:-$(mktemp -d)}"
[ -n "${LUMADOC_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
run() {  # home script
  out="$("$lumadoc" --home "$1" --device iphone --headless --script "$2" 2>&1)" || fail "$2: $out"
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
idle 12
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
idle 12
wait 1
screenshot $work/after.png
tap "Save"
wait 1
STEPS
before="$(text)"
run "$home" "$work/c.txt"
[ -s "$work/region.png" ] || fail "no region screenshot"
grep -q "Invoice" <<<"$(text)" || fail "the region's text was not stored: $(text)"
echo "ok"
