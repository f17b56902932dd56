/*
 * Registers two makers for the camera screen. The first takes no arguments and picks the nib by
 * device idiom. The second is looked up by name and fills a new controller from an argument map
 * before handing it back, so folder, document and retake values are in place before the caller
 * shows it.
 */
#include "capture/VQCameraInstall.h"

#include "capture/VQCameraVC.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

void installCameraScreens() {
    BaseViewController::setCameraMaker([] {
        const bool pad = uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad;
        return std::make_shared<VQCameraVC>(pad ? "VQCameraVC_iPad" : "VQCameraVC");
    });
    // Openers that know more (folder, document, purpose) make it by name.
    VQScreenMakers::set("VQCameraVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        // A key that is not in the map reads as one shared nil value. It is static because the
        // lambda returns a reference, which must outlive the call.
        auto get = [&](const char* key) -> const foundation::Value& {
            static const foundation::Value nil;
            auto it = args.find(key);
            return it == args.end() ? nil : it->second;
        };
        std::string nib = get("nibName").asString();
        if (nib.empty()) nib = uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad ? "VQCameraVC_iPad" : "VQCameraVC";
        auto camera = std::make_shared<VQCameraVC>(nib);
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(get("vqDoc").object())) camera->setVqDoc(doc);
        camera->vqFolder = std::dynamic_pointer_cast<VqFolder>(get("vqFolder").object());
        // An empty name is not passed on, so that Docname() proposes one itself.
        if (!get("Docname").asString().empty()) camera->setDocname(get("Docname").asString());
        camera->Foldername = get("Foldername").asString();
        camera->isStar = get("isStar").asBool();
        camera->toolsType = std::uint64_t(get("toolsType").asInt());
        camera->retakeFilePk = get("retakeFilePk").asString();
        camera->takeIndex = get("takeIndex").asInt();
        camera->hidesBottomBarWhenPushed = get("hidesBottomBarWhenPushed").asBool();
        return camera;
    });
}
