// The All Scans and Recent screens in the iPhone shell, driven as a user
// does (taps and typing through the script driver), with the More menu, the
// sort sheet, the new-folder alert and the index strip.
#include <algorithm>
#include "library/InstallLibraryScreens.h"
#include "library/lists/VQMoreAlertVC.h"
#include "platform/foundation/Files.h"
#include "library/lists/VQImageLoader.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/screens/AllScanVC.h"
#include "library/screens/RecentVC.h"
#include "library/screens/VQFolderDetailsVC.h"
#include "shell/ui/VQNamedPlaceholderVC.h"
#include "library/screens/VQSearchVC.h"
#include "library/screens/VQSelectVC.h"
#include "platform/render/ScriptDriver.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQTabBar.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

namespace {

using foundation::Date;
// Seconds in a day; doc() takes ages in days and dates are shifted in seconds.
constexpr double kDay = 86400;

class LibraryScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installLibraryScreens();
    }
    void TearDown() override {
        // The makers are kept behind static calls and outlive the fixture, so these two are
        // cleared before the base class tears down the shell; a later test would otherwise still
        // find them.
        VQScreenMakers::set("RecentVC", nullptr);
        VQScreenMakers::set("AllScanVC", nullptr);
        ShellTest::TearDown();
    }
    // Launches the app and ties a script driver to its window. run() needs that driver, so start()
    // comes first. A test that wants the first screen to load with certain settings or documents
    // stores them before calling this.
    void start() {
        ASSERT_TRUE(launch());
        driver = std::make_unique<render::ScriptDriver>(delegate->window, 1);
    }
    // Runs script steps, one per line, and then lets pending work finish, so that checks after it
    // see the settled screen. A failing step is reported with its line in the script and the
    // driver's error.
    void run(const std::string& steps) {
        auto r = driver->runText(steps);
        ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
        idle();
    }
    // Tab 0 holds Recent and tab 1 holds All Scans. An index past the last tab throws from at().
    std::shared_ptr<uikit::NavigationController> tab(size_t i) {
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        return std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().at(i));
    }
    // Takes the bottom of the tab's stack, so it finds the list even while another screen is
    // pushed over it. The result is null when the tab's root is some other class, such as a
    // placeholder.
    std::shared_ptr<AllScanVC> allScans() {
        return std::dynamic_pointer_cast<AllScanVC>(tab(1)->viewControllers().front());
    }
    // What is presented over the window's root (the presenting context of the tabs).
    uikit::ViewControllerPtr presented() {
        // Follows the chain to the topmost presented controller, so an alert shown over a sheet is
        // the one returned. Null means nothing is presented, which the tests use to check that a
        // sheet or menu has closed.
        auto vc = window().rootViewController()->presentedViewController();
        while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
        return vc;
    }
    std::shared_ptr<RecentVC> recent() { return std::dynamic_pointer_cast<RecentVC>(tab(0)->viewControllers().front()); }
    std::vector<std::string> titles(const AllScanVC& vc) {
        std::vector<std::string> out;
        for (auto& t : vc.titleArray) out.push_back(VQPublicLists::sectionTitle(t));
        return out;
    }
    // Stores a saved document whose dates are counted back from the test clock. A negative
    // modifiedDaysAgo, the default, makes the change date equal to the creation date; fractions
    // work too, so 0.25 is six hours ago.
    std::shared_ptr<VqDoc> doc(const std::string& name, double createdDaysAgo, double modifiedDaysAgo = -1) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name);
        auto now = foundation::Clock::now();
        d->setCreateDate(now.addingSeconds(-createdDaysAgo * kDay));
        d->setModifyDate(now.addingSeconds(-(modifiedDaysAgo < 0 ? createdDaysAgo : modifiedDaysAgo) * kDay));
        dm()->save();
        return d;
    }
    // Looks folders up by their stored name, which can differ from the name of their directory. It
    // returns all matches, so a test can check that there is exactly one, and an empty list when
    // the query yields nothing.
    std::vector<std::shared_ptr<VqFolder>> folders(const std::string& name) {
        std::vector<std::shared_ptr<VqFolder>> out;
        auto rows = dm()->dataArrayFromTableName("VqFolder", coredata::Predicate::withFormat("name == %@", {name}));
        for (auto& r : rows.value_or(DataManager::ObjectList{})) out.push_back(std::dynamic_pointer_cast<VqFolder>(r));
        return out;
    }
    std::unique_ptr<render::ScriptDriver> driver;
};

