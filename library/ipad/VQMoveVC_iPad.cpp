/*
 * Lets the user choose where documents or pages are copied or moved, walking the folder tree one
 * level at a time. vqFolder is the level shown, and each change to it must be followed by refill,
 * which rebuilds dataArray and the table. For documents the target is the open folder, confirmed
 * with Save; for pages it is a document that is tapped or newly created. After the confirmation
 * the store work runs, the outcome is shown, a change notification is posted and the picker
 * closes. type and managerArray must be set before the view loads, because viewDidLoad arranges
 * the controls from them.
 */
#include "library/ipad/VQMoveVC_iPad.h"

#include <algorithm>
#include <limits>

#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "library/lists/VQNameAlert.h"
#include "library/model/VQInTurns.h"
#include "library/model/VQMoveCopy.h"
#include "library/model/VQPublicLists.h"
#include "library/pickers/VQMoveVC.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Date.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQDate.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;
using foundation::Value;

namespace {

// Used where a constraint should close a gap completely while its constant stays above zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
// The Starred folder is left out of both lists below, so it can never be picked as a target.
constexpr const char* kStarredKey = VQPublicLists::kStarredFolderKey;

// Arguments fill the format's placeholders in order. A fetch that gives no result counts as an
// empty list, and rows of another class than T are dropped, so callers may cast what they get
// back.
template <class T>
std::vector<std::shared_ptr<coredata::ManagedObject>> rows(const char* table, const std::string& format,
                                                          std::vector<Value> args) {
    std::vector<std::shared_ptr<coredata::ManagedObject>> out;
    auto found = DataManager::shareInstance()->dataArrayFromTableName(table, coredata::Predicate::withFormat(format, args));
    for (auto& r : found.value_or(DataManager::ObjectList{}))
        if (std::dynamic_pointer_cast<T>(r)) out.push_back(r);
    return out;
}

std::optional<foundation::Date> modifyDateOf(const std::shared_ptr<coredata::ManagedObject>& o) {
    if (auto f = std::dynamic_pointer_cast<VqFolder>(o)) return f->modifyDate();
    if (auto d = std::dynamic_pointer_cast<VqDoc>(o)) return d->modifyDate();
    return std::nullopt;
}

// An entry without a date counts as 0 and sinks to the end: times 300, none, 500 come out as 500,
// 300, none. The sort is stable, so entries with equal dates keep the order in which they were
// added.
void newestFirst(std::vector<std::shared_ptr<coredata::ManagedObject>>& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        auto da = modifyDateOf(a), db = modifyDateOf(b);
        double ta = da ? da->secondsSince1970 : 0, tb = db ? db->secondsSince1970 : 0;
        return ta > tb;
    });
}

}  // namespace

VQMoveVC_iPad::VQMoveVC_iPad() : VQPickerVC("VQMoveVC_iPad") {}

std::string VQMoveVC_iPad::pathText(const std::shared_ptr<VqFolder>& folder) { return VQMoveVC::pathTitle(folder); }

void VQMoveVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    btnPath = outletAs<Button>("btnPath");
    btnNew = outletAs<Button>("btnNew");
    btnSave = outletAs<Button>("btnSave");
    lblMoveTo = outletAs<Label>("lblMoveTo");
    lblFolder = outletAs<Label>("lblFolder");
    btnNewWidth = constraintOutlet("btnNewWidth");
    bottomViewHeight = constraintOutlet("bottomViewHeight");
    auto container = outlet("tableContainer");
    // The table is created first and then moved into the container, where edge constraints make it
    // follow the container's size instead of the bounds measured at load time.
    setUpTable(container ? container->bounds() : view()->bounds());
    if (container) {
        tableView->removeFromSuperview();
        container->addSubview(tableView);
        tableView->makeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });
    }
    // The left bar button closes the picker (or goes back one screen).
    auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 80, 44});
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
    cancel->setTitleColor(Color::rgb255(69, 69, 69).withAlpha(0.8));
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->accessibilityIdentifier = "Button_Cancel";
    // The controller owns these buttons through its navigation item and outlets, so a strong
    // capture in their actions would keep it alive for good.
    std::weak_ptr<VQMoveVC_iPad> weak = std::static_pointer_cast<VQMoveVC_iPad>(self());
    cancel->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancelAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));
    keyControls = {cancel, btnSave};  // Escape and Return in the pop-over
    for (auto& b : {btnPath, btnNew, btnSave}) {
        if (!b) continue;
        // A button that held itself through its own action would never be freed. The handler needs
        // the pointer because ToolsAction tells the three buttons apart by identity.
        std::weak_ptr<Button> wb = b;
        b->addAction(ControlEventTouchUpInside, [weak, wb](Control&) {
            auto me = weak.lock();
            auto button = wb.lock();
            if (me && button) me->ToolsAction(button);
        });
    }
    if (btnNew) btnNew->setTitle(localizedText("Alert_NewFolder"));
    if (btnSave) btnSave->setTitle(localizedText("Button_Save"));
    // Pages go into a document, so a tap on one replaces Save: the bottom bar is closed up and its
    // controls hidden. The New button gets its title before its width is measured, and this is the
    // only place that sets the width for pages, since reloadData leaves it alone.
    if (forPages()) {
        // Kept so that AlertCheck can refuse moving pages into the document they are already in.
        if (!managerArray.empty()) vqFile = std::dynamic_pointer_cast<VqFile>(managerArray.front());
        if (bottomViewHeight) bottomViewHeight->setConstant(kSmallest);
        if (btnNew) btnNew->setTitle(localizedText("Button_NewDoc"));
        if (btnNew && btnNewWidth) btnNewWidth->setConstant(VQButton::widthFittingTitle(*btnNew, 92));
        for (auto v : std::initializer_list<ViewPtr>{lblFolder, btnSave, lblMoveTo})
            if (v) v->setHidden(true);
    }
    std::string title = localizedText(type == 1 || type == 3 ? "title_MoveTo" : "title_Copyto");
    setTitle(title);
    if (lblMoveTo) lblMoveTo->setText(title);
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    // Comes last because it writes to the outlets and the table set up above.
    refill();
}

