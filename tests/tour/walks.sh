# The tour's walks, sourced by tour.sh: walk NAME KIND [lumadoc options] < steps,
# KIND one of tour.sh's homes (empty, seeded, updated, older, account, google,
# signedout) or the home another walk left ("$work/home-NAME"). Each walk is
# in one part of the tour (parts.txt); a new walk that no line there names is
# walked by the last part.
# Texts are the tour language's ($(t KEY)); icon buttons are tapped by name.
# Each launch of the sanitized program costs seconds, so a walk goes on from
# one screen to the next where a Cancel or a back button leads there.
# `settle` waits for background work (photos, pictures, recognition) to hand
# its results back instead of idling a fixed time.

if [ "$pad" = 0 ]; then
  allscans="tap \"$(t Home_All_Scan)\""
  settings="$allscans
wait 1
tap \"navbar_icon_setting\""
  scan='tap "scan"'
  folder_delete="$(t title_DeleteF)"
  select_pages="tap \"$(t Alert_Select)\"
wait 1
tap \"selectPage1\"
tap \"selectPage2\"
tap \"selectPage3\"
wait 1
tap \"ocrBtn\""
  # The page picker, from the selection of a document's first page.
  move_pages="tap \"$(t Alert_Select)\"
wait 1
tap \"selectPage1\"
tap \"moreBtn\"
wait 1
tap \"$(t Button_Move)\""
  search="tap \"$(t title_Search)\""
  # A document's Move To, from its More sheet.
  doc_move="tap \"$(t Button_More)\"
wait 1
tap \"$(t Button_Move)\""
  back='tap "icon_back"'
  close_sort="tap \"$(t Button_Cancel)\""
  back_from_pdf_size="$back"
  review_more_close="tap \"$(t Button_Cancel)\""
  # The pad turns the phone to landscape: a stroke inside it on both phones.
  strokes='drag 300 150 500 250
drag 500 250 600 120'
else
  allscans="tap \"allScansBtn\""
  settings="tap \"settingsBtn\""
  scan='tap "addPageBtn"'
  folder_delete="$(t Button_Delete)"
  select_pages="tap \"allscans_navbar_select\"
wait 1
tap \"$(t Top_SelectAll)\"
wait 1
tap \"$(t Button_OCR)\""
  move_pages='tap "allscans_navbar_select"
wait 1
tap "selectPage1"
tap "Button_Move"'
  search='tap "searchBar"'
  doc_move="tap \"$(t Button_Move)\""
  # The iPad shows the settings pages beside the list: nothing to go back from.
  back='wait 0'
  # The page-size page replaced the Files page in the right pane: the list
  # shows it again through another row.
  back_from_pdf_size="tap \"$(t Setting_Scan)\"
wait 1
tap \"$(t Search_Files)\""
  # The sort pop-over and the menu under it close on a tap beside them.
  close_sort='tap 700 1000
wait 1
tap 700 1000'
  # The More pop-over closes on a tap beside it.
  review_more_close='tap 700 1200'
  strokes='drag 350 450 550 550
drag 550 550 650 420'
fi
# After a step that starts background work: its results, the timers they
# start, and what those start in turn. The limit only guards against a hang:
# photos at the camera's resolution take long on a loaded machine.
ready='settle 240
wait 1
settle 240'
# The same for a photo on the live camera, with less of its time.
photo='settle 240
wait 0.5
settle 240'
# The recognised text of the first three pages of "Invoice March".
text_results="$allscans
wait 1
tap \"Invoice March\"
wait 1
$select_pages
$ready"

# An empty library: the empty lists, the settings pages, and a passcode
# turned on (the lock walk relaunches this home).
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
tap "$(t Setting_Defaultpdfsize)"
wait 1
{shot settings-pdf-size}
$back_from_pdf_size
wait 1
tap "$(t Setting_Emailtome)"
wait 1
{shot settings-email}
tap "$(t Button_Cancel)"
wait 1
tap "$(t Setting_Signature)"
wait 1
{shot signature-pad}
$strokes
wait 1
{shot signature-drawn}
tap "$(t Button_Save)"
wait 1
{shot settings-files-signed}
$back
wait 1
tap "$(t Setting_About)"
wait 1
{shot settings-about}
tap "$(t Setting_privacy_policy)"
settle 60
wait 1
{shot privacy}
tap "icon_back"
wait 1
$back
wait 1
tap "$(t Setting_WifiDrive)"
wait 1
{shot wifi}
$back
wait 1
tap "$(t Setting_Security)"
wait 1
{shot settings-security}
tap "$(t Setting_TurnOnPwd)"
wait 1
{shot passcode-enter}
type 1234
wait 3
{shot passcode-again}
type 1234
wait 3
{shot settings-security-on}
$back
wait 1
tap "$(t Setting_Sendfeedback)"
wait 1
{shot feedback}
STEPS