TEST_F(LibraryScreensTest, FreshHomeShowsTheStarredCardAloneWithItsCountLine) {
    start();
    run("tap \"All Scans\"\nwait 1\n");
    auto vc = allScans();
    ASSERT_TRUE(vc) << "All Scans is the library's screen, not the placeholder";
    EXPECT_EQ(recent()->className(), "RecentVC");
    ASSERT_EQ(vc->dataArray.size(), 1u);
    // The Starred card is an entry of the data array like a folder, which is why the footer counts
    // one folder in a fresh home and why the first document elsewhere is item 1.
    EXPECT_TRUE(VQPublicLists::isStarred(vc->dataArray[0]));
    auto& cv = *vc->collectionView();
    auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
        cv.supplementaryView(uikit::CollectionElementKindSectionFooter, 0));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->countLbl->text(), "- 1 Folder -");
    EXPECT_FALSE(footer->countLbl->isHidden());
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->NameLbl->text(), localizedText("Button_Starred"));
    EXPECT_TRUE(cell->SelectBtn->isHidden());
    // No superview means that the index strip is not shown. The later tests use the same check the
    // other way round.
    EXPECT_FALSE(vc->collectionViewIndex()->superviewRaw());
    EXPECT_EQ(cv.frameForSupplementary(uikit::CollectionElementKindSectionHeader, 0).height(), 96);
}

TEST_F(LibraryScreensTest, NewFolderKeepsTheTypedNameAndAlwaysUsesTheSafeDirectory) {
    start();
    // The three escaped bytes are UTF-8 for U+2215, a division slash that looks like a path
    // separator but is none. The literals are split after them because a hex escape takes in all
    // hex digits that follow: the e of "evil" or the b would otherwise become part of the escape.
    struct Case {
        std::string typed, directory;
    } cases[] = {
        {"Work", "Work"},
        {"Work", "Work(1)"},              // the name of an existing folder gets a number
        {"../../evil", "..\xE2\x88\x95..\xE2\x88\x95" "evil"},
        {"a/b", "a\xE2\x88\x95" "b"},
    };
    // The cases run in one session and build on each other: the second "Work" gets its number
    // because the first one already exists.
    run("tap \"All Scans\"\n");
    for (auto& c : cases) {
        run("tap \"allscans_navbar_addfolder\"\nwait 1\ntype " + c.typed + "\ntap \"OK\"\nwait 1\n");
        EXPECT_TRUE(foundation::files::isDirectory(home.documents() / "Folders" / c.directory)) << c.typed;
    }
    EXPECT_EQ(folders("Work").size(), 1u);
    EXPECT_EQ(folders("Work(1)").size(), 1u);
    // The row keeps the name exactly as typed; the replaced slashes belong to the directory alone.
    auto evil = folders("../../evil");
    ASSERT_EQ(evil.size(), 1u);
    EXPECT_TRUE(evil[0]->isSave());
    EXPECT_EQ(evil[0]->folderFk(), "");
    // Taken as a raw path, the typed name would climb two levels out of Folders. These checks look
    // for a stray directory in the places around it.
    EXPECT_FALSE(foundation::files::exists(home.path().parent_path() / "evil"));
    EXPECT_FALSE(foundation::files::exists(home.path() / "evil"));
    EXPECT_FALSE(foundation::files::exists(home.documents() / "evil"));
    EXPECT_EQ(allScans()->dataArray.size(), 5u);  // Starred and the four

    // A typed name is capped at 255 bytes, and the folder still gets its directory.
    std::string longName(300, 'x');
    run("tap \"allscans_navbar_addfolder\"\nwait 1\ntype " + longName + "\ntap \"OK\"\nwait 1\n");
    // 300 letters are typed and the stored name has the first 255.
    auto capped = folders(std::string(255, 'x'));
    ASSERT_EQ(capped.size(), 1u);
    EXPECT_TRUE(foundation::files::isDirectory(capped[0]->folderPath()));
    // Slashes widen in the directory form; it is shortened to a valid name.
    std::string slashes(200, '/');
    // 200 slashes fit the 255-byte cap, so the name is stored whole. In the directory form each
    // takes three bytes, 600 in all, which is more than a file name may have on common file
    // systems, so the path must come from folderPath() and not from the name.
    run("tap \"allscans_navbar_addfolder\"\nwait 1\ntype " + slashes + "\ntap \"OK\"\nwait 1\n");
    auto wide = folders(slashes);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_TRUE(foundation::files::isDirectory(wide[0]->folderPath())) << wide[0]->folderPath();
}

