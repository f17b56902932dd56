# Shared by the iCloud door scripts (sourced): what a home's settings and
# stores say, and the scripts that relaunch a home and turn its switch on.
# Needs $work (the test's folder); defines $leaks for the launches.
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
