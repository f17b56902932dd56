// The makers of the page viewers and the iPad document panes.
#include "documents/VQPageDetailsVC.h"
#include "documents/VQPageDetailsVC_iPad.h"
#include "documents/VQRightContentVC_iPad.h"
#include "platform/uikit/CollectionView.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"

namespace {
const foundation::Value& arg(const VQScreenMakers::Args& args, const char* key) {
    static const foundation::Value nil;
    auto it = args.find(key);
    return it == args.end() ? nil : it->second;
}
}  // namespace

void installPageViewerScreens() {
    VQScreenMakers::set("VQPageDetailsVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        std::vector<std::string> frames;
        for (auto& f : arg(args, "imageViewFrameArray").array()) frames.push_back(f.asString());
        auto vc = VQPageDetailsVC::make(arg(args, "currentIndex").asInt(), {}, frames,
                                        arg(args, "collectionView").objectAs<uikit::CollectionView>());
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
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
    VQScreenMakers::set("VQDocDetails_iPad", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQDocDetails_iPad>();
        vc->vqDoc = arg(args, "vqDoc").objectAs<VqDoc>();
        return vc;
    });
}
