/*
 * Carries out the page actions behind the viewers, from cover, deletion and retake to sharing,
 * signing and rotation. The free functions work on the page list and index the caller hands in and
 * keep nothing but a cached loading picture. setCover and deletePage save first and then post
 * VQNotiDocHadChanged, so listeners read finished data. Rotator does keep state, a count of turns
 * per page, so that turns of one page run one after another. It compresses in the background,
 * changes the store on the main queue and reports through onWritten instead of posting.
 */
#include "documents/VQPageTools.h"

#include <cstdio>

#include "Tools/Image/ImageCompression.h"
#include "documents/VQReorderDocVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/HUD.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/Setting.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace VQPageTools {

namespace {

// Loaded on first use and kept for the life of the program. A missing resource is remembered as
// null and not looked up again.
ImagePtr loadingPicture() {
    static ImagePtr picture = [] {
        auto path = foundation::Bundle::main().pathForResource("doc_loading", "png");
        return path ? Image::fromFile(*path) : nullptr;
    }();
    return picture;
}

}  // namespace

// Packs the rectangle as four numbers in the order x, y, width, height; whoever unpacks it must
// use the same order.
foundation::Value rectValue(const Rect& r) {
    return foundation::Value(foundation::Array{foundation::Value(r.x()), foundation::Value(r.y()), foundation::Value(r.width()),
                                               foundation::Value(r.height())});
}

ViewControllerPtr makeScreen(const std::string& name, const VQScreenMakers::Args& args) {
    return VQScreenMakers::makeOrPlaceholder(name, args);
}

// Wraps the screen in a navigation stack of its own, so it can be shown from a host that has none.
// A null screen is ignored.
void presentInNavigation(ViewController& host, const ViewControllerPtr& vc, bool animated) {
    if (!vc) return;
    auto nav = std::make_shared<BaseNavigationController>(vc);
    nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    host.present(nav, animated);
}

// Gives exactly one entry per page, with the loading picture for a null page, so an index into the
// result is also an index into files.
std::vector<YYPhotoBrowserImagePtr> browserImages(const Pages& files) {
    std::vector<YYPhotoBrowserImagePtr> out;
    out.reserve(files.size());
    for (auto& f : files) {
        if (!f) {
            out.push_back(YYPhotoBrowserImage::withImage(loadingPicture()));
            continue;
        }
        // Without a placeholder name the thumbnail path stays empty, rather than being built from
        // an empty name.
        auto thumb = f->filePlaceholderName().empty() ? std::string() : f->filePlaceholderImagePath();
        out.push_back(YYPhotoBrowserImage::withFile(f->fileImagePath(), thumb, loadingPicture()));
    }
    return out;
}

// Null means either an index out of range or an empty slot. The negative test comes before the
// cast, which would turn -1 into a huge number.
std::shared_ptr<VqFile> pageAt(const Pages& files, std::int64_t index) {
    if (index < 0 || index >= std::int64_t(files.size())) return nullptr;
    return files[size_t(index)];
}

// True means only that the picture could be read and permission was asked for; the save itself
// ends later. A refusal ends quietly, a failed save goes to the log.
bool saveToPhotos(const std::shared_ptr<VqFile>& file) {
    const std::string path = file ? file->fileImagePath() : std::string();
    auto image = path.empty() ? nullptr : coreimage::Image::fromFile(path);
    if (!image) return false;
    // The callbacks hold the decoded picture, so the page may be changed or deleted while the user
    // is still answering.
    photos::PhotoLibrary::requestAuthorization([image](photos::AuthorizationStatus status) {
        if (status != photos::AuthorizationStatus::Authorized) return;
        // The answer may arrive on another queue, and the save ends in a message on screen, so the
        // work moves to the main queue.
        foundation::dispatch_async(foundation::mainQueue(), [image] {
            photos::PhotoSaver::saveImage(image, [](bool ok, const std::string& error) {
                if (ok) ProgressHUD::shared().showSuccess(localizedText("alert_SavePhotos"));
                else foundation::Log("Save to Photos failed: " + error);
            });
        });
    });
    return true;
}

