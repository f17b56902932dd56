#!/usr/bin/env bash
# The programs at the terminal: lumadoc, seed-library, lumadoc-export and
# fake-cloud answer --help with their usage on stdout and status 0; every bad
# option is refused with status 2 before anything is written (no home, no
# output folder, no root); a camera path that names nothing gives the app's
# own line alone on the terminal, the libraries' words going to the log;
# names a library does not hold are refused with the library unchanged.
set -euo pipefail
lumadoc="$1" seed="$2" export_tool="$3" cloud="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export LANGUAGE=en LANG=C.UTF-8 LC_ALL=C.UTF-8
# The default home, should anything fall back to it, is in the work folder.
unset LUMADOC_HOME
export XDG_DATA_HOME="$work/xdg"
home="$work/home"
printf 'wait 1\n' >"$work/steps.txt"
# A script whose first step is good and a later one is not.
printf 'wait 1\ntap "Done"\nbogus 3\n' >"$work/bogus.txt"
printf 'wait 1\nsettle 0\n' >"$work/no-time.txt"
printf 'camera unhook\n' >"$work/own-step.txt"
# Quotes that do not close where their word ends; `type` takes its quote as text.
printf 'type say "hi\ntap "abc\n' >"$work/open-quote.txt"
printf 'wait 1\ntap "abc"def\n' >"$work/glued-quote.txt"
printf 'camera "unplug\n' >"$work/own-step-quote.txt"
: >"$work/file"
# A name longer than a folder's name may be: the folders above it are made
# before it fails.
long="$(printf 'n%.0s' $(seq 1 300))"

# --help: name, then the command line.
while IFS='|' read -r name cmd; do
  [ -n "$name" ] || continue
  status=0
  eval "$cmd" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "$name: status $status: $(cat "$work/err")"
  grep -q '^usage: ' "$work/out" || fail "$name: no usage on stdout: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$name: stderr is not empty: $(cat "$work/err")"
done <<TABLE
lumadoc --help|"$lumadoc" --help
lumadoc -h after options|"$lumadoc" --device ipad -h
seed-library --help|"$seed" --help
seed-library --help after options|"$seed" --home "$home" --help
lumadoc-export --help|"$export_tool" --help
fake-cloud --help|"$cloud" --help
fake-cloud --help after options|"$cloud" --port 1 --help
TABLE
[ ! -e "$home" ] || fail "--help made a home"

# Bad options: name, what stderr says, then the command line.
while IFS='|' read -r name says cmd; do
  [ -n "$name" ] || continue
  status=0
  eval "$cmd" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "$name: status $status, not 2: $(cat "$work/err")"
  grep -qF -- "$says" "$work/err" || fail "$name: stderr does not say \"$says\": $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$name: stdout is not empty: $(cat "$work/out")"
  for made in "$home" "$work/out-dir" "$work/root" "$work/xdg"; do
    [ ! -e "$made" ] || fail "$name: $made was made"
  done