TEST_F(LibraryScreensTest, NewFolderAlertSelectsTheProposalAndOnlyAcceptsARealName) {
    start();
    run("tap \"All Scans\"\ntap \"allscans_navbar_addfolder\"\nwait 1\n");
    auto alert = std::dynamic_pointer_cast<uikit::AlertController>(presented());
    ASSERT_TRUE(alert);
    auto field = alert->textFields().front();
    // The field opens with the proposed name already in it and fully selected, so one backspace
    // empties it and the OK action goes off.
    EXPECT_EQ(field->text(), localizedText("Alert_NewFolder"));
    EXPECT_EQ(field->selectedText(), field->text());  // typing replaces the proposal
    run("key backspace\n");
    EXPECT_FALSE(allScans()->newfolderAction->enabled);
    // The first space ends the command word and the other three are typed. The x that follows
    // makes the text "   x", the name that must not exist after Cancel.
    run("type    \n");
    EXPECT_FALSE(allScans()->newfolderAction->enabled);  // blanks only
    run("type x\n");
    EXPECT_TRUE(allScans()->newfolderAction->enabled);
    run("tap \"Cancel\"\nwait 1\n");
    EXPECT_TRUE(folders("   x").empty());
}

TEST_F(LibraryScreensTest, SortSheetWritesTheAllScansKeysAndTheSectionsFollow) {
    start();
    // The names cover three kinds of section: a lower-case letter, an upper-case letter and a
    // digit, which goes under "#".
    doc("apple", 2);
    doc("Zed", 1);
    doc("42", 3);
    run("tap \"All Scans\"\ntap \"navbar_icon_more\"\nwait 1\ntap \"Sort By\"\nwait 1\n");
    auto sheet = std::dynamic_pointer_cast<VQLayoutandSortVC>(presented());
    ASSERT_TRUE(sheet);
    // The sheet opens with the stored settings: creation date as the key, section titles off,
    // ascending order. The taps below are toggles, so their effect depends on this start.
    EXPECT_EQ(sheet->sortBtn, sheet->createBtn);
    EXPECT_FALSE(sheet->switchBtn->isOn());
    EXPECT_TRUE(sheet->sortView->superviewRaw());
    EXPECT_FALSE(sheet->createAD->isHidden());
    EXPECT_EQ(sheet->createAD->currentTitle(), localizedText("Sort_Ascend"));
    // Cancel after changes: nothing written, nothing posted.
    EventCounter sorts("SortHadChange");
    run("tap \"Name\"\ntap \"switchBtn\"\ntap \"Cancel\"\nwait 1\n");
    EXPECT_EQ(sorts.count(), 0);
    EXPECT_EQ(setting("AllScannerSortBy").asString(), "AllScannerSortByCreate");

    // Repeats the taps of the cancelled visit. Were the switch still on from then, this tap would
    // turn it off and ShowSubtitle would not be true below. Tapping "Ascending" flips the order to
    // descending, stored as false.
    run("tap \"navbar_icon_more\"\nwait 1\ntap \"Sort By\"\nwait 1\ntap \"Name\"\ntap \"switchBtn\"\ntap \"Ascending\"\n"
        "tap \"Save\"\nwait 1\n");
    EXPECT_EQ(sorts.count(), 1);
    EXPECT_EQ(setting("AllScannerSortBy").asString(), "AllScannerSortByName");
    EXPECT_FALSE(setting("AllScannerSortByAD").asBool());
    EXPECT_TRUE(setting("ShowSubtitle").asBool());
    EXPECT_EQ(setting("SearchSortBy").asString(), "SearchSortByCreate");  // the search set untouched
    // Descending by name: Z comes before A, with the star and "#" ahead of the letters. "apple" is
    // filed under a capital A.
    EXPECT_EQ(titles(*allScans()), (std::vector<std::string>{"★", "#", "Z", "A"}));
    EXPECT_TRUE(allScans()->collectionViewIndex()->superviewRaw());
    EXPECT_EQ(allScans()->collectionViewIndex()->titleIndexes(), (std::vector<std::string>{"★", "#", "Z", "A"}));
    EXPECT_FALSE(presented());
}

