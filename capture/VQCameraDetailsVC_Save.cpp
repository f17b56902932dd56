// The Save button of the capture review: photo-library copies, then a new
// document, a retaken page or pages added to a saved document.
#include <algorithm>
#include <sstream>

#include "capture/VQCameraDetailsVC.h"
#include "editing/VQEditingHandOver.h"
#include "platform/foundation/Dispatch.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopPoint.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

// Stores the pages under review and then moves to the next screen. SaveAction picks a route from
// the saved state of vqDoc, retakeIndex and a mark kept in VQUserDefaults. Each route has two
// halves: a save method that changes the model and reports whether it did, and an after method
// that navigates and runs only when the save returned true. The new-document route pauses between
// them, as its save waits for OK in the name alert. Page flags and orders are set on the objects
// first and reach the store in one save. Where the user lands depends on the device, the
// navigation stack and VQControllerClass.
bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

foundation::Date now() { return foundation::Clock::now(); }

// The document screen pushed with the pages.
void pushDocument(NavigationController& nav, const std::shared_ptr<VqDoc>& doc,
                  const std::vector<std::shared_ptr<VqFile>>& pages) {
    foundation::Dictionary args;
    args["vqDoc"] = foundation::Value(doc);
    foundation::Array files;
    for (auto& f : pages) files.push_back(foundation::Value(f));
    args["files"] = foundation::Value(files);
    auto screen = VQScreenMakers::makeOrPlaceholder("VQDocDetailsVC", args);
    // Set before the push, because the navigation controller reads it while pushing.
    screen->hidesBottomBarWhenPushed = true;
    nav.push(screen, true);
}

// A counter that was never stored starts at 1; a stored 4 becomes 5.
void bumpNewDocsCount() {
    auto v = VQUserDefaults::GetDataforKey("NewDocsCount");
    VQUserDefaults::SaveData(foundation::Value(v.isNil() ? std::int64_t(1) : v.asInt() + 1), "NewDocsCount");
}

// Inner empty items are kept and a trailing comma adds none: "a,,b" gives "a", "", "b", and "a,"
// gives just "a". An empty string gives an empty list, so no page matches it.
std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(item);
    return out;
}

}  // namespace

void VQCameraDetailsVC::copyToPhotos() {
    auto setting = VQUserClass::Setting();
    if (!setting) return;
    if (setting->saveScan()) {
        for (auto& page : imageArray) {
            // The page file's own JPEG bytes; its image re-encoded when it is not a JPEG.
            auto bytes = foundation::files::readBytes(page->fileImagePath(), coreimage::kMaxPictureFileBytes);
            // FF D8 is the JPEG start marker. Bytes that carry it are handed over untouched, which
            // avoids a second lossy encoding; an unreadable, too short or non-JPEG file takes the
            // image route instead.
            if (bytes && bytes->size() > 2 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8) photos::PhotoSaver::saveJPEG(*bytes);
            else photos::PhotoSaver::saveImage(page->fileImage());
        }
    }
    if (setting->saveOrigin()) {
        // The stored value is a comma-separated list of page keys. Only pages of this review whose
        // filePk is on it get their original copied, and a page whose original does not load is
        // passed over.
        auto keys = splitComma(VQUserDefaults::GetDataforKey("SaveOriginFileImagePK").asString());
        for (auto& page : imageArray) {
            if (std::find(keys.begin(), keys.end(), page->filePk()) == keys.end()) continue;
            auto original = coreimage::Image::fromFile(page->fileOriginImagePath());
            if (original) photos::PhotoSaver::saveImage(original);
        }
        // The list is used up by one save, so a later review does not start from these keys. It
        // stays stored while the saveOrigin setting is off.
        VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
    }
}

// Depends on state that saving changes: saveNewDocument marks the document saved and saveRetake
// clears "cameraDetailsFrom", so ask before saving. retakeIndex counts from 1, so 0 means no page
// to retake: with "PageDetails" stored and a saved document, index 3 gives rule 1 and index 0
// gives rule 2.
int VQCameraDetailsVC::saveRule() const {
    if (!vqDoc || !vqDoc->isSave()) return 0;
    // Only a capture started as a retake takes the retake rule; keys left by
    // an earlier retake do not turn pages added later into one.
    const bool fromPage = VQUserDefaults::GetDataforKey("cameraDetailsFrom").asString() == "PageDetails";
    return fromPage && retakeIndex > 0 ? 1 : 2;
}

