/*
 * Runs the screen of one folder or of the starred collection, adding a navigation bar, an add
 * button and the folder's own commands to the list inherited from VQSectionedListVC. Almost every
 * command first asks starred(), because the starred collection cannot be renamed, deleted or given
 * subfolders. Rename, new folder and delete work in two steps: one method shows an alert or card,
 * and its answer calls a second method that changes the store. A successful change is announced by
 * notification, and the observers set up in installList reload the list from that, so these
 * methods do not touch it directly.
 */
#include "library/screens/VQFolderDetailsVC.h"

#include "library/lists/VQNameAlert.h"
#include "library/model/VQFolderRename.h"
#include "library/model/VQMoveCopy.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQFileMoveView.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqFolder.h"

using namespace uikit;

// Either mark is enough: the flag set by whoever opened the screen, or the folder itself being
// recognised as the starred one. With the flag set, the folder is not looked at.
bool VQFolderDetailsVC::starred() const { return isStar || VQPublicLists::isStarred(vqFolder); }

std::string VQFolderDetailsVC::headerTitle() const {
    if (starred()) return localizedText("Button_Starred");
    return vqFolder ? vqFolder->name() : "";
}

// These are the parts of the title that the user typed, passed along with the title when it is
// shown. The starred title is a localized text, so it has none.
std::vector<std::string> VQFolderDetailsVC::titleUserParts() const {
    if (starred() || !vqFolder) return {};
    return {vqFolder->name()};
}

void VQFolderDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto back = barButton("icon_back", [this] { backAction(); });
    // barButton aligns its image to the right, which suits the other side of the bar; the back
    // arrow is turned to the left edge.
    back->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    newFolder_ = barButton("allscans_navbar_addfolder", [this] { newFolder(); });
    more_ = barButton("navbar_icon_more", [this] { MoreAction(); });
    // The depth rule is applied once, here.
    if (!starred() && VQPublicLists::CanCreateFolder(vqFolder))
        navigationItem().rightBarButtonItems = {BarButtonItem::withCustomView(more_),
                                                BarButtonItem::withCustomView(newFolder_)};
    else
        navigationItem().rightBarButtonItems = {BarButtonItem::withCustomView(more_)};
    // The list goes into the view before the add button, so the button is drawn on top of it and
    // stays reachable while the list scrolls beneath.
    installList();

    auto add = AddButton();
    add->setImage(Image::named("icon_ add carema"));
    add->accessibilityIdentifier = "AddButton";
    add->addAction(ControlEventTouchUpInside, [this](Control&) { AddpageAction(); });
    view()->addSubview(add);
    add->makeConstraints([](ConstraintMaker& m) {
        m.bottom().equalToSuperview().offset(-32);
        m.right().equalToSuperview().offset(-11);
        m.size().equalTo(Size{66, 66});
    });
}

void VQFolderDetailsVC::viewWillAppear(bool animated) {
    VQSectionedListVC::viewWillAppear(animated);
    // Done on each appearance instead of once at load, so the bar also returns after a pushed
    // screen that had hidden it is closed.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

void VQFolderDetailsVC::backAction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

// Null means selection was started from the menu, so nothing is preselected. With an item, the
// cell remembered by docCellActionDelegate supplies the index path; it is held weakly, and if it
// is gone the path keeps its default.
void VQFolderDetailsVC::selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen) {
    VQSelectArgs a;
    a.whereFrom = "scanner";
    a.vqFolder = vqFolder;
    a.titleArray = titleArray;
    a.dataDic = dataDic;
    a.dataArray = dataArray;
    if (chosen) {
        a.selectArray = {chosen};
        if (auto cell = selectCell.lock()) a.indexPath = collectionView()->indexPathForCell(cell.get());
    }
    pushHidingBar(VQLibraryScreens::select(a), false);
}

// These are localization keys, not visible texts. MoreAction translates them, and moreRowChosen
// gets the translated title back, so a key changed here must be changed there too.
std::vector<std::pair<std::string, std::string>> VQFolderDetailsVC::moreRowsBefore() const {
    if (starred()) return {};
    return {{"Alert_Rename", "white_icon_rename"}};
}

std::vector<std::pair<std::string, std::string>> VQFolderDetailsVC::moreRowsAfter() const {
    if (starred()) return {};
    return {{"title_DeleteF", "white_icon_delete"}};
}

