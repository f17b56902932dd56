#!/usr/bin/env bash
# Folder names and their directories in the real program. Folders typed by
# hand whose names a file system cannot take as they are, or that look like
# another name's stand-in ("a/b" and "a∕b" with the look-alike slash U+2215,
# "." and "_.", "x~%"), each get a directory of their own. A library whose
# folders an earlier version put in directories the naming rule now gives
# another name (one folder alone, and "a/b" and "a∕b" sharing one directory
# as two devices made them) finds every page after a launch, with nothing
# moved aside. Usage: folder_directories.sh LUMADOC SEED_LIBRARY
set -euo pipefail
lumadoc="$1"
seed="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
command -v sqlite3 >/dev/null || { echo "no sqlite3: skipped"; exit 77; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
run() {  # home script
  out="$("$lumadoc" --home "$1" --device iphone --headless --script "$2" 2>&1)" || fail "$2: $out"
  grep -q "script done" <<<"$out" || fail "$2 did not finish: $out"
}
rows() { sqlite3 "$1/Documents/Lumadoc.sqlite" "$2"; }
slash=$'\u2215'

# Typed by hand on a fresh home.
home="$work/typed"
names=("a/b" "a${slash}b" "." "_." "x~%")
{
  echo 'tap "All Scans"'
  echo 'wait 1'
  for n in "${names[@]}"; do
    printf 'tap "allscans_navbar_addfolder"\nwait 1\ntype %s\ntap "OK"\nwait 1\n' "$n"
  done
  echo "screenshot $work/typed.png"
} >"$work/typed.txt"
run "$home" "$work/typed.txt"
for n in "${names[@]}"; do
  [ "$(rows "$home" "select count(*) from VqFolder where name = '$n' and isSave = 1 and isDelete != '1'")" = 1 ] ||
    fail "no folder row \"$n\""
done
made="$(find "$home/Documents/Folders" -mindepth 1 -maxdepth 1 -type d -newer "$work/typed.txt" | wc -l)"
[ "$made" = "${#names[@]}" ] || fail "${#names[@]} folders got $made directories: $(ls "$home/Documents/Folders")"

# Libraries an earlier version made: its directories are put back where it put them.
pagesOf() {  # home docName -> page files where the document's rows look for them
  local pk folder
  pk="$(rows "$1" "select docPk from VqDoc where name = '$2'")"
  find "$1/Documents/Folders" -path "*/$pk/[0-9]*.jpg" | sed "s|$1/Documents/Folders/||"
}
for case in alone shared; do
  home="$work/$case"
  if [ "$case" = alone ]; then
    "$seed" --home "$home" --folder "a${slash}b" --doc "Two@a${slash}b:2" >/dev/null || fail "seed-library failed"
  else
    "$seed" --home "$home" --folder "a/b" --doc "One@a/b:1" --folder "a${slash}b" --doc "Two@a${slash}b:2" \
      >/dev/null || fail "seed-library failed"
  fi
  folders="$home/Documents/Folders"
  [ -d "$folders/a${slash}b~%" ] || fail "$case: the look-alike folder has no directory of its own: $(ls "$folders")"
  # As an earlier version had it: the look-alike folder's documents in "a∕b".
  mkdir -p "$folders/a${slash}b"
  mv "$folders/a${slash}b~%"/* "$folders/a${slash}b/"
  rmdir "$folders/a${slash}b~%"
  printf 'tap "All Scans"\nwait 2\nsettle\nwait 2\nsettle\n' >"$work/launch.txt"
  run "$home" "$work/launch.txt"
  [ "$(pagesOf "$home" Two | grep -c "^a${slash}b~%/")" = 2 ] ||
    fail "$case: the look-alike folder's pages are not where its rows look: $(pagesOf "$home" Two)"
  if [ "$case" = shared ]; then
    [ "$(pagesOf "$home" One | grep -c "^a${slash}b/")" = 1 ] || fail "$case: a/b lost its page: $(pagesOf "$home" One)"
  fi
  [ ! -e "$home/Documents/Recovered Pages" ] || fail "$case: pages were moved aside"
done
echo "folder directories: ok"
