# The tour's walks, sourced by tour.sh: walk NAME empty|seeded [lumadoc options] < steps.
# Texts are the tour language's ($(t KEY)); icon buttons are tapped by name.

if [ "$pad" = 0 ]; then
  allscans="tap \"$(t Home_All_Scan)\""
  settings="$allscans
wait 1
tap \"navbar_icon_setting\""
else
  allscans="tap \"allScansBtn\""
  settings="tap \"settingsBtn\""
fi
# Back from a settings page: the iPad shows the pages beside the list.
if [ "$pad" = 0 ]; then back='tap "icon_back"'; else back='wait 0'; fi

# An empty library: the empty lists and the settings pages.
walk empty empty <<STEPS
wait 1
{shot recent}
$allscans
wait 1
{shot allscans}
$settings
wait 1
{shot settings}
tap "$(t Setting_Scan)"
wait 1
{shot settings-scan}
$back
wait 1
tap "$(t Search_Files)"
wait 1
{shot settings-files}
$back
wait 1
tap "$(t Setting_Security)"
wait 1
{shot settings-security}
$back
wait 1
tap "$(t Setting_About)"
wait 1
{shot settings-about}
$back
wait 1
tap "$(t Setting_WifiDrive)"
wait 1
{shot wifi}
STEPS

# A library with folders and documents: the lists, their menus and sheets.
walk library seeded <<STEPS
wait 1
{shot recent}
$allscans
wait 1
{shot allscans}
tap "navbar_icon_more"
wait 1
{shot more-menu}
tap "$(t Alert_SortBy)"
wait 1
{shot sort}
STEPS

# The library's alerts and the folder screen.
walk folder seeded <<STEPS
$allscans
wait 1
tap "allscans_navbar_addfolder"
wait 1
{shot new-folder}
tap "$(t Button_Cancel)"
wait 1
tap "Receipts"
wait 1
{shot folder}
tap "navbar_icon_more"
wait 1
{shot more-menu}
STEPS

# A document of several pages: its screen in both forms, its sheets.
walk document seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
{shot grid}
tap "navbar_icon_view_card"
wait 1
{shot list}
tap "navbar_icon_rename"
wait 1
{shot rename}
tap "$(t Button_Cancel)"
wait 1
tap "$(t Button_More)"
wait 1
{shot more}
tap "$(t Button_Reorder)"
wait 1
{shot reorder}
STEPS

walk page seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
tap "page1"
wait 1
{shot viewer}
tap "moreBtn"
wait 1
{shot viewer-more}
STEPS

walk share seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
tap "$(t Button_Share)"
idle 1
wait 1
{shot sheet}
STEPS

if [ "$pad" = 0 ]; then scan='tap "scan"'; else scan='tap "addPageBtn"'; fi

# The camera: its first hint, batch mode with a page taken and its hint,
# automatic detection's toast and the hold-still label.
walk camera empty <<STEPS
$scan
wait 1
{shot open}
tap "batchBtn"
wait 1
tap "PhotoBtn"
wait 1
{shot batch}
tap "autoDetectionBtn"
wait 0.3
{shot autodetect}
wait 3
{shot hold}
STEPS

# The photo library when access was refused: the alert shows from the
# second visit on.
walk photos-denied empty --photos-access denied <<STEPS
$scan
wait 1
tap "imageView"
wait 1
tap "$(t Button_Cancel)"
wait 1
tap "imageView"
wait 1
{shot alert}
STEPS

# The rating prompt: it shows when a document opens after the second new one.
rated="$work/rated"
cp -a "$work/seeded" "$rated"
"$lumadoc" --home "$rated" --device "$device" --headless --script /dev/null >/dev/null 2>&1
sed -i 's|<dict>|<dict><key>NewDocsCount</key><integer>2</integer>|' "$rated/Documents/DefaultSet.plist"
walk rate "$rated" <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 2
{shot prompt}
STEPS

# The page road: two pages in batch, the review, crop and filter screens,
# the save sheet and its name prompt. Photos come at the camera's resolution:
# the steps that work on them get real time enough for a slow sanitized build.
walk scan empty <<STEPS
$scan
wait 1
tap "batchBtn"
wait 1
tap "PhotoBtn"
idle 10
wait 2
tap "PhotoBtn"
idle 10
wait 2
tap "imageView"
idle 4
wait 2
{shot review}
tap "$(t Button_Adjust)"
idle 4
wait 1
{shot crop}
tap "NextBtn"
idle 12
wait 1
{shot filter}
tap "saveBtn"
idle 10
wait 2
{shot save}
tap "$(t Button_Save)"
idle 6
wait 2
{shot name}
STEPS

# Selection, search, and the passcode screen.
walk select seeded <<STEPS
$allscans
wait 1
tap "navbar_icon_more"
wait 1
tap "$(t Alert_Select)"
wait 1
{shot select}
STEPS

if [ "$pad" = 0 ]; then search="tap \"$(t title_Search)\""; else search='tap "searchBar"'; fi
walk search seeded <<STEPS
$allscans
wait 1
$search
wait 1
{shot empty}
type Inv
wait 1
{shot results}
STEPS

walk passcode empty <<STEPS
$settings
wait 1
tap "$(t Setting_Security)"
wait 1
tap "$(t Setting_TurnOnPwd)"
wait 1
{shot enter}
STEPS