void VQMoveVC_iPad::viewWillAppear(bool animated) {
    VQPickerVC::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        nav->navigationBar().setBackgroundColor(Color::white());
    }
}

void VQMoveVC_iPad::refill() {
    if (forPages()) reloadData();
    else reloadFolder();
}

// Fills the list for documents: the undeleted subfolders of the open folder, newest first, where
// an empty key means the top level. The New button is offered at the top level and wherever
// CanCreateFolder agrees; elsewhere its width is closed up as well, since a hidden view still
// takes its space.
void VQMoveVC_iPad::reloadFolder() {
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    dataArray = rows<VqFolder>("VqFolder", "folderFk = %@ && folderPk != %@ && isDelete != '1'", {key, kStarredKey});
    newestFirst(dataArray);
    bool canCreate = !vqFolder || VQPublicLists::CanCreateFolder(vqFolder);
    if (btnNew) btnNew->setHidden(!canCreate);
    if (btnNewWidth) btnNewWidth->setConstant(canCreate && btnNew ? VQButton::widthFittingTitle(*btnNew, 92) : kSmallest);
    if (btnPath) {
        btnPath->setUserTitle(pathText(vqFolder), VQMoveVC::pathNames(vqFolder));
        // The return icon appears only inside a folder, matching ToolsAction, which ignores the
        // path button at the top level.
        btnPath->setImage(vqFolder ? Image::named("icon_return") : nullptr);
    }
    if (lblFolder) {
        if (vqFolder) lblFolder->setUserText(vqFolder->name());
        else lblFolder->setText(localizedText("Home_All_Scan"));
    }
    tableView->reloadData();
}

// Fills the list for pages: subfolders to walk into together with documents to choose. Both are
// sorted as one list, so a recent document stands above an older folder. The New button stays
// visible at every level because here it makes a document, which does not depend on
// CanCreateFolder.
void VQMoveVC_iPad::reloadData() {
    std::string key = vqFolder ? vqFolder->folderPk() : "";
    dataArray = rows<VqFolder>("VqFolder", "folderFk = %@ && folderPk != %@ && isDelete != '1'", {key, kStarredKey});
    // Only saved documents: an unsaved one is swept away at the next launch
    // together with any pages put into it.
    auto docs = rows<VqDoc>("VqDoc", "docFk = %@ && isDelete != '1' && isSave = %d", {key, 1});
    dataArray.insert(dataArray.end(), docs.begin(), docs.end());
    newestFirst(dataArray);
    if (btnPath) {
        btnPath->setUserTitle(pathText(vqFolder), VQMoveVC::pathNames(vqFolder));
        btnPath->setImage(vqFolder ? Image::named("icon_return") : nullptr);
    }
    if (lblFolder) {
        if (vqFolder) lblFolder->setUserText(vqFolder->name());
        else lblFolder->setText(localizedText("Home_All_Scan"));
    }
    if (btnNew) btnNew->setHidden(false);
    tableView->reloadData();
}

TableViewCellPtr VQMoveVC_iPad::cellForRow(TableView& tv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQMoveCell>(tv.dequeueReusableCell("VQMoveCell", ip));
    if (!cell) cell = std::make_shared<VQMoveCell>();
    // A row beyond the list gets a blank cell, as the table may still ask for one laid out before
    // the list shrank.
    if (ip.row < 0 || ip.row >= int(dataArray.size())) return cell;
    const auto& item = dataArray[size_t(ip.row)];
    if (forPages()) cell->setObject(item);
    else cell->setFolderObject(std::dynamic_pointer_cast<VqFolder>(item));
    return cell;
}