TEST_F(LibraryScreensTest, SortSheetNeverStoresAnEmptySortValue) {
    set("AllScannerSortBy", "SomethingOld");
    doc("x", 0);
    start();
    run("tap \"All Scans\"\ntap \"navbar_icon_more\"\nwait 1\ntap \"Sort By\"\nwait 1\n");
    auto sheet = std::dynamic_pointer_cast<VQLayoutandSortVC>(presented());
    ASSERT_TRUE(sheet);
    // The stored value belongs to no key button, so the sheet has no selection. Saving with just
    // the switch changed must then leave the old value in place instead of writing an empty one.
    EXPECT_FALSE(sheet->sortBtn);  // no key button matches
    run("tap \"switchBtn\"\ntap \"Save\"\nwait 1\n");
    EXPECT_EQ(setting("AllScannerSortBy").asString(), "SomethingOld");
    EXPECT_TRUE(setting("ShowSubtitle").asBool());
    EXPECT_EQ(allScans()->titleArray.size(), 2u);  // read as the creation-date order: ★ and today
}

TEST_F(LibraryScreensTest, MoreMenuSwitchesToTheListFormWithItsGeometry) {
    start();
    doc("one", 1);
    run("tap \"All Scans\"\ntap \"navbar_icon_more\"\nwait 1\n");
    auto menu = std::dynamic_pointer_cast<VQMoreAlertVC>(presented());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->titleArray, (std::vector<std::string>{"List View", "Sort By", "Select"}));
    // Below the navigation bar (47 + 44), 8 points from the right edge, 45 points a row.
    EXPECT_EQ(menu->tableView()->frame(), uikit::Rect(390 - 164, 47 + 44, 156, 135));
    run("tap \"List View\"\nwait 1\n");
    EXPECT_EQ(setting("AllScannerShowType").asString(), "AllScannerShowList");
    auto& cv = *allScans()->collectionView();
    // The first row starts below the 96-point header and a gap of 17, at y 113, and spans the full
    // width.
    EXPECT_EQ(cv.frameForItem({0, 0}), uikit::Rect(0, 96 + 17, 390, 72));
    run("tap \"navbar_icon_more\"\nwait 1\n");
    menu = std::dynamic_pointer_cast<VQMoreAlertVC>(presented());
    ASSERT_TRUE(menu);
    // The first entry names the form that a tap would switch to, so it changes once the list form
    // is on.
    EXPECT_EQ(menu->titleArray.front(), "Grid View");
    run("tap 20 600\nwait 1\n");  // outside the panel: closes without an action
    EXPECT_FALSE(presented());
    EXPECT_EQ(setting("AllScannerShowType").asString(), "AllScannerShowList");

    set("AllScannerShowType", "AllScannerShowGrids");
    // The setting was written directly, not through the menu, so the screen is told to reload
    // before its frames are read.
    allScans()->reloadData();
    idle();
    // Two cards share the width that 17 points of margins and gap leave: (390 - 17) / 2 = 186.5.
    // The height keeps the ratio 126 to 163, about 144.2, plus the extra foot.
    double w = (390 - 17) / 2.0;
    // The card's foot is taller on phones so the date line can take its second line.
    EXPECT_EQ(cv.frameForItem({0, 0}).size, (uikit::Size{w, w * 126 / 163 + VQDocCollectionCell::kGridFootExtra}));
    EXPECT_EQ(cv.frameForItem({0, 0}).x(), 8);
}

