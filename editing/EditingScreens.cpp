/*
 * Makes the crop and filter screens available by name and carries their inputs as generic values.
 * installEditingScreens registers the layout classes and the two makers; a maker then builds its
 * controller from a map of named arguments. Pictures and pages travel as objects inside those
 * values and are cast back on arrival, so an object of another type is treated as absent.
 */
#include "editing/EditingScreens.h"

#include "editing/MJSlider.h"
#include "editing/ModelView.h"
#include "editing/VQCropVC.h"
#include "editing/VQFilterVC.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQZoomImage.h"
#include "store/VqFile.h"

foundation::Value imageValue(const coreimage::ImagePtr& image) {
    if (!image) return {};
    return foundation::Value(std::make_shared<VQImageObject>(image));
}

coreimage::ImagePtr imageFromValue(const foundation::Value& v) {
    auto o = std::dynamic_pointer_cast<VQImageObject>(v.object());
    return o ? o->image : nullptr;
}

foundation::Value pagesValue(const std::vector<std::shared_ptr<VqFile>>& pages) {
    foundation::Array a;
    for (auto& p : pages) a.push_back(foundation::Value(p));
    return foundation::Value(std::move(a));
}

std::vector<std::shared_ptr<VqFile>> pagesFromValue(const foundation::Value& v) {
    std::vector<std::shared_ptr<VqFile>> out;
    // Order is kept, but items that are not pages are skipped, so the result can be shorter than
    // the array.
    for (auto& item : v.array())
        if (auto p = std::dynamic_pointer_cast<VqFile>(item.object())) out.push_back(p);
    return out;
}

namespace {

uikit::ViewControllerPtr makeCrop(const VQScreenMakers::Args& args) {
    // A missing key reads as an empty value, so a caller may pass just the arguments it has.
    auto get = [&](const char* key) {
        auto it = args.find(key);
        return it == args.end() ? foundation::Value() : it->second;
    };
    auto vc = std::make_shared<VQCropVC>(get("layout").asString());
    vc->vqFile = std::dynamic_pointer_cast<VqFile>(get("vqFile").object());
    vc->OriginalImage = imageFromValue(get("OriginalImage"));
    // A picture passed in wins; the page's original is read from its file only when there is none,
    // which is why vqFile is set first.
    if (!vc->OriginalImage && vc->vqFile) vc->OriginalImage = coreimage::Image::fromFile(vc->vqFile->fileOriginImagePath());
    vc->fromWhere = get("fromWhere").asString();
    vc->toolsType = static_cast<std::uint64_t>(get("toolsType").asInt());
    vc->retakeFilePk = get("retakeFilePk").asString();
    vc->retakeFileArray = pagesFromValue(get("retakeFileArray"));
    vc->dealFiles = pagesFromValue(get("dealFiles"));
    const auto& r = get("imageViewContenSize").array();
    // The rectangle is taken only when all four numbers are there; otherwise the controller keeps
    // its own initial value.
    if (r.size() == 4) vc->imageViewContenSize = {r[0].asDouble(), r[1].asDouble(), r[2].asDouble(), r[3].asDouble()};
    return vc;
}

uikit::ViewControllerPtr makeFilter(const VQScreenMakers::Args& args) {
    auto get = [&](const char* key) {
        auto it = args.find(key);
        return it == args.end() ? foundation::Value() : it->second;
    };
    auto vc = std::make_shared<VQFilterVC>(get("layout").asString());
    vc->vqFile = std::dynamic_pointer_cast<VqFile>(get("vqFile").object());
    // Unlike the crop maker, this one has no fallback to the page's file: a picture that was not
    // passed stays null.
    vc->OriginImage = imageFromValue(get("OriginImage"));
    vc->AdjustImage = imageFromValue(get("AdjustImage"));
    vc->dealFiles = pagesFromValue(get("dealFiles"));
    vc->retakeFileArray = pagesFromValue(get("retakeFileArray"));
    vc->retakeFilePk = get("retakeFilePk").asString();
    vc->toolsType = static_cast<std::uint64_t>(get("toolsType").asInt());
    vc->fromWhere = get("fromWhere").asString();
    vc->isAutoPhoto = get("isAutoPhoto").asBool();
    return vc;
}

}  // namespace

// Has to run before either screen is asked for by name, since the makers are registered here.
void installEditingScreens() {
    VQZoomImage::registerLayoutClass();
    ModelView::registerLayoutClass();
    MJSlider::registerLayoutClass();
    VQScreenMakers::set("VQCropVC", makeCrop);
    VQScreenMakers::set("VQFilterVC", makeFilter);
}