void VQCameraDetailsVC::SaveAction() {
    copyToPhotos();
    switch (saveRule()) {
        case 0: showNewDocumentAlert(); break;
        case 1:
            if (saveRetake()) afterRetake();
            break;
        default:
            // A retake mark without a usable index ends up here. Both keys are cleared so that the
            // next capture is not taken for a retake.
            if (VQUserDefaults::GetDataforKey("cameraDetailsFrom").asString() == "PageDetails") {
                VQUserDefaults::SaveData(foundation::Value(""), "cameraDetailsFrom");
                VQUserDefaults::SetNilForKey("retakeIndex");
            }
            if (saveAddedPages()) afterAddedPages();
            break;
    }
}

void VQCameraDetailsVC::showNewDocumentAlert() {
    auto alert = std::make_shared<AlertController>(localizedText("Button_NewDoc"), "", AlertController::Style::Alert);
    // The callbacks hold this screen weakly. It keeps newdocAction, whose handler would otherwise
    // keep the screen alive in a cycle.
    std::weak_ptr<VQCameraDetailsVC> weak = std::static_pointer_cast<VQCameraDetailsVC>(self());
    alert->addTextField([weak](TextField& field) {
        auto me = weak.lock();
        if (!me) return;
        field.setText(me->vqDoc ? me->vqDoc->name() : "");
        field.font = Font::named("SFProText-Regular", 14);
        field.accessibilityIdentifier = "newDocName";
        // The proposed name is selected: typing replaces it.
        field.selectsAllOnBeginEditing = true;
        field.textDidChange = [weak](TextField& f) {
            if (auto m = weak.lock()) m->nameFieldChanged(f);
        };
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
    cancel->titleColor = Color::rgb255(51, 51, 51);
    // The alert owns the action and the action owns its handler, so a strong capture of the alert
    // here would keep it alive forever.
    std::weak_ptr<AlertController> weakAlert = alert;
    newdocAction = alert->addAction(localizedText("Button_OK"), AlertAction::Style::Default,
                                    [weak, weakAlert](AlertAction&) {
                                        auto me = weak.lock();
                                        auto a = weakAlert.lock();
                                        if (!me || !a || a->textFields().empty()) return;
                                        if (me->saveNewDocument(a->textFields().front()->text())) me->afterNewDocument();
                                    });
    newdocAction->titleColor = VQColor::VQMainColor();
    // Set before the first nameFieldChanged call below, which reaches the alert through this
    // pointer to refresh the OK button.
    nameAlert_ = alert;
    if (auto* nav = navigationController()) nav->present(alert, true);
    else present(alert, true);
    // Editing begins with the whole name selected.
    if (!alert->textFields().empty()) {
        alert->textFields().front()->becomeFirstResponder();
        // Gives OK its first state from the proposed name. The field was set up before
        // newdocAction was assigned, so the check could not be applied then.
        if (auto f = std::dynamic_pointer_cast<TextField>(alert->textFields().front())) nameFieldChanged(*f);
    }
}

// Keeps OK enabled only while the field holds a name that saveNewDocument would accept; both test
// for empty and blank text. Returns early while there is no OK action yet.
void VQCameraDetailsVC::nameFieldChanged(TextField& field) {
    if (!newdocAction) return;
    const bool ok = !field.text().empty() && !VQString::isBlank(field.text());
    newdocAction->enabled = ok;
    newdocAction->titleColor = ok ? VQColor::VQMainColor() : Color::gray();
    if (auto a = nameAlert_.lock()) a->actionDidChange(*newdocAction);
}

// Returns false before touching anything when there is no document or the name is empty or blank.
// Otherwise it names and dates the document, numbers the pages and saves once.
bool VQCameraDetailsVC::saveNewDocument(const std::string& text) {
    if (!vqDoc || text.empty() || VQString::isBlank(text)) return false;
    // An unchanged name is kept as it is. A different one goes through returnNameWithFk with the
    // document's docFk, so the stored name is what that returns and not necessarily the typed
    // text.
    const std::string name = text == vqDoc->name() ? text : VQUserClass::returnNameWithFk(vqDoc->docFk(), text);
    auto t = now();
    vqDoc->setName(name);
    vqDoc->setCreateDate(t);
    vqDoc->setModifyDate(t);
    vqDoc->setIsSave(true);
    vqDoc->setIsDelete("0");
    for (size_t i = 0; i < imageArray.size(); ++i) {
        auto& page = imageArray[i];
        page->setModifyDate(now());
        page->setIsSave(true);
        // Orders count from 1 in review order: three pages get 1, 2 and 3.
        page->setFileOrder(std::int64_t(i) + 1);
        VQUserClass::ChangePlaceholderWithFile(page, page->fileImage());
    }
    foundation::stopPoint("capture-save");
    DataManager::shareInstance()->save();
    bumpNewDocsCount();
    // Posted after the save, so observers that read the store find the finished document.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqDoc));
    return true;
}

void VQCameraDetailsVC::afterNewDocument() {
    auto* nav = navigationController();
    if (!nav) return;
    if (!isPad()) {
        pushDocument(*nav, vqDoc, imageArray);
        return;
    }
    auto registry = VQControllerClass::instance();
    // Only one of the three is touched: a set popContentVC is cleared and neither document slot
    // changes; otherwise leftContentType decides which slot receives the new document.
    if (registry->popContentVC) registry->popContentVC = nullptr;
    else if (registry->leftContentType != 0) registry->allScansDoc = vqDoc;
    else registry->recentsDoc = vqDoc;
    const auto& stack = nav->viewControllers();
    // A copy of the shared pointer for the delayed block, which may run after this screen has been
    // popped and released.
    auto doc = vqDoc;
    if (!stack.empty() && stack.front()->className() == "VQCameraVC") {
        VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
        nav->dismiss(true);
    } else {
        nav->popToRoot(true);
        // The selection is posted 0.1 seconds after the pop begins, not in the same run loop pass.
        foundation::RunLoop::main().postDelayed(0.1, [doc] {
            VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
        });
    }
}

// Puts the reviewed pages in the place of one page of a saved document and moves the later pages
// to fit. The stored retake marks are consumed first, whatever happens afterwards.
bool VQCameraDetailsVC::saveRetake() {
    if (!vqDoc) return false;
    VQUserDefaults::SaveData(foundation::Value(""), "cameraDetailsFrom");
    auto stored = VQUserDefaults::GetDataforKey("retakeIndex");
    if (!stored.isNil()) {
        // A stored index wins over the one the screen was opened with.
        retakeIndex = stored.asInt();
        VQUserDefaults::SetNilForKey("retakeIndex");
    }
    auto dm = DataManager::shareInstance();
    auto files = vqDoc->files();
    // The page to replace: the one named by its key when it is still a live
    // page of the document, else the one at the position; none out of range.
    std::shared_ptr<VqFile> replaced;
    for (auto& f : files)
        if (!retakeFilePk.empty() && f->filePk() == retakeFilePk) replaced = f;
    if (!replaced && retakeIndex >= 1 && retakeIndex <= std::int64_t(files.size()))
        replaced = files[size_t(retakeIndex - 1)];
    const auto count = std::int64_t(imageArray.size());
    // The document's files may already contain the new pages. They are left out of the shifting
    // and of the search for the last order, since they get their own orders below.
    auto inReview = [this](const std::shared_ptr<VqFile>& f) {
        return std::find(imageArray.begin(), imageArray.end(), f) != imageArray.end();
    };
    std::int64_t firstOrder;
    if (replaced) {
        firstOrder = replaced->fileOrder();
        // Pages after the replaced one move on to make room.
        for (auto& f : files) {
            if (f == replaced || inReview(f) || f->fileOrder() <= firstOrder) continue;
            // One page leaves and count pages arrive, so later pages move by count - 1. With
            // orders 1 to 5, page 2 replaced by three pages: old 3, 4, 5 become 5, 6, 7 and the
            // new pages take 2, 3, 4. A single new page moves nothing.
            f->setFileOrder(f->fileOrder() + (count - 1));
            f->setFileFk(vqDoc->docPk());
            f->setFile_doc(vqDoc);
        }
        // The cover mark passes to the first new page, so the document does not lose its cover
        // with the replaced page.
        if (replaced->isCover() && !imageArray.empty()) imageArray.front()->setIsCover(true);
    } else {
        // Nothing to replace: the new pages follow the last one.
        firstOrder = 1;
        // Takes the highest order in use plus one, not the page count, so gaps do no harm: orders
        // 1, 2, 4 give 5. A document without other pages starts at 1.
        for (auto& f : files)
            if (!inReview(f)) firstOrder = std::max(firstOrder, f->fileOrder() + 1);
    }
    for (size_t i = 0; i < imageArray.size(); ++i) {
        imageArray[i]->setIsSave(true);
        imageArray[i]->setFileOrder(firstOrder + std::int64_t(i));
    }
    vqDoc->setModifyDate(now());
    // One save holds the new pages, the moved orders and the replaced page's
    // tombstone: after a crash the document is as before or as after.
    if (replaced) VQUserClass::DeleteFile(replaced);
    else dm->save();
    return true;
}

void VQCameraDetailsVC::afterRetake() {
    auto* nav = navigationController();
    if (!nav) return;
    // Copied rather than referenced, so the loops and the screens they find stay valid while
    // popping changes the controller's own stack.
    const auto stack = nav->viewControllers();
    auto name = [](const ViewControllerPtr& vc) { return vc ? vc->className() : std::string(); };
    // Modal here means that the stack was opened for capturing: a camera or crop screen is its
    // root or, on iPad with at least three screens, its second entry.
    bool modal = !stack.empty() && (name(stack.front()) == "VQCameraVC" || name(stack.front()) == "VQCropVC");
    if (isPad() && stack.size() >= 3 && (name(stack[1]) == "VQCameraVC" || name(stack[1]) == "VQCropVC")) modal = true;
    auto dm = DataManager::shareInstance();
    if (!modal) {
        // Searches from the root upwards and stops at the first page or document screen. If a
        // document screen lies below a page screen, the document screen is the one returned to.
        for (auto& vc : stack) {
            if (name(vc) == "VQPageDetailsVC") {
                vqDoc->setModifyDate(now());
                dm->save();
                if (auto* viewer = dynamic_cast<VQPageViewerScreen*>(vc.get())) viewer->reloadImageView();
                nav->popTo(vc.get(), true);
                return;
            }
            if (name(vc) == "VQDocDetailsVC") {
                vqDoc->setModifyDate(now());
                dm->save();
                VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqDoc));
                nav->popTo(vc.get(), true);
                return;
            }
        }
        return;
    }
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqDoc));
    auto registry = VQControllerClass::instance();
    if (!isPad() || registry->popContentVC) {
        // Searched from the top, so the capture screen nearest to this review is the one
        // dismissed.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (name(*it) == "VQCameraVC" || name(*it) == "VQCropVC") {
                (*it)->dismiss(true);
                break;
            }
    } else if (name(stack.front()) == "VQCameraVC") {
        nav->dismiss(true);
    } else {
        nav->popToRoot(true);
    }
    registry->popContentVC = nullptr;
}

