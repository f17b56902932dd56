/*
 * Shared helpers with which document screens act on one document: size line, star, page grid, page
 * label, rename dialog and delete confirmation. They keep no state of their own; the screen owns
 * the buttons, the RenameDialog and the weak reference to the pressed cell, and passes them in.
 * Rename and delete follow the same path: the user's answer runs a callback, the store is changed,
 * and then "VQNotiDocHadChanged" tells listening screens to refresh. Callbacks stored in dialogs
 * hold the document weakly, so an answer that comes after the document is gone does nothing.
 */
#include "documents/VQDocTools.h"

#include <algorithm>

#include "documents/VQDocDetailsVC.h"
#include "platform/foundation/RunLoop.h"
#include "shell/ui/PlaceHolderView.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace VQDocTools {

namespace {
// A null document becomes an empty Value rather than a Value wrapping a null pointer, so observers
// see an event without an object.
foundation::Value eventValue(const std::shared_ptr<VqDoc>& doc) { return doc ? foundation::Value(doc) : foundation::Value(); }
}  // namespace

// Null entries are skipped. Single precision holds whole numbers exactly up to 16,777,216; adding
// 1 to that leaves the sum unchanged, so large totals are approximate and suit display, not exact
// accounting.
float totalSize(const Pages& pages) {
    float sum = 0;
    for (auto& f : pages)
        if (f) sum += float(f->fileSize());
    return sum;
}

std::string sizeLine(const Pages& pages) {
    return std::to_string(pages.size()) + "P \u00B7 " + VQString::sizeFormat(totalSize(pages));
}

// Null buttons are skipped, so a screen may pass buttons it has not built. Alpha and touch
// handling change together, which keeps a dimmed button from reacting.
void enableForPages(std::initializer_list<std::shared_ptr<Button>> buttons, bool hasPages, double dimmedAlpha) {
    for (auto& b : buttons) {
        if (!b) continue;
        b->setAlpha(hasPages ? 1.0 : dimmedAlpha);
        b->setUserInteractionEnabled(hasPages);
    }
}

void showStar(Button& button, bool starred) {
    button.setImage(Image::named(starred ? "navbar_icon_star_sel" : "navbar_icon_star"));
    button.setTitle(localizedText(starred ? "Button_Starred" : "Button_Star"));
    VQButton::imagePositionStyle(button, 2, 3);
}

// Saves at once but posts no event here, unlike rename and deleteDocument; a caller that needs
// other screens to refresh has to announce the change. The returned state can go straight to
// showStar and showStarMessage.
bool toggleStar(VqDoc& doc) {
    doc.setIsStar(!doc.isStar());
    DataManager::shareInstance()->save();
    return doc.isStar();
}

void showStarMessage(bool starred) {
    auto& hud = ProgressHUD::shared();
    // The yellow star shows in its own colour.
    if (starred) hud.shouldTintImages = false;
    VQHUD::horizontalShowImage(Image::named(starred ? "navbar_icon_star_sel" : "popover_icon_star"),
                               localizedText(starred ? "alert_AddStarred" : "alert_CancelStar"));
    hud.minimumDismissTimeInterval = 1;
}

// Without a document the result is empty. "vqFolder" and "retakeFilePk" are added only when the
// document has a folder or a first row, so the receiver must treat both as optional.
VQScreenMakers::Args addPagesArgs(const std::shared_ptr<VqDoc>& doc) {
    if (!doc) return {};
    VQScreenMakers::Args args{{"Docname", foundation::Value(doc->name())},
                              {"Foldername", foundation::Value(doc->folderName())},
                              {"toolsType", foundation::Value(std::int64_t(3))},
                              {"vqDoc", foundation::Value(doc)}};
    if (auto folder = doc->doc_folder()) args["vqFolder"] = foundation::Value(folder);
    // Any page row of the document: the camera uses it to find the document.
    auto rows = doc->doc_file();
    if (!rows.empty() && rows.front()) args["retakeFilePk"] = foundation::Value(rows.front()->filePk());
    return args;
}