done <<TABLE
lumadoc, an unknown device|unknown device pixel|"$lumadoc" --home "$home" --device pixel --headless --script "$work/steps.txt"
lumadoc, a bogus tracking answer|unknown tracking answer "bogus"|"$lumadoc" --home "$home" --tracking bogus --headless --script "$work/steps.txt"
lumadoc, a scale out of range|--scale takes|"$lumadoc" --home "$home" --scale 9 --headless --script "$work/steps.txt"
lumadoc, a bogus camera access|--camera-access takes|"$lumadoc" --home "$home" --camera-access maybe --headless --script "$work/steps.txt"
lumadoc, a bogus photos access|--photos-access takes|"$lumadoc" --home "$home" --photos-access maybe --headless --script "$work/steps.txt"
lumadoc, a bogus mail account|--mail takes|"$lumadoc" --home "$home" --mail someone --headless --script "$work/steps.txt"
lumadoc, headless without a script|--headless needs --script|"$lumadoc" --home "$home" --headless
lumadoc, an unknown argument|unknown argument --colour|"$lumadoc" --home "$home" --colour --headless --script "$work/steps.txt"
lumadoc, a script that is not there|cannot read the script $work/missing.txt|"$lumadoc" --home "$home" --headless --script "$work/missing.txt"
lumadoc, a script that is a folder|cannot read the script $work|"$lumadoc" --home "$home" --headless --script "$work"
lumadoc, a value missing at the end|--script needs a value|"$lumadoc" --home "$home" --headless --script
lumadoc, --home missing its value|--home needs a value|"$lumadoc" --headless --script "$work/steps.txt" --home
lumadoc, no display|no display|env -u DISPLAY -u WAYLAND_DISPLAY "$lumadoc" --home "$home"
lumadoc, an empty home|--home names no folder|"$lumadoc" --home "" --headless --script "$work/steps.txt"
lumadoc, an empty home after =|--home names no folder|"$lumadoc" --home= --headless --script "$work/steps.txt"
lumadoc, a home that is a file|--home $work/file is not a folder|"$lumadoc" --home "$work/file" --headless --script "$work/steps.txt"
lumadoc, a home under a file|--home $work/file/home cannot be made|"$lumadoc" --home "$work/file/home" --headless --script "$work/steps.txt"
lumadoc, a home that cannot be made|--home /proc/lumadoc-home cannot be made|"$lumadoc" --home /proc/lumadoc-home --headless --script "$work/steps.txt"
lumadoc, a home that cannot be made below folders it made|cannot be made (File name too long)|"$lumadoc" --home "$home/deeper/$long" --headless --script "$work/steps.txt"
lumadoc, an iCloud folder that is a file|--icloud $work/file is not a folder|"$lumadoc" --home "$home" --icloud "$work/file" --headless --script "$work/steps.txt"
lumadoc, an empty photo library|--photos names no folder|"$lumadoc" --home "$home" --photos "" --headless --script "$work/steps.txt"
lumadoc, a photo library that cannot be made after an iCloud folder made|cannot be made (File name too long)|"$lumadoc" --home "$home" --icloud "$work/root/icloud" --photos "$work/root/photos/$long" --headless --script "$work/steps.txt"
lumadoc, a script with an unknown step|bogus.txt:3: unknown step: bogus|"$lumadoc" --home "$home" --headless --script "$work/bogus.txt"
lumadoc, a script with a limit of no time|no-time.txt:2: not a duration: 0|"$lumadoc" --home "$home" --headless --script "$work/no-time.txt"
lumadoc, a script with a bad camera step|own-step.txt:1: camera: unplug, plug or reset|"$lumadoc" --home "$home" --headless --script "$work/own-step.txt"
lumadoc, a script with a quote left open|open-quote.txt:2: tap: a quote opened in column 5 is not closed|"$lumadoc" --home "$home" --headless --script "$work/open-quote.txt"
lumadoc, a script with text stuck to a closing quote|glued-quote.txt:2: tap: text follows the quote closed in column 9|"$lumadoc" --home "$home" --headless --script "$work/glued-quote.txt"
lumadoc, a camera step with a quote left open|own-step-quote.txt:1: camera: a quote opened in column 8 is not closed|"$lumadoc" --home "$home" --headless --script "$work/own-step-quote.txt"
seed-library, an unknown argument|unknown argument --pages|"$seed" --home "$home" --pages 3
seed-library, a document without pages|--doc needs|"$seed" --home "$home" --doc Invoice
seed-library, days that are no number|--days-ago needs|"$seed" --home "$home" --days-ago yesterday --doc A:1
seed-library, photos from nowhere|--photos needs a folder|"$seed" --home "$home" --photos "$work/no-photos" --doc A:1
seed-library, a value missing|--home needs a value|"$seed" --home
seed-library, a folder nobody made|no folder named "Nofolder" for "A"|"$seed" --home "$home" --doc "A@Nofolder:3"
seed-library, a folder made only later|no folder named "Later" for "A"|"$seed" --home "$home" --doc "A@Later:1" --folder Later
seed-library, an empty home|--home is required|"$seed" --home "" --doc A:1
seed-library, a home that is a file|--home $work/file is not a folder|"$seed" --home "$work/file" --doc A:1
seed-library, a home that cannot be made|--home /proc/lumadoc-home cannot be made|"$seed" --home /proc/lumadoc-home --doc A:1
lumadoc-export, a home with no library|no library in $home|"$export_tool" --home "$home" --doc A --format pdf --out "$work/out-dir"
lumadoc-export, a value missing at the end|--out needs a value|"$export_tool" --home "$home" --doc A --format pdf --out
lumadoc-export, an unknown argument at the end|unknown argument --colour|"$export_tool" --home "$home" --doc A --format pdf --out "$work/out-dir" --colour
lumadoc-export, a bogus format|--format takes|"$export_tool" --home "$home" --doc A --format gif --out "$work/out-dir"
lumadoc-export, a page size out of range|--page-size takes|"$export_tool" --home "$home" --doc A --format pdf --page-size 9 --out "$work/out-dir"
fake-cloud, port 0|--port takes|"$cloud" --port 0 --root "$work/root"
fake-cloud, an unknown argument|unknown argument --host|"$cloud" --host x --root "$work/root"
fake-cloud, no root|--root is required|"$cloud" --port 8000
fake-cloud, a root that is a file|--root $work/file is not a folder|"$cloud" --port 8000 --root "$work/file"
fake-cloud, a root that cannot be made below folders it made|cannot be made (File name too long)|"$cloud" --port 8000 --root "$work/root/deeper/$long"
TABLE

