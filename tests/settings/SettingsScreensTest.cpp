// The settings list, its detail pages, the rating prompt and the privacy page.
#include <sqlite3.h>

#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/ICloudContainer.h"
#include "platform/web/WebView.h"
#include "settings/PrivacyVC.h"
#include "settings/VQAppRateVC.h"
#include "settings/VQSettingDetailsVC.h"
#include "settings/VQSettingVC.h"
#include "tests/settings/SettingsTest.h"

using foundation::Value;

class SettingsScreensTest : public SettingsTest {
protected:
    // Null when another kind of screen is on top, so a test may use the result only while the list
    // is showing.
    std::shared_ptr<VQSettingVC> list() { return std::dynamic_pointer_cast<VQSettingVC>(top()); }
    std::shared_ptr<VQSettingDetailsVC> page() { return std::dynamic_pointer_cast<VQSettingDetailsVC>(top()); }
    // The type is set before the push because the page builds its rows from it. The types used
    // here are 1 scan, 2 the mail address, 3 security, 4 about, 5 filter, 6 PDF size, 7 camera
    // mode and 8 detection.
    void openPage(int type) {
        auto p = std::make_shared<VQSettingDetailsVC>();
        p->setSettingDetailType(type);
        phoneNav()->push(p, false);
        advance(1);
    }
};

TEST_F(SettingsScreensTest, SectionsFollowTheBackupKey) {
    ASSERT_TRUE(launch());
    for (bool backup : {true, false}) {
        set("backupIsShow", Value(backup));
        // A new list for each value, so that the sections are built from the key as it stands now.
        auto vc = std::make_shared<VQSettingVC>();
        phoneNav()->push(vc, false);
        advance(1);
        std::vector<std::vector<std::string>> want = {
            {"Setting_SynciCloud", "Setting_WifiDrive"}, {"Setting_Scan", "Search_Files"}, {"Setting_Security"},
            {"Setting_Sendfeedback", "Setting_About"}};
        // Backup goes in front of the iCloud row, which moves every row of the first section down
        // by one. Tests that reach the iCloud row as {0, 0} rely on Backup being hidden.
        if (backup) want[0].insert(want[0].begin(), "Setting_Backup");
        EXPECT_EQ(vc->keys, want);
        // Icons and keys are parallel arrays, so a row added to one needs its partner in the
        // other.
        ASSERT_EQ(vc->imageArray[0].size(), want[0].size());
        EXPECT_EQ(vc->imageArray[0].back(), "setting_icon_wifi");
        // The last row of a section shows no separator line.
        auto wifi = vc->tableView->cellForRow({0, int(want[0].size()) - 1});
        ASSERT_TRUE(wifi);
        // The separator is an ordinary subview known by its tag, so its absence is checked by
        // looking through the content view.
        for (auto& v : wifi->contentView()->subviews()) EXPECT_NE(v->tag, VQView::kSeparatorTag);
        phoneNav()->pop(false);
        idle();
    }
}

TEST_F(SettingsScreensTest, ICloudSubtitleNamesTheLastSaveWithICloudOn) {
    openSettingsOnPhone();
    // The subtitle is filled in when the cell is set up, so the table is reloaded before each
    // reading.
    auto subtitle = [&] {
        list()->tableView->reloadData();
        idle();
        return std::dynamic_pointer_cast<VQSwitchCell_Style>(list()->tableView->cellForRow({0, 0}))->SubTitle->text();
    };
    EXPECT_EQ(subtitle(), localizedText("Setting_SynciCloudDes"));
    set("iCloudLastTime", Value(foundation::Date{1710495012}));
    auto text = localizedText("Setting_SynciCloudLast");
    // Stops the test here if the text has no placeholder, as replace would throw on a position of
    // npos.
    ASSERT_NE(text.find('?'), std::string::npos);
    // The stored 1710495012 is 09:30:12 UTC on 15 March 2024. The seconds are not shown, and the
    // expected text holds only if the test runs in UTC.
    text.replace(text.find('?'), 1, "2024.03.15 09:30 AM");  // en-US shows a 12-hour clock
    EXPECT_EQ(subtitle(), text);
}