TEST_F(LibraryScreensTest, IndexStripScrollsToTheSectionAndNeverAboveTheTop) {
    set("AllScannerSortBy", "AllScannerSortByName");
    set("ShowSubtitle", true);
    // One document for each letter gives 26 sections, and the star in front makes 27 titles. The
    // star is row 0, so A is row 1 and J is row 10.
    for (char c = 'A'; c <= 'Z'; ++c) doc(std::string(1, c) + " doc", 1);
    start();
    run("tap \"All Scans\"\nwait 1\n");
    auto vc = allScans();
    auto strip = vc->collectionViewIndex();
    ASSERT_TRUE(strip->superviewRaw());
    ASSERT_EQ(strip->titleIndexes().size(), 27u);
    EXPECT_EQ(strip->frame().height(), 27 * 16);
    auto& cv = *vc->collectionView();
    // Row 10 is "J": its first item sits just below its header.
    uikit::Point p = strip->convertPoint({10, 10 * 16 + 8}, nullptr);
    // The point is the middle of row 10, 10 * 16 + 8 = 168 down the strip, converted to window
    // coordinates because the driver taps in the window.
    run("tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n");
    double expected = cv.frameForItem({10, 0}).y() -
                      cv.frameForSupplementary(uikit::CollectionElementKindSectionHeader, 10).height();
    // The smaller value wins: the section's own position, or the last offset at which the content
    // still fills the view.
    EXPECT_DOUBLE_EQ(cv.contentOffset().y, std::min(expected, cv.contentSize().height - cv.frame().height()));
    // The last rows clamp at the end of the content.
    vc->collectionViewIndexDidSelect(*strip, 26, "Z");
    EXPECT_DOUBLE_EQ(cv.contentOffset().y, cv.contentSize().height - cv.frame().height());
}

TEST_F(LibraryScreensTest, IndexStripOnAShortListStaysAtTheTop) {
    set("AllScannerSortBy", "AllScannerSortByName");
    set("ShowSubtitle", true);
    doc("b", 1);
    start();
    run("tap \"All Scans\"\nwait 1\n");
    auto vc = allScans();
    // With two short sections the content does not fill the view, so content height minus view
    // height is negative. The jump has to stop at 0 and not take that value as its offset. The
    // delegate method is called directly, without a tap.
    vc->collectionViewIndexDidSelect(*vc->collectionViewIndex(), 1, "B");
    EXPECT_EQ(vc->collectionView()->contentOffset().y, 0);
}

TEST_F(LibraryScreensTest, RecentListsSavedDocumentsNewestChangeFirstWithTheirDateLines) {
    // 2024-03-15 09:30:12 UTC on the fixed clock.
    auto older = doc("older", 3);
    // The ages fix both the order and the wording. 0.25 days is six hours, so 09:30 becomes 03:30;
    // 0.1 days is 2 hours 24 minutes, so "changed" reads 07:06. It was created 40 days ago yet
    // comes first, since the order goes by the change date.
    doc("yesterday", 1);
    doc("today", 0.25, 0.25);           // 03:30 today
    auto changed = doc("changed", 40, 0.1);
    auto deleted = doc("deleted", 0);
    deleted->setIsDelete("1");
    auto unsaved = doc("unsaved", 0);
    unsaved->setIsSave(false);
    dm()->save();
    start();
    auto vc = recent();
    std::vector<std::string> names;
    for (auto& d : vc->DocArray) names.push_back(d->name());
    // The deleted and the unsaved document are missing although both were created just now and
    // would otherwise lead the list.
    EXPECT_EQ(names, (std::vector<std::string>{"changed", "today", "yesterday", "older"}));
    auto& cv = *vc->collectionView();
    auto line = [&](int item) {
        auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem({0, item}));
        // A missing cell gives a readable text, so the comparison fails with a message instead of
        // crashing on a null pointer.
        if (!cell) return std::string("(no cell)");
        // A line too long for the card breaks before the time.
        auto text = cell->DateLbl->text();
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    // "Modified" appears where the change date differs from the creation date; the other three
    // have equal dates and read "Created".
    EXPECT_EQ(line(0), "Modified today 07:06 AM");  // the test device has a 12-hour clock
    EXPECT_EQ(line(1), "Created today 03:30 AM");
    EXPECT_EQ(line(2), "Created yesterday 09:30 AM");
    EXPECT_EQ(line(3), "Created Mar 12 09:30 AM");
    auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
        cv.supplementaryView(uikit::CollectionElementKindSectionFooter, 0));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->countLbl->text(), "- 4 Docs -");
    // A change anywhere reloads it.
    older->setModifyDate(foundation::Clock::now());
    dm()->save();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    EXPECT_EQ(vc->DocArray.front()->name(), "older");
    (void)changed;
}