// Keeps one cover per document by clearing the old one and then marking the new. With onlyWhenNew,
// a page that is already the cover causes no save and no notification.
bool setCover(const std::shared_ptr<VqFile>& file, bool onlyWhenNew, const std::shared_ptr<VqDoc>& eventObject) {
    auto doc = file ? file->file_doc() : nullptr;
    if (!doc) return false;
    auto cover = doc->coverFile();
    if (onlyWhenNew && cover == file) return false;
    // Must come before the new mark: when the page is already the cover, clearing it afterwards
    // would leave the document without one.
    if (cover) cover->setIsCover(false);
    file->setIsCover(true);
    DataManager::shareInstance()->save();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged",
                                             eventObject ? foundation::Value(eventObject) : foundation::Value());
    return true;
}

// Changes the caller's list as well as the store. The local page pointer keeps the object alive
// after it leaves the list.
bool deletePage(const std::shared_ptr<VqDoc>& doc, Pages& files, std::int64_t index,
                const std::shared_ptr<VqDoc>& eventObject) {
    auto page = pageAt(files, index);
    if (!page || !doc) return false;
    VQUserClass::DeleteFile(page);
    files.erase(files.begin() + index);
    // Page order counts from 1 without gaps. Deleting the second of four leaves orders 1, 3 and 4,
    // which become 1, 2 and 3.
    for (size_t i = 0; i < files.size(); ++i) files[i]->setFileOrder(std::int64_t(i) + 1);
    doc->setModifyDate(foundation::Clock::now());
    DataManager::shareInstance()->save();
    ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
    // Posted after the save, so a listener that reloads sees the new numbering.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged",
                                             eventObject ? foundation::Value(eventObject) : foundation::Value());
    return true;
}

// Also writes two user defaults, so call it only when the camera is about to open. Positions are
// passed counting from 1: index 2 becomes 3. An empty map tells the caller that there is nothing
// to retake.
VQScreenMakers::Args retakeArgs(const std::shared_ptr<VqDoc>& doc, const Pages& files, std::int64_t index) {
    auto page = pageAt(files, index);
    if (!page || !doc) return {};
    VQUserDefaults::SaveData(foundation::Value("PageDetails"), "cameraDetailsFrom");
    VQUserDefaults::SaveData(foundation::Value(index + 1), "retakeIndex");
    VQScreenMakers::Args args{{"takeIndex", foundation::Value(index + 1)},
                              {"Docname", foundation::Value(doc->name())},
                              {"vqDoc", foundation::Value(doc)},
                              {"Foldername", foundation::Value(doc->folderName())},
                              {"retakeFilePk", foundation::Value(page->filePk())},
                              {"toolsType", foundation::Value(std::int64_t(4))}};
    if (auto folder = doc->doc_folder()) args["vqFolder"] = foundation::Value(folder);
    return args;
}

// Titles are localized here while icon names pass through, so a delegate has to compare against
// localized text. Both lists keep the order of rows.
std::shared_ptr<VQDocMoreVC> moreSheet(const Rows& rows, const std::shared_ptr<DocMoreDelegate>& delegate,
                                       std::uint64_t docMoreType) {
    auto sheet = std::make_shared<VQDocMoreVC>();
    sheet->InteractionEnabled = true;
    sheet->docMoreType = docMoreType;
    for (auto& t : rows.first) sheet->titleArray.push_back(localizedText(t));
    sheet->imageArray = rows.second;
    sheet->delegate = delegate;
    return sheet;
}

