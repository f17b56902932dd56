/*
 * Lets the user walk the library one level at a time and sends the chosen pages to a document.
 * vqFolder is the level on show (null for the top), and reloadData rebuilds the list from it after
 * a step down by a row or up by the path button. A tapped or newly made document goes through
 * AlertCheck, whose confirmation card leads to MoveAction and then back down the screen stack.
 * managerArray and type must be set before the view loads, because viewDidLoad takes the title and
 * the first page from them.
 */
#include "library/pickers/VQFileMoveVC.h"

#include <algorithm>

#include "library/lists/VQNameAlert.h"
#include "library/model/VQMoveCopy.h"
#include "library/model/VQPublicLists.h"
#include "library/pickers/VQMoveVC.h"
#include "platform/coredata/Predicate.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQDate.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

void VQFileMoveVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const auto& d = DeviceProfile::current();
    double w = d.screenSize.width;
    auto titleView = std::make_shared<View>(Rect{0, 0, 200, 40});
    titleType = std::make_shared<Label>(Rect{0, 0, 200, 22});
    titleType->setText(localizedText(type == 3 ? "title_MoveTo" : "title_Copyto"));
    titleType->setFont(Font::named("SFProText-Semibold", 17));
    titleType->textAlignment = TextAlignment::Center;
    titleSubLbl = std::make_shared<Label>(Rect{0, 22, 200, 16});
    titleSubLbl->setText(localizedText("title_SelectDoc"));
    titleSubLbl->setFont(Font::named("SFProText-Regular", 12));
    titleSubLbl->textAlignment = TextAlignment::Center;
    titleView->addSubview(titleType);
    titleView->addSubview(titleSubLbl);
    navigationItem().titleView = titleView;

    // The new-document button is 130 pt wide, or as wide as its title needs
    // (English "New Document" does not fit in 130); the path takes the rest.
    createBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, 8, 130, 32});
    createBtn->setTitle(localizedText("Button_NewDoc"));
    // The title must be set before it is measured. The cap of half the screen keeps room for the
    // path: at w = 375 a title needing 150 gives a button from 209 to 359 and a path from 16 to
    // 209, while one needing 250 is cut to 187.5.
    const double createW = std::min(VQButton::widthFittingTitle(*createBtn, 130), w / 2);
    createBtn->setFrame({w - 16 - createW, 8, createW, 32});
    pathBtn = std::make_shared<Button>(ButtonType::Custom, Rect{16, 8, w - 32 - createW, 32});
    pathBtn->accessibilityIdentifier = "pathBtn";
    pathBtn->setTitle(localizedText("Home_All_Scan"));
    pathBtn->setTitleColor(Color::rgb255(69, 69, 69));
    pathBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    pathBtn->addAction(ControlEventTouchUpInside, [this](Control&) { pathBtnAction(); });
    createBtn->setTitleColor(Color::rgb255(0, 196, 180));
    createBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    createBtn->addAction(ControlEventTouchUpInside, [this](Control&) { createBtnAction(); });
    view()->addSubview(pathBtn);
    view()->addSubview(createBtn);
    auto windows = Application::shared().windows();
    EdgeInsets insets = windows.empty() ? d.safeAreaInsets : windows.front()->windowSafeAreaInsets();
    setUpTable({0, 48, w, d.screenSize.height - 48 - (d.navigationBarHeight + insets.top)});
    newDoc = false;
    // The first page serves as the sample for the same-document test in AlertCheck, which does
    // nothing when there are no pages.
    vqFile = managerArray.empty() ? nullptr : managerArray.front();
    reloadData();
}

void VQFileMoveVC::reloadData() {
    auto dm = DataManager::shareInstance();
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    if (vqFolder) {
        pathBtn->setImage(Image::named("icon_return"));
        VQButton::imagePositionStyle(*pathBtn, 0, 1);
    } else {
        pathBtn->setImage(nullptr);
    }
    // The Starred folder is left out of the top level's rows, since it cannot take pages as a
    // document does; the fetch inside a folder has no such clause.
    auto folders = vqFolder ? dm->dataArrayFromTableName(
                                  "VqFolder", coredata::Predicate::withFormat("folderFk = %@ && isDelete != '1'", {key}))
                            : dm->dataArrayFromTableName(
                                  "VqFolder", coredata::Predicate::withFormat(
                                                  "folderFk = %@ && folderPk != %@ && isDelete != '1'",
                                                  {"", VQPublicLists::kStarredFolderKey}));
    auto docs = dm->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("docFk = %@ && isDelete != '1'", {key}));
    resultArray.clear();
    for (auto& r : folders.value_or(DataManager::ObjectList{})) resultArray.push_back(r);
    for (auto& r : docs.value_or(DataManager::ObjectList{})) resultArray.push_back(r);
    // Folders and documents come from two fetches, so they are mixed here by change date, newest
    // first. The stable sort keeps folders ahead on a tie: a folder at 200 with documents at 300
    // and 200 gives document 300, folder 200, document 200.
    std::stable_sort(resultArray.begin(), resultArray.end(), [](auto& a, auto& b) {
        return a->valueForKey("modifyDate").asDouble() > b->valueForKey("modifyDate").asDouble();
    });
    tableView->reloadData();
}

