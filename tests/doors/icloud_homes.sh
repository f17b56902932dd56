# Shared by the iCloud door scripts (sourced): what a home's settings and
# stores say, the scripts that relaunch a home and turn its switch on, and
# the launches and screen steps of a user's changes.
# Needs $work (the test's folder), $lumadoc and fail; defines $leaks for the launches.
leaks="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
icloud_on() {  # the settings file's "iCloudIsOn"
  grep -A1 '<key>iCloudIsOn</key>' "$1/Documents/DefaultSet.plist" | grep -q '<string>1</string>'
}
store() { if icloud_on "$1"; then echo "$1/Documents/Lumadoc-iCloud.sqlite"; else echo "$1/Documents/Lumadoc.sqlite"; fi; }
count() {  # live documents/live pages of the store in use, of the documents named like $2 (all by default)
  sqlite3 "$(store "$1")" "select (select count(*) from VqDoc where isDelete != '1' and docPk != '' and name like '${2:-%}') || '/' ||
                                  (select count(*) from VqFile p join VqDoc d on d.docPk = p.fileFk
                                   where p.isDelete != '1' and d.isDelete != '1' and d.name like '${2:-%}')"
}
missing() {  # page files the store in use names that are not in the home (of the documents named like $2; the column $3, the page image by default)
  sqlite3 "$(store "$1")" "with recursive tree(pk, dir) as (
                             select folderPk, name from VqFolder where folderFk = '' and isDelete != '1'
                             union all select f.folderPk, tree.dir || '/sub_Folder/' || f.name
                             from VqFolder f join tree on f.folderFk = tree.pk where f.isDelete != '1')
                           select case when d.docFk = '' then 'Documents/' else 'Folders/' || f.dir || '/' end ||
                                  d.docPk || '/' || p.${3:-name}
                           from VqFile p join VqDoc d on d.docPk = p.fileFk
                           left join tree f on f.pk = d.docFk
                           where p.isDelete != '1' and d.isDelete != '1' and d.name like '${2:-%}' and p.${3:-name} != ''" |
    while read -r page; do [ -f "$1/Documents/$page" ] || echo "$page"; done
}

printf 'wait 1\nsettle\nwait 1\nsettle\n' >"$work/again.txt"
cat >"$work/switch.txt" <<'STEPS'
wait 1
tap "navbar_icon_setting"
wait 1
tap "SwitchBtn"
settle
wait 1
settle
STEPS

# A headless launch's clock starts at the launch and moves by the script's
# waits, so a launch may run ahead of the next one: each launch first waits
# as long as all launches before it did, so the devices' changes are dated
# in the order they are made here.
ahead=0
launch() {  # home script what [camera]: a launch that must finish (as $device, iphone by default, with
  # the photo library $photos when set)
  local out="$work/$(basename "$1")-$RANDOM.out" script="$work/script-$RANDOM.txt"
  { echo "wait $ahead"; cat "$2"; } >"$script"
  ahead=$(awk -v a="$ahead" '$1 == "wait" { a += $2 } END { print a + 1 }' "$2")
  ASAN_OPTIONS="$leaks" "$lumadoc" --home "$1" --icloud "$work/icloud" --camera "${4:-none}" --device "${device:-iphone}" \
    ${photos:+--photos "$photos"} --headless --script "$script" >"$out" 2>&1 || fail "$3: the launch failed: $(tail -n 20 "$out")"
  grep -q "script done" "$out" || fail "$3: the launch did not finish: $(tail -n 20 "$out")"
}
steps() {  # what script...: a launch of E or G running the steps (with the
  # built-in sample camera when they take a photo)
  local what="$1" home="$2" file="$work/steps-$RANDOM.txt" camera=none
  shift 2
  printf '%b' "$*" >"$file"
  printf 'settle\nwait 1\nsettle\n' >>"$file"
  grep -q '"PhotoBtn"' "$file" && camera=sample
  launch "$home" "$file" "$what" "$camera"
}
q() { sqlite3 "$(store "$1")" "$2"; }
# A document's folder ("-" at the top level), star, and its live pages' orders by page name.
folder_of() { q "$1" "select ifnull(f.name, '-') from VqDoc d left join VqFolder f on f.folderPk = d.docFk and f.isDelete != '1'
                       where d.isDelete != '1' and d.name = '$2'"; }
pages_of() { q "$1" "select group_concat(o) from (select p.fileOrder as o from VqFile p join VqDoc d on d.docPk = p.fileFk
                     where p.isDelete != '1' and d.isDelete != '1' and d.name = '$2' order by substr(p.name, -7))"; }
cover_of() { q "$1" "select substr(p.name, -7) from VqFile p join VqDoc d on d.docPk = p.fileFk
                     where p.isDelete != '1' and d.isDelete != '1' and d.name = '$2' and p.isCover = 1"; }
names_of() { q "$1" "select group_concat(p.name) from VqFile p join VqDoc d on d.docPk = p.fileFk
                     where p.isDelete != '1' and d.isDelete != '1' and d.name = '$2'"; }

doc() {  # folder doc (Shelf4 lies below the fold of All Scans: the list is scrolled to it)
  printf 'tap "All Scans"\\nwait 1\\n'
  [ "$1" != Shelf4 ] || printf 'scroll 195 400 0 300\\nwait 1\\n'
  printf 'tap "%s"\\nwait 1\\ntap "%s"\\nwait 1\\n' "$1" "$2"
}
page() { printf '%stap "page1"\\nwait 2\\n' "$(doc Shelf4 "$1")"; }  # doc: its first page in the viewer
# Select DOC in the open list, More, Move, the folders tapped in turn, Save, confirm.
move() {
  local d="$1"
  shift
  printf 'tap "navbar_icon_more"\\nwait 1\\ntap "Select"\\nwait 1\\ntap "%s"\\ntap "toolbar_icon_more"\\nwait 1\\ntap "Move"\\nwait 1\\n' "$d"
  local f
  for f in "$@"; do printf 'tap "%s"\\nwait 1\\n' "$f"; done
  printf 'tap "saveBtn"\\nwait 1\\ntap "Save"\\nwait 2\\n'
}
rename() { printf 'tap "navbar_icon_rename"\\nwait 1\\ntype %s\\ntap "OK"\\nwait 1\\n' "$1"; }
# From the crop screen on to the filter screen, and saved.
crop_save='tap "Filter"\nsettle\nwait 1\ntap "saveBtn"\nsettle\nwait 2\n'
# A photo of the camera held up for review, then through the crop screen and saved.
photo='tap "PhotoBtn"\nsettle\nwait 0.5\ntap "imageView"\nsettle\nwait 1\nsettle\n'"$crop_save"
# The viewer's page in the crop screen.
adjust='tap "adjustBtn"\nsettle\nwait 1\n'
delete_doc='tap "More"\nwait 1\ntap "Delete"\nwait 1\ntap "Delete"\nwait 2\n'