TEST_F(SettingsScreensTest, ICloudSwitchWithoutAContainerAlertsAndStoresNothing) {
    // No container path is set in this test, which is what makes iCloud unavailable.
    openSettingsOnPhone();
    set("iCloudIsOn", Value("0"));
    step("tap \"SwitchBtn\"");
    auto alert = alertShown();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("Alert_FaildOniCloud"));
    EXPECT_EQ(setting("iCloudIsOn").asString(), "0");
    // The tap has already moved the switch, so the refusal must move it back to agree with the
    // stored "0".
    EXPECT_FALSE(std::dynamic_pointer_cast<VQSwitchCell_Style>(list()->tableView->cellForRow({0, 0}))->SwitchBtn->isOn());
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("iCloudStateHadChange"));
}

// A switch-on whose library cannot all reach the iCloud store (a store that
// refuses the document rows) leaves iCloud off and says why, in one alert:
// the failed save is not told again; the document stays in the local store.
TEST_F(SettingsScreensTest, ICloudSwitchOnThatCannotCompleteStaysOffAndSaysWhy) {
    std::filesystem::create_directories(home.path() / "iCloud");
    // A plain folder stands in for the iCloud container, enough for the switch to get past the
    // availability check.
    cloud::ICloudContainer::setContainerPath(home.path() / "iCloud");
    openSettingsOnPhone();
    set("iCloudIsOn", Value("0"));
    auto dm = DataManager::shareInstance();
    dm->iCloudDataArrayFromTableName("VqDoc");  // the mirrored store, opened before the document is made
    auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
    doc->setDocPk("kept");
    doc->setName("Kept");
    doc->setIsSave(true);
    ASSERT_TRUE(dm->save());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home.path() / "Documents" / "Lumadoc-iCloud.sqlite").c_str(), &db), SQLITE_OK);
    // A trigger can be created only on a table that exists, which is why the mirrored store was
    // opened above. It aborts each insert into VqDoc and leaves the other tables alone.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON VqDoc BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the switch is tapped, so this second connection holds no lock on the store.
    // The trigger stays, as it is part of the database.
    sqlite3_close(db);

    step("tap \"SwitchBtn\"");
    advance(2);
    // Comparing the whole list, not only the front alert, shows that the failed save did not raise
    // a second one.
    EXPECT_EQ(alertTitlesShown(), std::vector<std::string>{localizedText("Alert_iCloudNotMoved_Title")});
    auto alert = alertShown();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("Alert_iCloudNotMoved_Title"));
    EXPECT_EQ(alert->message, localizedText("Alert_iCloudNotMovedOn"));
    EXPECT_TRUE(shows(localizedText("Alert_iCloudNotMovedOn")));
    EXPECT_FALSE(std::dynamic_pointer_cast<VQSwitchCell_Style>(list()->tableView->cellForRow({0, 0}))->SwitchBtn->isOn());
    EXPECT_EQ(setting("iCloudIsOn").asString(), "0");
    // The move must not take the document out of the local store before it has safely arrived in
    // the other.
    EXPECT_TRUE(dm->localObjectFromTableName("VqDoc", coredata::Predicate::withFormat("docPk = %@", {Value("kept")})));
    // Read, it goes, and no other alert comes after it.
    step("tap \"" + localizedText("Button_Gotit") + "\"");
    advance(2);
    EXPECT_EQ(alertTitlesShown(), std::vector<std::string>{});
}