TEST_F(LibraryScreensTest, RecentReminderCardClosesForGoodAndItsSwitchFailsWithoutICloud) {
    set("iCloudMainReminder", "1");
    set("backupIsShow", false);
    doc("d", 1);
    start();
    auto vc = recent();
    auto& cv = *vc->collectionView();
    // The reminder card takes item 0, ahead of the document, when the iCloudMainReminder key is
    // set.
    auto card = std::dynamic_pointer_cast<VQiCloudCell>(cv.cellForItem({0, 0}));
    ASSERT_TRUE(card);
    EXPECT_EQ(cv.frameForItem({0, 0}).size, (uikit::Size{390, 100}));
    EXPECT_FALSE(card->switchBtn->isOn());
    run("tap \"iCloudSwitch\"\nwait 1\n");
    auto alert = std::dynamic_pointer_cast<uikit::AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("Alert_FaildOniCloud"));
    // The tap moved the switch, but the failed attempt puts it back to off and stores nothing that
    // says iCloud is on.
    EXPECT_FALSE(card->switchBtn->isOn());
    EXPECT_NE(setting("iCloudIsOn").asString(), "1");
    // The alert covers the list, so it is closed before the card's own close button is tapped.
    run("tap \"" + localizedText("Button_Gotit") + "\"\nwait 1\n");
    run("tap \"iCloudCloseBtn\"\nwait 1\n");
    // Closing removes the key altogether, so what counts is whether it exists. One item is left,
    // and item 0 is now the document's cell.
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("iCloudMainReminder"));
    EXPECT_EQ(cv.numberOfItems(0), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem({0, 0})));
}

