#!/usr/bin/env bash
# The reviewers' tools run as the README says, each once, through their
# scripts: seed-library seeds a home, export writes one of its documents as a
# PDF, compare-launch times a launch of the build's lumadoc on it, and a
# backup of it goes to the fake cloud started by its script (the README's
# way: a first launch, the home marked as updated from 2.0, then Settings >
# Backup > Dropbox signs in at once and "Back Up Now" uploads).
# The scripts build their program in the build folder when it is missing or
# out of date ($LUMADOC_BUILD), as they would in build/tools.
#   tools_from_build.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1"
export LUMADOC_BUILD="$2"
lumadoc="$LUMADOC_BUILD/app/lumadoc"
work="$(mktemp -d)"
fake_cloud_pid=""
trap '[ -n "$fake_cloud_pid" ] && kill "$fake_cloud_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
rows() { sqlite3 "$home/Documents/Lumadoc.sqlite" "$1"; }
# What the tools' launches check is their answer; leaks are the unit tests' business.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
run() {  # script
  local out
  out="$("$lumadoc" --home "$home" --device iphone --headless --script "$1" 2>&1)" || fail "$1: $(tail -20 <<<"$out")"
  grep -q "script done" <<<"$out" || fail "$1 did not finish: $(tail -20 <<<"$out")"
}

# seed-library: a folder, a starred document of two pages in it, one of one page.
home="$work/home"
out="$("$src/scripts/tools/seed-library" --home "$home" --folder Receipts --doc "Invoice@Receipts:2:star" \
        --doc "Notes:1" 2>&1)" || fail "seed-library: $out"
[ "$(rows "select count(*) from VqDoc where name = 'Invoice' and isStar = 1")" = 1 ] || fail "no starred Invoice: $out"
[ "$(rows "select count(*) from VqFile f join VqDoc d on f.fileFk = d.docPk where d.name = 'Invoice'")" = 2 ] ||
  fail "Invoice has not two pages: $out"
[ "$(rows "select count(*) from VqFolder where name = 'Receipts'")" = 1 ] || fail "no folder Receipts: $out"

# export: the document as a PDF of two pages.
out="$("$src/scripts/tools/export" --home "$home" --doc Invoice --format pdf --page-size 0 --size 0 \
        --out "$work/export" 2>&1)" || fail "export: $out"
pdf="$(find "$work/export" -name '*.pdf' | head -1)"
[ -n "$pdf" ] || fail "export wrote no PDF: $out"
pdfinfo "$pdf" | grep -Eq '^Pages: +2$' || fail "the exported PDF has not two pages: $(pdfinfo "$pdf" 2>&1)"

# compare-launch: one round of the build's lumadoc on the seeded home.
out="$("$src/bench/launch/compare-launch" --home "$home" --build now="$lumadoc" --rounds 1 2>&1)" ||
  fail "compare-launch: $out"
grep -Eq "now median: wall [0-9]+ ms" <<<"$out" || fail "compare-launch gave no median: $out"

# The fake cloud through its script, and a backup through it.
source "$src/tests/support/fake_cloud.sh"
start_fake_cloud "$src/scripts/tools/fake-cloud" "$work/cloud" "$work/cloud.log" ||
  fail "scripts/tools/fake-cloud did not answer: $(cat "$work/cloud.log")"
export LUMADOC_CLOUD_BASE="$fake_cloud_base"
echo "wait 1" > "$work/first.txt"
run "$work/first.txt"
perl -0pi -e 's#(<key>App_version</key>\s*<string>)[^<]*#${1}2.0#' "$home/Documents/DefaultSet.plist"
cat > "$work/backup.txt" <<STEPS
tap "All Scans"
wait 1
tap "navbar_icon_setting"
wait 1
tap "Backup"
wait 1
tap "Dropbox"
until "Back Up Now"
tap "Back Up Now"
until file $work/cloud/dropbox/Lumadoc.zip
settle
STEPS
run "$work/backup.txt"
grep -q "^GET /oauth2/authorize" "$work/cloud.log" && grep -q "^POST /oauth2/token" "$work/cloud.log" ||
  fail "no sign-in reached the fake cloud: $(cat "$work/cloud.log")"
zip="$work/cloud/dropbox/Lumadoc.zip"
[ -s "$zip" ] || fail "no backup archive in the fake Dropbox: $(cat "$work/cloud.log")"
listing="$(unzip -l "$zip")" || fail "the backup archive is not a zip"
for page in $(rows "select name from VqFile"); do
  grep -q "$page" <<<"$listing" || fail "the backup does not hold page $page"
done
echo "tools_from_build: seed-library, export, compare-launch and a backup through fake-cloud passed"
