#!/usr/bin/env bash
# What the real program prints: a first launch on a fresh home and a capture
# saved in English put only the user's lines on the terminal (version, home,
# log file, script end on stdout; nothing on stderr), while the app's own log
# lines land in <home>/lumadoc.log, each stamped; a real error is told on
# stderr; --verbose echoes the log lines.
set -euo pipefail
lumadoc="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export LANGUAGE=en LANG=C.UTF-8 LC_ALL=C.UTF-8
home="$work/home"
log="$home/lumadoc.log"

run() {  # name script [more arguments]: stdout in $work/name.out, stderr in $work/name.err
  local name="$1" script="$2"; shift 2
  "$lumadoc" --home "$home" --device iphone --headless --script "$script" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    fail "$name: the run failed: $(tail -n 20 "$work/$name.err")"
}
# The terminal of a run: stdout has only the user's lines, stderr nothing.
clean_terminal() {  # name
  local unexpected
  unexpected="$(grep -v -E '^(Lumadoc [0-9.]+|home: .+|log: .+|script done: [0-9]+ steps)$' "$work/$1.out" || true)"
  [ -z "$unexpected" ] || fail "$1: stdout holds more than the user's lines:
$unexpected"
  grep -qx "log: $log" "$work/$1.out" || fail "$1: the log file is not named: $(cat "$work/$1.out")"
  [ ! -s "$work/$1.err" ] || fail "$1: stderr is not empty:
$(head -n 20 "$work/$1.err")"
}
logged() {  # text why
  grep -qF -- "$1" "$log" || fail "the log file lacks $2 (\"$1\"): $(tail -n 20 "$log" 2>/dev/null)"
}

printf 'wait 1\n' >"$work/launch.txt"
run first "$work/launch.txt"
clean_terminal first
logged "ClearUnSaveDoc: the store was not opened as it was" "the first launch's sweep line"
logged "store path $home/Documents/Lumadoc.sqlite" "the store's path"
# Every line stamped: date, time, program and process.
bad="$(grep -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} lumadoc\[[0-9]+\] ' "$log" || true)"
[ -z "$bad" ] || fail "unstamped log lines: $(head -n 5 <<<"$bad")"

# A photo by hand, reviewed, filtered and saved under the offered name.
cat >"$work/capture.txt" <<'STEPS'
tap "scan"
wait 1
tap "PhotoBtn"
settle
wait 2
settle
tap "imageView"
settle
wait 2
tap "Filter"
settle
wait 1
tap "saveBtn"
settle
wait 2
tap "OK"
settle
wait 2
settle
STEPS
run capture "$work/capture.txt"
clean_terminal capture
[ -n "$(find "$home/Documents" -name '[0-9]*.jpg' -print -quit)" ] || fail "the capture saved no page file"
logged "配置保存成功" "the settings' save line"
logged "保存成功!" "the store's save line"

# A real error stays on the terminal: a camera source that does not open
# (a folder with no pictures), told once.
mkdir "$work/no-pictures"
printf 'tap "scan"\nwait 1\nsettle\ntap "CancelBtn"\nwait 1\ntap "scan"\nwait 1\nsettle\n' >"$work/camera.txt"
run camera "$work/camera.txt" --camera "$work/no-pictures"
[ "$(cat "$work/camera.err")" = "lumadoc: camera: no pictures in $work/no-pictures" ] ||
  fail "the camera's failure is not told once: $(head -n 5 "$work/camera.err")"
logged "Could not create video device input: no pictures in $work/no-pictures" "the camera's own line"

# --verbose: the log lines on stderr too, and still in the file.
lines_before="$(wc -l <"$log")"
run verbose "$work/launch.txt" --verbose
grep -qF "store path $home/Documents/Lumadoc.sqlite" "$work/verbose.err" || fail "--verbose echoed nothing: $(head -n 5 "$work/verbose.err")"
[ "$(wc -l <"$log")" -gt "$lines_before" ] || fail "--verbose kept the lines out of the file"
echo "app_terminal_and_log: the terminal carries the user's lines, the log file the rest"