TEST_F(SettingsScreensTest, ICloudSwitchOverAsksWhileBackupShowsThenHidesTheBackupRow) {
    std::filesystem::create_directories(home.path() / "iCloud");
    cloud::ICloudContainer::setContainerPath(home.path() / "iCloud");
    openSettingsOnPhone();
    set("backupIsShow", Value(true));
    // The key was changed behind the list's back. This call makes it rebuild its rows, and the
    // Backup row appears.
    list()->SettingHasChanged();
    idle();
    set("iCloudIsOn", Value("1"));  // on: switching takes the library back to the local store
    list()->tableView->reloadData();
    idle();
    step("tap \"SwitchBtn\"");
    auto alert = alertShown();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("Setting_Warning"));
    step("tap \"" + localizedText("Button_Cancel") + "\"");
    advance(1);
    // Cancel leaves the value, and the first section still has its three rows, Backup among them.
    EXPECT_EQ(setting("iCloudIsOn").asString(), "1");
    EXPECT_EQ(list()->keys[0].size(), 3u);

    step("tap \"SwitchBtn\"");
    advance(1);
    // Despite its name, this button also confirms the way from on to off.
    step("tap \"" + localizedText("Button_OniCloud") + "\"");
    advance(1);
    EXPECT_EQ(setting("iCloudIsOn").asString(), "0");
    EXPECT_EQ(setting("iCloudStateHadChange").asString(), "1");
    EXPECT_FALSE(setting("backupIsShow").asBool());
    // One copy in all, so the cancelled attempt before did not start one.
    EXPECT_EQ(sync->count("copy"), 1);
    // The test does not reload the list here. The switch-over itself has to take the Backup row
    // away.
    EXPECT_EQ(list()->keys[0], (std::vector<std::string>{"Setting_SynciCloud", "Setting_WifiDrive"}));
}

