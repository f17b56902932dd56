// The makers of the page viewers and the iPad document panes.
#include "documents/VQPageDetailsVC.h"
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
}