TableViewCellPtr VQFileMoveVC::cellForRow(TableView& tv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQMoveCell>(tv.dequeueReusableCell("VQMoveCell", ip));
    if (!cell) return std::make_shared<TableViewCell>();
    if (ip.row >= 0 && ip.row < int(resultArray.size())) cell->setObject(resultArray[size_t(ip.row)]);
    return cell;
}

void VQFileMoveVC::didSelectRow(TableView&, const IndexPath& ip) {
    if (ip.row < 0 || ip.row >= int(resultArray.size())) return;
    auto item = resultArray[size_t(ip.row)];
    // A folder row opens that folder and never starts a move; the cast decides between the two
    // kinds of row.
    if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
        vqFolder = folder;
        reloadData();
        pathBtn->setUserTitle(pathBtn->currentTitle() + "/" + folder->name(), VQMoveVC::pathNames(folder));
        return;
    }
    auto doc = std::dynamic_pointer_cast<VqDoc>(item);
    // Keeps the flag when the tapped document is the one just created. After creating A and
    // cancelling the card, tapping A leaves newDoc true; tapping B clears it, and a later tap on A
    // does not bring it back.
    newDoc = newDoc && doc == vqDoc;
    AlertCheck(doc);
}

void VQFileMoveVC::pathBtnAction() {
    if (!vqFolder) return;
    if (auto parent = vqFolder->father_folder()) {
        std::string t = pathBtn->currentTitle();
        auto slash = t.rfind('/');
        if (slash != std::string::npos) pathBtn->setUserTitle(t.substr(0, slash), VQMoveVC::pathNames(parent));
        vqFolder = parent;
    } else {
        vqFolder = nullptr;
        pathBtn->setTitle(localizedText("Home_All_Scan"));
    }
    // Runs after vqFolder has changed in either branch, because the button's image and both
    // fetches depend on it.
    reloadData();
}

void VQFileMoveVC::createBtnAction() {
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    std::string proposed = VQUserClass::returnNameWithFk(
        key, localizedText("title_Doc") + " " + VQString::APMstringFromDate(foundation::Clock::now(), "MMM dd, yyyy"));
    // The alert's handler holds the screen weakly, so a picker that has gone away by the time a
    // name is typed creates nothing.
    std::weak_ptr<VQFileMoveVC> weak = std::static_pointer_cast<VQFileMoveVC>(self());
    newDocAction = VQNameAlert::present(*this, localizedText("Button_NewDoc"), proposed, localizedText("title_Create"),
                                        [weak](const std::string& typed) {
                                            if (auto s = weak.lock()) s->createDoc(typed);
                                        });
}

// Creates the document at once in the open level, before the card is answered, so answering no
// leaves the document in place. vqDoc and newDoc are set ahead of AlertCheck because MoveAction
// passes them on after a yes. When NewDoc gives nothing back, the list and the flags stay as they
// were.
void VQFileMoveVC::createDoc(const std::string& typed) {
    newDocAction.reset();
    auto doc = VQMoveCopy::NewDoc(vqFolder, typed);
    if (!doc) return;
    vqDoc = doc;
    newDoc = true;
    AlertCheck(doc);
    reloadData();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQFileMoveVC::AlertCheck(const std::shared_ptr<VqDoc>& target) {
    if (!target || !vqFile) return;
    // Moving pages into the document that already holds them is refused with a message; copying
    // into it is allowed, so the test needs type 3.
    if (vqFile->fileFk() == target->docPk() && type == 3) {
        ProgressHUD::shared().showError(localizedText("Alert_CantMove"));
        return;
    }
    std::weak_ptr<VQFileMoveVC> weak = std::static_pointer_cast<VQFileMoveVC>(self());
    confirm({managerArray.begin(), managerArray.end()}, type == 3 ? "title_MoveTo" : "title_Copyto", target->name(), 293,
            [weak, target] {
                // vqDoc takes the target after a yes and not before, so a cancelled card leaves
                // the earlier value for the newDoc test in didSelectRow.
                if (auto s = weak.lock()) {
                    s->vqDoc = target;
                    s->MoveAction();
                }
            });
}

void VQFileMoveVC::MoveAction() {
    if (!vqDoc) return;
    // Holds a reference to this screen until the method returns, since popping it from the stack
    // may drop the last other one.
    auto keep = self();
    if (type == 3) {
        auto report = VQMoveCopy::MovePages(managerArray, vqDoc, newDoc);
        showOutcome(report.ok(), "alert_MoveSuccess", "alert_MoveFailed");
    } else {
        auto report = VQMoveCopy::CopyPages(managerArray, vqDoc, newDoc);
        showOutcome(report.ok(), "alert_CopySuccess", "alert_CopyFailed");
    }
    // Posted whether or not the report is ok, and before the navigation, so it also goes out when
    // there is no navigation controller.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    auto* nav = navigationController();
    if (!nav) return;
    // Back to the document screen below (it reloads on the notification).
    for (auto& vc : nav->viewControllers()) {
        // The screen is found by its class name, starting from the bottom of the stack. The method
        // returns right after popTo, so the loop does not go on over a stack that has changed.
        if (vc->className() != "VQDocDetailsVC") continue;
        nav->popTo(vc.get(), true);
        return;
    }
    // With no document screen in the stack, the picker just goes back one screen.
    nav->pop(true);
}
