// Every screen that more than one place opens, opened from each of those
// places on each device, in the whole app (every screen registered, the real
// tab-bar shell or iPad shell, a seeded library) and driven with taps as a
// user does: its bar is drawn with its buttons where a tap reaches them, its
// main action changes the stored rows, and closing it brings back the screen
// it was opened from. Screenshots go to $LUMADOC_SHOTS when it is set.
#include "shell/VQTabBarController.h"
#include "store/Localization.h"
#include "tests/doors/CropOutlines.h"
#include "tests/doors/WholeAppTest.h"

#include <functional>

#include "platform/auth/LocalAuthentication.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/Audit.h"
#include "platform/uikit/ScrollView.h"
#include "settings/VQPasscode.h"
#include "tests/support/FakeCloudServer.h"
#include "tests/support/TempHome.h"

namespace {

struct Door {
    std::string screen;  // the screen opened
    std::string from;    // the place it is opened from
    std::string device;  // iphone, iphone-se or ipad
    std::vector<std::string> seed;  // seed-library arguments
    std::string open;    // script steps from launch to the screen
    std::vector<std::string> bar;   // texts or identifiers its bar shows, each within a tap's reach
    std::string act;     // the main action
    std::string query;   // a query of the store (or "default:KEY", "file:PATH", "dir:PATH" of the home) after it ...
    std::string rows;    // ... and what it must answer (kChanged: anything but its answer before)
    std::string close;   // steps that close it (may be empty when the action closes it)
    std::vector<std::string> back;  // what the screen it came from shows again, within reach
    std::vector<std::string> shown = {};  // what the main action shows, within reach, before closing
    bool backupAccount = false;  // a home updated from an old version, signed in to a backup account
    // The page files after the main action (WholeAppTest::pageFiles), when it rewrites a page.
    std::string pageFiles = "";
    std::vector<std::string> gone = {};  // what no longer shows once closed (the screen left)
};

const std::string kChanged = "(changed)";
// Ways in used by many doors.
const std::string kPhoneDoc = "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\n";
const std::string kPhoneViewer = kPhoneDoc + "tap \"page1\"\nwait 2\n";
const std::string kPhoneSelection = kPhoneDoc + "tap \"Select\"\nwait 1\ntap \"selectPage1\"\n";
// The list form's long-press menu of the first page (its Share, the first
// item, lies at 83,400: the tool bar's Share shows the same text).
const std::string kPhoneMenu = kPhoneDoc + "longpress \"page1\"\nwait 1\n";
const std::string kPadDoc = "wait 1\ntap \"Trip\"\nwait 1\n";
const std::string kPadViewer = kPadDoc + "tap \"page2\"\nwait 2\n";
// Recognition runs on background workers: the virtual clock gives them time.
const std::string kRecognise = "settle\nwait 90\n";
const std::vector<std::string> kTrip = {"--doc", "Trip:3"};
const std::vector<std::string> kTrip6 = {"--doc", "Trip:6"};
// The first page's stored text, once it is recognised and saved.
const std::string kFirstPageText =
    "select count(*) from VqFile where fileOrder = 1 and isDelete != '1' and length(fileOther1) > 0";
const std::string kSecondPageText =
    "select count(*) from VqFile where fileOrder = 2 and isDelete != '1' and length(fileOther1) > 0";
// The signature is kept and the page it was placed on was written anew
// (page files are named by the time they were written).
const std::string kSignedSecondPage =
    "select ifnull(other3, '') || ':' || name from Setting, VqFile where fileOrder = 2 and isDelete != '1'";
const std::string kSignedFirstPage =
    "select ifnull(other3, '') || ':' || name from Setting, VqFile where fileOrder = 1 and isDelete != '1'";
// The pad's Save opens the placement; its Save signs the page and goes back.
const std::string kPlace = "tap \"Save\"\nwait 2\ntap \"Save\"\nwait 2\nsettle\n";
const std::string kPageOrder =
    "select group_concat(filePk) from (select filePk from VqFile where isDelete != '1' order by fileOrder)";
// Page 1 moved to the third place: its number below it, then the new place.
const std::string kMoveFirstPage = "tap \"reorderBtn1\"\nwait 1\nkey backspace\ntype 3\ntap \"Save\"\nwait 1\ntap \"Save\"\nwait 2\n";
// A stroke across the pad.
const std::string kDrawPad = "drag 380 500 620 600\nwait 1\n";
// The same on the phone's pad, which turns the screen to landscape.
const std::string kDrawPhonePad = "drag 300 150 550 250\nwait 1\n";

// The pages' file names: a page written anew gets a new one.
// One rewrite of the first or the second page of Trip:3: one new file with
// the page's own order digits, the older file kept until the next launch.
const std::string kFirstRewritten = "1001.jpg,1001.jpg,1002.jpg,1003.jpg";
const std::string kSecondRewritten = "1001.jpg,1002.jpg,1002.jpg,1003.jpg";
const std::string kPageNames =
    "select group_concat(name) from (select name from VqFile where isDelete != '1' order by fileOrder)";
// Crop, then filter, then save: the page is written anew.
const std::string kCropAndSave = "settle\nwait 1\ntap \"Filter\"\nsettle\nwait 1\ntap \"saveBtn\"\nsettle\nwait 2\n";
const std::string kPadCropAndSave = "settle\nwait 1\ntap \"NextBtn\"\nsettle\nwait 1\ntap \"saveBtn\"\nsettle\nwait 2\n";
// The share sheet's More saves the export into the home's Saved folder.
const std::string kShareSave = "tap \"More\"\nwait 1\ntap \"Save to Folder\"\nsettle\nwait 1\n";
const std::vector<std::string> kShareBar = {"Cancel", "Email", "Print", "More"};
// Each document's folder (or "-"), by name.
const std::string kDocFolders =
    "select group_concat(folder) from (select ifnull(f.name, '-') as folder from VqDoc d left join VqFolder f "
    "on d.doc_folder = f.Z_PK where d.isDelete != '1' order by d.name, folder)";
const std::vector<std::string> kTripAndWork = {"--folder", "Work", "--doc", "Trip:3"};
// A picker's choice of the folder Work, saved and confirmed.
const std::string kPickWork = "tap \"Work\"\nwait 1\ntap \"saveBtn\"\nwait 1\ntap \"Save\"\nwait 2\n";
const std::string kPadPickWork = "tap \"Work\"\nwait 1\ntap \"Save\"\nwait 1\ntap \"Save\"\nwait 2\n";
const std::string kLiveDocs = "select count(*) from VqDoc where isDelete != '1'";
const std::string kLivePages = "select count(*) from VqFile where isDelete != '1'";
const std::string kSettingsFile = "file:Documents/DefaultSet.plist";
// The pages of each document, by name.
const std::string kPagesPerDoc =
    "select group_concat(n) from (select d.name || ':' || count(f.filePk) as n from VqDoc d left join VqFile f "
    "on f.fileFk = d.docPk and f.isDelete != '1' where d.isDelete != '1' group by d.docPk order by d.name)";
const std::vector<std::string> kOtherAndTrip = {"--doc", "Other:1", "--doc", "Trip:3"};
// A photo taken by hand and held up for review: the crop screen.
// Each moment the camera is open costs a frame's analysis every 1/15 s.
const std::string kTakeAndReview = "tap \"PhotoBtn\"\nsettle\nwait 0.5\ntap \"imageView\"\nsettle\nwait 1\n";
const std::string kPhoneCapture = "tap \"scan\"\nwait 0.5\n" + kTakeAndReview;
const std::string kPadCapture = "wait 1\ntap \"addPageBtn\"\nwait 0.5\n" + kTakeAndReview;
// Two photos in batch mode held up for review.
const std::string kPadReview = "wait 1\ntap \"addPageBtn\"\nwait 0.5\ntap \"batchBtn\"\nwait 0.3\ntap \"PhotoBtn\"\nsettle\n"
                               "wait 0.5\n" + kTakeAndReview;
// The name offered for a new scan, taken.
const std::string kTakeName = "tap \"OK\"\nsettle\nwait 2\n";
const std::string kPhoneSettings = "tap \"navbar_icon_setting\"\nwait 1\n";
const std::string kPadSettings = "wait 1\ntap \"settingsBtn\"\nwait 1\n";
// The scan page's camera mode, from batch to single.
const std::string kCameraMode = "select openCameraWith from Setting";
const std::string kSingleMode = "tap \"Open Camera In\"\nwait 1\ntap \"Single Mode\"\nwait 1\n";
// A passcode set and confirmed.
const std::string kSetPasscode = "tap \"Turn Passcode On\"\nwait 1\ntype 1234\nwait 1\ntype 1234\nwait 2\n";
const std::string kPasscodeSet = "select length(passcode) > 0 from Setting";
const std::string kPhoneWorkFolder = "tap \"All Scans\"\nwait 1\ntap \"Work\"\nwait 1\n";
const std::vector<std::string> kWorkWithTwo = {"--folder", "Work", "--doc", "Trip@Work:2", "--doc", "Tour@Work:1"};
// The privacy page opened from About, and closed again.
const std::string kOpenPrivacy = "tap \"Privacy Policy\"\nsettle\nwait 2\n";
const std::string kClosePage = "tap \"icon_back\"\nwait 1\n";
const std::string kWiFiOn = "tap \"switchBtn\"\nsettle\nwait 1\n";
// The backup account's menu: Sign Out forgets the account.
const std::string kSignOut = "tap \"navbar_icon_more\"\nwait 1\ntap \"Sign Out\"\nwait 2\n";
const std::string kBackupType = "select backupType from Setting";
const std::string kPhoneLibraryMore = "tap \"All Scans\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\n";

const std::vector<Door> kDoors = {
    // Recognition results.
    {"recognition", "viewer", "iphone", kTrip, kPhoneViewer + "tap \"ocrBtn\"\nwait 1\n",
     {"Recognized Text", "Save"}, kRecognise + "tap \"Save\"\nwait 1\n", kFirstPageText, "1", "",
     {"ocrBtn", "1/3"}},
    {"recognition", "selection", "iphone", kTrip, kPhoneSelection + "tap \"ocrBtn\"\nwait 1\n",
     {"Recognized Text", "Save"}, kRecognise + "tap \"Save\"\nwait 1\n", kFirstPageText, "1", "",
     {"selectPage1", "ocrBtn"}},
    {"recognition", "page menu", "iphone", kTrip, kPhoneMenu + "tap \"OCR\"\nwait 1\n",
     {"Recognized Text", "Save"}, kRecognise + "tap \"Save\"\nwait 1\n", kFirstPageText, "1", "",
     {"page1", "Select"}},
    {"recognition", "viewer", "ipad", kTrip, kPadViewer + "tap \"ocrBtn\"\nwait 1\n",
     {"Recognized Text", "Save"}, kRecognise + "tap \"Save\"\nwait 1\n", kSecondPageText, "1", "",
     {"ocrBtn", "2/3"}},
    // The signature pad.
    {"signature pad", "viewer", "ipad", kTrip,
     kPadViewer + "tap \"moreBtn\"\nwait 1\ntap \"Add Signature\"\nwait 1\n", {"Clear", "Save"},
     kDrawPad + kPlace, kSignedSecondPage, kChanged, "", {"moreBtn", "2/3"}, {}, false, kSecondRewritten},
    {"signature pad", "viewer", "iphone", kTrip,
     kPhoneViewer + "tap \"moreBtn\"\nwait 1\ntap \"Add Signature\"\nwait 1\n", {"Clear", "Save"},
     kDrawPhonePad + kPlace, kSignedFirstPage, kChanged, "", {"moreBtn", "1/3"}, {}, false, kFirstRewritten},
    // Reorder.
    {"reorder", "document", "iphone", kTrip, kPhoneDoc + "tap \"More\"\nwait 1\ntap \"Reorder\"\nwait 1\n",
     {"Cancel", "Reorder", "Save"}, kMoveFirstPage, kPageOrder, kChanged, "", {"page1", "Select"}},
    {"reorder", "viewer", "iphone", kTrip, kPhoneViewer + "tap \"moreBtn\"\nwait 1\ntap \"Reorder\"\nwait 1\n",
     {"Cancel", "Reorder", "Save"}, kMoveFirstPage, kPageOrder, kChanged, "", {"moreBtn", "1/3"}},
    {"reorder", "document pane", "ipad", kTrip, kPadDoc + "tap \"More\"\nwait 1\ntap \"Reorder\"\nwait 1\n",
     {"Cancel", "Reorder", "Save"}, kMoveFirstPage, kPageOrder, kChanged, "", {"page1", "navbar_icon_rename"}},
    {"reorder", "viewer", "ipad", kTrip, kPadViewer + "tap \"moreBtn\"\nwait 1\ntap \"Reorder\"\nwait 1\n",
     {"Cancel", "Reorder", "Save"}, kMoveFirstPage, kPageOrder, kChanged, "", {"moreBtn", "2/3"}},
    {"page viewer", "document", "iphone", kTrip, kPhoneViewer,
     {"backBtn", "1/3", "adjustBtn", "ocrBtn", "rotateBtn", "shareBtn", "saveBtn", "moreBtn"},
     "tap \"rotateBtn\"\nsettle\nwait 2\n", kPageNames, kChanged, "tap \"backBtn\"\nwait 2\n", {"page1", "Select"}, {},
     false, kFirstRewritten},
    // A turn in the iPad viewer writes the page once, named by its own order.
    {"page viewer turn", "document pane", "ipad", kTrip, kPadViewer, {"cancelBtn", "2/3", "rotationBtn"},
     "tap \"rotationBtn\"\nsettle\nwait 2\n", kPageNames, kChanged, "tap \"cancelBtn\"\nwait 2\n",
     {"page2", "navbar_icon_rename"}, {}, false, kSecondRewritten},
    // Crop and filter.
    {"crop and filter", "viewer", "iphone", kTrip, kPhoneViewer + "tap \"adjustBtn\"\n", {"Cancel", "Filter"},
     kCropAndSave, kPageNames, kChanged, "", {"moreBtn", "1/3"}, {}, false, kFirstRewritten},
    {"crop and filter", "viewer", "ipad", kTrip, kPadViewer + "tap \"filterBtn\"\n", {"cancelBtn", "NextBtn"},
     kPadCropAndSave, kPageNames, kChanged, "", {"moreBtn", "2/3"}, {}, false, kSecondRewritten},
    // Share.
    {"share", "document", "iphone", kTrip, kPhoneDoc + "tap \"Share\"\nsettle\nwait 1\n", kShareBar, kShareSave,
     "dir:Saved", kChanged, "tap \"Cancel\"\nwait 1\n", {"page1", "Select"}},
    {"share", "viewer", "iphone", kTrip, kPhoneViewer + "tap \"shareBtn\"\nsettle\nwait 1\n", kShareBar, kShareSave,
     "dir:Saved", kChanged, "tap \"Cancel\"\nwait 1\n", {"moreBtn", "1/3"}},
    {"share", "page selection", "iphone", kTrip, kPhoneSelection + "tap \"shareBtn\"\nsettle\nwait 1\n", kShareBar,
     kShareSave, "dir:Saved", kChanged, "tap \"Cancel\"\nwait 1\n", {"selectPage1", "shareBtn"}},
    {"share", "page menu", "iphone", kTrip, kPhoneMenu + "tap 83 400\nsettle\nwait 1\n", kShareBar, kShareSave,
     "dir:Saved", kChanged, "tap \"Cancel\"\nwait 1\n", {"page1", "Select"}},
    {"share", "document pane", "ipad", kTrip, kPadDoc + "tap \"Share\"\nsettle\nwait 1\n", kShareBar, kShareSave,
     "dir:Saved", kChanged, "tap \"Cancel\"\nwait 1\n", {"page1", "navbar_icon_rename"}},
    {"share", "viewer", "ipad", kTrip, kPadViewer + "tap \"shareBtn\"\nsettle\nwait 1\n", kShareBar, kShareSave,
     "dir:Saved", kChanged, "tap \"Cancel\"\nwait 1\n", {"moreBtn", "2/3"}},
    // Crop and filter right after a capture.
    {"crop and filter", "camera", "iphone", kTrip, kPhoneCapture, {"Cancel", "Filter"},
     kCropAndSave + kTakeName, kLiveDocs, "2", "", {"page1", "Select"}},
    {"crop and filter", "camera", "ipad", kTrip, kPadCapture, {"cancelBtn", "NextBtn"},
     kPadCropAndSave + kTakeName, kLiveDocs, "2", "", {"page1", "navbar_icon_rename"}},
    // Crop and filter from the review of a batch: its Save and the name end it.
    {"crop and filter", "review", "ipad", kTrip, kPadReview + "tap \"Adjust\"\nsettle\nwait 1\n",
     {"cancelBtn", "NextBtn"}, kPadCropAndSave + "tap \"Save\"\nsettle\nwait 2\n" + kTakeName, kLiveDocs, "2", "",
     {"page1", "navbar_icon_rename"}},
    // The move and copy pickers.
    {"move picker", "document", "iphone", kTripAndWork, kPhoneDoc + "tap \"More\"\nwait 1\ntap \"Move\"\nwait 1\n",
     {"Cancel", "saveBtn", "Work"}, kPickWork, kDocFolders, "Work", "",
     {"navbar_icon_more", "Work"}},  // the document left the list it was opened from
    {"copy picker", "library selection", "iphone", kTripAndWork,
     kPhoneLibraryMore + "tap \"Select\"\nwait 1\ntap \"Trip\"\nwait 1\ntap \"toolbar_icon_more\"\nwait 1\ntap \"Copy\"\nwait 1\n",
     {"Cancel", "saveBtn", "Work"}, kPickWork, kDocFolders, "-,Work", "",
     {"navbar_icon_more", "Trip"}},
    {"move picker", "document pane", "ipad", kTripAndWork, kPadDoc + "tap \"Move\"\nwait 1\n",
     {"Cancel", "Save", "Work"}, kPadPickWork, kDocFolders, "Work", "",
     {"page1", "navbar_icon_rename"}},
    {"copy picker", "document pane", "ipad", kTripAndWork, kPadDoc + "tap \"Copy\"\nwait 1\n",
     {"Cancel", "Save", "Work"}, kPadPickWork, kDocFolders, "-,Work", "",
     {"page1", "navbar_icon_rename"}},
    {"move picker", "page selection", "iphone", kOtherAndTrip,
     kPhoneSelection + "tap \"moreBtn\"\nwait 1\ntap \"Move\"\nwait 1\n", {"Cancel", "Other"},
     "tap \"Other\"\nwait 1\ntap \"Save\"\nwait 2\n", kPagesPerDoc, "Other:2,Trip:2", "", {"page1", "Select"}},
    {"copy picker", "page selection", "iphone", kOtherAndTrip,
     kPhoneSelection + "tap \"moreBtn\"\nwait 1\ntap \"Copy\"\nwait 1\n", {"Cancel", "Other"},
     "tap \"Other\"\nwait 1\ntap \"Save\"\nwait 2\n", kPagesPerDoc, "Other:2,Trip:3", "", {"page1", "Select"}},
    {"move picker", "page selection", "ipad", kOtherAndTrip,
     kPadDoc + "tap \"allscans_navbar_select\"\nwait 1\ntap \"selectPage1\"\ntap \"Button_Move\"\nwait 1\n",
     {"Cancel", "Other"}, "tap \"Other\"\nwait 1\ntap \"Save\"\nwait 2\n", kPagesPerDoc,
     "Other:2,Trip:2", "", {"page1", "navbar_icon_rename"}},
    {"copy picker", "page selection", "ipad", kOtherAndTrip,
     kPadDoc + "tap \"allscans_navbar_select\"\nwait 1\ntap \"selectPage1\"\ntap \"Button_Copy\"\nwait 1\n",
     {"Cancel", "Other"}, "tap \"Other\"\nwait 1\ntap \"Save\"\nwait 2\n", kPagesPerDoc,
     "Other:2,Trip:3", "", {"page1", "navbar_icon_rename"}},
    // Selection.
    {"selection", "library pane", "ipad", kTrip,
     "wait 1\ntap \"allScansBtn\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\ntap \"Select\"\nwait 1\ntap \"Trip\"\nwait 1\n",
     {"Cancel", "Deselect All", "Button_Share", "Button_Delete"},
     // With only the Starred folder left, nothing can be selected: the pane closes.
     "tap \"Button_Delete\"\nwait 1\ntap \"Delete\"\nwait 2\n", kLiveDocs, "0", "",
     {"navbar_icon_more", "addPageBtn"}},
    {"selection", "library", "iphone", kTrip,
     kPhoneLibraryMore + "tap \"Select\"\nwait 1\ntap \"Trip\"\nwait 1\n", {"Cancel", "toolbar_icon_delete"},
     // With only the Starred folder left, nothing can be selected: the screen closes.
     "tap \"toolbar_icon_delete\"\nwait 1\ntap \"Delete\"\nwait 2\n", kLiveDocs, "0", "",
     {"navbar_icon_more"}},
    {"page selection", "document", "iphone", kTrip, kPhoneSelection, {"Cancel", "deleteBtn", "ocrBtn"},
     "tap \"deleteBtn\"\nwait 1\ntap \"Delete\"\nwait 2\n", kLivePages, "2", "tap \"Cancel\"\nwait 1\n", {"page1", "Select"}},
    {"page selection", "document pane", "ipad", kTrip,
     kPadDoc + "tap \"allscans_navbar_select\"\nwait 1\ntap \"selectPage1\"\n", {"Cancel", "Select All", "Delete"},
     "tap \"Delete\"\nwait 1\ntap \"Delete\"\nwait 2\n", kLivePages, "2", "tap \"Cancel\"\nwait 1\n", {"page1", "navbar_icon_rename"}},
    // The sort sheet.
    {"sort sheet", "library More", "iphone", kTrip, kPhoneLibraryMore + "tap \"Sort By\"\nwait 1\n",
     {"Cancel", "Save", "Name"}, "tap \"Name\"\nwait 1\ntap \"Save\"\nwait 2\n", kSettingsFile, kChanged, "",
     {"navbar_icon_more"}},
    {"sort sheet", "library pane", "ipad", kTrip, "tap \"allScansBtn\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\ntap \"allScanSortBtn\"\nwait 1\n",
     {"Save", "Name"}, "tap \"Name\"\nwait 1\ntap \"Save\"\nwait 2\n", kSettingsFile, kChanged, "",
     {"navbar_icon_more", "addPageBtn"}},
    {"sort sheet", "search's folder pane", "ipad", {"--folder", "Work", "--doc", "Trip@Work:2", "--doc", "Tour@Work:1"},
     // The search field shows the word too: the result row is tapped by its place.
     "wait 1\ntap \"Search\"\nwait 1\ntype Work\nwait 1\ntap 246 432\nwait 1\ntap \"navbar_icon_more\"\nwait 1\n"
     "tap \"Sort By\"\nwait 1\n",
     {"Save", "Name"}, "tap \"Name\"\nwait 1\ntap \"Save\"\nwait 2\n", kSettingsFile, kChanged, "",
     {"navbar_icon_more", "Tour"}},
    {"sort sheet", "search's folder screen", "iphone", kWorkWithTwo,
     // The search field shows the word too: the result row is tapped by its place.
     "tap \"All Scans\"\nwait 1\ntap \"Search\"\nwait 1\ntype Work\nwait 1\ntap 195 212\nwait 1\n"
     "tap \"navbar_icon_more\"\nwait 1\ntap \"Sort By\"\nwait 1\n",
     {"Cancel", "Save", "Name"}, "tap \"Name\"\nwait 1\ntap \"Save\"\nwait 2\n", kSettingsFile, kChanged, "",
     {"navbar_icon_more", "Tour"}},
    // The settings pages, from the phone's gear and the iPad side bar.
    {"settings about", "gear", "iphone", kTrip, kPhoneSettings + "tap \"About\"\nwait 1\n",
     {"icon_back", "Privacy Policy"}, kOpenPrivacy, "", "", kClosePage + kClosePage, {"Scan", "About"},
     {"webView", "icon_back"}},
    {"settings about", "side bar", "ipad", kTrip, kPadSettings + "tap \"About\"\nwait 1\n", {"Privacy Policy"},
     kOpenPrivacy, "", "", kClosePage, {"Privacy Policy", "Scan", "About"}, {"webView", "icon_back"}},
    {"settings Wi-Fi", "gear", "iphone", kTrip, kPhoneSettings + "tap \"Wi-Fi Transfer\"\nwait 1\n",
     {"icon_back", "switchBtn"}, kWiFiOn, "default:WiFiDrive", "1", kClosePage, {"Scan", "Wi-Fi Transfer"},
     {"addressCopyBtn"}},
    {"settings Wi-Fi", "side bar", "ipad", kTrip, kPadSettings + "tap \"Wi-Fi Transfer\"\nwait 1\n",
     {"switchBtn"}, kWiFiOn, "default:WiFiDrive", "1", "", {"Scan", "Wi-Fi Transfer"}, {"addressCopyBtn"}},
    {"settings backup", "gear", "iphone", kTrip, kPhoneSettings + "tap \"Backup\"\nwait 1\n",
     {"icon_back", "navbar_icon_more", "Back Up Now", "Restore"}, kSignOut, kBackupType, "", "",
     {"Scan", "Backup"}, {}, true},
    // Signed out, the side bar's pane offers the two services' sign-ins.
    {"settings backup", "side bar", "ipad", kTrip, kPadSettings + "tap \"Backup\"\nwait 1\n",
     {"navbar_icon_more", "Back Up Now", "Restore"}, kSignOut, kBackupType, "", "",
     {"Scan", "Backup", "Dropbox", "Google Drive"}, {}, true},
    {"settings scan", "gear", "iphone", kTrip, kPhoneSettings + "tap \"Scan\"\nwait 1\n",
     {"icon_back", "Start with Camera", "Open Camera In", "Default Filter"}, kSingleMode, kCameraMode, "1",
     "tap \"icon_back\"\nwait 1\n", {"Scan", "Security"}},
    {"settings scan", "side bar", "ipad", kTrip, kPadSettings + "tap \"Scan\"\nwait 1\n",
     {"Start with Camera", "Open Camera In", "Default Filter"}, kSingleMode, kCameraMode, "1", "",
     {"Scan", "Security"}},
    {"settings security", "gear", "iphone", kTrip, kPhoneSettings + "tap \"Security\"\nwait 1\n",
     {"icon_back", "Turn Passcode On"}, kSetPasscode, kPasscodeSet, "1", "tap \"icon_back\"\nwait 1\n",
     {"Scan", "Security"}},
    {"settings security", "side bar", "ipad", kTrip, kPadSettings + "tap \"Security\"\nwait 1\n",
     {"Turn Passcode On"}, kSetPasscode, kPasscodeSet, "1", "", {"Scan", "Security"}},
    // The settings pages: the signature pad of Files, drawn and kept.
    {"settings signature", "gear", "iphone", kTrip,
     "tap \"All Scans\"\nwait 1\ntap \"navbar_icon_setting\"\nwait 1\ntap \"Files\"\nwait 1\ntap \"Signature\"\nwait 1\n", {"Clear", "Save"},
     kDrawPhonePad + "tap \"Save\"\nwait 2\n", "select ifnull(other3, '') from Setting", kChanged, "",
     {"Email to Me", "Signature"}},
    {"settings signature", "side bar", "ipad", kTrip, "wait 1\ntap \"settingsBtn\"\nwait 1\ntap \"Files\"\nwait 1\ntap \"Signature\"\nwait 1\n",
     {"Clear", "Save"}, kDrawPad + "tap \"Save\"\nwait 2\n", "select ifnull(other3, '') from Setting", kChanged, "",
     {"Email to Me", "Signature"}},
    // The page viewer: a turn of the page shown keeps it shown, and Delete removes that page.
    {"page viewer", "document pane", "ipad", kTrip6, kPadDoc + "tap \"page2\"\nwait 2\n",
     {"cancelBtn", "2/6", "rotationBtn", "deleteBtn"},
     "tap \"rotationBtn\"\nsettle\nwait 2\ntap \"2/6\"\ntap \"deleteBtn\"\nwait 1\ntap \"Delete\"\nwait 2\n",
     // Five pages left, the first one untouched (page files end in 1000 + their first place).
     "select count(*) || ',' || sum(name like '%1001.jpg') from VqFile where isDelete != '1'", "5,1", "tap \"cancelBtn\"\nwait 2\n", {"page2", "navbar_icon_rename"}},
    // The recognition results' menus on iPad: each opens at its button inside
    // the form sheet, and its Copy takes the text and closes it.
    {"recognition Copy & Share", "viewer", "ipad", kTrip, kPadViewer + "tap \"ocrBtn\"\nwait 1\n" + kRecognise,
     {"Copy & Share", "Export"}, "tap \"Copy & Share\"\nsettle\nwait 3\n", "file:handoff.log", kChanged,
     "tap \"Copy\"\nwait 1\n", {"Copy & Share", "Export"}, {"Copy"}},
    {"recognition Export", "viewer", "ipad", kTrip, kPadViewer + "tap \"ocrBtn\"\nwait 1\n" + kRecognise,
     {"Copy & Share", "Export"}, "tap \"Export\"\nsettle\nwait 1\n", "dir:Documents/ocrShare", kChanged,
     "tap \"Copy\"\nwait 1\n", {"Copy & Share", "Export"}, {"Open With…", "Copy"}},
    // Swipe back on iPhone from the window's own left edge: in portrait, and in
    // a window dragged wider than a phone (the screen drawn in its middle, the
    // swipe starting in the band beside it).
    {"document", "window edge's swipe back", "iphone", kTrip, kPhoneDoc, {"Share", "More"},
     "drag 0 400 300 400\nwait 1\n", kLiveDocs, "1", "", {"Trip", "All Scans"}, {}, false, "", {"page1"}},
    {"document", "wide window edge's swipe back", "iphone", kTrip, kPhoneDoc + "resize 1200 844\nwait 1\n",
     {"Share", "More"}, "drag 1 400 500 400\nwait 1\n", kLiveDocs, "1", "", {"Trip", "All Scans"}, {}, false, "",
     {"page1"}},
    // Swipe back on iPad from the left edge of the library pane (beside the
    // side bar) and of the pop-over's stack: the folder goes, the list shows.
    {"folder pane", "library pane's swipe back", "ipad", kWorkWithTwo,
     "wait 1\ntap \"allScansBtn\"\nwait 1\ntap \"Work\"\nwait 1\n", {"Trip", "Tour"},
     "drag 84 700 400 700\nwait 1\n", kLiveDocs, "2", "", {"Work", "addPageBtn"}, {}, false, "", {"Tour"}},
    {"folder pane", "pop-over's swipe back", "ipad", kWorkWithTwo,
     "wait 1\ntap \"Search\"\nwait 1\ntype Work\nwait 1\ntap 246 432\nwait 1\n", {"Trip", "Tour"},
     "drag 158 700 500 700\nwait 1\n", kLiveDocs, "2", "", {"Work", "Cancel"}, {}, false, "", {"navbar_icon_rename"}},
};

void PrintTo(const Door& door, std::ostream* os) { *os << door.screen << " from the " << door.from << " on " << door.device; }

std::string doorName(const testing::TestParamInfo<Door>& info) {
    std::string name = info.param.screen + "_from_" + info.param.from + "_on_" + info.param.device;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A view laid out from the screen's size in the other orientation: after a
// turn, a view as wide as the window was before the turn inside a parent as
// wide as the window is now (a prompt, a list or a background sized once from
// the portrait screen and never again).
testing::AssertionResult laidOutForTheWindow(const uikit::Window& window) {
    const double now = window.bounds().width(), before = window.bounds().height();
    std::string stale;
    std::function<void(const uikit::View&)> walk = [&](const uikit::View& v) {
        if (v.isHidden() || v.alpha() <= 0.01) return;
        for (auto& s : v.subviews()) {
            if (std::abs(v.bounds().width() - now) < 0.5 && std::abs(s->frame().width() - before) < 0.5 &&
                !s->isHidden() && s->alpha() > 0.01)
                stale += " " + s->className() + (s->accessibilityIdentifier.empty() ? "" : " " + s->accessibilityIdentifier) +
                         " (" + std::to_string(int(s->frame().width())) + " wide in " + std::to_string(int(now)) + ")";
            walk(*s);
        }
    };
    walk(window);
    if (stale.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "laid out for the other orientation:" << stale;
}

class DoorsTest : public WholeAppTest, public testing::WithParamInterface<Door> {
protected:
    void shot(const std::string& stage) {
        if (!std::getenv("LUMADOC_SHOTS")) return;
        driver().runText("screenshot " + doorName({GetParam(), 0}) + "-" + stage + ".png\n");
    }
};

TEST_P(DoorsTest, TheScreenShowsItsBarWorksAndReturnsWhereItCameFrom) {
    const Door& door = GetParam();
    ASSERT_TRUE(useDeviceNamed(door.device)) << door.device;
    seed(door.seed);
    ASSERT_TRUE(launch());
    if (door.backupAccount) { ASSERT_NO_FATAL_FAILURE(signInToBackup()); }
    // The Wi-Fi server, when switched on, takes any free port.
    VQWebTransferServer::webServer()->setPorts({0});

    ASSERT_TRUE(run(door.open, "opening"));
    shot("open");
    for (const auto& item : door.bar) EXPECT_TRUE(reachable(item)) << "the bar of the " << door.screen;
    if (HasFailure()) return;
    if (door.device == "ipad") {
        // Turned while open, and back: the bar stays within reach and a crop
        // outline stays on the picture inside the window.
        for (const char* way : {"landscape", "portrait"}) {
            ASSERT_TRUE(run(std::string("turn ") + way + "\nwait 1\n", std::string("turning to ") + way));
            shot(way);
            for (const auto& item : door.bar)
                EXPECT_TRUE(reachable(item)) << "the bar of the " << door.screen << " in " << way;
            EXPECT_TRUE(outlinesOnScreen(window())) << way;
            EXPECT_TRUE(laidOutForTheWindow(window())) << way;
        }
        if (HasFailure()) return;
    }

    const std::string before = query(door.query);
    ASSERT_TRUE(run(door.act, "the main action"));
    shot("acted");
    if (door.query.empty()) {
        // A page that stores nothing: what its action shows is checked below.
    } else if (door.rows == kChanged) {
        EXPECT_NE(query(door.query), before) << door.query;
    } else {
        EXPECT_EQ(query(door.query), door.rows) << door.query;
    }
    for (const auto& item : door.shown) EXPECT_TRUE(reachable(item)) << "after the main action of the " << door.screen;
    if (!door.pageFiles.empty()) {
        EXPECT_EQ(pageFiles(), door.pageFiles) << "the page files after the main action";
    }

    if (!door.close.empty()) {
        ASSERT_TRUE(run(door.close, "closing"));
    }
    shot("closed");
    for (const auto& item : door.back) EXPECT_TRUE(reachable(item)) << "back on the " << door.from;
    for (const auto& item : door.gone) EXPECT_FALSE(driver().findView(item)) << "\"" << item << "\" still shows";
}

INSTANTIATE_TEST_SUITE_P(Doors, DoorsTest, testing::ValuesIn(kDoors), doorName);

// iPad screens turned while open and while their main action runs: the
// passcode pages and the lock at launch, the backup pages (signing in, a
// backup to the loopback stand-in of Dropbox) and the photo picker (its
// album list, an album, the preview, the import). The screen is turned to
// landscape and back once opened; then the stages of its main action run
// turned in turn (the first in landscape, the next in portrait, ...). After
// every turn and stage, what must be within reach is, nothing is laid out
// for the other orientation and a crop outline stays on the picture.
class TurnedDoorTest;
struct TurnedDoor {
    enum class Home { Library, Passcode, SignedOut, BackupAccount, Photos };
    std::string screen;
    std::string from;
    Home home;
    std::string open;                  // steps from launch to the screen
    std::vector<std::string> reach;    // within reach on the screen, in both orientations
    std::vector<std::string> act;      // the main action's stages, each run turned from the one before
    std::string query;                 // after it (WholeAppTest::query) ...
    std::string rows;                  // ... its answer (kChanged: anything but its answer before)
    std::vector<std::string> back;     // within reach once the action is done, back in portrait
    // A further check after the action: empty when it holds, else what is wrong.
    std::function<std::string(TurnedDoorTest&)> check = nullptr;
};

void PrintTo(const TurnedDoor& d, std::ostream* os) { *os << d.screen << " from the " << d.from; }

const std::string kUnlock = "wait 1\ntype 1234\nwait 2\n";
const std::string kPadSecurity = kPadSettings + "tap \"Security\"\nwait 1\n";
const std::string kPasscodeOn = "select ifnull(length(passcode), 0) > 0 from Setting";
const std::string kPadBackup = kPadSettings + "tap \"Backup\"\nwait 1\n";
const std::string kPadPicker = "wait 1\ntap \"addPageBtn\"\nwait 0.5\ntap \"imageView\"\nsettle\nwait 1\n";

std::string passcodeOpens(const std::string& code) {
    return VQPasscode::check(code) ? "" : "the passcode " + code + " does not open";
}

class TurnedDoorTest : public WholeAppTest, public testing::WithParamInterface<TurnedDoor> {
public:
    // The backup archive in the stand-in's Dropbox holds every page file of the library.
    std::string archiveHoldsThePages() {
        const auto zip = cloudRoot.path() / "dropbox" / "Lumadoc.zip";
        std::ifstream in(zip, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 4 || bytes.compare(0, 2, "PK") != 0) return "no zip archive at " + zip.string();
        std::istringstream names(query("select name from VqFile where isDelete != '1'"));
        int pages = 0;
        for (std::string name; std::getline(names, name); ++pages)
            if (bytes.find(name) == std::string::npos) return "the archive lacks the page " + name;
        return pages == 3 ? "" : "the library has " + std::to_string(pages) + " pages, not 3";
    }
    // The imported photo is a new document of one page, its page file stored.
    std::string importedOnePage() {
        if (auto docs = query(kLiveDocs); docs != "2") return docs + " documents, not 2";
        return pageFiles() == "1001.jpg,1001.jpg,1002.jpg,1003.jpg" ? "" : "page files " + pageFiles();
    }

protected:
    void TearDown() override {
        if (fake) {
            foundation::drainForTests(30);
            unsetenv("LUMADOC_CLOUD_BASE");
            fake->stop();
        }
        auth::BiometricDevice::setCurrent({});
        WholeAppTest::TearDown();
    }
    void startCloud() {
        fake = std::make_unique<testsupport::FakeCloudServer>(cloudRoot.path());
        ASSERT_TRUE(fake->start());
        setenv("LUMADOC_CLOUD_BASE", fake->baseURL().c_str(), 1);
    }
    // Pictures of the library's pages in the photo library, the first in the album "Receipts".
    void fillPhotoLibrary() {
        const auto root = photos::PhotoLibrary::root();
        std::filesystem::create_directories(root / "Receipts");
        std::vector<std::filesystem::path> pages;
        for (auto& e : std::filesystem::recursive_directory_iterator(home.documents()))
            if (e.path().extension() == ".jpg" && e.path().filename().string()[0] == '2') pages.push_back(e.path());
        std::sort(pages.begin(), pages.end());
        ASSERT_FALSE(pages.empty());
        for (size_t i = 0; i < pages.size(); ++i)
            std::filesystem::copy_file(pages[i], i == 0 ? root / "Receipts" / "page1.jpg" : root / ("page" + std::to_string(i + 1) + ".jpg"));
        photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
    }
    void turn(const std::string& way, const std::string& stage) {
        ASSERT_TRUE(run("turn " + way + "\nwait 1\n", stage + ", turned to " + way));
        turnedTo = way;
    }
    // What must hold on screen after every turn and stage.
    void onScreen(const std::vector<std::string>& items, const std::string& stage) {
        if (std::getenv("LUMADOC_SHOTS")) {
            std::string name = GetParam().screen + "-" + stage;
            for (auto& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
            driver().runText("screenshot turned-" + name + ".png\n");
        }
        for (const auto& item : items) EXPECT_TRUE(reachable(item)) << stage;
        EXPECT_TRUE(laidOutForTheWindow(window())) << stage;
        EXPECT_TRUE(outlinesOnScreen(window())) << stage;
    }

    testsupport::TempDir cloudRoot;
    std::unique_ptr<testsupport::FakeCloudServer> fake;
    std::string turnedTo = "portrait";
};

const std::vector<TurnedDoor> kTurnedDoors = {
    // The passcode pages: set (the digits typed before a turn kept after it,
    // the confirmation in the other orientation), change, turn off.
    {"set passcode", "security page", TurnedDoor::Home::Library, kPadSecurity + "tap \"Turn Passcode On\"\nwait 1\n",
     {"Enter your passcode"}, {"type 12\nwait 1\n", "type 34\nwait 1\n", "type 1234\nwait 2\n"}, kPasscodeOn, "1",
     {"Turn Passcode Off", "Change Passcode"}, [](TurnedDoorTest&) { return passcodeOpens("1234"); }},
    {"change passcode", "security page", TurnedDoor::Home::Passcode,
     kUnlock + kPadSecurity + "tap \"Change Passcode\"\nwait 1\n", {"Enter your passcode"},
     {"type 1234\nwait 1\n", "type 5678\nwait 1\n", "type 5678\nwait 2\n"}, "select passcode from Setting", kChanged,
     {"Turn Passcode Off", "Change Passcode"}, [](TurnedDoorTest&) { return passcodeOpens("5678"); }},
    {"turn passcode off", "security page", TurnedDoor::Home::Passcode,
     kUnlock + kPadSecurity + "tap \"Turn Passcode Off\"\nwait 1\n", {"Enter your passcode"},
     {"type 12\nwait 1\n", "type 34\nwait 2\n"}, kPasscodeOn, "0", {"Turn Passcode On"}},
    // The lock at launch: three wrong codes bring the biometric button, which
    // turns with the page; the right code opens the library.
    {"lock", "launch", TurnedDoor::Home::Passcode, "wait 1\n", {"Enter your passcode"},
     {"type 1111\nwait 2\ntype 1111\nwait 2\ntype 1111\nwait 2\n", "wait 1\n", "type 1234\nwait 2\n"}, kPasscodeOn,
     "1", {"Trip", "addPageBtn"}},
    // The backup pages: the sign-in card, then the account's page backing up
    // (turned while its progress shows) to the loopback Dropbox.
    {"backup sign-in", "side bar", TurnedDoor::Home::SignedOut, kPadBackup, {"Dropbox", "Google Drive"},
     {"tap \"Dropbox\"\nsettle\nwait 2\n"}, kBackupType, "dropbox", {"Back Up Now", "Restore", "navbar_icon_more"}},
    {"backup", "side bar", TurnedDoor::Home::BackupAccount, kPadBackup, {"navbar_icon_more", "Back Up Now", "Restore"},
     {"tap \"Back Up Now\"\nturn portrait\nwait 0.2\nturn landscape\nwait 0.2\n", "settle\nwait 3\n"},
     "select ifnull(dropboxlastTime, 0) > 0 from Setting", "1", {"Back Up Now", "Restore"},
     [](TurnedDoorTest& t) { return t.archiveHoldsThePages(); }},
    // The photo picker: the album list opened in one orientation and used in
    // the other, an album, the preview, the crop screen of the picture, the import.
    {"photo picker", "camera", TurnedDoor::Home::Photos, kPadPicker, {"Cancel", "albumTitle", "Original"},
     {"tap \"albumTitle\"\nwait 1\n", "tap \"Receipts\"\nsettle\nwait 1\ntap \"select1\"\nwait 0.5\ntap \"Preview\"\nsettle\nwait 1\n",
      "tap \"Back\"\nwait 1\ntap \"Done(1)\"\nsettle\nwait 1\n", kPadCropAndSave + kTakeName},
     kLiveDocs, "2", {"addPageBtn"}, [](TurnedDoorTest& t) { return t.importedOnePage(); }},
};

TEST_P(TurnedDoorTest, TheScreenFollowsTurnsThroughItsMainActionAndBack) {
    const TurnedDoor& door = GetParam();
    useDevice(uikit::DeviceProfile::ipad());
    useStillCamera(uikit::DeviceProfile::ipad());
    seed(kTrip);
    using Home = TurnedDoor::Home;
    if (door.home == Home::SignedOut || door.home == Home::BackupAccount) {
        ASSERT_NO_FATAL_FAILURE(startCloud());
    }
    if (door.home == Home::Photos) {
        ASSERT_NO_FATAL_FAILURE(fillPhotoLibrary());
    }
    ASSERT_TRUE(launch());
    if (door.home == Home::Passcode) {
        auth::BiometricDevice::setCurrent({auth::BiometryType::FaceID, true, {}, {}});
        VQPasscode::store("1234");
        ASSERT_TRUE(relaunch());
    } else if (door.home == Home::BackupAccount) {
        ASSERT_NO_FATAL_FAILURE(signInToBackup());
    } else if (door.home == Home::SignedOut) {
        set("App_version", foundation::Value("2.0"));
        ASSERT_TRUE(relaunch());
    }

    ASSERT_TRUE(run(door.open, "opening"));
    onScreen(door.reach, "opened");
    for (const char* way : {"landscape", "portrait"}) {
        ASSERT_NO_FATAL_FAILURE(turn(way, "opened"));
        onScreen(door.reach, std::string("opened, ") + way);
    }
    if (HasFailure()) return;

    const std::string before = query(door.query);
    for (size_t i = 0; i < door.act.size(); ++i) {
        const std::string stage = "stage " + std::to_string(i + 1);
        ASSERT_NO_FATAL_FAILURE(turn(i % 2 == 0 ? "landscape" : "portrait", stage));
        ASSERT_TRUE(run(door.act[i], stage));
        onScreen({}, stage + " in " + turnedTo);
    }
    if (door.rows == kChanged) EXPECT_NE(query(door.query), before) << door.query;
    else EXPECT_EQ(query(door.query), door.rows) << door.query;
    if (door.check) {
        EXPECT_EQ(door.check(*this), "");
    }

    if (turnedTo != "portrait") {
        ASSERT_NO_FATAL_FAILURE(turn("portrait", "done"));
    }
    onScreen(door.back, "done");
}

INSTANTIATE_TEST_SUITE_P(IPad, TurnedDoorTest, testing::ValuesIn(kTurnedDoors),
                         [](const testing::TestParamInfo<TurnedDoor>& info) {
                             std::string name = info.param.screen + "_from_" + info.param.from;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every full-screen screen on iPad turned while it is up, in either
// direction, then closed or saved: the library under it comes back laid out
// as one turned with nothing up (the same state turned away and back), the
// views of its screens where they are then, nothing drawn outside the window
// and nothing sized for the other orientation.
struct FullScreenTurn {
    std::string screen;
    bool locked = false;  // a passcode is set: the lock shows at the launch
    std::string open;     // steps from the launch (after the first turn) to the screen
    std::string finish;   // steps that close or save it, back to the library
};

void PrintTo(const FullScreenTurn& t, std::ostream* os) { *os << t.screen; }

const std::string kPadFilter = kPadCapture + "settle\nwait 1\ntap \"NextBtn\"\nsettle\nwait 1\n";
const std::string kPadSignature = kPadSettings + "tap \"Files\"\nwait 1\ntap \"Signature\"\nwait 1\n";

const std::vector<FullScreenTurn> kFullScreenTurns = {
    {"camera", false, "wait 1\ntap \"addPageBtn\"\nwait 0.5\n", "tap \"CancelBtn\"\nwait 1\n"},
    {"photo picker", false, kPadPicker, "tap \"Cancel\"\nwait 1\n"},
    {"crop", false, kPadCapture, kPadCropAndSave + kTakeName},
    {"filter", false, kPadFilter, "tap \"saveBtn\"\nsettle\nwait 2\n" + kTakeName},
    {"name prompt", false, kPadFilter + "tap \"saveBtn\"\nsettle\nwait 2\n", kTakeName},
    {"signature", false, kPadSignature, kDrawPad + "tap \"Save\"\nwait 2\ntap \"allScansBtn\"\nwait 1\n"},
    {"passcode", false, kPadSecurity + "tap \"Turn Passcode On\"\nwait 1\n",
     "type 1234\nwait 1\ntype 1234\nwait 2\ntap \"allScansBtn\"\nwait 1\n"},
    {"launch lock", true, "wait 1\n", "type 1234\nwait 2\n"},
};

class FullScreenTurnTest : public WholeAppTest,
                           public testing::WithParamInterface<std::tuple<FullScreenTurn, std::string>> {
protected:
    // The audit's lines of a frame drawn now.
    std::vector<std::string> auditLines() {
        std::vector<std::string> lines;
        uikit::audit::captureLines(&lines);
        render::Renderer renderer;
        renderer.renderHosted(window(), 1);
        uikit::audit::captureLines(nullptr);
        return lines;
    }
    void shot(const std::string& stage) {
        if (!std::getenv("LUMADOC_SHOTS")) return;
        std::string name = std::get<0>(GetParam()).screen + "-" + std::get<1>(GetParam()) + "-" + stage;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        driver().runText("screenshot fullscreen-" + name + ".png\n");
    }
};

TEST_P(FullScreenTurnTest, TheLibraryUnderItIsLaidOutAsOneTurnedWithNothingUp) {
    const auto& [door, to] = GetParam();
    const std::string from = to == "landscape" ? "portrait" : "landscape";
    useDevice(uikit::DeviceProfile::ipad());
    useStillCamera(uikit::DeviceProfile::ipad());
    seed(kTrip);
    ASSERT_TRUE(launch());
    if (door.locked) {
        VQPasscode::store("1234");
        ASSERT_TRUE(relaunch());
    }
    ASSERT_TRUE(run("turn " + from + "\nwait 1\n" + door.open, "opening in " + from));
    shot("open");
    ASSERT_TRUE(run("turn " + to + "\nwait 1\n", "turning to " + to));
    ASSERT_TRUE(run(door.finish, "closing in " + to));
    shot("closed");
    const auto after = viewFrames();
    const auto drawn = auditLines();
    for (const auto& line : drawn) EXPECT_NE(line.rfind("outside ", 0), 0u) << line;
    EXPECT_TRUE(laidOutForTheWindow(window()));

    // The same library turned away and back with nothing up.
    ASSERT_TRUE(run("turn " + from + "\nwait 1\nturn " + to + "\nwait 1\n", "turning again"));
    shot("turned-again");
    const auto turned = viewFrames();
    for (const auto& [view, frame] : turned) {
        auto it = after.find(view);
        if (it == after.end()) ADD_FAILURE() << view << " shows only once turned with nothing up, at " << frame;
        else EXPECT_EQ(it->second, frame) << view;
    }
    for (const auto& [view, frame] : after)
        if (!turned.count(view)) ADD_FAILURE() << view << " shows at " << frame << " but not once turned with nothing up";
}

INSTANTIATE_TEST_SUITE_P(IPad, FullScreenTurnTest,
                         testing::Combine(testing::ValuesIn(kFullScreenTurns), testing::Values("landscape", "portrait")),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).screen + "_turned_to_" + std::get<1>(info.param);
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Leaving and returning, on each device, through the script steps that
// minimise and restore the window: leaving empties the share staging, stops
// the Wi-Fi server and copies the iCloud store back; returning runs the
// iCloud check again, and with the iCloud folder taken away meanwhile it
// alerts, switches iCloud off and starts the server again.
class LeavingAndReturningTest : public WholeAppTest, public testing::WithParamInterface<std::string> {};

TEST_P(LeavingAndReturningTest, LeavingCleansUpAndStopsTheServerAndReturningChecksICloud) {
    auto profile = uikit::DeviceProfile::named(GetParam());
    ASSERT_TRUE(profile);
    useDevice(*profile);
    seed(kTrip);
    const auto icloud = home.path() / "icloud";
    std::filesystem::create_directories(icloud);
    cloud::ICloudContainer::setContainerPath(icloud);
    ASSERT_TRUE(launch());
    VQWebTransferServer::webServer()->setPorts({0});
    set("WiFiDrive", foundation::Value("1"));
    set("iCloudIsOn", foundation::Value("1"));
    delegate->applicationDidBecomeActive();
    ASSERT_TRUE(VQWebTransferServer::webServer()->isRunning());
    const auto staging = std::filesystem::path(VQUserClass::shareFolderPath());
    std::ofstream(staging / "Trip.pdf") << "shared";
    std::ofstream(VQUserClass::shareZIPPath()) << "zip";

    ASSERT_TRUE(run("background\n", "leaving"));
    EXPECT_FALSE(std::filesystem::exists(staging / "Trip.pdf"));
    EXPECT_FALSE(std::filesystem::exists(VQUserClass::shareZIPPath()));
    EXPECT_FALSE(VQWebTransferServer::webServer()->isRunning());
    EXPECT_EQ(sync->count("copy"), 1);
    EXPECT_FALSE(driver().runText("background\n").ok) << "a second background is refused";

    std::filesystem::remove_all(icloud);
    const int restoresBefore = sync->count("restore");
    ASSERT_TRUE(run("foreground\nwait 1\n", "returning"));
    if (std::getenv("LUMADOC_SHOTS")) driver().runText("screenshot returning-" + GetParam() + ".png\n");
    EXPECT_TRUE(reachable(localizedText("Alert_FaildOniCloud")));
    EXPECT_TRUE(reachable(localizedText("Button_Gotit")));
    EXPECT_EQ(query("default:iCloudIsOn"), "0");
    EXPECT_EQ(sync->count("restore"), restoresBefore + 1);
    EXPECT_TRUE(VQWebTransferServer::webServer()->isRunning());
    ASSERT_TRUE(run("tap \"" + localizedText("Button_Gotit") + "\"\nwait 1\n", "the alert closed"));
    EXPECT_EQ(query(kLiveDocs), "1");  // the library as it was
}

INSTANTIATE_TEST_SUITE_P(Devices, LeavingAndReturningTest, testing::Values("iphone", "ipad"));

// "Start with Camera": the launch opens the camera over the library; its
// Cancel brings the library back and leaves no view of the camera in the
// window (one left under the iPad's panes showed the camera picture through
// the divider between them), in the launch orientation and after a turn.
struct StartCamera {
    std::string device;
    std::vector<std::string> turns;  // window sizes turned to after the Cancel
    std::vector<std::string> back;   // what the library shows again, within reach
};

void PrintTo(const StartCamera& s, std::ostream* os) { *os << s.device; }

class StartCameraTest : public WholeAppTest, public testing::WithParamInterface<StartCamera> {};

// The views of the tree under `v` that `camera` (a view of the camera screen) holds or is.
int viewsOf(const uikit::View& v, const uikit::View& camera) {
    int n = &v == &camera || v.className() == "AVCamPreviewView";
    for (auto& s : v.subviews()) n += viewsOf(*s, camera);
    return n;
}

TEST_P(StartCameraTest, CancelLeavesNoViewOfTheCameraInTheWindow) {
    const auto& param = GetParam();
    ASSERT_TRUE(useDeviceNamed(param.device)) << param.device;
    seed(kTrip);
    {
        auto row = VQUserClass::Setting();
        ASSERT_TRUE(row);
        row->setStartWithCarema(true);
        ASSERT_TRUE(dm()->save());
    }
    ASSERT_TRUE(launch());
    ASSERT_TRUE(run("wait 1\n", "the launch"));
    std::shared_ptr<uikit::NavigationController> nav;
    if (auto tabs = std::dynamic_pointer_cast<uikit::TabBarController>(window().rootViewController()))
        nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().front());
    else
        nav = std::dynamic_pointer_cast<uikit::NavigationController>(window().rootViewController());
    ASSERT_TRUE(nav && nav->topViewController());
    ASSERT_TRUE(VQIsCameraScreen(*nav->topViewController())) << "the camera is not open at launch";
    const auto camera = nav->topViewController()->view();
    EXPECT_EQ(viewsOf(window(), *camera), 2);  // the camera screen and its picture
    const std::string shots = std::getenv("LUMADOC_SHOTS") ? "screenshot start-camera-" + param.device : "";
    if (!shots.empty()) driver().runText(shots + "-open.png\n");

    ASSERT_TRUE(run("tap \"CancelBtn\"\nwait 1\n", "the Cancel"));
    if (!shots.empty()) driver().runText(shots + "-cancelled.png\n");
    EXPECT_EQ(camera->window(), nullptr);
    EXPECT_EQ(viewsOf(window(), *camera), 0) << "after the Cancel";
    for (const auto& item : param.back) EXPECT_TRUE(reachable(item)) << "after the Cancel";
    for (const auto& size : param.turns) {
        ASSERT_TRUE(run("resize " + size + "\nwait 1\n", "the turn to " + size));
        if (!shots.empty()) driver().runText(shots + "-" + size.substr(0, size.find(' ')) + ".png\n");
        EXPECT_EQ(viewsOf(window(), *camera), 0) << "turned to " + size;
        for (const auto& item : param.back) EXPECT_TRUE(reachable(item)) << "turned to " + size;
    }
    EXPECT_EQ(query(kLiveDocs), "1");  // nothing was saved by the cancelled camera
}

INSTANTIATE_TEST_SUITE_P(Devices, StartCameraTest,
                         testing::Values(StartCamera{"ipad", {"1366 1024", "1024 1366"}, {"Trip", "addPageBtn"}},
                                         StartCamera{"iphone", {}, {"Trip", "scan"}}),
                         [](const auto& info) { return info.param.device; });

}  // namespace
