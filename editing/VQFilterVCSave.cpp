// Saving from the filter screen: the new document with its name prompt, the
// pages of a capture under review, and a page added to or replacing a page
// of a saved document.
#include <algorithm>
#include <set>
#include <sstream>

#include "Tools/Image/ImageCompression.h"
#include "editing/ImageFilters.h"
#include "editing/VQEditingHandOver.h"
#include "editing/VQFilterVC.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/StopPoint.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQColor.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;
using PagePtr = std::shared_ptr<VqFile>;

namespace {

bool isPhone() { return DeviceProfile::current().idiom == Idiom::Phone; }
foundation::Date now() { return foundation::Clock::now(); }
bool saveStore() { return DataManager::shareInstance()->save(); }

// The list is taken by value, so the caller's own order stays as it was. The sort is stable: pages
// that share an order number keep the sequence they came in.
std::vector<PagePtr> sortedByOrder(std::vector<PagePtr> pages) {
    std::stable_sort(pages.begin(), pages.end(), [](auto& a, auto& b) { return a->fileOrder() < b->fileOrder(); });
    return pages;
}

// Compares whole items between commas, so "12" is not found in "112,13". An empty key is turned
// away first, because a list such as "a,,b" holds an empty item that would match it.
bool listed(const std::string& list, const std::string& key) {
    if (key.empty()) return false;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ','))
        if (item == key) return true;
    return false;
}

// The replaced page's place goes to the retake's pages; the pages after it
// (by order) move up by the pages added beyond the first. Nothing happens
// without a page to replace.
void replacePage(const PagePtr& replaced, const std::vector<PagePtr>& retake, const std::vector<PagePtr>& others) {
    if (!replaced) return;
    const auto order = replaced->fileOrder();
    // The cover flag passes to the first retaken page before the old page is deleted at the end,
    // so it is not lost with that page.
    if (replaced->isCover() && !retake.empty()) {
        retake.front()->setIsCover(true);
        saveStore();
    }
    // The retaken pages are numbered upward from the old page's place: three pages replacing order
    // 3 get 3, 4 and 5.
    for (size_t i = 0; i < retake.size(); ++i) {
        retake[i]->setFileOrder(order + static_cast<std::int64_t>(i));
        saveStore();
    }
    // Three pages in place of one give a shift of 2, so a page at order 4 moves to 6 and clears
    // the new 4 and 5. One retaken page gives 0 and an empty list gives -1; in both cases the
    // other pages keep their numbers.
    const std::int64_t shift = static_cast<std::int64_t>(retake.size()) - 1;
    if (shift > 0) {
        for (auto& p : others) {
            // The list of others may hold the retaken pages too, as it can when retakeSavedPage
            // passes all files of the document. They already have their new numbers and must not
            // be shifted a second time.
            if (p == replaced || std::find(retake.begin(), retake.end(), p) != retake.end()) continue;
            if (p->fileOrder() > order) {
                p->setFileOrder(p->fileOrder() + shift);
                saveStore();
            }
        }
    }
    VQUserClass::DeleteFile(replaced);
}

}  // namespace

void VQFilterVC::showSaveError() { ProgressHUD::shared().showError(localizedText("alert_SaveFailed")); }

void VQFilterVC::addToPhotos(const coreimage::ImagePtr& image) { photos::PhotoSaver::saveImage(image); }

// ---- Writing the pages ----

bool VQFilterVC::writePage(const PagePtr& page, const coreimage::ImagePtr& source) {
    // Both results are filled through references to these locals and read straight after the
    // calls, so this method relies on the filter and tune callbacks having run before those calls
    // return.
    std::vector<uint8_t> data;
    coreimage::ImagePtr image;
    const int mode = selectedMode();
    // The tunes are left out only while the style tab is selected. If that button outlet is not
    // there, the page counts as tuned and values_ is applied.
    const bool styleTab = button("stylebtn") && button("stylebtn")->isSelected();
    imageFilterWithfilter(source, mode, [&](std::vector<uint8_t> d, coreimage::ImagePtr i) {
        data = std::move(d);
        image = std::move(i);
    });
    // The tune works on the filtered picture, not on the source, and replaces bytes and image
    // together so that the two keep showing the same result.
    if (!styleTab && image) {
        ImageTunesChange(image, values_, [&](std::vector<uint8_t> d, coreimage::ImagePtr i) {
            data = std::move(d);
            image = std::move(i);
        });
    }
    // An image without bytes is still accepted and goes on with a null data pointer; only when
    // both are missing does the page fail here.
    if (data.empty() && !image) return false;
    // A write that fails leaves the page and its file as they were.
    return VQUserClass::ChangeImageWithFile(page, data.empty() ? nullptr : &data, image) != nullptr;
}