bool VQCameraDetailsVC::saveAddedPages() {
    if (!vqDoc) return false;
    // The new pages must already be attached to the document, as they are subtracted from its
    // count. With five pages of which two are new, base is 3 and the new ones get orders 4 and 5.
    const auto base = std::int64_t(vqDoc->doc_file().size()) - std::int64_t(imageArray.size());
    for (size_t i = 0; i < imageArray.size(); ++i) {
        auto& page = imageArray[i];
        page->setModifyDate(now());
        page->setIsSave(true);
        page->setFileOrder(base + std::int64_t(i) + 1);
        VQUserClass::ChangePlaceholderWithFile(page, page->fileImage());
    }
    vqDoc->setModifyDate(now());
    DataManager::shareInstance()->save();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqDoc));
    return true;
}

void VQCameraDetailsVC::afterAddedPages() {
    auto* nav = navigationController();
    if (!nav) return;
    if (isPad()) {
        if (VQControllerClass::instance()->popContentVC) {
            const auto stack = nav->viewControllers();
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if ((*it)->className() == "VQCameraVC" || (*it)->className() == "VQCropVC") {
                    (*it)->dismiss(true);
                    break;
                }
        } else {
            nav->popToRoot(true);
        }
        return;
    }
    // Passes all the document's files, because the review holds only the added pages.
    pushDocument(*nav, vqDoc, vqDoc->files());
}
