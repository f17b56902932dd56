#pragma once
// The editing screens (crop and filter) as the other screens reach them:
// installEditingScreens() registers "VQCropVC" and "VQFilterVC" with the
// screen makers. The makers read their arguments by property name:
//   VQCropVC:   "OriginalImage" (image; when absent, the page's original
//               photo), "vqFile", "fromWhere", "toolsType", "retakeFilePk",
//               "retakeFileArray" and "dealFiles" (lists of pages),
//               "imageViewContenSize" ([x, y, w, h]), "layout" (defaults to
//               the device's layout).
//   VQFilterVC: "vqFile", "OriginImage", "AdjustImage", "dealFiles",
//               "retakeFileArray", "retakeFilePk", "toolsType", "fromWhere",
//               "isAutoPhoto", "layout".
// Images travel as VQImageObject values.
#include <memory>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/foundation/Value.h"

class VqFile;

struct VQImageObject : foundation::Object {
    explicit VQImageObject(coreimage::ImagePtr i) : image(std::move(i)) {}
    std::string className() const override { return "VQImageObject"; }
    coreimage::ImagePtr image;
};

foundation::Value imageValue(const coreimage::ImagePtr& image);
coreimage::ImagePtr imageFromValue(const foundation::Value& v);
foundation::Value pagesValue(const std::vector<std::shared_ptr<VqFile>>& pages);
std::vector<std::shared_ptr<VqFile>> pagesFromValue(const foundation::Value& v);

void installEditingScreens();