# The launch lock of that home: wrong codes (the third adds the biometric
# button), then the right one opens the library.
LUMADOC_BIOMETRY=faceid walk lock "$work/home-empty" <<STEPS
wait 1
{shot lock}
type 1111
wait 0.5
{shot wrong}
wait 2
type 1111
wait 2
type 1111
wait 2
{shot biometric}
type 1234
wait 2
{shot unlocked}
STEPS

# A library with folders and documents: the lists, their menus and sheets,
# the folder screen and the card that confirms deleting it.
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
$close_sort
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
{shot folder-more-menu}
tap "$folder_delete"
wait 1
{shot delete-folder}
tap "$(t Button_Cancel)"
wait 1
STEPS

# Selection and search.
walk find seeded <<STEPS
$allscans
wait 1
tap "navbar_icon_more"
wait 1
tap "$(t Alert_Select)"
wait 1
{shot select}
tap "$(t Button_Cancel)"
wait 1
$search
wait 1
{shot search}
type Inv
wait 1
{shot search-results}
STEPS

# A document of several pages: its screen in both forms, its sheets, the
# share sheet.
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
tap "$(t Button_Cancel)"
wait 1
tap "$(t Button_Share)"
$ready
{shot share}
tap "$(t Button_Cancel)"
wait 1
longpress "page1"
wait 1
{shot list-pressed}
STEPS

# The share screen's options: the format, the page sizes (in the tour's
# language, a size chosen) and the file sizes, then back to the share screen.
walk share-options seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
tap "$(t Button_Share)"
$ready
tap "optionsBtn"
wait 1
{shot options}
tap "chip_Legal"
wait 1
{shot options-legal}
tap "JPEG"
wait 1
{shot options-jpeg}
tap "optionsDoneBtn"
wait 1
{shot share-after}
STEPS

# The page picker: its new-document button and the documents.
walk move seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
$move_pages
wait 1
{shot pages}
STEPS

# A document's Move To and the card confirming it, naming the user's folder.
walk move-card seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
$doc_move
wait 1
tap "Receipts"
wait 1
tap "$(t Button_Save)"
wait 1
{shot move-card}
key escape
wait 1
STEPS

walk page seeded <<STEPS
$allscans
wait 1
tap "Invoice March"
wait 1
tap "page1"
$ready
{shot viewer}
tap "moreBtn"
wait 1
{shot viewer-more}
tap "$(t Button_AddSignature)"
wait 1
{shot signature-pad}
$strokes
tap "$(t Button_Save)"
$ready
{shot signature-place}
STEPS

# Text recognition of three pages: the results, the one-or-all chooser, the
# zoom viewer, the region screen, the delete and leave questions.
walk text seeded <<STEPS
$text_results
{shot results}
tap "$(t Button_OCRCS)"
wait 1
{shot chooser}
tap 10 200
wait 1
tap "fixBtn"
$ready
{shot zoom}
$([ "$pad" = 1 ] && echo 'tap "closeBtn"' || echo 'tap 195 420')
wait 2
tap "$(t Button_OCRLocal)"
$ready
{shot region}
tap "cancelBtn"
wait 1
tap "$(t Button_Delete)"
wait 1
{shot delete}
tap "$(t Button_Cancel)"
wait 1
tap "toolbar_icon_colse"
wait 1
{shot leave}
tap "$(t Button_Cancel)"
wait 1
STEPS

# Typing into the recognised text: the keyboard up with the text above it,
# typed words at its end, the keyboard closed.
walk text-typing seeded <<STEPS
$text_results
tap "batchOCRTextView"
wait 1
{shot typing}
type  Checked by hand.
key return
type Total 1200
wait 1
{shot typed}
tap "closeKeyboardBtn"
wait 1
{shot closed}
STEPS