void setUpPageGrid(CollectionView& grid) {
    grid.setBackgroundColor(VQColor::VQTableBgColor());
    grid.alwaysBounceVertical = true;
    PlaceHolderView::setDefaultNoDataText(grid, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(grid, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(grid, VQColor::VQNoDataColor());
    for (const char* id : {"VQDocDetailsCell_s", "VQDocDetailsCell"}) {
        // The factory runs after this loop has moved on, so it captures its own copy of the
        // identifier.
        std::string nib = id;
        grid.registerCell(nib, [nib] { return std::make_shared<VQDocDetailsCell>(nib); });
    }
}

// `grid` sets the starting selected state. A tap here just runs `action`, so whoever switches the
// form must also update the selection.
void setUpViewToggle(Button& toggle, bool grid, std::function<void()> action) {
    toggle.setImage(Image::named("navbar_icon_view_card"));
    toggle.setImage(Image::named("navbar_icon_doc_view"), ControlStateSelected);
    toggle.setSelected(grid);
    toggle.accessibilityIdentifier = "navbar_icon_view_card";
    toggle.addAction(ControlEventTouchUpInside, [action = std::move(action)](Control&) {
        if (action) action();
    });
}

// Returns null for an object that is not a dictionary, for a missing key and for a view of another
// type, so callers need a single null check.
std::shared_ptr<VQDocDetailsCell> pressedCell(const foundation::Value& object) {
    if (!object.isDictionary()) return nullptr;
    auto& d = object.dictionary();
    auto it = d.find("VQDocDetailsCell");
    return it == d.end() ? nullptr : std::dynamic_pointer_cast<VQDocDetailsCell>(it->second.objectAs<View>());
}

bool rememberPressedCell(std::weak_ptr<VQDocDetailsCell>& pressCell, const std::shared_ptr<VQDocDetailsCell>& cell,
                         const Pages& pages) {
    // A cell that no longer shows a page of this document is ignored.
    if (!cell || !cell->vqfile || std::find(pages.begin(), pages.end(), cell->vqfile) == pages.end()) return false;
    // Pressing the same cell again leaves its menu open. The reference is weak, so a cell the grid
    // has dropped is not kept alive and simply has no menu to close.
    if (auto old = pressCell.lock(); old && old != cell) old->closeMenu();
    pressCell = cell;
    return true;
}

void beginScrollLabel(Label& label, bool grid, bool pressed, long page, std::size_t count) {
    if (!grid && !pressed) label.setHidden(false);
    // Comes after the line that shows the label so that it wins: a list with no pages is first
    // shown, then hidden again.
    if (count == 0) label.setHidden(true);
    setPageLabelText(label, page, count);
}

// `page` counts from 1. Page 2 of 5 reads "2/5", while page 0 or page 6 of 5 leaves the previous
// text and shape untouched.
void setPageLabelText(Label& label, long page, std::size_t count) {
    if (page < 1 || page > long(count)) return;
    label.setText(std::to_string(page) + "/" + std::to_string(count));
    // Half the height rounds the ends fully, and clipping makes the background follow that curve.
    // The height is read now, so the label needs its frame before this call.
    label.layer().cornerRadius = label.frame().height() / 2;
    label.setClipsToBounds(true);
}

void endScroll(Label& label, std::weak_ptr<VQDocDetailsCell>& pressCell) {
    label.setHidden(true);
    if (auto c = pressCell.lock()) c->closeMenu();
    pressCell.reset();
}

void RenameDialog::open(ViewController& presenter, const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqDoc>& eventObject) {
    if (!doc) return;
    alert = std::make_shared<AlertController>(localizedText("Alert_RenameDoc"), "", AlertController::Style::Alert);
    // The text field is configured before the OK action exists, so its handler receives a shared
    // slot that is filled once OK has been added. Until then the slot is empty and text changes
    // are ignored.
    const std::string current = doc->name();
    // The field outlives nothing it points to: it reaches OK through a weak link set below.
    auto okLink = std::make_shared<std::weak_ptr<AlertAction>>();
    // The alert owns the field and the field owns its handlers; a strong pointer back to the alert
    // would form a cycle and keep the dialog alive.
    std::weak_ptr<AlertController> shown = alert;
    alert->addTextField([okLink, shown, current](TextField& f) {
        f.font = Font::named("SFProText-Regular", 14);
        f.setText(current);
        f.accessibilityIdentifier = "renameField";
        // Beginning to edit selects the whole name, so typing replaces it.
        f.didBeginEditing = [](TextField& tf) { tf.setSelectedRange({0, tf.text().size()}); };
        f.textDidChange = [okLink, shown](TextField& tf) {
            if (auto a = okLink->lock()) enableOk(shown.lock().get(), *a, tf.text());
        };
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
    std::weak_ptr<AlertController> weakAlert = alert;
    std::weak_ptr<VqDoc> weakDoc = doc;
    // If the document disappears while the dialog is open, rename receives null and returns false.
    // `eventObject` is held strongly, so it stays valid until the action is released.
    ok = alert->addAction(localizedText("Button_OK"), AlertAction::Style::Default, [weakAlert, weakDoc, eventObject](AlertAction&) {
        auto a = weakAlert.lock();
        if (a && !a->textFields().empty()) rename(weakDoc.lock(), a->textFields().front()->text(), eventObject);
    });
    *okLink = ok;
    ok->titleColor = VQColor::VQMainColor();
    cancel->titleColor = Color::rgb255(51, 51, 51);
    // Passed as the completion of the presentation, so the field takes focus once the alert is on
    // screen; that in turn selects the current name.
    auto focus = [weakAlert] {
        if (auto a = weakAlert.lock(); a && !a->textFields().empty()) a->textFields().front()->becomeFirstResponder();
    };
    if (auto* nav = presenter.navigationController()) nav->present(alert, true, focus);
    else presenter.present(alert, true, focus);
}

// Applies the same rule as typing in the field, for callers that supply the text themselves.
// Before open there is no OK action and nothing happens.
void RenameDialog::textChanged(const std::string& text) {
    if (ok) enableOk(alert.get(), *ok, text);
}

void RenameDialog::enableOk(AlertController* shown, AlertAction& ok, const std::string& text) {
    ok.enabled = !text.empty() && !VQString::isBlank(text);
    ok.titleColor = ok.enabled ? VQColor::VQMainColor() : Color::rgb255(153, 153, 153);
    // The action is a plain object, so the alert has to be told to redraw its button. With a null
    // alert the action is still updated.
    if (shown) shown->actionDidChange(ok);
}

bool RenameDialog::rename(const std::shared_ptr<VqDoc>& doc, const std::string& text, const std::shared_ptr<VqDoc>& eventObject) {
    // Repeats the blank check behind the disabled OK button, because this static method can also
    // be called without the dialog. Entering "Scan" for a document named "Scan" saves nothing and
    // posts nothing.
    if (!doc || text.empty() || VQString::isBlank(text) || text == doc->name()) return false;
    doc->setName(VQUserClass::returnNameWithFk(doc->docFk(), text));
    doc->setModifyDate(foundation::Clock::now());
    DataManager::shareInstance()->save();
    // Posted after the save, so observers that reload find the new name and date.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", eventValue(eventObject));
    return true;
}

std::shared_ptr<VQFileMoveView> confirmDelete(const std::shared_ptr<VqDoc>& doc, std::function<void()> deleted) {
    if (!doc) return nullptr;
    auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266}, "VQFileMoveView");
    card->layer().cornerRadius = 10;
    card->setIsDelete(true);
    card->setDataArray({doc});
    if (card->titleLbl) card->titleLbl->setText(localizedText("alert_DeleteDoc"));
    // Only the card's buttons end it: a tap outside does not.
    auto presenter = VQFileMoveView::show(card, true);
    std::weak_ptr<PopupPresenter> weakPresenter = presenter;
    std::weak_ptr<VqDoc> weakDoc = doc;
    // The card holds the presenter weakly because the callback is stored in the card itself. A
    // "no" just dismisses it. On "yes" the order is dismiss, delete, then `deleted`, which
    // therefore runs after the change event has been posted.
    card->fileMoveResult = [weakPresenter, weakDoc, deleted = std::move(deleted)](bool yes) {
        if (auto p = weakPresenter.lock()) p->dismiss();
        auto d = weakDoc.lock();
        if (!yes || !d) return;
        deleteDocument(d);
        if (deleted) deleted();
    };
    return card;
}

void deleteDocument(const std::shared_ptr<VqDoc>& doc) {
    if (!doc) return;
    VQUserClass::DeleteDoc(doc);
    ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
    // Carries no object because the document has just been deleted; observers have to reload their
    // lists instead of looking it up.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

}  // namespace VQDocTools