// The anchor decides the form: without one the sheet covers the screen, unanimated; with one it is
// a pop-over pointing at that view.
void presentMoreSheet(ViewController& host, const std::shared_ptr<VQDocMoreVC>& sheet, const std::shared_ptr<View>& anchor) {
    if (!anchor) {
        sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        host.present(sheet, false);
        return;
    }
    sheet->modalPresentationStyle = ModalPresentationStyle::Popover;
    sheet->preferredContentSize = sheet->popoverSize();
    sheet->popoverSourceView = anchor;
    sheet->popoverSourceRect = anchor->bounds();
    // None keeps it a pop-over in narrow widths, where it would otherwise turn into a full sheet.
    sheet->adaptivePresentationStyle = [] { return ModalPresentationStyle::None; };
    host.present(sheet, true);
    // Done after presenting, when the view may have been loaded; the check avoids forcing it to
    // load just for its colour.
    if (sheet->isViewLoaded()) sheet->popoverBackgroundColor = sheet->view()->backgroundColor();
}

// quiet colours Cancel and Retake, while Delete is red by its title colour and not by its style.
// Empty callbacks are allowed and do nothing.
std::shared_ptr<AlertController> deletePageAlert(AlertController::Style style, Color quiet, std::function<void()> retake,
                                                 std::function<void()> remove) {
    auto alert = std::make_shared<AlertController>(localizedText("Alert_DeletePage"), "", style);
    alert->titleFont = Font::system(18);
    alert->titleColor = Color::black();
    alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel)->titleColor = quiet;
    alert->addAction(localizedText("Alert_Retake"), AlertAction::Style::Default, [retake = std::move(retake)](AlertAction&) {
        if (retake) retake();
    })->titleColor = quiet;
    auto del = alert->addAction(localizedText("Button_Delete"), AlertAction::Style::Default, [remove = std::move(remove)](AlertAction&) {
        if (remove) remove();
    });
    del->titleColor = Color::rgb255(255, 59, 48);
    alert->dismissOnTapOutside = true;
    return alert;
}

// With five pages and index 2, selectArray holds the third page alone and shareArray all five. The
// iPad gets a form sheet that cannot be swiped away, the iPhone an overlay without animation.
void presentPageShare(ViewController& host, const Pages& files, std::int64_t index, bool iPad) {
    auto file = pageAt(files, index);
    if (!file) return;
    foundation::Array pages;
    for (auto& f : files) pages.push_back(foundation::Value(f));
    VQScreenMakers::Args args{{"selectArray", foundation::Value(foundation::Array{foundation::Value(file)})},
                              {"shareArray", foundation::Value(pages)},
                              {"isPage", true},
                              {"currentIndex", foundation::Value(index)}};
    if (iPad) args["layout"] = foundation::Value("VQShareVC_iPad");
    auto vc = makeScreen("VQShareVC", args);
    if (iPad) {
        vc->modalPresentationStyle = ModalPresentationStyle::FormSheet;
        vc->modalInPresentation = true;
        host.present(vc, true);
    } else {
        vc->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        host.present(vc, false);
    }
}

// Swaps the entry in the list only and leaves the store alone. False tells the caller that no
// redraw is needed.
bool replacePage(Pages& files, std::int64_t index, const std::shared_ptr<VqFile>& page) {
    if (!page || index < 0 || index >= std::int64_t(files.size())) return false;
    files[size_t(index)] = page;
    return true;
}

// The signature setting chooses the screen, and placement reports the choice to the caller.
// onSigned goes to the placement screen alone. The argument keys differ in spelling, vqFile for
// one screen and vqfile for the other.
ViewControllerPtr signatureScreen(const std::shared_ptr<VqFile>& file, std::int64_t index, const Rect& viewFrame,
                                  std::function<void(std::int64_t, const std::shared_ptr<VqFile>&)> onSigned, bool& placement) {
    auto setting = VQUserClass::Setting();
    placement = setting && setting->signature();
    if (placement)
        return makeScreen("VQFileAddSignVC",
                          {{"vqFile", foundation::Value(file)},
                           {"currentIndex", foundation::Value(index)},
                           {"signResult", VQSignResultHolder::wrap(std::move(onSigned))}});
    return makeScreen("VQAddSignVC", {{"viewFrame", rectValue(viewFrame)},
                                      {"vqfile", foundation::Value(file)},
                                      {"currentIndex", foundation::Value(index)}});
}

