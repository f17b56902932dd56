#include "capture/VQCaptureInstall.h"

#include "capture/VQCameraDetailsVC.h"
#include "capture/VQPhotoPickerVC.h"
#include "editing/signature/VQSignatureInstall.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

void installCaptureScreens() {
    installSignatureScreens();
    BaseViewController::setAlbumOpener([](BaseViewController& opener) { openPhotoPicker(opener); });
    VQScreenMakers::set("VQCameraDetailsVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQCameraDetailsVC>();
        auto get = [&](const char* k) -> const foundation::Value& {
            static const foundation::Value nil;
            auto it = args.find(k);
            return it == args.end() ? nil : it->second;
        };
        vc->vqDoc = get("vqDoc").objectAs<VqDoc>();
        for (auto& v : get("imageArray").array())
            if (auto f = v.objectAs<VqFile>()) vc->imageArray.push_back(f);
        vc->toolsType = std::uint64_t(get("toolsType").asInt());
        vc->retakeIndex = get("retakeIndex").asInt();
        vc->fromWhere = get("fromWhere").asString();
        vc->retakeFilePk = get("retakeFilePk").asString();
        vc->hidesBottomBarWhenPushed = true;
        return vc;
    });
}
