// The iPad document panes and the iPad page viewer: column rules, which
// selections and change events the panes follow, the More rows, and the
// viewer's title, badge, delete, reorder copy and two-step rotation.
#include <filesystem>

#include "documents/VQPageDetailsVC.h"
#include "documents/VQPageDetailsVC_iPad.h"
#include "documents/VQReorderDocVC.h"
#include "documents/VQRightContentVC_iPad.h"
#include "settings/VQAppRateVC.h"
#include "shell/ui/VQArrowView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

namespace {

// The Mat takes rows before columns, so the picture is 300 wide and 200 high. Later tests rely on
// that landscape shape for the crop ratio, the turned page and the preview frames.
std::vector<std::uint8_t> pageBytes() {
    cv::Mat m(200, 300, CV_8UC3, cv::Scalar(240, 240, 240));
    return coreimage::Image::fromMat(m)->jpegData(0.9);
}

// A page's delete confirmation as drawn: a black 18-point title, Cancel and
// Retake in `quiet`, Delete red.
void expectDeletePageLook(const uikit::AlertController& alert, uikit::Color quiet) {
    EXPECT_EQ(alert.titleColor, uikit::Color::black());
    // The ASSERT checks return from this helper only. After a failure here the calling test still
    // runs on, so the calls sit after the caller has checked the alert pointer itself.
    ASSERT_TRUE(alert.titleFont);
    EXPECT_EQ(alert.titleFont->size, 18);
    struct {
        const char* key;
        uikit::Color color;
    } expected[] = {{"Button_Cancel", quiet}, {"Alert_Retake", quiet}, {"Button_Delete", uikit::Color::rgb255(255, 59, 48)}};
    // The count is checked before the loop indexes the actions. The order matters too, because
    // entry i of the table is compared with action i.
    ASSERT_EQ(alert.actions().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(alert.actions()[i]->title, localizedText(expected[i].key));
        // The colour is read from the button drawn for the action, not from the action, so a style
        // that never reaches the screen fails here.
        auto button = alert.buttonForAction(alert.actions()[i].get());
        ASSERT_TRUE(button) << expected[i].key;
        EXPECT_EQ(button->currentTitleColor(), expected[i].color) << expected[i].key;
    }
}

// Fixture that puts the shell on an iPad profile and offers pages and windows to the tests. The
// profile is set in SetUp, so it is in place before a test calls launch().
class IPadPanesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        useDevice(uikit::DeviceProfile::ipad());
    }
    void TearDown() override {
        // Screen makers are registered by name outside the fixture and would outlast the test. One
        // of them captures a test's local variable by reference, so it must be gone before another
        // test could call it.
        for (auto n : {"VQRightContentVC_iPad", "VQDocDetails_iPad", "VQPageDetailsVC_iPad", "VQPageDetailsVC", "VQPopContentVC_iPad"})
            VQScreenMakers::set(n, nullptr);
        ShellTest::TearDown();
    }
    // Builds a saved document whose pages carry the orders 1 to `pages`, while tests index
    // doc->files() from 0. Order 2 is therefore files()[1]. Without a folder the document lies at
    // the top level.
    std::shared_ptr<VqDoc> docWithPages(const std::string& name, int pages, const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name, in);
        auto bytes = pageBytes();
        for (int i = 1; i <= pages; ++i) {
            auto f = VQUserClass::SaveFileDataWithFolder(in, bytes, d, bytes, true, i);
            f->setFilePk(VQUserClass::getUniqueUUID());
            // Each page is tied to its document twice, by the document's key and by the object
            // itself, so code that follows either link finds the same parent.
            f->setFileFk(d->docPk());
            f->setFile_doc(d);
            f->setIsSave(true);
        }
        // A single save after the loop stores the links and keys set on every page. With `pages`
        // at 0 it still runs and the document stays empty.
        dm()->save();
        return d;
    }
    // A screen in its own navigation controller, shown in a window of its own.
    std::shared_ptr<uikit::Window> show(const uikit::ViewControllerPtr& vc) {
        // The window is handed back to the caller, and each test keeps it in a local while it
        // works with the screen. idle() runs before the return, so tests look at the state after
        // the first layout.
        auto w = std::make_shared<uikit::Window>();
        w->setRootViewController(std::make_shared<NavigationController_iPad>(vc));
        w->makeKeyAndVisible();
        idle();
        return w;
    }
};