TEST_F(SettingsScreensTest, FeedbackMailIsWrittenToTheOutbox) {
    openSettingsOnPhone();
    step("tap \"Send Feedback\"");
    EXPECT_TRUE(shows("Compose"));
    step("tap \"Send\"");
    auto files = outbox();
    // Must hold before front is used, since front of an empty list is undefined.
    ASSERT_EQ(files.size(), 1u);
    auto eml = read(files.front());
    // The first empty line ends the headers. Adding 4 skips its two CRLF pairs.
    auto body = eml.substr(eml.find("\r\n\r\n") + 4);
    // The same beginning as feedback::body gives, with each newline turned into the CRLF a mail
    // needs.
    EXPECT_EQ(body.rfind("\r\n\r\n\r\nModel : ", 0), 0u) << body;
    EXPECT_NE(body.find("\r\nApp : Lumadoc V 2.1.7"), std::string::npos);
    EXPECT_NE(eml.find("To: feedback@lumadoc.app"), std::string::npos);
    EXPECT_NE(eml.find("Subject: " + localizedText("Setting_Feedback")), std::string::npos);
    advance(1);
    EXPECT_FALSE(presented());

    // No mail account: an error, no composer, no file.
    mail::MailAccount::setCanSendMail(false);
    step("tap \"Send Feedback\"");
    EXPECT_FALSE(presented());
    // Still the one file from the first mail.
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(SettingsScreensTest, PadRowsSwitchTheRightPaneAndTheShownRowStaysHighlighted) {
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(launch());
    auto registry = VQControllerClass::instance();
    // Set before the list is made, because the list picks its highlighted row from it. Type 5
    // belongs to Search Files, and 6 to Security.
    registry->rightContentType = 5;
    auto vc = std::dynamic_pointer_cast<VQSettingVC>(VQControllerClass::settingController());
    ASSERT_TRUE(vc);
    vc->view()->setFrame({0, 0, 370, 1366});
    vc->view()->layoutIfNeeded();
    // Made after the first layout, so that only the selections below are counted.
    EventCounter changes("ChangeRightContentType");
    ASSERT_TRUE(vc->preCell);
    EXPECT_EQ(vc->preCell->MainTitle->text(), localizedText("Search_Files"));
    vc->didSelectRow(*vc->tableView, {1, 1});  // the highlighted row again: nothing
    EXPECT_EQ(changes.count(), 0);
    vc->didSelectRow(*vc->tableView, {2, 0});
    ASSERT_EQ(changes.count(), 1);
    // The event carries the new type under a key that is the same as the event's name.
    EXPECT_EQ(changes.objects[0]["ChangeRightContentType"].asInt(), 6);
    EXPECT_EQ(registry->rightContentType, 6u);
    // preCell has to move with the choice, since the next tap compares against it and clears its
    // highlight.
    EXPECT_TRUE(vc->preCell->isChoose());
    EXPECT_EQ(vc->preCell->MainTitle->text(), localizedText("Setting_Security"));
}

TEST_F(SettingsScreensTest, CancelledBackupSheetLeavesNoOverlay) {
    openSettingsOnPhone();
    set("backupIsShow", Value(true));
    list()->SettingHasChanged();
    idle();
    step("tap \"Backup\"");
    ASSERT_TRUE(presented());
    EXPECT_TRUE(shows(localizedText("bp_Dropbox")));
    step("tap \"Cancel\"");
    advance(1);
    EXPECT_FALSE(presented());
    // Top is compared with the list itself, so a backup screen left on the stack would fail here.
    EXPECT_EQ(top(), list());
    // Choosing Dropbox without a sign-in hands the sign-in page over and pushes nothing yet.
    step("tap \"Backup\"");
    step("tap \"" + localizedText("bp_Dropbox") + "\"");
    advance(1);
    EXPECT_FALSE(presented());
    EXPECT_EQ(top(), list());
    // The client's own sign-in page, logged without its query (state and challenge).
    EXPECT_NE(read(home.path() / "handoff.log").find("open https://www.dropbox.com/oauth2/authorize\n"),
              std::string::npos);
}

TEST_F(SettingsScreensTest, DropboxAlreadySignedInOpensTheBackupScreenAtOnce) {
    openSettingsOnPhone();
    set("backupIsShow", Value(true));
    list()->SettingHasChanged();
    idle();
    auto& dropbox = cloud::DropboxClientsManager::shared();
    // A sign-in kept from an earlier run.
    ASSERT_TRUE(cloud::TokenStore::write("dropbox", {{"access_token", "t"}, {"account_id", "a"}}));
    // The return scheme is the app key behind a three-character prefix, so substr(3) gives the key
    // the app is registered with. The token is already stored at this point, and the client counts
    // as signed in without any page.
    dropbox.setupWithAppKey(dropbox.returnScheme().substr(3));
    ASSERT_TRUE(dropbox.authorizedClient());
    step("tap \"Backup\"");
    step("tap \"" + localizedText("bp_Dropbox") + "\"");
    advance(1);
    EXPECT_EQ(top()->className(), "VQBackupVC");
    std::error_code ec;
    // The error-code form of exists does not throw, so a file that cannot be looked up counts as
    // absent.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "handoff.log", ec)) << "no sign-in page was opened";
}

TEST_F(SettingsScreensTest, PadSwitchOverMovesARightPaneShowingBackupToWiFi) {
    useDevice(uikit::DeviceProfile::ipad());
    std::filesystem::create_directories(home.path() / "iCloud");
    cloud::ICloudContainer::setContainerPath(home.path() / "iCloud");
    ASSERT_TRUE(launch());
    auto registry = VQControllerClass::instance();
    // Type 2 is the backup pane. The switch-over hides backup, so the right side may not go on
    // showing it.
    registry->rightContentType = 2;
    auto vc = std::dynamic_pointer_cast<VQSettingVC>(VQControllerClass::settingController());
    ASSERT_TRUE(vc);
    vc->view()->layoutIfNeeded();
    EventCounter changes("ChangeRightContentType");
    auto sw = std::make_shared<uikit::Switch>();
    sw->setOn(true);
    // The handler is called directly with a loose switch that is already on, in place of a tap.
    // The checks follow at once, so the event, the registry and the stored value must all be set
    // before it returns.
    vc->SwitchValueHasChanged(*sw);
    ASSERT_EQ(changes.count(), 1);
    // Type 3 is the WiFi pane, which is there with iCloud on or off.
    EXPECT_EQ(changes.objects[0]["ChangeRightContentType"].asInt(), 3);
    EXPECT_EQ(registry->rightContentType, 3u);
    EXPECT_EQ(setting("iCloudIsOn").asString(), "1");
    // The library moved into the iCloud-mirrored store.
    EXPECT_TRUE(dm()->iCloudObjectFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {"7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4"})));
}

