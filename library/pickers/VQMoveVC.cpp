/*
 * Lets the user open a destination folder and moves or copies the chosen documents into it.
 * vqFolder is both the level on show and the destination, with null for the top of the library;
 * the methods that go down, up or into a new folder set it and call ReloadFolder, which redraws
 * the screen from it. Save checks the selection, asks for confirmation and hands over to
 * moveAction. A move (type 1) finishes later in a callback and a copy finishes at once, and both
 * end in afterMove. type and managerArray have to be set by whoever shows the picker.
 */
#include "library/pickers/VQMoveVC.h"

#include "library/lists/VQNameAlert.h"
#include "library/model/VQInTurns.h"
#include "library/model/VQMoveCopy.h"
#include "library/model/VQPublicLists.h"
#include "platform/coredata/Predicate.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;

// Names from the top folder down to the given one, without the library's own title: for C inside B
// inside A it gives A, B, C. A null folder gives an empty list.
std::vector<std::string> VQMoveVC::pathNames(const std::shared_ptr<VqFolder>& folder) {
    std::vector<std::string> names;
    // Walking up meets the deepest folder first, so names are inserted at the front. The limit of
    // 64 ends the walk if the parent links form a loop.
    for (auto f = folder; f && names.size() < 64; f = f->father_folder()) names.insert(names.begin(), f->name());
    return names;
}

std::string VQMoveVC::pathTitle(const std::shared_ptr<VqFolder>& folder) {
    // The library's title comes first and a slash goes before each name, so folder B inside A
    // reads as the title followed by /A/B.
    std::string out = localizedText("Home_All_Scan");
    for (auto& n : pathNames(folder)) out += "/" + n;
    return out;
}

void VQMoveVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    std::string title = localizedText(type == 0 ? "title_Copyto" : "title_MoveTo");
    setTitle(title);
    const auto& d = DeviceProfile::current();
    auto windows = Application::shared().windows();
    EdgeInsets insets = windows.empty() ? d.safeAreaInsets : windows.front()->windowSafeAreaInsets();
    double w = d.screenSize.width;
    // Takes off the 82 pt band above the table and 48 pt below it for the save button. With a
    // screen of 812, a bar of 44 and insets of 47 and 34 the table is 557 high and ends at 639;
    // the button runs from 643 to 683, 4 pt above the bottom inset.
    double tableHeight = d.screenSize.height - 82 - 48 - (d.navigationBarHeight + insets.top) - insets.bottom;

    moveLbl = std::make_shared<Label>(Rect{16, 0, w - 32, 24});
    moveLbl->setText(title + ":");
    moveLbl->setFont(Font::named("SFProText-Regular", 13));
    moveLbl->setTextColor(Color::rgb255(69, 69, 69).withAlpha(0.6));
    // The width stops where the new-folder button begins: at w = 375 the name runs from 16 to 249
    // and the button starts at 249.
    folderNameLbl = std::make_shared<Label>(Rect{16, 22, w - 32 - 110, 26});
    folderNameLbl->setFont(Font::named("SFProText-Semibold", 17));
    backBtn = std::make_shared<Button>(ButtonType::Custom, Rect{16, 48, w - 32, 0});
    backBtn->accessibilityIdentifier = "backBtn";
    backBtn->setTitleColor(Color::rgb255(69, 69, 69));
    backBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    backBtn->titleLabel()->setFont(Font::named("SFProText-Regular", 13));
    backBtn->addAction(ControlEventTouchUpInside, [this](Control&) { backBtnAction(); });
    addFolderBtn = std::make_shared<Button>(ButtonType::Custom, Rect{w - 126, 20, 110, 28});
    addFolderBtn->setTitle(localizedText("Alert_NewFolder"));
    addFolderBtn->setTitleColor(Color::rgb255(0, 196, 180));
    addFolderBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    addFolderBtn->addAction(ControlEventTouchUpInside, [this](Control&) { newFolderBtnAction(); });
    // The header band: caption, folder name, new folder; the path under it.
    backBtn->setFrame({16, 50, w - 32, 28});
    for (auto v : std::initializer_list<ViewPtr>{moveLbl, folderNameLbl, addFolderBtn, backBtn}) view()->addSubview(v);

    setUpTable({0, 82, w, tableHeight});
    saveBtn = std::make_shared<Button>(ButtonType::Custom, Rect{24, 82 + tableHeight + 4, w - 48, 40});
    saveBtn->setTitle(localizedText("Button_Save"));
    saveBtn->setTitleColor(Color::white());
    saveBtn->setBackgroundColor(Color::rgb255(0, 196, 180));
    saveBtn->layer().cornerRadius = 20;
    saveBtn->setClipsToBounds(true);
    saveBtn->accessibilityIdentifier = "saveBtn";
    saveBtn->addAction(ControlEventTouchUpInside, [this](Control&) { saveAction(); });
    view()->addSubview(saveBtn);
    keyControls.confirm = saveBtn;
    // Has to come last, because it writes to the labels, the buttons and the table made above.
    ReloadFolder();
}

