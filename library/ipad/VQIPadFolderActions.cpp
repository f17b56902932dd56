/*
 * Holds the folder commands and list helpers that iPad panes share: pop-overs, the name alert,
 * renaming, deletion, the camera, index scrolling and section headers. The functions keep no state
 * of their own; the caller stores the returned alert action or presenter. Renaming and deleting
 * change the stored folder, but only deletion posts its notifications here, while a caller of
 * renameFolder has to announce the change itself.
 */
#include "library/ipad/VQIPadFolderActions.h"

#include <algorithm>

#include "library/ipad/VQIPadArgs.h"
#include "library/lists/VQNameAlert.h"
#include "library/model/VQFolderRename.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQiCloudDrive.h"
#include "store/VqFolder.h"

using namespace uikit;
using foundation::Value;

namespace VQIPadFolderActions {

void presentAsPopover(ViewController& from, const ViewControllerPtr& vc, const std::shared_ptr<View>& source,
                      Size size) {
    vc->modalPresentationStyle = ModalPresentationStyle::Popover;
    vc->preferredContentSize = size;
    vc->popoverSourceView = source;
    // The arrow points at the whole source view.
    if (source) vc->popoverSourceRect = source->bounds();
    vc->popoverBackgroundColor = vc->view()->backgroundColor();
    // Answering None keeps the pop-over form in a compact width, where UIKit would otherwise turn
    // it into a full-screen sheet.
    vc->adaptivePresentationStyle = [] { return ModalPresentationStyle::None; };
    from.present(vc, true);
}

AlertActionPtr nameAlert(ViewController& host, const std::string& title, const std::string& text, bool rename,
                         std::function<void(const std::string&)> onOK) {
    VQNameAlert::Style style;
    style.okTitle = localizedText("Button_OK");
    style.disabledColor = Color::rgb255(142, 142, 147);  // the system grey
    style.capsWhileTyping = false;                        // the name is cut when it is applied
    // A rename opens with a name that is already valid, so OK is tinted at once.
    style.okTintedFromStart = rename;
    style.presentedByHost = rename;
    return VQNameAlert::present(host, title, text, style, std::move(onOK));
}

void closeSortSheetAndMenu(const uikit::ViewControllerPtr& sheet, const uikit::ViewControllerPtr& menu) {
    if (menu)
        if (auto* presenter = menu->presentingViewController()) {
            // Dismissing through the presenter removes the menu together with a sheet presented on
            // top of it. Only when no menu is up does the sheet have to be closed alone.
            presenter->dismiss(true);
            return;
        }
    if (sheet && sheet->presentingViewController()) sheet->dismiss(true);
}

std::string renameFolder(const std::shared_ptr<VqFolder>& folder, const std::string& typed) {
    if (!folder) return "";
    std::string name = VQFolderRename::capName(typed);
    // After cutting, an empty, blank or unchanged name ends here, before disk or database is
    // touched.
    if (name.empty() || VQString::isBlank(name) || name == folder->name()) return "";
    auto parent = folder->father_folder();
    // Subfolders live in the parent's sub_Folder directory, top-level folders directly under
    // FolderPath().
    std::string base = parent ? parent->folderPath() + "/sub_Folder" : VQUserClass::FolderPath();
    std::string candidate = base + "/" + VQUserClass::folderDirectoryName(name);
    // If the path cannot be created, a new name is derived and used for both the directory and the
    // row.
    if (!VQUserClass::CanCreateFolderPath(candidate)) name = VQUserClass::ReturnNewName(candidate);
    // Kept because folderPath() is read again after the row has changed, and saveOrMoveBack needs
    // both paths.
    const std::string oldPath = folder->folderPath();
    // The directory is renamed before the row, so a failure here leaves the database as it was.
    if (!VQUserClass::ReNameWithPath(oldPath, VQUserClass::folderDirectoryName(name))) return "";
    // The iCloud Drive copy is found through the folder's present name, so it
    // moves before the row changes. The new date carries the rename through
    // the iCloud merge.
    VQiCloudDrive::shared().handleFolderFromiCloud(folder, 1, foundation::Dictionary{{"modified", name}}, nullptr);
    folder->setName(name);
    folder->setModifyDate(foundation::Clock::now());
    return VQFolderRename::saveOrMoveBack(oldPath, folder->folderPath()) ? name : "";
}

std::shared_ptr<PopupPresenter> confirmDelete(const std::shared_ptr<VqFolder>& folder, std::function<void()> deleted,
                                              std::function<void()> beforeNotify) {
    if (!folder) return nullptr;
    auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
    card->layer().cornerRadius = 10;
    card->setClipsToBounds(true);
    card->setIsDelete(true);
    card->setDataArray({folder});
    card->titleLbl->setText(localizedText("alert_DeleteFolder"));
    auto presenter = VQFileMoveView::show(card, true);
    // Weak, because the callback sits on the card that the presenter shows; a strong reference
    // could keep the two alive together. It is set after show, which is what yields the presenter.
    std::weak_ptr<PopupPresenter> weakPresenter = presenter;
    card->fileMoveResult = [folder, weakPresenter, deleted = std::move(deleted),
                           beforeNotify = std::move(beforeNotify)](bool confirmed) {
        if (auto p = weakPresenter.lock()) p->dismiss();
        if (!confirmed) return;
        // A failed deletion shows an error and stops: no notification is posted and deleted does
        // not run.
        if (!VQUserClass::DeleteFolder(folder)) {
            ProgressHUD::shared().showError("Delete error!");
            return;
        }
        ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
        // The order matters to callers: beforeNotify can put their state right before observers
        // reload, and deleted runs once the observers have been notified.
        if (beforeNotify) beforeNotify();
        VQNotification::PostNotificationWithName("VQFolderHasChange");
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
        if (deleted) deleted();
    };
    return presenter;
}

void presentCamera(ViewController& host, const std::shared_ptr<VqFolder>& folder, bool isStar) {
    foundation::Dictionary args{{"nibName", Value("VQCameraVC_iPad")}, {"isStar", Value(isStar)}};
    // A starred scan is not tied to a folder, so one passed with isStar is ignored.
    if (!isStar && folder) {
        args["Foldername"] = Value(folder->name());
        args["vqFolder"] = Value(folder);
    }
    auto camera = VQIPadScreen("VQCameraVC", args);
    // The camera becomes the root of its own stack; if it is a placeholder, Cancel finds nothing
    // to pop and dismisses it.
    auto nav = std::make_shared<NavigationController_iPad>(camera);
    nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    host.present(nav, false);
}

void scrollToSection(CollectionView& cv, long row) {
    // An empty section has no first item whose frame could be measured, so it is refused like a
    // row out of range.
    if (row < 0 || row >= cv.numberOfSections() || cv.numberOfItems(int(row)) == 0) return;
    // The target is the header's top edge. With the first item at 500 and a header of 32 that is
    // 468; if the content is 900 high in a view of 640, the limit of 260 applies instead.
    double y = cv.frameForItem({int(row), 0}).y() -
               cv.frameForSupplementary(CollectionElementKindSectionHeader, int(row)).height();
    // Never beyond the end of the content (a list shorter than the view does
    // not move) nor above its top.
    double limit = cv.contentSize().height - cv.frame().height();
    y = std::max(0.0, std::min(y, limit));
    cv.setContentOffset({0, y});
}

void fillHeader(CollectionReusableView& header, const VQSectionKey& key, const Color& background) {
    // Loops over a copy, since removing a view changes the header's own list. Without this a
    // reused header would pile up labels.
    for (auto& sub : std::vector<ViewPtr>(header.subviews())) sub->removeFromSuperview();
    header.setBackgroundColor(background);
    auto label = std::make_shared<Label>();
    label->setText(VQPublicLists::sectionTitle(key));
    // The starred section stands out in the main colour; other titles are half-transparent grey.
    label->setTextColor(key == VQSectionKey("★") ? VQColor::VQMainColor() : Color::rgb255(69, 69, 69).withAlpha(0.5));
    label->setFont(Font::system(14));
    header.addSubview(label);
    label->makeConstraints([](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(24);
        m.top().equalToSuperview();
        m.bottom().equalToSuperview();
        m.right().equalToSuperview();
    });
}

double insetClearOf(const uikit::View& list, const uikit::View& floating, double gap) {
    if (floating.isHidden() || !list.superviewRaw()) return 0;
    // Brought into the coordinates of the list's superview, the same ones list.frame() uses.
    const uikit::Rect b = floating.convertRect(floating.bounds(), list.superviewRaw());
    const uikit::Rect l = list.frame();
    // Nothing is covered when the view lies beside the list or below it.
    if (b.maxX() <= l.minX() || b.minX() >= l.maxX() || b.minY() >= l.maxY()) return 0;
    // A list ending at 640 under a button starting at 560 with a gap of 10 gets 640 - 560 + 10 =
    // 90, so its last row can scroll clear of the button.
    return std::max(0.0, l.maxY() - b.minY() + gap);
}

void keepListClearOfAddPage(uikit::ScrollView& list, const uikit::View* addPageBtn) {
    // Assigned, not added, so repeated layout passes don't build up and a hidden button brings the
    // inset back to 0. Without a button the inset is left alone.
    if (addPageBtn) list.contentInset.bottom = insetClearOf(list, *addPageBtn, kAddPageGap);
}

}  // namespace VQIPadFolderActions
