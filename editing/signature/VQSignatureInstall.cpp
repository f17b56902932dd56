/*
 * Registers a maker for each signature screen, which builds the screen and fills its fields from
 * the arguments before its view loads.
 */
#include "editing/signature/VQSignatureInstall.h"

#include "editing/signature/VQAddSignVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqFile.h"

namespace {

// A missing key gives a shared empty value. It is static because the function returns a reference,
// which must outlive the call.
const foundation::Value& arg(const VQScreenMakers::Args& args, const char* key) {
    static const foundation::Value nil;
    auto it = args.find(key);
    return it == args.end() ? nil : it->second;
}

}  // namespace

void installSignatureScreens() {
    VQScreenMakers::set("VQAddSignVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQAddSignVC>();
        vc->vqfile = arg(args, "vqfile").objectAs<VqFile>();
        // The page may come under either spelling; "vqfile" wins when both hold one.
        if (!vc->vqfile) vc->vqfile = arg(args, "vqFile").objectAs<VqFile>();
        vc->currentIndex = arg(args, "currentIndex").asInt();
        const auto& f = arg(args, "viewFrame").array();
        // Any other number of elements leaves viewFrame at its default.
        if (f.size() == 4) vc->viewFrame = {f[0].asDouble(), f[1].asDouble(), f[2].asDouble(), f[3].asDouble()};
        return vc;
    });
    VQScreenMakers::set("VQFileAddSignVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = VQFileAddSignVC::make();
        vc->vqFile = arg(args, "vqFile").objectAs<VqFile>();
        vc->currentIndex = arg(args, "currentIndex").asInt();
        vc->signResult = VQSignResultHolder::from(args, "signResult");
        return vc;
    });
}