bool VQFilterVC::writePages() {
    // A selected and visible apply button limits the write to vqFile, using the picture the user
    // sees. In the other case each page of the capture gets the selected mode worked out from its
    // own source picture. A button that is selected but hidden does not count.
    auto apply = button("applyBtn");
    if (apply && apply->isSelected() && !apply->isHidden()) {
        auto shown = imageOfSelectedMode();
        if (!shown || !vqFile) return false;
        std::vector<uint8_t> data;
        coreimage::ImagePtr image;
        compressImage(shown, 2.0, [&](std::vector<uint8_t> d, coreimage::ImagePtr i) {
            data = std::move(d);
            image = std::move(i);
        });
        if (data.empty()) return false;
        return VQUserClass::ChangeImageWithFile(vqFile, &data, image) != nullptr;
    }
    bool ok = true;
    // This is a copy, so adding vqFile for writing leaves dealFiles alone. saveAction still reads
    // the size of dealFiles afterwards to number a new page.
    auto pages = dealFiles;
    if (vqFile && std::find(pages.begin(), pages.end(), vqFile) == pages.end()) pages.push_back(vqFile);
    for (auto& page : pages) {
        coreimage::ImagePtr source;
        // The open page starts from the picture held in memory, the others from their crop file on
        // disk. Both are sources from before the filter, so a mode is not laid over an earlier one
        // from this screen.
        if (page == vqFile) {
            source = OriginImage;
        } else {
            auto path = page->fileCropImagePath();
            if (path.empty()) continue;  // never cropped: its page stays as it is
            source = coreimage::Image::fromFile(path);
        }
        // A failed page does not end the loop: the remaining pages are still written, and the
        // false result makes saveAction show the error and stop.
        if (!writePage(page, source)) ok = false;
    }
    return ok;
}

// ---- Save ----

void VQFilterVC::saveAction() {
    // For a page that came from the crop screen nothing is written yet. The work waits for OK in
    // the prompt, which calls AlertSaveContent.
    if (fromWhere == "VQCropVC") {
        presentNamePrompt();
        return;
    }
    auto* nav = navigationController();
    // The pages are written first: when a write fails nothing else changes
    // and the user stays here with an error.
    if (!writePages()) {
        showSaveError();
        return;
    }
    if (toolsType == 2) {
        auto replaced = retakeFilePk.empty() ? nullptr : VQUserClass::GetFileByFilePk(retakeFilePk);
        // The replaced page leaves dealFiles before replacePage deletes it, so the review built
        // below is not handed a deleted page. When no page was found, replacePage returns without
        // doing anything.
        std::erase(dealFiles, replaced);
        replacePage(replaced, retakeFileArray, dealFiles);
    }
    if (toolsType == 1 && vqFile) {
        // The page takes the number of listed pages as its order: with three in dealFiles it gets
        // 3, which comes after 0, 1 and 2 when the numbering starts at zero.
        vqFile->setFileOrder(static_cast<std::int64_t>(dealFiles.size()));
        if (auto doc = vqFile->file_doc()) doc->setModifyDate(now());
        saveStore();
    }
    // These two kinds end in a capture review pushed on top, with its pages in order. They never
    // reach the stack checks below, and nothing here marks the document as saved.
    if (toolsType == 1 || toolsType == 2) {
        auto doc = dealFiles.empty() ? nullptr : dealFiles.front()->file_doc();
        auto review = makeCaptureReview(doc, sortedByOrder(dealFiles), toolsType, true);
        if (nav && review) nav->push(review, true);
        return;
    }
    if (!nav) return;
    auto stack = nav->viewControllers();
    // An index past the end of the stack simply gives false, so short stacks need no check by the
    // caller.
    auto is = [&](size_t i, std::initializer_list<const char*> names) {
        if (i >= stack.size()) return false;
        for (auto* n : names)
            if (stack[i]->className() == n) return true;
        return false;
    };
    // Off the phone the camera or crop screen may also sit second, provided at least three screens
    // are stacked. A stack of some other screen, VQCameraVC and this one therefore goes to
    // directFinish on a pad but to returnToEarlier on a phone.
    bool fresh = is(0, {"VQCameraVC", "VQCropVC"}) || (!isPhone() && stack.size() >= 3 && is(1, {"VQCameraVC", "VQCropVC"}));
    if (fresh)
        directFinish();
    else
        returnToEarlier(stack);
}