TEST_F(SettingsScreensTest, ChoiceListsStoreByTheirRules) {
    openSettingsOnPhone();
    auto row = settingRow();
    // Gray is 5, so starting from 2 makes an early or missing store visible.
    row->setDefaultFilter(2);
    row->setDefaultPdfSize(1);
    dm()->save();

    // Filter list: nothing stored until Save; Back discards.
    openPage(5);
    step("tap \"" + localizedText("Setting_Gray") + "\"");
    EXPECT_EQ(row->defaultFilter(), 2);
    // Leaving by Back must drop the choice made on the page, which until then lives only in its
    // highlighted cell.
    page()->backaction();
    advance(1);
    EXPECT_EQ(row->defaultFilter(), 2);
    openPage(5);
    step("tap \"" + localizedText("Setting_Gray") + "\"");
    step("tap \"" + localizedText("Setting_Gray") + "\"");  // tapping the chosen row keeps it chosen
    // A second tap must not act as a toggle, or Save would find no chosen row.
    EXPECT_TRUE(page()->preCell->isSelect());
    page()->SaveAction();
    advance(1);
    EXPECT_EQ(row->defaultFilter(), 5);

    // Save with no row chosen (a stored value outside the list) stores nothing.
    row->setDefaultPdfSize(9);
    openPage(6);
    // The stored 9 matches none of the rows, so nothing is highlighted and preCell stays null.
    EXPECT_FALSE(page()->preCell);
    // Save has to allow for the null preCell. It leaves the 9 in place and does not fall back to a
    // first row.
    page()->SaveAction();
    advance(1);
    EXPECT_EQ(row->defaultPdfSize(), 9);

    // Camera mode and detection store at every tap.
    openPage(7);
    step("tap \"" + localizedText("Setting_Singlemode") + "\"");
    // Checked without Save, as this list writes the row at the tap.
    EXPECT_EQ(row->openCameraWith(), 1);
    openPage(8);
    step("tap \"" + localizedText("title_LastSel") + "\"");
    // The detection choice is kept as text: "2" is the last selection and "1" is off.
    EXPECT_EQ(row->other1(), "2");
    step("tap \"" + localizedText("title_Off") + "\"");
    EXPECT_EQ(row->other1(), "1");

    const std::pair<std::string, std::string> detection[] = {
        {"2", "title_LastSel"}, {"1", "title_Off"}, {"0", "title_On"}, {"", "title_On"}, {"7", "title_On"}};
    // "0", an empty text and an unknown "7" all read as on, so a row that was never set has
    // detection on.
    for (const auto& [value, key] : detection) EXPECT_EQ(VQSettingDetailsVC::detectionTitleKey(value), key);
}