TEST(IPadPaneRules, ColumnsFollowOrientationAndPaneWidth) {
    // `narrow` matters only in portrait: it turns two columns into three at 600, while both
    // landscape rows at 1000 expect the same result. The two-column width for 768 is 683 / 2 =
    // 341.5, and the three-column width for 1000 is 924 / 3 = 308.
    struct Case {
        double W;
        bool landscape, narrow;
        int columns;
        double gridWidth;
    } cases[] = {
        {768, false, false, 2, (768 - 34 - 17 - 34) / 2.0},
        {600, false, true, 3, (600 - 76) / 3.0},
        {1000, true, false, 3, (1000 - 76) / 3.0},
        {1000, true, true, 3, (1000 - 76) / 3.0},
    };
    for (auto& c : cases) {
        auto s = VQRightContentVC_iPad::itemSizes(c.W, c.landscape, c.narrow);
        EXPECT_EQ(s.columns, c.columns) << c.W;
        EXPECT_DOUBLE_EQ(s.small.width, c.gridWidth) << c.W;
        // The height keeps a 177 to 249 page shape and adds a fixed 20. A width of 308 gives 249 *
        // 308 / 177 + 20, about 453.3.
        EXPECT_DOUBLE_EQ(s.small.height, 249 * c.gridWidth / 177 + 20) << c.W;
        // The grid's rows fit: columns x width plus the insets and gaps stay inside W.
        EXPECT_LE(c.columns * s.small.width + 50 + (c.columns - 1) * 13, c.W + 1e-9);
    }
    // The big size depends on orientation and not just on width: the portrait pane is narrower,
    // 589 against 609, yet gets the larger page.
    auto portrait = VQRightContentVC_iPad::itemSizes(589, false, false);
    EXPECT_DOUBLE_EQ(portrait.big.width, 362);
    EXPECT_DOUBLE_EQ(portrait.big.height, 510);
    auto landscape = VQRightContentVC_iPad::itemSizes(609, true, false);
    EXPECT_DOUBLE_EQ(landscape.big.width, 331);
    EXPECT_DOUBLE_EQ(landscape.big.height, 467);
}

// moreRows() returns two parallel lists, text keys first and icon names second. The rows grow with
// the page count: two for an empty document, three for one page, and Reorder at the front from two
// pages on.
TEST(IPadPaneRules, MoreRowsByPageCount) {
    EXPECT_EQ(VQRightContentVC_iPad::moreRows(0).first.size(), 2u);
    EXPECT_EQ(VQRightContentVC_iPad::moreRows(1).first,
              (std::vector<std::string>{"Setting_Emailtome", "Button_Information", "Button_Delete"}));
    EXPECT_EQ(VQRightContentVC_iPad::moreRows(2).first.front(), "Button_Reorder");
    // With one page there is nothing to reorder and no other cover to choose, so only the
    // signature row is left. With six pages the flag set to true yields the selected cover icon.
    EXPECT_EQ(VQPageDetailsVC_iPad::moreRows(1, false).first, (std::vector<std::string>{"Button_AddSignature"}));
    EXPECT_EQ(VQPageDetailsVC_iPad::moreRows(6, true).second,
              (std::vector<std::string>{"more_options_reorder", "icon_cover_sel", "icon_Signature"}));
    // The crop box: 36 in from the sides, below the top inset, fitted to the page's aspect.
    auto r = VQPageDetailsVC_iPad::cropContentRect({300, 200}, 24, 1024, 1366);
    EXPECT_DOUBLE_EQ(r.x(), 36);
    EXPECT_DOUBLE_EQ(r.width(), 1024 - 72);
    // The width is the limiting side here: 952 wide gives about 634.7 high, well inside 1366. A
    // tolerance is used because the same ratio may be computed in another order of operations.
    EXPECT_NEAR(r.height(), (1024 - 72) * 200.0 / 300, 1e-9);
}