# The camera: its first hint, the flash messages, batch mode with a page
# taken and its hint, automatic detection's toast and the hold-still label.
# Every second on the live camera is 15 frames to draw and look at, so the
# waits there are as short as the screen allows.
walk camera empty <<STEPS
$scan
wait 0.5
{shot open}
tap "FlashBtn"
wait 0.3
{shot flash-on}
wait 0.7
tap "FlashBtn"
wait 0.3
{shot flash-off}
wait 0.7
tap "batchBtn"
wait 0.3
tap "PhotoBtn"
$photo
{shot batch}
tap "autoDetectionBtn"
wait 0.3
{shot autodetect}
wait 0.9
{shot hold}
wait 1
settle 240
{shot auto-sheet}
STEPS

# Camera and photo library refused: the camera's alert shows from its second
# set-up on (closing the picker sets it up again), the photo library's from
# the second visit on. No frames come, so the single mode is looked at here,
# where it costs no camera time.
walk denied empty --photos-access denied --camera-access denied <<STEPS
$scan
wait 0.5
tap "singleBtn"
wait 0.3
{shot single}
tap "imageView"
wait 0.5
tap "$(t Button_Cancel)"
wait 0.5
{shot camera-alert}
tap "$(t alert_DontAllow)"
wait 1
tap "imageView"
wait 1
{shot photos-alert}
STEPS

# The photo library with pictures: the grid, a choice of two, the album
# list, an album, the preview, then the review of the two pictures with its
# More sheet, the delete-or-retake question and the question on leaving.
walk picker empty --photos "$photos" <<STEPS
$scan
wait 0.5
tap "imageView"
settle 240
wait 1
{shot grid}
tap "select1"
tap "select3"
wait 0.5
{shot chosen}
tap "$(t Picker_Preview)"
settle 240
wait 1
{shot preview}
tap "$(st Back)"
wait 1
tap "albumTitle"
wait 1
{shot albums}
tap "Receipts"
settle 240
wait 1
{shot album}
tap "$(t Button_Done)(2)"
$ready
{shot review}
tap "$(t Button_More)"
wait 1
{shot review-more}
$review_more_close
wait 1
tap "$(t Normal_Delete)"
wait 1
{shot review-delete}
tap "$(t Button_Cancel)"
wait 1
tap "icon_back"
wait 1
{shot review-leave}
STEPS

# Recent with the iCloud card of a home updated from an older version, the
# rating prompt (it shows when a document opens after the second new one),
# then the backup entry of a home updated from an older version with
# no account chosen: the service chooser (iPhone) or the sign-in page (iPad).
walk rate older <<STEPS
wait 1
{shot recent-card}
$allscans
wait 1
tap "Invoice March"
wait 2
{shot prompt}
tap "cancelBtn"
wait 1
$([ "$pad" = 0 ] && echo "$back")
wait 1
$settings
wait 1
{shot settings-backup-row}
tap "$(t Setting_Backup)"
wait 1
{shot backup-chooser}
STEPS

# The backup page of a Dropbox and of a Google Drive account, its account
# sheet and the restore question.
for service in dropbox google; do
  if [ "$service" = dropbox ]; then home=account; else home=google; fi
  walk "backup-$service" "$home" <<STEPS
$settings
wait 1
tap "$(t Setting_Backup)"
wait 1
{shot page}
tap "navbar_icon_more"
wait 1
{shot account}
tap "$(t Button_Cancel)"
wait 1
tap "$(t Backup_restore)"
wait 1
{shot restore}
tap "$(t Button_Cancel)"
wait 1
STEPS
done

# The page road: two pages in batch, the review, crop and filter screens,
# the save sheet and its name prompt. Photos come at the camera's
# resolution; each step waits for the work on them to finish.
walk scan empty <<STEPS
$scan
wait 0.5
tap "batchBtn"
wait 0.3
tap "PhotoBtn"
$photo
tap "PhotoBtn"
$photo
tap "imageView"
$ready
wait 1
{shot review}
tap "$(t Button_Adjust)"
$ready
{shot crop}
tap "NextBtn"
$ready
{shot filter}
tap "saveBtn"
$ready
wait 1
{shot save}
tap "$(t Button_Save)"
$ready
wait 1
{shot name}
STEPS