void VQFilterVC::retakeSavedPage() {
    // dealFiles is refilled from the document so that replacePage can shift all of its later
    // pages, not just those handed to this screen. Without a document the list stays as it was
    // given.
    auto doc = vqFile ? vqFile->file_doc() : nullptr;
    if (doc) dealFiles = doc->files();
    auto replaced = retakeFilePk.empty() ? nullptr : VQUserClass::GetFileByFilePk(retakeFilePk);
    replacePage(replaced, retakeFileArray, dealFiles);
    VQUserDefaults::SetNilForKey("retakeIndex");
    VQUserDefaults::SaveData(foundation::Value(std::string()), "cameraDetailsFrom");
}

namespace {
// A page added to a saved document goes after its last page.
std::int64_t nextOrder(const std::shared_ptr<VqDoc>& doc, const PagePtr& adding) {
    // The result is the larger of the count of other pages and their highest order plus one.
    // Orders 0, 1 and 5 give 6, while 0, 0 and 0 give 3. The page being added is left out, since
    // it may already belong to the document and its own number would push the result up. No
    // document gives 0.
    std::int64_t next = 0;
    if (!doc) return next;
    auto pages = doc->files();
    next = static_cast<std::int64_t>(std::count_if(pages.begin(), pages.end(), [&](auto& p) { return p != adding; }));
    for (auto& p : pages)
        if (p != adding) next = std::max(next, p->fileOrder() + 1);
    return next;
}
}  // namespace

// The store is saved before the notification goes out, so listeners that read it find the new
// state. The notification is posted even when there is no document.
void VQFilterVC::markSavedAndPost(const std::shared_ptr<VqDoc>& doc) {
    if (vqFile) vqFile->setIsSave(true);
    if (doc) {
        doc->setModifyDate(now());
        if (auto folder = doc->doc_folder()) folder->setModifyDate(now());
    }
    saveStore();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(doc));
}

// Finishes a save whose stack starts from the camera or crop screen. Order changes for a retake
// (4) or an added page (3) come first, then markSavedAndPost stores and announces them, and only
// then are screens closed.
void VQFilterVC::directFinish() {
    auto setting = VQUserClass::Setting();
    auto doc = vqFile ? vqFile->file_doc() : nullptr;
    if (setting && setting->saveScan() && vqFile) addToPhotos(vqFile->fileImage());
    if (toolsType == 4) retakeSavedPage();
    if (toolsType == 3 && vqFile) {
        if (doc) doc->coverFile();
        vqFile->setFileOrder(nextOrder(doc, vqFile));
        saveStore();
    }
    if (vqFile) {
        vqFile->setIsSave(true);
        if (!vqFile->fileOther1().empty()) vqFile->setFileOther1("");
    }
    markSavedAndPost(doc);

    auto* nav = navigationController();
    if (!nav) return;
    auto stack = nav->viewControllers();
    auto registry = VQControllerClass::instance();
    // The search runs from the top of the stack down, so when both a camera and a crop screen are
    // there, the nearer one is dismissed. With neither, no screen is closed.
    if (isPhone() || (registry && registry->popContentVC)) {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            auto name = (*it)->className();
            if (name == "VQCameraVC" || name == "VQCropVC") {
                (*it)->dismiss(true);
                return;
            }
        }
        return;
    }
    // A camera at the root is dismissed as a whole. Any other root screen has to remain, so the
    // stack is only popped back to it.
    if (!stack.empty() && stack.front()->className() == "VQCameraVC")
        stack.front()->dismiss(true);
    else
        nav->popToRoot(true);
}

// The stored list names the pages whose originals are wanted, as keys split by commas. It is
// removed at the end whether or not this page was in it, so it serves one save only.
void VQFilterVC::addOriginalIfListed() {
    auto list = VQUserDefaults::GetDataforKey("SaveOriginFileImagePK").asString();
    if (vqFile && listed(list, vqFile->filePk())) {
        auto bytes = foundation::files::readBytes(vqFile->fileOriginImagePath(), coreimage::kMaxPictureFileBytes);
        // FF D8 is the marker that opens a JPEG. Such a file goes to Photos byte for byte, without
        // a new encoding; another format, or a failed read, takes the image route. The size test
        // keeps both index reads in range.
        if (bytes && bytes->size() > 3 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8)
            photos::PhotoSaver::saveJPEG(std::move(*bytes));
        else
            addToPhotos(coreimage::Image::fromFile(vqFile->fileOriginImagePath()));
    }
    VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
}