void VQMoveVC_iPad::didSelectRow(TableView&, const IndexPath& ip) {
    if (ip.row < 0 || ip.row >= int(dataArray.size())) return;
    const auto& item = dataArray[size_t(ip.row)];
    if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
        // refill replaces dataArray, which leaves the reference item dangling. The folder is held
        // by its own pointer, and nothing after the refill may touch item.
        vqFolder = folder;
        refill();
    } else if (auto doc = std::dynamic_pointer_cast<VqDoc>(item); doc && forPages()) {
        AlertCheck(doc);
    }
}

// The path button climbs one level, New asks for a name, and Save starts the copy or move of
// documents. Save does nothing for pages, whose route is a tapped or created document through
// AlertCheck.
void VQMoveVC_iPad::ToolsAction(const std::shared_ptr<Button>& sender) {
    if (sender == btnPath) {
        if (!vqFolder) return;
        vqFolder = vqFolder->father_folder();
        refill();
        return;
    }
    std::weak_ptr<VQMoveVC_iPad> weak = std::static_pointer_cast<VQMoveVC_iPad>(self());
    if (sender == btnNew) {
        std::string key = vqFolder ? vqFolder->folderPk() : "";
        if (forPages()) {
            std::string today = VQDate::format(foundation::Clock::now(), "MMM dd, yyyy");
            // The proposal joins the localized word for a document with today's date, and the
            // helper fits it to the names under this folder key.
            std::string proposed =
                VQUserClass::returnNameWithFk(key, localizedText("title_Doc") + " " + today);
            newfolderAction = VQNameAlert::present(*this, localizedText("Button_NewDoc"), proposed,
                                                   localizedText("title_Create"), [weak](const std::string& typed) {
                                                       if (auto me = weak.lock()) me->createDoc(typed);
                                                   });
        } else {
            std::string proposed = VQUserClass::returnFolderNameWithFk(key, localizedText("Alert_NewFolder"));
            newfolderAction = VQNameAlert::present(*this, localizedText("Alert_NewFolder"), proposed,
                                                   localizedText("Button_OK"), [weak](const std::string& typed) {
                                                       if (auto me = weak.lock()) me->createFolder(typed);
                                                   });
        }
        return;
    }
    if (sender == btnSave && !forPages()) {
        std::vector<std::shared_ptr<VqDoc>> docs;
        for (auto& o : managerArray)
            if (auto d = std::dynamic_pointer_cast<VqDoc>(o)) docs.push_back(d);
        // One document already in the target folder stops the whole move: if one of five is there,
        // none of them moves. Copies skip this test, so a copy beside the source is allowed.
        if (type == 1 && VQMoveCopy::anyDocIn(docs, vqFolder)) {
            ProgressHUD::shared().showError(localizedText("Alert_CantMove"));
            return;
        }
        std::vector<std::shared_ptr<foundation::Object>> items(managerArray.begin(), managerArray.end());
        // The prompt gets the target's name, or no name at the top level. Nothing is written until
        // it is confirmed.
        confirm(items, type == 1 ? "title_MoveTo" : "title_Copyto",
                vqFolder ? std::optional(vqFolder->name()) : std::nullopt, 293, [weak] {
                    if (auto me = weak.lock()) me->moveAction();
                });
    }
}