TEST_F(IPadPanesTest, TheRightPaneTakesSelectionsByTheOpenListAndFolder) {
    ASSERT_TRUE(launch());
    auto folder = savedFolder(VQUserClass::getUniqueUUID(), "Box");
    auto top = docWithPages("Top", 1);
    auto inBox = docWithPages("InBox", 1, folder);
    auto registry = VQControllerClass::instance();
    // Each row sets the open list, the open folder and the document. List 0 takes a document from
    // inside a folder with none open, list 1 wants the document's folder to equal the open one,
    // with null standing for the top level, and list 2 refuses.
    struct Case {
        std::uint64_t left;
        std::shared_ptr<VqFolder> open;
        std::shared_ptr<VqDoc> doc;
        bool taken;
    } cases[] = {
        {0, nullptr, inBox, true},  {1, nullptr, top, true},    {1, nullptr, inBox, false},
        {1, folder, inBox, true},   {1, folder, top, false},    {2, nullptr, top, false},
    };
    for (auto& c : cases) {
        registry->leftContentType = c.left;
        registry->allScansFolder = c.open;
        EXPECT_EQ(VQRightContentVC_iPad::takesSelection(c.doc), c.taken) << c.left << " " << c.doc->name();
    }
    // The starred folder is told apart by its key and is an exception to the folder match: `inBox`
    // lives in "Box" but is still taken while this folder is open.
    auto starred = savedFolder(AppDelegate::kStarredFolderKey, "Starred");
    registry->leftContentType = 1;
    registry->allScansFolder = starred;
    EXPECT_TRUE(VQRightContentVC_iPad::takesSelection(inBox));
}

TEST_F(IPadPanesTest, TheRightPaneFollowsSelectionAndEmptiesWhenItsDocumentGoes) {
    ASSERT_TRUE(launch());
    installPageViewerScreens();
    VQControllerClass::resetForTests();
    auto pane = std::dynamic_pointer_cast<VQRightContentVC_iPad>(VQControllerClass::docRightController());
    ASSERT_TRUE(pane);
    EXPECT_EQ(VQControllerClass::docRightController(), pane);  // one instance
    auto w = show(pane);
    auto registry = VQControllerClass::instance();
    // With list 0 open the pane accepts a selection from any folder, so the event posted below is
    // not filtered out before it reaches the pane.
    registry->leftContentType = 0;
    auto doc = docWithPages("Three", 3);
    registry->recentsDoc = doc;
    VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
    idle();
    EXPECT_EQ(pane->vqDoc, doc);
    EXPECT_EQ(pane->collectionView->numberOfItems(0), 3);
    EXPECT_EQ(pane->titleLbl->text(), "Three");
    // The tool bar shows its six buttons inside the pane.
    EXPECT_FALSE(pane->toolView->isHidden());
    for (auto& btn : {pane->addPageBtn, pane->shareBtn, pane->StarBtn, pane->fileMoveBtn, pane->fileCopyBtn, pane->moreBtn}) {
        ASSERT_TRUE(btn->isDescendantOf(pane->view().get()));
        // The buttons may sit in nested views, so their bounds are converted to the pane's
        // coordinates before they are compared with its edges. Half a point of slack absorbs pixel
        // rounding.
        auto f = btn->convertRect(btn->bounds(), pane->view().get());
        EXPECT_GE(f.y(), pane->view()->bounds().height() - pane->toolBarHeight - 0.5);
        EXPECT_GT(f.width(), 0);
        EXPECT_LE(f.maxX(), pane->view()->bounds().width() + 0.5);
    }
    // A change event without object leaves a live document shown.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_EQ(pane->vqDoc, doc);
    // Once it is deleted, the same event empties the pane and forgets it.
    VQUserClass::DeleteDoc(doc);
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_EQ(pane->vqDoc, nullptr);
    EXPECT_EQ(registry->recentsDoc, nullptr);
    EXPECT_TRUE(pane->RightButton()->isHidden());

    // Grid mode uses the grid size.
    set("DocdetailsShowType", foundation::Value(true));
    auto doc2 = docWithPages("Two", 2);
    // The view mode key changed while the pane stood empty. The next selection alone must apply
    // it, as no layout call is made here.
    VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc2));
    idle();
    EXPECT_EQ(pane->collectionView->layout.itemSize, pane->smallSize);
}

TEST_F(IPadPanesTest, TheSecondPaneOnlyRefreshesItsOwnDocument) {
    ASSERT_TRUE(launch());
    installPageViewerScreens();
    auto mine = docWithPages("Mine", 2), other = docWithPages("Other", 1);
    // This pane is made by name with its document passed in the arguments, unlike the right pane,
    // which starts empty and waits for a selection event.
    auto pane = std::dynamic_pointer_cast<VQRightContentVC_iPad>(
        VQScreenMakers::make("VQDocDetails_iPad", {{"vqDoc", foundation::Value(mine)}}));
    ASSERT_TRUE(pane && pane->isSecondPane());
    auto w = show(pane);
    // Neither a selection of another document nor a change event without an object may replace
    // what this pane shows. Both are posted before one idle() so that either of them would show up
    // in the check.
    VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(other));
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_EQ(pane->vqDoc, mine);
    mine->setName("Renamed");
    // The object of the event is the pane's own document, which is the case that makes it read the
    // name again.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(mine));
    idle();
    EXPECT_EQ(pane->titleLbl->text(), "Renamed");
}