// Walks down from the top of the stack, and the first screen it recognises decides how the save
// ends. saveAction has already checked the navigation controller, so nav is used here without a
// test.
void VQFilterVC::returnToEarlier(const std::vector<ViewControllerPtr>& stack) {
    auto* nav = navigationController();
    auto setting = VQUserClass::Setting();
    auto doc = vqFile ? vqFile->file_doc() : nullptr;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto& vc = *it;
        const auto name = vc->className();
        // The capture is still under review, so nothing is marked as saved or sent to Photos. The
        // review gets the sorted pages before it comes back into view.
        if (name == "VQCameraDetailsVC") {
            if (auto review = std::dynamic_pointer_cast<VQCaptureReviewScreen>(vc)) {
                auto pages = sortedByOrder(dealFiles);
                review->setReviewPages(pages.empty() ? doc : pages.front()->file_doc(), pages, toolsType);
                review->reloadImageView();
            }
            nav->popTo(vc.get(), true);
            return;
        }
        if (name == "VQPageDetailsVC") {
            if (setting && setting->saveScan() && vqFile) addToPhotos(vqFile->fileImage());
            // The retake must come before markSavedAndPost, so that the viewer and the listeners
            // meet the new page order and not the replaced page.
            if (toolsType == 4) retakeSavedPage();
            markSavedAndPost(doc);
            if (auto viewer = std::dynamic_pointer_cast<VQPageViewerScreen>(vc)) viewer->reloadImageView();
            nav->popTo(vc.get(), true);
            return;
        }
        if (name == "VQDocDetailsVC") {
            // Of the three screens handled here, this is the only one whose branch also sends the
            // original picture to Photos.
            if (setting && setting->saveOrigin()) addOriginalIfListed();
            if (setting && setting->saveScan() && vqFile) addToPhotos(vqFile->fileImage());
            if (toolsType == 4) {
                retakeSavedPage();
            } else if (toolsType == 3 && vqFile) {
                vqFile->setFileOrder(nextOrder(doc, vqFile));
                saveStore();
            }
            markSavedAndPost(doc);
            // The files are read again only now, after the retake or the new order number, so the
            // screen receives the final list.
            if (auto screen = std::dynamic_pointer_cast<VQDocumentScreen>(vc); screen && doc)
                screen->setDocument(doc, doc->files());
            nav->popTo(vc.get(), true);
            return;
        }
    }
}

// ---- The new document ----