# A camera that does not open (a path that names nothing, or none at all):
# the camera screen opens on it, the terminal carries the app's own line
# only, and the libraries' words (if they said any) are in the log.
printf 'tap "scan"\nwait 1\nsettle\nwait 1\n' >"$work/camera.txt"
while IFS='|' read -r camera line; do
  status=0
  # (In the sanitizer build the video libraries' own leaks, libusb's among
  # them, would end the run with a report that is not the app's.)
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$lumadoc" --home "$home" --camera "$camera" --headless --script "$work/camera.txt" \
    >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "camera $camera: status $status: $(cat "$work/err")"
  grep -qxF "lumadoc: camera: cannot open $line" "$work/err" ||
    fail "camera $camera: the app's own line is not on stderr: $(cat "$work/err")"
  others="$(grep -v '^lumadoc: camera: cannot open ' "$work/err" || true)"
  [ -z "$others" ] || fail "camera $camera: more than the app's line on stderr:
$others"
done <<TABLE
$work/no-such-camera.mp4|$work/no-such-camera.mp4: no such file, folder or device
none|none: no camera (--camera none)
TABLE

# Names a library does not hold: refused with status 2, the library as it was.
library="$work/library"
"$seed" --home "$library" --folder Box --doc A@Box:1 >/dev/null || fail "seed-library failed"
tree() { find "$library/Documents" -not -name 'Lumadoc*.sqlite*' | sort; }
before="$(tree)"
while IFS='|' read -r name says cmd; do
  [ -n "$name" ] || continue
  status=0
  eval "$cmd" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "$name: status $status, not 2: $(cat "$work/err")"
  grep -qF -- "$says" "$work/err" || fail "$name: stderr does not say \"$says\": $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$name: stdout is not empty: $(cat "$work/out")"
  [ "$(tree)" = "$before" ] || fail "$name: the library changed: $(diff <(echo "$before") <(tree))"
  [ ! -e "$work/out-dir" ] || fail "$name: $work/out-dir was made"
done <<TABLE
seed-library, a folder the library lacks|no folder named "Crate" for "C"|"$seed" --home "$library" --doc B:1 --doc "C@Crate:1"
lumadoc-export, a document the library lacks|no document named "Nothing"|"$export_tool" --home "$library" --doc Nothing --format pdf --out "$work/out-dir"
lumadoc-export, an output that is a file|--out $work/file is not a folder|"$export_tool" --home "$library" --doc A --format pdf --out "$work/file"
TABLE
# A port another fake-cloud listens on: the second one fails (status 1)
# before it prints an address, leaving no root (nor the folders above it),
# and the first one keeps serving alone.
first=""
for port in $(shuf -i 20000-60000 -n 20); do
  "$cloud" --port "$port" --root "$work/cloud1" >"$work/cloud1.out" 2>&1 &
  first=$!
  for _ in $(seq 1 1200); do # up to two minutes
    grep -q '^fake cloud on' "$work/cloud1.out" && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^fake cloud on' "$work/cloud1.out" && break
  wait "$first" || true
  first=""
done
[ -n "$first" ] || fail "fake-cloud did not start on any port tried: $(cat "$work/cloud1.out")"
status=0
"$cloud" --port "$port" --root "$work/cloud2/root" >"$work/out" 2>"$work/err" || status=$?
kill "$first"
[ ! -e "$work/cloud2" ] || fail "fake-cloud on a port in use left $(find "$work/cloud2")"
[ "$status" = 1 ] || fail "fake-cloud on a port in use: status $status, not 1: $(cat "$work/err")"
grep -qF "cannot listen on 127.0.0.1:$port" "$work/err" || fail "fake-cloud on a port in use: stderr says $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "fake-cloud on a port in use printed $(cat "$work/out")"
echo "programs at the terminal: ok"