void VQMoveVC_iPad::createFolder(const std::string& typed) {
    auto folder = VQMoveCopy::NewFolder(vqFolder, typed);
    if (!folder) return;
    // The new folder becomes the open level, so a Save right after goes into it. On failure the
    // picker stays where it was.
    vqFolder = folder;
    refill();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQMoveVC_iPad::createDoc(const std::string& typed) {
    auto doc = VQMoveCopy::NewDoc(vqFolder, typed);
    if (!doc) return;
    newDoc = true;
    // Asks for confirmation straight away, as if the new document had been tapped in the list. The
    // document exists even if the user then declines, which is why the list is refilled and the
    // change posted regardless.
    AlertCheck(doc);
    refill();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

// Pages cannot be moved to the document that holds the first of them, but copying them there is
// allowed. The target is written to vqDoc only once the user confirms, so declining leaves the
// earlier value. The closure holds the document strongly to keep it until the answer comes, and
// the controller weakly.
void VQMoveVC_iPad::AlertCheck(const std::shared_ptr<VqDoc>& doc) {
    if (!doc) return;
    if (type == 3 && vqFile && vqFile->fileFk() == doc->docPk()) {
        ProgressHUD::shared().showError(localizedText("Alert_CantMove"));
        return;
    }
    std::weak_ptr<VQMoveVC_iPad> weak = std::static_pointer_cast<VQMoveVC_iPad>(self());
    std::vector<std::shared_ptr<foundation::Object>> items(managerArray.begin(), managerArray.end());
    confirm(items, type == 3 ? "title_MoveTo" : "title_Copyto", doc->name(), 293, [weak, doc] {
        auto me = weak.lock();
        if (!me) return;
        me->vqDoc = doc;
        me->MoveAction();
    });
}

// Handles pages; moveAction, whose name differs only in the first letter, handles documents.
// Entries that are not pages are skipped, and with no pages or no target it returns without
// closing the picker.
void VQMoveVC_iPad::MoveAction() {
    std::vector<std::shared_ptr<VqFile>> pages;
    for (auto& o : managerArray)
        if (auto f = std::dynamic_pointer_cast<VqFile>(o)) pages.push_back(f);
    if (pages.empty() || !vqDoc) return;
    // Taken before the move, after which the page may belong to the target. The notification names
    // this source document, the one that loses pages in a move.
    auto source = pages.front()->file_doc();
    if (type == 3) {
        auto report = VQMoveCopy::MovePages(pages, vqDoc, newDoc);
        showOutcome(report.ok(), "alert_MoveSuccess", "alert_MoveFailed");
    } else {
        auto report = VQMoveCopy::CopyPages(pages, vqDoc, newDoc);
        showOutcome(report.ok(), "alert_CopySuccess", "alert_CopyFailed");
    }
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(source));
    close(true);
}

void VQMoveVC_iPad::moveAction() {
    std::vector<std::shared_ptr<VqDoc>> docs;
    for (auto& o : managerArray)
        if (auto d = std::dynamic_pointer_cast<VqDoc>(o)) docs.push_back(d);
    if (type == 1) {
        // A slice per turn under the loading overlay, which holds off touches meanwhile.
        auto keep = std::static_pointer_cast<VQMoveVC_iPad>(self());
        VQLoadingView::sharedManager().showWithStatus("");
        inturns::moveDocs(std::move(docs), vqFolder, [keep](VQMoveCopy::Report report) {
            // The overlay goes first so that it does not cover the outcome message.
            VQLoadingView::sharedManager().dismissLoad();
            keep->showOutcome(report.ok(), "alert_MoveSuccess", "alert_MoveFailed");
            VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(keep->vqDoc));
            keep->close(false);
        });
        return;
    }
    // Copying runs in a single call with no overlay, so the outcome is known on the next line.
    auto report = VQMoveCopy::CopyDocs(docs, vqFolder);
    showOutcome(report.ok(), "alert_CopySuccess", "alert_CopyFailed");
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(vqDoc));
    close(false);
}

// Outside the search container the whole container is dismissed by notification. Inside it the
// stack is walked from the top down to the nearest screen worth returning to. With search, folder,
// document and picker stacked, pages return to the document, while moved documents return to the
// folder, because a document screen is passed over for them. With no folder screen in between,
// moved documents go back to the search list.
void VQMoveVC_iPad::close(bool pages) {
    auto pop = std::dynamic_pointer_cast<VQPopContentVC_iPad>(VQControllerClass::instance()->popContentVC);
    if (pop && pop->contentType == 1) {
        auto* nav = navigationController();
        if (!nav) return;
        // A copy of the stack, so the iterators stay valid while popTo changes the controller's
        // own.
        const auto stack = nav->viewControllers();
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const auto name = (*it)->className();
            bool docScreen = pages || type == 0;
            if (name == "VQFolderDetails_iPad" || (docScreen && name == "VQDocDetails_iPad") ||
                (!docScreen && name == "VQSearchVC")) {
                nav->popTo(it->get(), true);
                return;
            }
        }
        return;
    }
    VQNotification::PostNotificationWithName("popContentDismiss");
}

// With a screen beneath it the picker only steps back. As the root of its stack it has nothing to
// step back to, so the container is asked to close.
void VQMoveVC_iPad::cancelAction() {
    auto* nav = navigationController();
    if (nav && nav->viewControllers().size() > 1) nav->pop(true);
    else VQNotification::PostNotificationWithName("popContentDismiss");
}

void installMoveScreen_iPad() {
    VQScreenMakers::set("VQMoveVC_iPad", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto vc = std::make_shared<VQMoveVC_iPad>();
        vc->type = long(VQIPadArgs::arg(args, "type").asInt());
        vc->managerArray = VQIPadArgs::items(args, "managerArray");
        // For documents this is only passed along with the change notification; for pages it is
        // overwritten by the target once the user confirms.
        vc->vqDoc = VQIPadArgs::object<VqDoc>(args, "vqDoc");
        return vc;
    });
}
