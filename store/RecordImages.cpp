// The images of records: page images and thumbnails, document covers, the
// signature, and the export size estimates.
#include <algorithm>

#include "Tools/Image/ImageCompression.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

namespace {
coreimage::ImagePtr loadingImage() {
    auto path = foundation::Bundle::main().pathForResource("doc_loading", "png");
    return path ? coreimage::Image::fromFile(*path) : nullptr;
}
}  // namespace

// Falls back to the loading picture both when the page has no path and when its file gives no
// image, so the result is null only if that picture is missing too.
coreimage::ImagePtr VqFile::fileImage() const {
    std::string path = fileImagePath();
    auto image = path.empty() ? nullptr : coreimage::Image::fromFile(path);
    return image ? image : loadingImage();
}

coreimage::ImagePtr VqFile::filePlaceholderImage() {
    std::string path = filePlaceholderImagePath();
    // A recorded thumbnail whose file is gone is rebuilt from the page image; a page with no
    // thumbnail path skips this and gives null.
    if (!path.empty() && !foundation::files::exists(path)) {
        auto self = std::dynamic_pointer_cast<VqFile>(shared_from_this());
        VQUserClass::ChangePlaceholderWithFile(self, fileImage());
        path = filePlaceholderImagePath();  // the rebuild records the thumbnail's name
    }
    return path.empty() ? nullptr : coreimage::Image::fromFile(path);
}

double VqFile::middleSize() const {
    // Compresses the image anew on each call and reports the length of the result. A fileSize of
    // 3,000,000 passes 3 here and 1.2 in smallSize.
    return static_cast<double>(compressDataImage(fileImage(), fileSize() / 1000 / 1000).size());
}

double VqFile::smallSize() const {
    return static_cast<double>(compressDataImage(fileImage(), fileSize() * 0.4 / 1000 / 1000).size());
}

// Takes the first page marked as cover, else the one with the lowest fileOrder. Unlike coverFile
// it changes no row, so several marks or none are left as they are.
coreimage::ImagePtr VqDoc::docImage() const {
    auto pages = doc_file();
    if (pages.empty()) return nullptr;
    for (auto& p : pages)
        if (p->isCover()) return p->fileImage();
    auto lowest = std::min_element(pages.begin(), pages.end(),
                                   [](const auto& a, const auto& b) { return a->fileOrder() < b->fileOrder(); });
    return (*lowest)->fileImage();
}

coreimage::ImagePtr Setting::signature() const {
    std::string path = VQUserClass::SignaturePath() + "/Lumadoc_signature.png";
    return foundation::files::exists(path) ? coreimage::Image::fromFile(path) : nullptr;
}