// The first page starts below the navigation bar, also when the pane's view
// reaches under a translucent bar.
TEST_F(IPadPanesTest, ThePagesStartBelowTheNavigationBar) {
    ASSERT_TRUE(launch());
    installPageViewerScreens();
    // Each round resets the controllers and shows the pane in a new window, so the bar setting of
    // the first round does not carry over.
    for (bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "translucent bar" : "opaque bar");
        VQControllerClass::resetForTests();
        auto pane = std::dynamic_pointer_cast<VQRightContentVC_iPad>(VQControllerClass::docRightController());
        ASSERT_TRUE(pane);
        auto w = show(pane);
        auto& bar = pane->navigationController()->navigationBar();
        bar.translucent = translucent;
        // The bar's translucency changes after the pane has been laid out, so the navigation view
        // is told to lay out again before positions are measured.
        pane->navigationController()->view()->setNeedsLayout();
        auto registry = VQControllerClass::instance();
        registry->leftContentType = 0;
        auto doc = docWithPages(translucent ? "Under" : "Below", 3);
        registry->recentsDoc = doc;
        VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
        idle();
        // A null target converts to window coordinates. The grid and the bar belong to different
        // parts of the view tree, and their positions can only be compared there.
        const auto grid = pane->collectionView->convertRect(pane->collectionView->bounds(), nullptr);
        const auto barFrame = bar.convertRect(bar.bounds(), nullptr);
        // The grid may touch the bar's lower edge, so equality passes here, while the first cell
        // below must lie strictly lower.
        EXPECT_GE(grid.minY() + 1e-9, barFrame.maxY());
        auto first = pane->collectionView->cellForItem({0, 0});
        ASSERT_TRUE(first);
        EXPECT_GT(first->convertRect(first->bounds(), nullptr).minY(), barFrame.maxY());
    }
}

TEST_F(IPadPanesTest, TheRightPaneRenamesItsDocumentAndColoursItsBarByState) {
    ASSERT_TRUE(launch());
    installPageViewerScreens();
    VQControllerClass::resetForTests();
    auto pane = std::dynamic_pointer_cast<VQRightContentVC_iPad>(VQControllerClass::docRightController());
    ASSERT_TRUE(pane);
    auto w = show(pane);
    auto& bar = pane->navigationController()->navigationBar();
    EXPECT_EQ(bar.effectiveBackgroundColor(), VQColor::VQTableBgColor());  // empty
    auto registry = VQControllerClass::instance();
    registry->leftContentType = 0;
    // This document exists only to hold the name, so that the rename further down runs into a
    // clash in the same folder.
    docWithPages("Taken", 1);
    auto doc = docWithPages("Mine", 2);
    registry->recentsDoc = doc;
    VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
    idle();
    EXPECT_EQ(bar.effectiveBackgroundColor(), uikit::Color::white());

    pane->renameBtn->sendActions(uikit::ControlEventTouchUpInside);
    idle();
    auto& dialog = pane->renameDialog;
    ASSERT_TRUE(dialog.alert && dialog.ok);
    EXPECT_TRUE(dialog.alert->presentingViewController());
    auto field = dialog.alert->textFields().at(0);
    EXPECT_EQ(field->text(), "Mine");
    // Blank input keeps OK disabled, but a name already in use does not, because the clash is
    // settled when the rename is carried out. "Taken" comes last on purpose of order: the field
    // still holds it, with OK enabled, when the action is performed below.
    for (auto [text, enabled] : std::vector<std::pair<std::string, bool>>{{"  ", false}, {"", false}, {"Taken", true}}) {
        field->setText(text);
        // The dialog is told about the new text by hand, with the same string the field was given,
        // so the field and the state of OK agree.
        dialog.textChanged(text);
        EXPECT_EQ(dialog.ok->enabled, enabled) << "'" << text << "'";
        // The button on screen follows: dimmed grey while OK cannot be used.
        auto okButton = dialog.alert->buttonForAction(dialog.ok.get());
        ASSERT_TRUE(okButton);
        EXPECT_EQ(okButton->isEnabled(), enabled) << "'" << text << "'";
        EXPECT_EQ(okButton->currentTitleColor(),
                  enabled ? VQColor::VQMainColor() : uikit::Color::rgb255(153, 153, 153))
            << "'" << text << "'";
    }
    std::vector<foundation::Value> objects;
    auto token = std::make_shared<int>();
    // The observer starts after the selection and the typing, so the single object expected below
    // comes from the rename. It writes to a local by reference and is removed with the same token
    // at the end of the test.
    VQNotification::addObserver(
        std::weak_ptr<int>(token), [&](const foundation::Notification& n) { objects.push_back(n.object); }, "VQNotiDocHadChanged");
    dialog.alert->performAction(dialog.ok);
    advance(1);
    // The folder's unique name, announced with the document itself.
    EXPECT_EQ(doc->name(), "Taken(1)");
    EXPECT_EQ(pane->titleLbl->text(), "Taken(1)");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].objectAs<VqDoc>(), doc);

    // Delete asks with the confirmation card; confirming empties the pane and its bar.
    VQDocMoreVC sheet;
    // No sheet is put on screen. The title array has one entry, so row 0 means Delete, and the
    // pane's handler is called as if that row had been tapped.
    sheet.titleArray = {localizedText("Button_Delete")};
    pane->DocMoreDidSelectedIndexPath(uikit::IndexPath::forRow(0, 0), "", 3, sheet);
    ASSERT_TRUE(pane->deleteCard);
    pane->deleteCard->saveBtnAction();
    advance(1);
    // Deleting marks the document; the object the test holds remains readable.
    EXPECT_EQ(doc->isDelete(), "1");
    EXPECT_EQ(pane->vqDoc, nullptr);
    EXPECT_EQ(bar.effectiveBackgroundColor(), VQColor::VQTableBgColor());
    VQNotification::removeObserver(token.get());
}

