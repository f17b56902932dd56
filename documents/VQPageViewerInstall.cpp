// The makers of the page viewers and the iPad document panes.
#include "documents/VQPageDetailsVC.h"
#include "documents/VQPageDetailsVC_iPad.h"
#include "documents/VQReorderDocVC.h"
#include "documents/VQRightContentVC_iPad.h"
#include "platform/uikit/CollectionView.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

namespace {
// Looks a key up without copying its value. A missing key yields a reference to one shared empty
// value, static so that it outlives the call, which lets the makers chain conversions without
// testing for the key first. A found value is valid only as long as args itself.
const foundation::Value& arg(const VQScreenMakers::Args& args, const char* key) {
    static const foundation::Value nil;
    auto it = args.find(key);
    return it == args.end() ? nil : it->second;
}
}  // namespace

// Only registration happens here. Each maker body runs later, with the arguments of that one
// request, and captures nothing from this function.
void installPageViewerScreens() {
    VQScreenMakers::set("VQPageDetailsVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        std::vector<std::string> frames;
        for (auto& f : arg(args, "imageViewFrameArray").array()) frames.push_back(f.asString());
        auto vc = VQPageDetailsVC::make(arg(args, "currentIndex").asInt(), {}, frames,
                                        arg(args, "collectionView").objectAs<uikit::CollectionView>());
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
        // The height is replaced only by a real number, so a caller that leaves the key out keeps
        // the screen's own default instead of getting 0.
        if (auto& h = arg(args, "topViewHeight"); h.isNumber()) vc->topViewHeight = h.asDouble();
        return vc;
    });
    VQPageDetailsVC_iPad::registerLayout();
    VQScreenMakers::set("VQPageDetailsVC_iPad", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQPageDetailsVC_iPad>();
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
        vc->currentIndex = arg(args, "currentIndex").asInt();
        return vc;
    });
    VQScreenMakers::set("VQRightContentVC_iPad", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQRightContentVC_iPad>();
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
        return vc;
    });
    // Reorder hosted by the iPad container: it reports through the change
    // event the panes already observe, and to the caller's result block
    // when one came along.
    VQScreenMakers::set("VQReorderDocVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQReorderDocVC>();
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
        vc->reorderResult = VQReorderResultHolder::from(args, "reorderResult");
        // Entries that are not pages are dropped and the order of the others is kept, because that
        // order is what the grid starts from.
        for (auto& f : arg(args, "vqFiles").array())
            if (auto file = f.objectAs<VqFile>()) vc->vqFiles.push_back(file);
        // A caller may pass just the document: an empty page list is then filled with the
        // document's own files.
        if (vc->vqFiles.empty() && vc->vqDoc) vc->vqFiles = vc->vqDoc->files();
        return vc;
    });
    VQScreenMakers::set("VQDocDetails_iPad", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQDocDetails_iPad>();
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
        return vc;
    });
}