// The count line under the Recent and All Scans lists never lies under the
// tab bar's raised scan button: at rest (the list at its top) it shows
// above the button or lies out of sight below the list, and scrolled to
// the end it shows above the button; on both phones, with and without the
// iCloud card, as a grid and as a list, at every length of the list.
TEST_F(LibraryScreensTest, TheCountLineClearsTheRaisedScanButton) {
    struct Case {
        const char* what;
        uikit::DeviceProfile device;
        bool allScans, card, list;
    } cases[] = {
        {"iphone recent grid card", uikit::DeviceProfile::iphone(), false, true, false},
        {"iphone-se recent grid card", uikit::DeviceProfile::iphoneSE(), false, true, false},
        {"iphone-se recent list", uikit::DeviceProfile::iphoneSE(), false, false, true},
        {"iphone recent list card", uikit::DeviceProfile::iphone(), false, true, true},
        {"iphone-se all scans grid", uikit::DeviceProfile::iphoneSE(), true, false, false},
        {"iphone all scans list", uikit::DeviceProfile::iphone(), true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useDevice(c.device);
        // The cases share one store, so the documents of the previous case are deleted first; the
        // counts in the loop below would otherwise not start from one.
        for (auto& o : dm()->dataArrayFromTableName("VqDoc").value_or(DataManager::ObjectList{})) dm()->deleteManageObject(o);
        dm()->save();
        if (c.card) set("iCloudMainReminder", "1");
        else VQUserDefaults::SetNilForKey("iCloudMainReminder");
        set("RecentShowType", c.list ? "RecentShowList" : "RecentShowGrids");
        set("AllScannerShowType", c.list ? "AllScannerShowList" : "AllScannerShowGrids");
        doc("first", 1);
        // The first case launches the app, later ones relaunch it so that the new device and
        // settings take effect. The driver is made again afterwards because it is tied to the
        // window it was given.
        if (delegate) ASSERT_TRUE(relaunch());
        else start();
        driver = std::make_unique<render::ScriptDriver>(delegate->window, 1);
        if (c.allScans) run("tap \"" + localizedText("Home_All_Scan") + "\"\nwait 1\n");
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        ASSERT_TRUE(tabs);
        auto* bar = dynamic_cast<VQTabBar*>(tabs->tabBarPtr().get());
        ASSERT_TRUE(bar);
        // Passing a null view converts to window coordinates. Bar, button, list and count line are
        // all measured there, since they lie in different parents.
        const double barTop = bar->convertRect(bar->bounds(), nullptr).minY();
        const auto& scan = bar->centerBtn();
        const double buttonTop = scan->convertRect(scan->bounds(), nullptr).minY();
        ASSERT_LT(buttonTop, barTop);
        MMJCollectionView& cv = c.allScans ? *allScans()->collectionView() : *recent()->collectionView();
        // Adds one document per round on top of "first", so n is also the list's length, and both
        // short and scrolling lists are covered.
        for (int n = 1; n <= 9; ++n) {
            SCOPED_TRACE(std::to_string(n) + " docs");
            if (n > 1) doc("doc " + std::to_string(n), n);
            VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
            idle();
            const int last = cv.numberOfSections() - 1;
            auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
                cv.supplementaryView(uikit::CollectionElementKindSectionFooter, last));
            const double listBottom = cv.convertRect(cv.bounds(), nullptr).maxY();
            // Captures footer by reference, so it measures whichever view footer holds at the time
            // of the call. The footer is fetched again after each scroll because the list can
            // replace or drop it, and it must not be null here.
            auto line = [&] { return footer->countLbl->convertRect(footer->countLbl->bounds(), nullptr); };
            cv.setContentOffset({0, -cv.contentInset.top});
            idle();
            footer = std::dynamic_pointer_cast<VQSectionFooterView>(
                cv.supplementaryView(uikit::CollectionElementKindSectionFooter, last));
            // No footer view at rest means that the count line is out of sight, which is allowed.
            // At the end of the list it is required.
            if (footer) {
                ASSERT_FALSE(footer->countLbl->isHidden());
                const auto atRest = line();
                // The line may end at or above the button's top, or start at or below the bar's
                // top or the list's bottom, whichever is higher. Anything between would sit beside
                // or under the button.
                EXPECT_TRUE(atRest.maxY() <= buttonTop || atRest.minY() >= std::min(barTop, listBottom))
                    << "at rest " << atRest.minY() << "-" << atRest.maxY() << ", button from " << buttonTop;
            }
            const double end = cv.contentSize().height + cv.contentInset.bottom - cv.bounds().height();
            // A short list makes the end offset negative: content of 300 with a bottom inset of
            // 100 in a view of 800 gives -400. The lower bound then keeps the list at its resting
            // place.
            cv.setContentOffset({0, std::max(-cv.contentInset.top, end)});
            idle();
            footer = std::dynamic_pointer_cast<VQSectionFooterView>(
                cv.supplementaryView(uikit::CollectionElementKindSectionFooter, last));
            ASSERT_TRUE(footer);
            EXPECT_LE(line().maxY(), buttonTop) << "at the end";
        }
    }
}

TEST_F(LibraryScreensTest, ASwipeFromTheLeftEdgeGoesBackInsideTheTabShell) {
    doc("Paper", 1);
    start();
    run("tap \"All Scans\"\nwait 1\ntap \"Starred\"\nwait 1\n");
    auto folder = std::dynamic_pointer_cast<VQFolderDetailsVC>(tab(1)->topViewController());
    ASSERT_TRUE(folder);
    // Away from the edge the same drag leaves the folder screen in place.
    run("drag 60 400 330 400\nwait 1\n");
    EXPECT_EQ(tab(1)->topViewController(), folder);
    // Same path and length as the drag before, but it starts 5 points from the edge instead of 60;
    // the starting point alone decides.
    run("drag 5 400 330 400\nwait 1\n");
    EXPECT_EQ(tab(1)->topViewController(), allScans());
    // A view without a window is off screen, so the popped folder screen is really gone and not
    // just covered.
    EXPECT_FALSE(folder->view()->window());
    EXPECT_TRUE(allScans()->view()->window());
    // From a document the swipe returns straight to the list.
    run("tap \"Paper\"\nwait 1\n");
    EXPECT_EQ(tab(1)->topViewController()->className(), "VQDocDetailsVC");
    run("drag 5 400 330 400\nwait 1\n");
    EXPECT_EQ(tab(1)->topViewController(), allScans());
}