TEST_F(IPadPanesTest, ThePaneRaisesTheRatingPromptOnceWhileTheCounterStandsAtTwo) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Rate", 1);
    // The value 2 must come last. Its prompt stores "rateisEnd", and a later round with another
    // count would then fail the check that the key is absent.
    for (int count : {1, 3, 2}) {
        set("NewDocsCount", foundation::Value(std::int64_t(count)));
        auto pane = std::make_shared<VQDocDetails_iPad>();
        pane->vqDoc = doc;
        auto w = show(pane);
        auto prompt = std::dynamic_pointer_cast<VQAppRateVC>(w->rootViewController()->presentedViewController());
        EXPECT_EQ(prompt != nullptr, count == 2) << count;
        EXPECT_EQ(VQUserDefaults::HasDataforkey("rateisEnd"), count == 2) << count;
        if (!prompt) continue;
        prompt->dismiss(false);
        idle();
        // The counter still stands at 2 when this second pane appears, but "rateisEnd" is already
        // stored.
        auto again = show(std::make_shared<VQDocDetails_iPad>());
        EXPECT_FALSE(again->rootViewController()->presentedViewController()) << "shown once";
    }
}

TEST_F(IPadPanesTest, LongPressInAPaneFollowsThePanesOwnViewModeAndOpensIPadScreens) {
    ASSERT_TRUE(launch());
    installPageViewerScreens();
    VQScreenMakers::Args popArgs;
    // This maker is set after installPageViewerScreens() so that it is the one in force. It
    // records the arguments and returns a plain controller, which lets the test check what was
    // passed without building the real container.
    VQScreenMakers::set("VQPopContentVC_iPad", [&](const VQScreenMakers::Args& a) -> uikit::ViewControllerPtr {
        popArgs = a;
        return std::make_shared<uikit::ViewController>();
    });
    auto doc = docWithPages("Press", 3);
    // The second pane reads its own key: the list form here, although the right pane's key says grid.
    set("DocdetailsShowType", foundation::Value(true));
    set("SearchDocDetailsShowType", foundation::Value(false));
    auto pane = std::make_shared<VQDocDetails_iPad>();
    pane->vqDoc = doc;
    auto w = show(pane);
    auto cellAt = [&](int i) {
        // Cells exist only once the grid has been laid out, so layout is forced before a cell is
        // asked for. An item off screen gives null, which the callers check.
        pane->collectionView->layoutIfNeeded();
        return std::dynamic_pointer_cast<VQDocDetailsCell>(pane->collectionView->cellForItem(uikit::IndexPath::forItem(i, 0)));
    };
    auto first = cellAt(0), second = cellAt(1);
    ASSERT_TRUE(first && second);
    // Finds a cell's open menu by its view tag. Null means the menu is closed, and several checks
    // below rely on that.
    auto menuOf = [](const std::shared_ptr<VQDocDetailsCell>& c) {
        return std::dynamic_pointer_cast<VQArrowView>(c->arrowView->viewWithTag(VQArrowView::kViewTag));
    };
    first->longPressAction();
    advance(0.2);
    auto menu = menuOf(first);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->BtnSize, (uikit::Size{44, 48}));
    EXPECT_EQ(pane->pressCell.lock(), first);
    // Pressing another page closes the first page's menu.
    second->longPressAction();
    advance(0.2);
    EXPECT_FALSE(menuOf(first));
    EXPECT_EQ(pane->pressCell.lock(), second);
    // A drag while a page is pressed keeps the page label hidden; the end of
    // the scroll closes the menu, and the next drag shows the label.
    auto& cv = *pane->collectionView;
    // The scroll callbacks are called directly, in the order a real drag produces them. The first
    // drag finds a pressed cell and hides the label; the end of the scroll clears that cell, so
    // the second drag takes the other branch.
    pane->scrollViewWillBeginDragging(cv);
    EXPECT_TRUE(pane->pageLbl->isHidden());
    pane->scrollViewDidEndDecelerating(cv);
    EXPECT_FALSE(menuOf(second));
    EXPECT_FALSE(pane->pressCell.lock());
    pane->scrollViewWillBeginDragging(cv);
    EXPECT_FALSE(pane->pageLbl->isHidden());
    EXPECT_EQ(pane->pageLbl->text(), "2/3");  // the pressed page was scrolled to the middle
    pane->scrollViewDidEndDecelerating(cv);
    second->longPressAction();
    advance(0.2);
    // Delete from the menu asks with a centred alert.
    auto m2 = menuOf(second);
    ASSERT_TRUE(m2);
    const auto& titles = m2->titleArray;
    // The row is looked up by its title, so the test does not depend on where Delete stands in the
    // menu.
    const auto del = std::find(titles.begin(), titles.end(), localizedText("Button_Delete")) - titles.begin();
    second->DidSelectedIndex(int(del), *m2);
    idle();
    auto alert = std::dynamic_pointer_cast<uikit::AlertController>(pane->navigationController()->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->preferredStyle(), uikit::AlertController::Style::Alert);
    expectDeletePageLook(*alert, uikit::Color::rgb255(51, 51, 51));
    alert->dismiss(false);
    idle();

    // In the grid form, outside a pop-over container, the selection comes in a new container.
    set("SearchDocDetailsShowType", foundation::Value(true));
    // The document is already shown, so no selection event will apply the changed key; the pane
    // has to be told to switch its layout.
    pane->ChangeLayout();
    idle();
    auto grid = cellAt(2);
    ASSERT_TRUE(grid && grid->gridForm());
    grid->longPressAction();
    idle();
    EXPECT_EQ(popArgs["contentType"].asInt(), 2);
    ASSERT_TRUE(popArgs["selectArray"].isArray());
    ASSERT_EQ(popArgs["selectArray"].array().size(), 1u);
    // The third page was pressed, so the selection holds that one file object, compared by
    // identity with index 2 of the document.
    EXPECT_EQ(popArgs["selectArray"].array()[0].objectAs<VqFile>(), doc->files()[2]);
}