# Turned: the iPad in landscape, a phone in a window wider than tall (its
# portrait screen drawn whole, letterboxed): the library, a document, the page
# viewer and its menu, text recognition with its menu, the settings, and the
# camera with its crop screen.
if [ "$pad" = 1 ]; then turned='turn landscape'; else turned='resize 1000 600'; fi
walk turned seeded <<STEPS
wait 1
$turned
wait 1
{shot turned-recent}
$allscans
wait 1
{shot turned-allscans}
tap "Invoice March"
wait 1
{shot turned-document}
tap "page1"
$ready
{shot turned-viewer}
tap "moreBtn"
wait 1
{shot turned-viewer-more}
STEPS

walk turned-text seeded <<STEPS
wait 1
$turned
wait 1
$allscans
wait 1
tap "Invoice March"
wait 1
$select_pages
$ready
{shot turned-results}
tap "$(t Button_OCRExport)"
wait 1
{shot turned-results-export}
STEPS

walk turned-scan seeded <<STEPS
wait 1
$turned
wait 1
$scan
wait 0.5
{shot turned-camera}
tap "PhotoBtn"
$photo
tap "imageView"
$ready
wait 1
{shot turned-crop}
tap "NextBtn"
$ready
wait 1
{shot turned-filter}
tap "tuneBtn"
wait 1
{shot turned-adjust}
STEPS

walk turned-settings seeded <<STEPS
wait 1
$turned
wait 1
$settings
wait 1
{shot turned-settings}
tap "$(t Setting_Scan)"
wait 1
{shot turned-settings-scan}
STEPS

# The iPad's side bar opened by its menu button over the lists: an entry
# chosen in it, opened again and turned while open.
if [ "$pad" = 1 ]; then
walk sidebar seeded <<STEPS
wait 1
tap "sliderBtn"
wait 1
{shot open-recent}
tap "$(t Home_All_Scan)"
wait 1
{shot chosen-allscans}
tap "sliderBtn"
wait 1
{shot open-allscans}
turn landscape
wait 1
{shot turned-open}
turn portrait
wait 1
{shot turned-back}
STEPS
fi

# The iPad turned while the passcode pages, the launch lock, the backup pages
# and the photo picker are open: each shot after a turn, with what was typed
# or opened before the turn kept after it.
if [ "$pad" = 1 ]; then
walk turned-passcode seeded <<STEPS
$settings
wait 1
tap "$(t Setting_Security)"
wait 1
tap "$(t Setting_TurnOnPwd)"
wait 1
turn landscape
wait 1
{shot turned-passcode-new}
type 12
wait 1
turn portrait
wait 1
{shot turned-passcode-typed}
type 34
wait 1
turn landscape
wait 1
{shot turned-passcode-again}
type 1234
wait 3
tap "$(t Setting_ChangePw)"
wait 1
turn portrait
wait 1
turn landscape
wait 1
{shot turned-passcode-change}
type 1234
wait 1
type 5678
wait 1
type 5678
wait 3
tap "$(t Setting_TurnOffPwd)"
wait 1
turn portrait
wait 1
{shot turned-passcode-off}
type 5678
wait 3
STEPS

# The lock of the home the empty walk gave a passcode: turned, the wrong
# codes with the biometric button, turned back, then unlocked turned.
LUMADOC_BIOMETRY=faceid walk turned-lock "$work/home-empty" <<STEPS
wait 1
turn landscape
wait 1
{shot turned-lock}
type 1111
wait 2
type 1111
wait 2
type 1111
wait 2
{shot turned-lock-biometric}
turn portrait
wait 1
{shot turned-lock-biometric-back}
turn landscape
wait 1
type 1234
wait 2
{shot turned-lock-unlocked}
STEPS