void VQFilterVC::presentNamePrompt() {
    auto doc = vqFile ? vqFile->file_doc() : nullptr;
    auto alert = std::make_shared<AlertController>(localizedText("Button_NewDoc"), "", AlertController::Style::Alert);
    // The screen keeps the alert in namePrompt_ and the alert keeps these handlers. Strong
    // captures of the screen or the alert would form a cycle and neither would be freed.
    std::weak_ptr<VQFilterVC> weak = std::static_pointer_cast<VQFilterVC>(self());
    const std::string current = doc ? doc->name() : "";
    alert->addTextField([weak, current](TextField& field) {
        field.setText(current);
        field.font = Font::named("SFProText-Regular", 14);
        field.didBeginEditing = [weak](TextField& f) {
            if (auto me = weak.lock()) me->textFieldDidBeginEditing(f);
        };
        field.textDidChange = [weak](TextField& f) {
            if (auto me = weak.lock()) me->textFieldDidChangeSelection(f);
        };
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
    cancel->titleColor = Color{0.2, 0.2, 0.2, 1};
    std::weak_ptr<AlertController> weakAlert = alert;
    okAction_ = alert->addAction(localizedText("Button_OK"), AlertAction::Style::Default, [weak, weakAlert](AlertAction&) {
        auto me = weak.lock();
        auto a = weakAlert.lock();
        if (!me || !a || a->textFields().empty()) return;
        // The counter starts at 1 when nothing is stored yet and otherwise goes up by one.
        auto count = VQUserDefaults::GetDataforKey("NewDocsCount");
        VQUserDefaults::SaveData(foundation::Value(count.isNil() ? std::int64_t(1) : count.asInt() + 1), "NewDocsCount");
        me->AlertSaveContent(a->textFields().front()->text());
    });
    okAction_->titleColor = VQColor::VQMainColor();
    // The same test as in textFieldDidChangeSelection, needed here because the field starts with
    // the current name and no change has been reported yet.
    okAction_->enabled = !current.empty() && !VQString::isBlank(current);
    namePrompt_ = alert;
    ViewController* presenter = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    // Focus waits until the alert has been presented. Taking it starts editing, which selects the
    // whole name through textFieldDidBeginEditing.
    presenter->present(alert, true, [weakAlert] {
        if (auto a = weakAlert.lock(); a && !a->textFields().empty()) a->textFields().front()->becomeFirstResponder();
    });
}

void VQFilterVC::textFieldDidBeginEditing(TextField& field) {
    // The whole name is selected, and shows so: the first typed text
    // replaces it, Backspace clears it, an arrow key keeps it to add to.
    field.selectAll();
}

void VQFilterVC::textFieldDidChangeSelection(TextField& field) {
    const std::string& text = field.text();
    bool usable = !text.empty() && !VQString::isBlank(text);
    if (okAction_) {
        okAction_->enabled = usable;
        okAction_->titleColor = usable ? VQColor::VQMainColor() : Color::gray();
        // The two assignments above only change the action's fields; the prompt is told so that it
        // can show them.
        if (namePrompt_) namePrompt_->actionDidChange(*okAction_);
    }
}

// Runs after OK in the name prompt. The picture is written first, and the page and document
// records are changed only once that has succeeded, so an early return leaves them unsaved.
void VQFilterVC::AlertSaveContent(const std::string& typed) {
    auto doc = vqFile ? vqFile->file_doc() : nullptr;
    if (!vqFile || !doc) return;
    auto shown = imageOfSelectedMode();
    std::vector<uint8_t> data;
    coreimage::ImagePtr image;
    compressImage(shown, 2.0, [&](std::vector<uint8_t> d, coreimage::ImagePtr i) {
        data = std::move(d);
        image = std::move(i);
    });
    // A page that cannot be written is not saved as a document: the page
    // keeps its record and the user sees an error.
    auto written = data.empty() ? nullptr : VQUserClass::ChangeImageWithFile(vqFile, &data, image);
    if (!written) {
        showSaveError();
        return;
    }
    auto setting = VQUserClass::Setting();
    // Photos gets the same compressed bytes that were written for the page, so the picture is not
    // encoded again.
    if (setting && setting->saveScan()) photos::PhotoSaver::saveJPEG(data);
    if (setting && setting->saveOrigin()) addOriginalIfListed();
    // The work goes on with the record that the write handed back, so the flags below are set on
    // that one.
    vqFile = written;
    vqFile->setIsSave(true);
    vqFile->setIsCover(true);
    std::string name = typed;
    // Only a changed name goes through returnNameWithFk, together with the document's folder key.
    // A name left as it was is kept untouched.
    if (name != doc->name()) name = VQUserClass::returnNameWithFk(doc->docFk(), name);
    doc->setName(name);
    doc->setIsSave(true);
    doc->setIsDelete("0");
    // One time value serves both dates, so a new document has equal creation and change dates, and
    // the creation date is the moment of saving.
    auto created = now();
    doc->setCreateDate(created);
    doc->setModifyDate(created);
    if (auto folder = doc->doc_folder()) folder->setModifyDate(now());
    // One save makes the page and its document saved together.
    foundation::stopPoint("capture-save");
    VQUserClass::ChangePlaceholderWithFile(vqFile, vqFile->fileImage());
    saveStore();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    // The crop pictures are removed only after the page and its document have been stored.
    VQUserClass::DeleteCropImage(doc);

    auto* nav = navigationController();
    // Off the phone the document is not pushed here. It is noted in the registry for the list that
    // is active, and a notification asks for it to be selected.
    if (!isPhone()) {
        if (auto registry = VQControllerClass::instance()) {
            if (registry->leftContentType == 0)
                registry->recentsDoc = doc;
            else
                registry->allScansDoc = doc;
        }
        if (!nav) return;
        auto stack = nav->viewControllers();
        if (!stack.empty() && stack.front()->className() == "VQCameraVC") {
            VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
            stack.front()->dismiss(true);
        } else {
            nav->popToRoot(true);
            // The selection is announced a little after the pop has begun. The block holds its own
            // pointer to the document, so it still works if this screen has gone by then.
            foundation::dispatch_after(0.1, foundation::mainQueue(), [doc] {
                VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(doc));
            });
        }
        return;
    }
    if (auto screen = makeDocDetails(doc, doc->files()); nav && screen) nav->push(screen, true);
}