TEST_F(IPadPanesTest, TheViewerShowsThePageItWasOpenedOnWithItsBadge) {
    ASSERT_TRUE(launch());
    installPageViewerScreens();
    auto doc = docWithPages("Six", 6);
    auto pages = doc->files();
    VQPageTools::setCover(pages[3], false, nullptr);
    auto viewer = std::make_shared<VQPageDetailsVC_iPad>();
    viewer->vqDoc = doc;
    // The index counts from 0 while the title and the preview's currentPage count from 1, so index
    // 3 reads as "4/6" and page 4.
    viewer->currentIndex = 3;
    auto w = show(viewer);
    EXPECT_EQ(viewer->titleLbl->text(), "4/6");
    EXPECT_FALSE(viewer->coverImage->isHidden());
    EXPECT_EQ(viewer->ImageView->currentPage, 4);
    // The badge lies on the page's top-left corner, wherever the fitted picture sits.
    const auto picture = viewer->ImageView->convertRect(viewer->ImageView->currentImageFrame(),
                                                        viewer->coverImage->superviewRaw());
    // A picture frame without width would mean nothing has been fitted yet, and the corner
    // positions checked next would prove nothing.
    ASSERT_GT(picture.width(), 0);
    EXPECT_DOUBLE_EQ(viewer->coverImage->frame().minX(), picture.minX() + ImagePreview::kCoverBadgeInset);
    EXPECT_DOUBLE_EQ(viewer->coverImage->frame().minY(), picture.minY() + ImagePreview::kCoverBadgeInset);
    // The preview reports pages counted from 1, so 5 is pages[4] and the viewer stores index 4.
    // That page is not the cover, hence the hidden badge.
    viewer->ReturnCurrentIndex(5, 6, pages[4]);
    EXPECT_EQ(viewer->titleLbl->text(), "5/6");
    EXPECT_TRUE(viewer->coverImage->isHidden());
    EXPECT_EQ(viewer->currentFile, pages[4]);
    viewer->ReturnCurrentIndex(9, 6, nullptr);  // outside the pages: ignored
    EXPECT_EQ(viewer->currentIndex, 4);

    // Reorder gets a copy: reordering it (and cancelling) leaves the viewer's pages.
    VQDocMoreVC sheet;
    sheet.titleArray = {localizedText("Button_Reorder")};
    viewer->DocMoreDidSelectedIndexPath(uikit::IndexPath::forRow(0, 0), "", 3, sheet);
    idle();
    auto reorder = std::dynamic_pointer_cast<VQReorderDocVC>(viewer->navigationController()->topViewController());
    ASSERT_TRUE(reorder);
    // If both screens shared one list, this reversal would put the last page at the front of the
    // viewer's files.
    std::reverse(reorder->vqFiles.begin(), reorder->vqFiles.end());
    EXPECT_EQ(viewer->files.front(), pages[0]);
}