# The backup pages turned: the sign-in card, a Dropbox account's page with its
# account sheet (opened in one orientation, shown in the other) and the restore
# question, a Google Drive account's page.
# The account's home signed out: the iPad shows the sign-in card.
walk turned-backup-chooser signedout <<STEPS
$settings
wait 1
tap "$(t Setting_Backup)"
wait 1
turn landscape
wait 1
{shot turned-backup-chooser}
STEPS
walk turned-backup-dropbox account <<STEPS
$settings
wait 1
tap "$(t Setting_Backup)"
wait 1
turn landscape
wait 1
{shot turned-backup-page}
tap "navbar_icon_more"
wait 1
turn portrait
wait 1
turn landscape
wait 1
{shot turned-backup-account}
tap "$(t Button_Cancel)"
wait 1
tap "$(t Backup_restore)"
wait 1
turn portrait
wait 1
turn landscape
wait 1
{shot turned-backup-restore}
tap "$(t Button_Cancel)"
wait 1
STEPS
walk turned-backup-google google <<STEPS
$settings
wait 1
tap "$(t Setting_Backup)"
wait 1
turn landscape
wait 1
{shot turned-backup-google}
STEPS

# The photo picker turned: the grid, the album list opened in landscape and
# turned to portrait, an album, the preview turned, the crop screen of the
# picture chosen.
walk turned-picker empty --photos "$photos" <<STEPS
$scan
wait 0.5
tap "imageView"
settle 240
wait 1
turn landscape
wait 1
{shot turned-picker-grid}
tap "albumTitle"
wait 1
{shot turned-picker-albums}
turn portrait
wait 1
{shot turned-picker-albums-back}
tap "Receipts"
settle 240
wait 1
turn landscape
wait 1
{shot turned-picker-album}
tap "select1"
wait 0.5
tap "$(t Picker_Preview)"
settle 240
wait 1
{shot turned-picker-preview}
turn portrait
wait 1
{shot turned-picker-preview-back}
tap "$(st Back)"
wait 1
turn landscape
wait 1
tap "$(t Button_Done)(1)"
$ready
wait 1
{shot turned-picker-crop}
STEPS
fi

# A batch and its Adjust tab: on the iPad the camera turned to landscape with
# the batch counter on its thumbnail after one photo, a second photo, the
# review and its crop screen still in landscape (Next goes on from it), then,
# upright again, the filter screen of two pages with the Adjust tab open, its
# apply toggle shown and the slider dragged; drawn at twice the scale, where a
# taller script's line gains a point.
case "$device" in
  ipad) batch_turn='turn landscape' batch_upright='turn portrait' slider_drag='drag 512 1299 800 1299' ;;
  iphone-se) batch_turn='wait 0' batch_upright='wait 0' slider_drag='drag 187 620 290 620' ;;
  *) batch_turn='wait 0' batch_upright='wait 0' slider_drag='drag 195 763 300 763' ;;
esac
walk batch-adjust empty --scale 2 <<STEPS
$batch_turn
wait 1
$scan
wait 0.5
tap "batchBtn"
wait 0.3
tap "PhotoBtn"
$photo
{shot batch-one}
wait 1
tap "PhotoBtn"
$photo
{shot batch-two}
tap "imageView"
$ready
wait 1
tap "$(t Button_Adjust)"
$ready
{shot batch-crop}
tap "NextBtn"
$ready
$batch_upright
wait 1
{shot batch-filter}
tap "tuneBtn"
wait 1
{shot batch-adjust}
$slider_drag
wait 1
{shot batch-adjust-dragged}
STEPS

# The mail composer with the six pages of a document as JPEG: every
# attachment named, emoji in the subject, typing in the body, a recipient
# that is not an address refused, and Cancel on the changed mail asking
# before it deletes the draft.
walk compose six <<STEPS
$allscans
wait 1
tap "Six Pages"
wait 1
tap "$(t Button_Share)"
$ready
tap "optionsBtn"
wait 1
tap "JPEG"
wait 1
tap "optionsDoneBtn"
wait 1
tap "share_email"
$ready
wait 1
{shot compose-six}
tap "mailSubject"
key end
type  📄✅
tap "mailBody"
type Hello
key return
wait 1
{shot compose-typed}
tap "mailTo"
type bob
tap "$(st Send)"
wait 1
{shot compose-refused}
tap "$(st OK)"
wait 1
tap "$(st Cancel)"
wait 1
{shot compose-cancel}
tap "$(st Mail_DeleteDraft)"
wait 1
STEPS