void VQFolderDetailsVC::moreRowChosen(const std::string& title) {
    if (title == localizedText("Alert_Rename")) rename();
    else if (title == localizedText("title_DeleteF")) deleteFolder();
}

// The grid or list choice is a stored setting shared by the sectioned screens. Posting this makes
// the others that are alive, such as a parent folder below this one, reload in the new layout.
void VQFolderDetailsVC::layoutChanged() { VQNotification::PostNotificationWithName("VQFolderHasChange"); }

void VQFolderDetailsVC::rename() {
    if (!vqFolder || starred()) return;
    // The closure holds the screen weakly because the screen keeps the alert's action in
    // renameAction; a strong pointer could make the two keep each other alive.
    std::weak_ptr<VQFolderDetailsVC> weak = me<VQFolderDetailsVC>();
    renameAction = VQNameAlert::present(*this, localizedText("Alert_RenameFolder"), vqFolder->name(),
                                        localizedText("Button_OK"), [weak](const std::string& typed) {
                                            if (auto s = weak.lock()) s->renameConfirmed(typed);
                                        });
}

void VQFolderDetailsVC::renameConfirmed(const std::string& typed) {
    renameAction.reset();
    if (!vqFolder || typed == vqFolder->name()) return;
    // An empty result counts as a refused rename, so no notification goes out and the old name
    // stays on display.
    if (VQFolderRename::ReNameFolder(vqFolder, typed).empty()) return;
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQFolderDetailsVC::newFolder() {
    // The bar button is left out under this same condition when the view loads, but the method is
    // public and tests again at the time of the call.
    if (starred() || !VQPublicLists::CanCreateFolder(vqFolder)) return;
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    std::string proposed = VQUserClass::returnFolderNameWithFk(key, localizedText("Alert_NewFolder"));
    std::weak_ptr<VQFolderDetailsVC> weak = me<VQFolderDetailsVC>();
    renameAction = VQNameAlert::present(*this, localizedText("Alert_NewFolder"), proposed, localizedText("Button_OK"),
                                        [weak](const std::string& typed) {
                                            if (auto s = weak.lock()) s->createFolder(typed);
                                        });
}

void VQFolderDetailsVC::createFolder(const std::string& typed) {
    renameAction.reset();
    if (VQMoveCopy::NewFolder(vqFolder, typed)) VQNotification::PostNotificationWithName("VQFolderHasChange");
}

void VQFolderDetailsVC::deleteFolder() {
    if (!vqFolder || starred()) return;
    auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
    card->layer().cornerRadius = 10;
    card->setClipsToBounds(true);
    card->setIsDelete(true);
    card->setDataArray({vqFolder});
    card->titleLbl->setText(localizedText("alert_DeleteFolder"));
    std::weak_ptr<VQFolderDetailsVC> weak = me<VQFolderDetailsVC>();
    card->fileMoveResult = [weak](bool yes) {
        auto s = weak.lock();
        if (!s) return;
        if (s->deletePopup) s->deletePopup->dismiss();
        // Dropping the pop-up can release the card and with it this closure, so what follows may
        // use only the locals s and yes, not the captured weak pointer.
        s->deletePopup.reset();
        if (yes) s->deleteConfirmed();
    };
    deletePopup = VQFileMoveView::show(card, true);
}

void VQFolderDetailsVC::deleteConfirmed() {
    if (!VQUserClass::DeleteFolder(vqFolder)) {
        // On failure the screen stays open and nothing is posted, since the folder is still there
        // to show.
        ProgressHUD::shared().showError("Delete error!");
        return;
    }
    ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
    auto keep = self();  // the notifications may release the screen's last owner
    VQNotification::PostNotificationWithName("VQFolderHasChange");
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    if (auto* nav = navigationController()) nav->pop(true);
}

void VQFolderDetailsVC::AddpageAction() {
    foundation::Dictionary args;
    args["isStar"] = starred();
    // For the starred collection the folder keys are left out entirely, so the camera screen is
    // given only the isStar flag.
    if (vqFolder && !starred()) {
        args["Foldername"] = vqFolder->name();
        args["vqFolder"] = foundation::Value(vqFolder);
    }
    pushHidingBar(VQLibraryScreens::named("VQCameraVC", args), false);
}