TEST_F(IPadPanesTest, EachTurnInTheViewerWritesOnePageFileNamedByItsOwnOrderInTapOrder) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Turn", 2);
    auto viewer = std::make_shared<VQPageDetailsVC_iPad>();
    viewer->vqDoc = doc;
    auto w = show(viewer);
    auto page = doc->files()[1];
    viewer->currentIndex = 1;
    // The viewer is already on screen, so the preview is scrolled as well as the index set. Both
    // must name the second page, or the turn could land on the first.
    viewer->ImageView->ScrollToIndex(1);
    idle();
    const std::string dir = doc->docAbsolutePath();
    // Counts the entries of the document's directory, leaving out names that begin with a dot. The
    // test compares the count before and after instead of expecting a fixed number.
    auto pageFiles = [&] {
        int n = 0;
        for (const auto& name : VQUserClass::contentsOfDirectoryAtPath(dir))
            if (name.rfind(".", 0) != 0) ++n;
        return n;
    };
    const int before = pageFiles();
    EventCounter changes("VQNotiDocHadChanged");
    viewer->toolsAction(viewer->rotationBtn.get());
    viewer->toolsAction(viewer->rotationBtn.get());  // before the first turn is written
    // The turns are not finished when toolsAction() returns, so the loop gives both of them time.
    // The pending count of 0 then proves the files can be counted.
    for (int i = 0; i < 20; ++i) idle();
    EXPECT_EQ(viewer->rotator()->pending(page), 0);
    EXPECT_EQ(changes.count(), 2);
    // One new file a turn, each named by the page's own order (two turns in
    // one second: the second takes the next second, not the next order).
    EXPECT_EQ(pageFiles(), before + 2);
    // The last eight characters are four digits and ".jpg". The page was saved with order 2, and
    // the name must still end in 1002 after the second turn.
    EXPECT_EQ(page->name().substr(page->name().size() - 8), "1002.jpg") << page->name();
    auto image = coreimage::Image::fromFile(page->fileImagePath());
    ASSERT_TRUE(image);
    // One quarter turn makes the page 200 by 300. Getting 300 by 200 back shows that the second
    // turn started from the result of the first and not from the original picture.
    EXPECT_EQ(image->width(), 300);  // two quarter turns
    EXPECT_EQ(image->height(), 200);
}

