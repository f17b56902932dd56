#pragma once
// What the page viewers (iPhone and iPad) do to a page: the browser's
// pictures of the pages, quarter turns serialised per page, Save to Photos,
// set as cover, delete with renumbering, and the retake camera's arguments.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "documents/VQDocMoreVC.h"
#include "documents/YYPhotoBrowserImage.h"
#include "platform/uikit/AlertController.h"
#include "shell/ui/VQScreenMakers.h"

class VqDoc;
class VqFile;
class VQReorderDocVC;

namespace VQPageTools {

using Pages = std::vector<std::shared_ptr<VqFile>>;

// One picture per page, in order: the page file, decoded when needed, or the
// loading picture when it cannot be read (so indices always match the pages).
std::vector<YYPhotoBrowserImagePtr> browserImages(const Pages& files);
// The page at an index, or null when the index is outside the list.
std::shared_ptr<VqFile> pageAt(const Pages& files, std::int64_t index);

// Saves the page file's picture to the photo library when access is granted,
// then shows "alert_SavePhotos". False (nothing saved, nothing claimed) when
// the page file cannot be read.
bool saveToPhotos(const std::shared_ptr<VqFile>& file);

// Makes the page the document's cover. With onlyWhenNew, nothing happens (and
// false is returned) when it already is the cover.
bool setCover(const std::shared_ptr<VqFile>& file, bool onlyWhenNew, const std::shared_ptr<VqDoc>& eventObject);

// Deletes files[index], renumbers the rest 1..n, stamps the document, saves,
// shows "alert_DeleteSuccess" and posts the change event with `eventObject`.
// Returns false (and does nothing) for an index outside the list.
bool deletePage(const std::shared_ptr<VqDoc>& doc, Pages& files, std::int64_t index,
                const std::shared_ptr<VqDoc>& eventObject);

// The camera's arguments for retaking files[index] (1-based takeIndex), after
// writing "cameraDetailsFrom" and "retakeIndex" to the settings file. Empty
// for an index outside the list.
VQScreenMakers::Args retakeArgs(const std::shared_ptr<VqDoc>& doc, const Pages& files, std::int64_t index);

// The More sheet with the localised titles of rows.first and the icons of
// rows.second, answering `delegate`.
using Rows = std::pair<std::vector<std::string>, std::vector<std::string>>;
std::shared_ptr<VQDocMoreVC> moreSheet(const Rows& rows, const std::shared_ptr<DocMoreDelegate>& delegate,
                                       std::uint64_t docMoreType);
// Presents the sheet from `host`: with an anchor, as a pop-over on it that
// stays a pop-over in compact widths (animated); without, over the full
// screen (not animated).
void presentMoreSheet(uikit::ViewController& host, const std::shared_ptr<VQDocMoreVC>& sheet,
                      const std::shared_ptr<uikit::View>& anchor);

// The delete confirmation of a page: its title in black at 18 points, Cancel
// and Retake in `quiet` (the page cell's dark grey, the viewers' black) and a
// red Delete; a tap outside closes it.
std::shared_ptr<uikit::AlertController> deletePageAlert(uikit::AlertController::Style style, uikit::Color quiet,
                                                        std::function<void()> retake, std::function<void()> remove);

// The share sheet for files[index] among the pages: on iPad a form sheet that
// cannot be swiped away, else over the full screen.
void presentPageShare(uikit::ViewController& host, const Pages& files, std::int64_t index, bool iPad);

// Puts a signed (or otherwise replaced) page at its index; false for a stale index.
bool replacePage(Pages& files, std::int64_t index, const std::shared_ptr<VqFile>& page);

// The signature screen for files[index]: the placement screen, answering
// `signed` with (index, signed page), when a signature is saved, else the
// signature pad. `placement` tells which.
uikit::ViewControllerPtr signatureScreen(const std::shared_ptr<VqFile>& file, std::int64_t index, const uikit::Rect& viewFrame,
                                         std::function<void(std::int64_t, const std::shared_ptr<VqFile>&)> onSigned,
                                         bool& placement);

// The reorder screen for `pages` (its own copy); `onResult` gets the new order.
std::shared_ptr<VQReorderDocVC> reorderScreen(const std::shared_ptr<VqDoc>& doc, const Pages& pages,
                                              std::function<void(const Pages&)> onResult);

// A rectangle as screen arguments carry it: [x, y, width, height].
foundation::Value rectValue(const uikit::Rect& r);

// VQScreenMakers::makeOrPlaceholder, under the name the document screens use.
uikit::ViewControllerPtr makeScreen(const std::string& name, const VQScreenMakers::Args& args);

// Presents `vc` full screen as the root of a new navigation stack of its own.
void presentInNavigation(uikit::ViewController& host, const uikit::ViewControllerPtr& vc, bool animated);

// Quarter turns clockwise of pages, in tap order per page: a turn that comes
// while the page's previous turn is still being compressed waits for it and
// then starts from the file that turn wrote, so no turn is lost.
class Rotator : public std::enable_shared_from_this<Rotator> {
public:
    using Written = std::function<void(const std::shared_ptr<VqFile>& original, const std::shared_ptr<VqFile>& written)>;
    static constexpr double kMaxMegabytes = 1.5;

    Written onWritten;  // after each turn's one write (written null when it failed)

    // Queues a turn. False when the page file cannot be read: nothing is written.
    bool turn(const std::shared_ptr<VqFile>& file);
    // Turns queued or under way for the page.
    int pending(const std::shared_ptr<VqFile>& file) const;

private:
    void start(const std::shared_ptr<VqFile>& file);
    void finished(const std::shared_ptr<VqFile>& file);
    std::map<const VqFile*, int> pending_;
};

}  // namespace VQPageTools