TEST_F(LibraryScreensTest, TapsOpenTheNamedScreensWithWhatTheyNeed) {
    auto d = doc("Paper", 1);
    start();
    run("tap \"All Scans\"\nwait 1\ntap \"Paper\"\nwait 1\n");
    // The document screen is a placeholder here that reports the requested class name and keeps
    // the arguments, so the test can check that the very same document object was handed over.
    auto shown = std::dynamic_pointer_cast<VQNamedPlaceholderVC>(tab(1)->topViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className(), "VQDocDetailsVC");
    EXPECT_EQ(shown->args.at("vqDoc").objectAs<VqDoc>(), d);
    EXPECT_TRUE(shown->hidesBottomBarWhenPushed);
    // Pops without animation and lets the loop settle, so that the next tap lands on the list.
    tab(1)->pop(false);
    idle();
    run("tap \"Starred\"\nwait 1\n");
    auto folder = std::dynamic_pointer_cast<VQFolderDetailsVC>(tab(1)->topViewController());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isStar);
    tab(1)->pop(false);
    idle();
    run("tap \"Search\"\nwait 1\n");
    EXPECT_EQ(tab(1)->topViewController()->className(), "VQSearchVC");
    tab(1)->pop(false);
    idle();
    // Item 0 is the Starred card, so the document is item 1. The selection screen gets that same
    // position, with the document already selected and both entries in its data.
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(allScans()->collectionView()->cellForItem({0, 1}));
    ASSERT_TRUE(cell);
    cell->SelectAction();
    idle();
    auto select = std::dynamic_pointer_cast<VQSelectVC>(tab(1)->topViewController());
    ASSERT_TRUE(select);
    EXPECT_EQ(select->whereFrom, "scanner");
    ASSERT_EQ(select->selectArray.size(), 1u);
    EXPECT_EQ(select->selectArray[0], d);
    ASSERT_TRUE(select->indexPath);
    EXPECT_EQ(select->indexPath->row, 1);
    EXPECT_EQ(select->dataArray.size(), 2u);
}

TEST_F(LibraryScreensTest, SearchResultsScrollUpAboveTheKeyboard) {
    for (int i = 1; i <= 14; ++i) doc("Doc" + std::to_string(i), 1);
    start();
    run("tap \"Search\"\nwait 1\ntype Doc\nwait 1\n");
    auto search = std::dynamic_pointer_cast<VQSearchVC>(tab(0)->topViewController());
    // The search screen is looked for on the Recent tab first and then on All Scans, whichever the
    // tap pushed it on.
    if (!search) search = std::dynamic_pointer_cast<VQSearchVC>(tab(1)->topViewController());
    ASSERT_TRUE(search);
    auto& app = uikit::Application::shared();
    ASSERT_TRUE(app.isKeyboardVisible());
    auto list = search->collectionView();
    const int n = list->numberOfItems(0);
    // Needs a list long enough to reach behind the keyboard; all 14 names contain "Doc".
    ASSERT_GE(n, 14);
    // Scrolled to its end, the list shows its last result wholly above the keys.
    list->setContentOffset(list->maxContentOffset());
    const uikit::Rect last = list->convertRect(list->frameForItem({0, n - 1}), list->window());
    const double keysTop = app.keyboardFrame().minY();
    // The half point allows for rounding in the coordinate conversion.
    EXPECT_LE(last.maxY(), keysTop + 0.5);
    // With the keyboard gone, the inset goes with it: the end reaches below where the keys stood.
    dynamic_cast<uikit::View*>(app.firstResponder())->resignFirstResponder();
    idle();
    list->setContentOffset(list->maxContentOffset());
    const uikit::Rect end = list->convertRect(list->frameForItem({0, n - 1}), list->window());
    // The last result now ends more than 100 points below the former top of the keys, yet still
    // inside the list's own bounds.
    EXPECT_GT(end.maxY(), keysTop + 100);
    EXPECT_LE(end.maxY(), list->convertRect(list->bounds(), list->window()).maxY() + 0.5);
}

}  // namespace