TEST_F(IPadPanesTest, ADoubleTapZoomsThePageToTwiceAndBackAndASingleTapTogglesTheBars) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Zoom", 2);
    auto viewer = std::make_shared<VQPageDetailsVC_iPad>();
    viewer->vqDoc = doc;
    viewer->currentIndex = 1;
    auto w = show(viewer);
    auto page = viewer->ImageView->pageViews().at(1);
    const auto p = viewer->ImageView->convertPoint(viewer->ImageView->bounds().center(), nullptr);
    // The first double tap zooms in to 2 and the next one returns to 1. The bars must stay visible
    // both times, so the first tap of a pair may not count as a single tap.
    for (double expected : {2.0, 1.0}) {
        w->tap(p);
        w->tap(p);
        // The pause ends the tap sequence. Without it the next tap could be joined to this pair
        // and the following round would start in the wrong state.
        advance(1);
        EXPECT_DOUBLE_EQ(page->zoomScale(), expected);
        EXPECT_FALSE(viewer->topView->isHidden());
    }
    w->tap(p);
    advance(1);
    EXPECT_DOUBLE_EQ(page->zoomScale(), 1);
    EXPECT_TRUE(viewer->topView->isHidden());
}

TEST_F(IPadPanesTest, DeletingTheOnlyPageClosesTheContainer) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("One", 1);
    auto viewer = std::make_shared<VQPageDetailsVC_iPad>();
    viewer->vqDoc = doc;
    auto w = show(viewer);
    EventCounter dismiss("popContentDismiss");
    // The button only opens the confirmation; the page is still there until deleteCurrentPage() is
    // called below. The counter is created first so that it sees every dismiss event.
    viewer->toolsAction(viewer->deleteBtn.get());
    idle();
    ASSERT_TRUE(viewer->deleteAlert);
    EXPECT_EQ(viewer->deleteAlert->preferredStyle(), uikit::AlertController::Style::Alert);
    // The viewer's alert draws Cancel and Retake in black, whereas the pane's long-press alert
    // uses the dark grey 51.
    expectDeletePageLook(*viewer->deleteAlert, uikit::Color::black());
    viewer->deleteCurrentPage();
    idle();
    EXPECT_TRUE(doc->files().empty());
    // Once by the delete and once by the close, as the container expects.
    EXPECT_EQ(dismiss.count(), 2);
}

TEST_F(IPadPanesTest, ThePreviewDecodesOnlyNearPagesAndClampsItsIndex) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Twelve", 12);
    auto pages = doc->files();
    // Records the page number of each report, counted from 1, so the test can check both the last
    // page reported and whether a call reported anything at all.
    struct Reports : ImagePreviewDelegate {
        std::vector<std::int64_t> seen;
        void ReturnCurrentIndex(std::int64_t i, std::int64_t, const std::shared_ptr<VqFile>&) override { seen.push_back(i); }
    };
    auto reports = std::make_shared<Reports>();
    auto preview = ImagePreview::make({0, 0, 600, 800});
    preview->delegate = reports;
    preview->setFiles(pages);
    // Index 40 is clamped to 11, the last of twelve pages, and is reported as page 12.
    preview->ScrollToIndex(40);  // past the end: the last page
    foundation::drainForTests();
    EXPECT_EQ(reports->seen.back(), 12);
    auto views = preview->pageViews();
    ASSERT_EQ(views.size(), 12u);
    for (size_t i = 0; i < views.size(); ++i) {
        auto v = std::dynamic_pointer_cast<PreImageView>(views[i]->subviews().at(0));
        ASSERT_TRUE(v);
        // Only indices 10 and 11 hold a decoded image: the page shown and its one neighbour. The
        // others keep their views but no picture.
        EXPECT_EQ(v->image() != nullptr, i >= 10) << i;
        // Every page is laid out at its picture's size (smaller than the page), decoded or not.
        EXPECT_EQ(v->frame(), (uikit::Rect{150, 300, 300, 200}));
    }
    // A pane whose width has a fraction keeps the page asked for.
    auto narrow = ImagePreview::make({0, 0, 712.091, 800});
    narrow->setFiles(pages);
    narrow->ScrollToIndex(1);
    // Index 1 lies at an offset of 712.091. If that offset lost its fraction, dividing by the
    // width and cutting off the rest would give the first page instead of page 2.
    EXPECT_EQ(narrow->currentPage, 2);
    const auto count = reports->seen.size();
    preview->setFiles({});
    preview->ScrollToIndex(3);
    // With no pages there is no index to clamp to, so the scroll must not produce a report. The
    // narrow preview has no delegate set, so the count concerns the first preview alone.
    EXPECT_EQ(reports->seen.size(), count);
}

}  // namespace