TEST_F(SettingsScreensTest, CameraModeSheetOnTheScanPage) {
    openSettingsOnPhone();
    openPage(1);
    step("tap \"" + localizedText("Setting_Opencaremawith") + "\"");
    ASSERT_TRUE(page()->AlertViewcontentview);
    // The stored mode is 0, batch, so its mark shows and the single one is hidden.
    EXPECT_FALSE(page()->AlertViewcontentview->batchImage->isHidden());
    advance(1);
    EXPECT_TRUE(page()->AlertViewcontentview->singleImage->isHidden());
    step("tap \"" + localizedText("Button_Cancel") + "\"");
    // A long title beside a short value shows whole; the value keeps its text too.
    std::shared_ptr<VQDefaultCell_Style> detection;
    // The row is looked for by its title, so the test does not depend on its position in the
    // section.
    for (int row = 0; row < page()->tableView->numberOfRows(0); ++row) {
        auto c = std::dynamic_pointer_cast<VQDefaultCell_Style>(page()->tableView->cellForRow({0, row}));
        if (c && c->MainTitle->text() == localizedText("title_DefaultAutoDes")) detection = c;
    }
    ASSERT_TRUE(detection);
    detection->layoutIfNeeded();
    // The needed width is measured on one line in a space far wider than the row. A label narrower
    // than that would cut or wrap its text.
    for (auto& label : {detection->MainTitle, detection->SubTitle})
        EXPECT_GE(label->frame().width(), uikit::boundingRect(label->text(), label->font(), {1000, 100}, 1).width)
            << label->text();
    // Cancel on the sheet has stored nothing.
    EXPECT_EQ(settingRow()->openCameraWith(), 0);
    advance(1);
    step("tap \"" + localizedText("Setting_Opencaremawith") + "\"");
    step("tap \"" + localizedText("Setting_Singlemode") + "\"");
    advance(1);
    EXPECT_EQ(settingRow()->openCameraWith(), 1);
    EXPECT_FALSE(presented());
    // The page behind the sheet must show the new value without being opened again.
    EXPECT_TRUE(shows(localizedText("Setting_Singlemode")));
}

TEST_F(SettingsScreensTest, EmailToMeIsSavedTrimmedAndInvalidTextCannotBeSaved) {
    openSettingsOnPhone();
    openPage(2);
    step("tap \"" + localizedText("Setting_Emailtome") + "\"");
    auto alert = alertShown();
    ASSERT_TRUE(alert);
    step("type a@b");
    // "a@b" has no dot in its domain, so it is not an address and Save stays off.
    EXPECT_FALSE(page()->EmailAction->enabled);
    // Three backspaces for the three characters typed, so the next entry starts from an empty
    // field.
    step("key backspace");
    step("key backspace");
    step("key backspace");
    step("type a@b.co ");
    // The blank typed at the end is already gone from the field, not only from the value saved
    // later.
    EXPECT_EQ(alert->textFields().front()->text(), "a@b.co");
    EXPECT_TRUE(page()->EmailAction->enabled);
    step("tap \"" + localizedText("Button_Save") + "\"");
    advance(1);
    EXPECT_EQ(settingRow()->userEmail(), "a@b.co");
    EXPECT_TRUE(shows("a@b.co"));

    // The stored address is selected when the field opens: typing replaces it.
    step("tap \"a@b.co\"");
    alert = alertShown();
    ASSERT_TRUE(alert);
    // Typed without deleting anything first. Were the old address not selected, the field would
    // hold both, one after the other.
    step("type c@d.org");
    EXPECT_EQ(alert->textFields().front()->text(), "c@d.org");
    step("tap \"" + localizedText("Button_Save") + "\"");
    advance(1);
    EXPECT_EQ(settingRow()->userEmail(), "c@d.org");

    // An empty field saves no address.
    step("tap \"c@d.org\"");
    alert = alertShown();
    ASSERT_TRUE(alert);
    alert->textFields().front()->setText("");
    // The text was set from code, so the test makes the delegate call itself to have the state of
    // Save worked out for the empty field.
    page()->textFieldDidChangeSelection(*alert->textFields().front());
    // Empty is accepted although it is no address, as this is the way to remove a stored one.
    EXPECT_TRUE(page()->EmailAction->enabled);
    step("tap \"" + localizedText("Button_Save") + "\"");
    advance(1);
    EXPECT_FALSE(presented());
    EXPECT_EQ(settingRow()->userEmail(), "");
}

