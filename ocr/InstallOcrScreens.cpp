/*
 * Registers makers for four text recognition screens with VQScreenMakers, each under the screen's
 * name. A maker takes a map of named arguments, builds the controller and fills it before handing
 * it back, so whoever opens a screen needs just the name and the map. Two local helpers read the
 * arguments: a missing key becomes an empty value, and a list is reduced to its page objects.
 */
#include "ocr/VQLocalOCRVC.h"
#include "ocr/VQOCRVC.h"
#include "ocr/VQOcrDetailsVC.h"
#include "platform/uikit/Device.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VqFile.h"

namespace {

foundation::Value arg(const VQScreenMakers::Args& args, const char* key) {
    auto it = args.find(key);
    return it == args.end() ? foundation::Value() : it->second;
}

// The result can be shorter than the list: an element that is no VqFile fails the cast and is
// skipped, while the rest keep their order.
std::vector<std::shared_ptr<VqFile>> pages(const foundation::Value& v) {
    std::vector<std::shared_ptr<VqFile>> out;
    for (auto& item : v.array())
        if (auto f = std::dynamic_pointer_cast<VqFile>(item.object())) out.push_back(f);
    return out;
}

}  // namespace

void installOcrScreens() {
    VQScreenMakers::set("VQOCRVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQOCRVC>();
        vc->setFileArray(pages(arg(args, "fileArray")));
        return vc;
    });
    VQScreenMakers::set("VQLocalOCRVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQLocalOCRVC>();
        // Null when the object is no VqFile; viewDidLoad then shows no picture.
        vc->localFile = std::dynamic_pointer_cast<VqFile>(arg(args, "localFile").object());
        return vc;
    });
    VQScreenMakers::set("VQOcrDetailsVC_iPad", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        auto vc = std::make_shared<VQOcrDetailsVC_iPad>();
        vc->setFiles(pages(arg(args, "files")));
        return vc;
    });
    VQScreenMakers::set("VQOcrDetailsVC", [](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        // Pages stand for their pictures here; the frames are rectangle strings.
        std::vector<uikit::ImagePtr> images;
        for (auto& f : pages(arg(args, "imageNameArray"))) images.push_back(uikit::Image::fromCoreImage(f->fileImage()));
        std::vector<std::string> frames;
        for (auto& s : arg(args, "imageViewFrameArray").array()) frames.push_back(s.asString());
        return VQOcrDetailsVC::make(images, arg(args, "currentIndex").asInt(), {}, frames, nullptr);
    });
}