void VQMoveVC::ReloadFolder() {
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    // The Starred folder is kept out at whatever level is open, so it cannot be picked as a
    // destination. A fetch that gives no value leaves the list empty.
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqFolder",
        coredata::Predicate::withFormat("folderFk = %@ && folderPk != %@ && isDelete != '1'",
                                        {key, VQPublicLists::kStarredFolderKey}),
        {{"modifyDate", false}});
    dataArray.clear();
    for (auto& r : rows.value_or(DataManager::ObjectList{}))
        if (auto f = std::dynamic_pointer_cast<VqFolder>(r)) dataArray.push_back(f);
    // The same views serve every level, so both branches set the button's visibility, the image,
    // the path and the name; a setting missed in one would linger from the level before.
    if (vqFolder) {
        // At the depth limit the folder can still receive documents, but no folder can be made in
        // it.
        addFolderBtn->setHidden(!VQPublicLists::CanCreateFolder(vqFolder));
        backBtn->setImage(Image::named("icon_return"));
        VQButton::imagePositionStyle(*backBtn, 0, 1);
        backBtn->setUserTitle(pathTitle(vqFolder), pathNames(vqFolder));
        folderNameLbl->setUserText(vqFolder->name());
    } else {
        addFolderBtn->setHidden(false);
        backBtn->setImage(nullptr);
        backBtn->setTitle(localizedText("Home_All_Scan"));
        folderNameLbl->setText(localizedText("Home_All_Scan"));
    }
    tableView->reloadData();
}

TableViewCellPtr VQMoveVC::cellForRow(TableView& tv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQMoveCell>(tv.dequeueReusableCell("VQMoveCell", ip));
    if (!cell) return std::make_shared<TableViewCell>();
    if (ip.row >= 0 && ip.row < int(dataArray.size())) cell->setFolderObject(dataArray[size_t(ip.row)]);
    return cell;
}

void VQMoveVC::didSelectRow(TableView&, const IndexPath& ip) {
    if (ip.row < 0 || ip.row >= int(dataArray.size())) return;
    // A tap opens the folder and does not yet choose it for good; Save uses the folder that is
    // open, even one whose list is empty.
    vqFolder = dataArray[size_t(ip.row)];
    ReloadFolder();
}

void VQMoveVC::backBtnAction() {
    if (!vqFolder) return;
    // A folder with no parent lies in the top level, so null here leads back there.
    vqFolder = vqFolder->father_folder();
    ReloadFolder();
}

void VQMoveVC::newFolderBtnAction() {
    // The same rule that hides the button in ReloadFolder, tested again at the action itself. With
    // a null folder it asks about the top level.
    if (!VQPublicLists::CanCreateFolder(vqFolder)) return;
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    std::string proposed = VQUserClass::returnFolderNameWithFk(key, localizedText("Alert_NewFolder"));
    // The alert's handler holds the picker weakly, so it does nothing if the picker has gone by
    // the time the name is confirmed.
    std::weak_ptr<VQMoveVC> weak = std::static_pointer_cast<VQMoveVC>(self());
    newFolderAction = VQNameAlert::present(*this, localizedText("Alert_NewFolder"), proposed, localizedText("Button_OK"),
                                           [weak](const std::string& typed) {
                                               if (auto s = weak.lock()) s->createFolder(typed);
                                           });
}

void VQMoveVC::createFolder(const std::string& typed) {
    newFolderAction.reset();
    auto folder = VQMoveCopy::NewFolder(vqFolder, typed);
    if (!folder) return;
    VQNotification::PostNotificationWithName("VQFolderHasChange");
    // Opens the new folder straight away, so the next Save files the documents there. When
    // NewFolder gives nothing back, the method has already returned and the picker stays where it
    // was.
    vqFolder = folder;
    ReloadFolder();
}

void VQMoveVC::saveAction() {
    if (managerArray.empty()) return;
    // A move is refused as a whole when anyDocIn reports a document already in the destination; a
    // copy into the same folder is allowed.
    if (type == 1 && VQMoveCopy::anyDocIn(managerArray, vqFolder)) {
        ProgressHUD::shared().showError(localizedText("Alert_CantMove"));
        return;
    }
    std::weak_ptr<VQMoveVC> weak = std::static_pointer_cast<VQMoveVC>(self());
    confirm({managerArray.begin(), managerArray.end()}, type == 1 ? "title_MoveTo" : "title_Copyto",
            vqFolder ? std::optional(vqFolder->name()) : std::nullopt, 293, [weak] {
                if (auto s = weak.lock()) s->moveAction();
            });
}

void VQMoveVC::moveAction() {
    if (type == 1) {
        // A large selection moves a slice per turn under the loading overlay,
        // which holds off touches until the move is done.
        auto keep = std::static_pointer_cast<VQMoveVC>(self());
        VQLoadingView::sharedManager().showWithStatus("");
        // The callback owns a reference to the picker, which keeps it alive until the move ends.
        // The overlay is taken down first, then the outcome is shown, and the screen is left last.
        inturns::moveDocs(managerArray, vqFolder, [keep](VQMoveCopy::Report report) {
            VQLoadingView::sharedManager().dismissLoad();
            keep->showOutcome(report.ok(), "alert_MoveSuccess", "alert_MoveFailed");
            keep->afterMove();
        });
        // The move has only been started here, so the outcome and afterMove are left to the
        // callback.
        return;
    }
    // A copy runs to its end in this call, and the reference keeps the picker alive while
    // afterMove pops it.
    auto keep = self();
    auto report = VQMoveCopy::CopyDocs(managerArray, vqFolder);
    showOutcome(report.ok(), "alert_CopySuccess", "alert_CopyFailed");
    afterMove();
}

void VQMoveVC::afterMove() {
    auto keep = self();
    // Posted before the navigation controller is looked up, so listeners hear of the change even
    // when there is none.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    auto* nav = navigationController();
    if (!nav) return;
    // Back to the nearest folder or search screen below, else the bottom of the stack.
    const auto& stack = nav->viewControllers();
    // Searches from the top of the stack down, so with folder screens A and then B below the
    // picker it returns to B, not A.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto name = (*it)->className();
        if (name == "VQFolderDetailsVC" || name == "VQSearchVC") {
            nav->popTo(it->get(), true);
            return;
        }
    }
    nav->popToRoot(true);
}