TEST_F(SettingsScreensTest, SecurityPageOffersBiometricsByTheRefusalCode) {
    openSettingsOnPhone();
    VQPasscode::store("1234");
    // Each case pairs the code with which the device refuses biometrics, or none, with whether the
    // row is offered. Of the codes listed, -7 and -5 hide it.
    const struct {
        std::optional<int> refusal;
        bool offered;
    } cases[] = {{std::nullopt, true}, {-6, true}, {-4, true}, {-2, true}, {-7, false}, {-5, false}};
    for (const auto& c : cases) {
        auth::BiometricDevice::setCurrent({auth::BiometryType::TouchID, true, c.refusal, {}});
        // A fresh page for each device, since the number of sections follows from the refusal. The
        // biometric switch has the second section to itself.
        openPage(3);
        EXPECT_EQ(page()->numberOfSections(*page()->tableView), c.offered ? 2 : 1) << c.refusal.value_or(0);
        phoneNav()->pop(false);
        idle();
    }
    // Turning it on: a refusal turns the switch off again and stores NO.
    auth::BiometricDevice::setCurrent({auth::BiometryType::TouchID, true, {}, auth::LAErrorAuthenticationFailed});
    openPage(3);
    auto cell = std::dynamic_pointer_cast<VQSwitchCell_Style>(page()->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(cell);
    step("tap \"SwitchBtn\"");
    // The answer comes from a worker, so time has to pass before the switch and the stored value
    // are read.
    advance(0.1);
    EXPECT_FALSE(settingRow()->faceIDLock());
    EXPECT_FALSE(cell->SwitchBtn->isOn());
    // The page stays open while the device changes, which works because every attempt asks the
    // current device again.
    auth::BiometricDevice::setCurrent({auth::BiometryType::TouchID, true, {}, 0});
    step("tap \"SwitchBtn\"");
    advance(0.1);
    EXPECT_TRUE(settingRow()->faceIDLock());
    EXPECT_EQ(auth::Context::lastReason(), localizedText("alert_Touch"));
    // Off needs no check.
    step("tap \"SwitchBtn\"");
    // No time is advanced after this tap: switching off is stored at once, with no answer to wait
    // for.
    EXPECT_FALSE(settingRow()->faceIDLock());
    phoneNav()->pop(false);
    idle();

    // A device without a sensor: the row is offered by its "not available"
    // refusal, and neither it nor its alert names Touch ID or Face ID.
    auth::BiometricDevice::setCurrent({auth::BiometryType::None, false, {}, {}});
    openPage(3);
    auto row = std::dynamic_pointer_cast<VQSwitchCell_Style>(page()->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(row);
    // The neutral title is chosen because the device has no sensor, unlike the Touch ID text used
    // for the reason above.
    EXPECT_EQ(row->MainTitle->text(), localizedText("Setting_Biometry"));
    EXPECT_EQ(row->SubTitle->text(), localizedText("Setting_BiometryDes"));
    step("tap \"SwitchBtn\"");
    advance(0.5);
    auto alert = alertShown();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("alert_Biometry"));
    EXPECT_EQ(alert->message, localizedText("alert_BiometryDes"));
    // The alert replaces the check here, so the lock must not be stored as on.
    EXPECT_FALSE(settingRow()->faceIDLock());
    auth::BiometricDevice::resetFromEnvironment();
}

TEST_F(SettingsScreensTest, RatingPromptShowsOnceAtTheSecondNewDocument) {
    ASSERT_TRUE(launch());
    set("NewDocsCount", Value(1));
    // One document is too early. The call reports this by false and presents nothing.
    EXPECT_FALSE(VQAppRateVC::presentIfDue());
    set("NewDocsCount", Value(2));
    EXPECT_TRUE(VQAppRateVC::presentIfDue());
    // The mark is set when the prompt is presented, not when it is answered, so closing it without
    // a choice also counts.
    EXPECT_TRUE(setting("rateisEnd").asBool());
    advance(1);
    auto prompt = std::dynamic_pointer_cast<VQAppRateVC>(window().rootViewController()->presentedViewController());
    ASSERT_TRUE(prompt);
    // The phone is 390 points wide, and 32 on each side leave 326 for the content.
    EXPECT_EQ(prompt->contentWidth, 390 - 64);
    EXPECT_EQ(prompt->rateBtn->currentTitle(), localizedText("rate_Now"));
    // The count is still 2, so it is the stored mark alone that holds the prompt back.
    EXPECT_FALSE(VQAppRateVC::presentIfDue()) << "never twice";
    // Escape closes it as its close button does; Return rates, its default.
    step("key escape");
    advance(1);
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
    // Escape must close the prompt without opening the rating page.
    EXPECT_EQ(read(home.path() / "handoff.log").find("open-url https://"), std::string::npos);
    // Made by hand, because presentIfDue refuses from now on.
    auto rate = std::make_shared<VQAppRateVC>();
    rate->modalPresentationStyle = uikit::ModalPresentationStyle::OverFullScreen;
    window().rootViewController()->present(rate, false);
    advance(1);
    step("key return");
    advance(1);
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
    EXPECT_NE(read(home.path() / "handoff.log").find("open-url https://"), std::string::npos);

    // Feedback instead: cancelling the composer closes it and the prompt.
    auto again = std::make_shared<VQAppRateVC>();
    again->modalPresentationStyle = uikit::ModalPresentationStyle::OverFullScreen;
    window().rootViewController()->present(again, false);
    advance(1);
    step("tap \"" + localizedText("rate_Feedback") + "\"");
    advance(1);
    EXPECT_TRUE(shows("Compose"));
    step("tap \"Cancel\"");
    // Long enough for two screens to close one after the other, the composer and then the prompt.
    advance(2);
    EXPECT_FALSE(presented());
    // A cancelled mail leaves no file.
    EXPECT_TRUE(outbox().empty());
}

TEST_F(SettingsScreensTest, PrivacyPageShowsTheBundledText) {
    openSettingsOnPhone();
    openPage(4);
    EXPECT_TRUE(shows(localizedText("title_Version") + " 2.1.7"));
    step("tap \"" + localizedText("Setting_privacy_policy") + "\"");
    advance(1);
    auto privacy = std::dynamic_pointer_cast<PrivacyVC>(top());
    ASSERT_TRUE(privacy);
    // The back swipe is off while this page is on top. The recognizer belongs to the navigation
    // controller, so it has to be turned on again on leaving, or the other screens would lose it
    // too.
    EXPECT_FALSE(phoneNav()->interactivePopGestureRecognizer()->isEnabled());
    // Lets the page's load finish and report before its progress and title are read.
    foundation::drainForTests();
    advance(1);
    EXPECT_EQ(privacy->webView->estimatedProgress(), 1.0);
    EXPECT_EQ(privacy->webView->pageTitle(), "Lumadoc Privacy Policy");
    EXPECT_TRUE(shows("Lumadoc Privacy Policy"));
    EXPECT_EQ(privacy->progresslayer->opacity, 0);
    // The bar fades 0.2 s after a complete load and is reset 0.8 s after it.
    privacy->observeEstimatedProgress(0.5);
    // The bar's width is the progress times the page's width: 0.5 of 390 is 195.
    EXPECT_EQ(privacy->progresslayer->frame.width(), 195);
    privacy->observeEstimatedProgress(1.0);
    // The bar, faded out after the first load, is visible again and stays so until the delay is
    // over.
    EXPECT_EQ(privacy->progresslayer->opacity, 1);
    // Just past the 0.2 seconds of the fade. The next step brings the total to 0.85, just past the
    // reset at 0.8.
    advance(0.25);
    EXPECT_EQ(privacy->progresslayer->opacity, 0);
    advance(0.6);
    // Only after the fade does the width go back to 0, so the bar is not seen shrinking.
    EXPECT_EQ(privacy->progresslayer->frame.width(), 0);
    privacy->backAction();
    advance(1);
    EXPECT_TRUE(phoneNav()->interactivePopGestureRecognizer()->isEnabled());
}