// The list is copied but the page objects are shared: moving entries does not touch the caller's
// order, while a change to a page would show in both.
std::shared_ptr<VQReorderDocVC> reorderScreen(const std::shared_ptr<VqDoc>& doc, const Pages& pages,
                                              std::function<void(const Pages&)> onResult) {
    auto vc = std::make_shared<VQReorderDocVC>();
    vc->vqFiles = Pages(pages);
    vc->vqDoc = doc;
    vc->reorderResult = std::move(onResult);
    return vc;
}

// ---- Rotator ----

int Rotator::pending(const std::shared_ptr<VqFile>& file) const {
    // The count includes the turn under way; 0 means the page is idle.
    auto it = pending_.find(file.get());
    return it == pending_.end() ? 0 : it->second;
}

// Three quick taps start one turn and raise the count to 3; finished() then takes it to 2, 1 and
// 0, starting the next turn until none is left. pending_ has no lock and finished() uses it on the
// main queue, so call this there too.
bool Rotator::turn(const std::shared_ptr<VqFile>& file) {
    if (!file) return false;
    if (auto it = pending_.find(file.get()); it != pending_.end()) {
        ++it->second;  // runs when the turn under way has written its file
        return true;
    }
    // Read once here just to answer false before anything is queued; start() reads the file again.
    const std::string path = file->fileImagePath();
    if (path.empty() || !coreimage::Image::fromFile(path)) {
        foundation::Log("Rotate: the page file cannot be read: " + path);
        return false;
    }
    // Entered before start(), which erases the entry if reading fails.
    pending_[file.get()] = 1;
    start(file);
    return true;
}

// Looks up the path afresh for each turn, so the next one builds on what the last one wrote. If
// the file can no longer be read, the turns still waiting are dropped and onWritten gets a null
// page.
void Rotator::start(const std::shared_ptr<VqFile>& file) {
    const std::string path = file->fileImagePath();
    auto image = path.empty() ? nullptr : coreimage::Image::fromFile(path);
    if (!image) {
        foundation::Log("Rotate: the page file cannot be read: " + path);
        pending_.erase(file.get());
        if (onWritten) onWritten(file, nullptr);
        return;
    }
    // App images are upright: the page as shown, turned a quarter clockwise.
    // Written once, compressed: one new page file per turn.
    auto turned = imageRotation(image, 3);
    // Keeps the rotator alive until the work ends. The captured file does the same for the page,
    // so its address, the key in pending_, cannot pass to another page meanwhile.
    auto me = shared_from_this();
    foundation::dispatch_async(foundation::globalQueue(), [me, file, turned] {
        std::vector<std::uint8_t> data;
        coreimage::ImagePtr small;
        // Fills the locals by reference, so this depends on compressImage calling back before it
        // returns.
        compressImage(turned, kMaxMegabytes, [&](std::vector<std::uint8_t> d, coreimage::ImagePtr i) {
            data = std::move(d);
            small = std::move(i);
        });
        foundation::dispatch_async(foundation::mainQueue(), [me, file, data = std::move(data), small] {
            std::shared_ptr<VqFile> written;
            // Without usable data written stays null, but the two calls below still run, so a
            // failed turn does not block those waiting.
            if (small && !data.empty()) written = VQUserClass::ChangeImageWithFile(file, &data, small);
            // Reported before finished(), so listeners hear of this turn before the next one
            // begins.
            if (me->onWritten) me->onWritten(file, written);
            me->finished(file);
        });
    });
}

// A count of 2 drops to 1 and starts another turn; a count of 1 drops to 0 and removes the entry,
// so the next tap starts afresh.
void Rotator::finished(const std::shared_ptr<VqFile>& file) {
    auto it = pending_.find(file.get());
    if (it == pending_.end()) return;
    if (--it->second <= 0) {
        pending_.erase(it);
        return;
    }
    start(file);  // the next turn, from the file just written
}

}  // namespace VQPageTools
