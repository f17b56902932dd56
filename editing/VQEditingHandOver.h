#pragma once
// The screens the crop and filter screens hand pages to: the capture review
// (VQCameraDetailsVC) and the iPhone document screen (VQDocDetailsVC). They
// live in the libraries above editing, so the editing screens make them
// through the screen makers and talk to those found on the navigation stack
// through the small interfaces below.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/ViewController.h"

class VqDoc;
class VqFile;

// What a save tells the capture review it returns to or opens.
class VQCaptureReviewScreen {
public:
    virtual ~VQCaptureReviewScreen() = default;
    virtual void setReviewPages(const std::shared_ptr<VqDoc>& vqDoc, const std::vector<std::shared_ptr<VqFile>>& imageArray,
                                std::uint64_t toolsType) = 0;
    virtual void reloadImageView() = 0;
};

// What a save tells the document screen it returns to or opens.
class VQDocumentScreen {
public:
    virtual ~VQDocumentScreen() = default;
    virtual void setDocument(const std::shared_ptr<VqDoc>& vqDoc, const std::vector<std::shared_ptr<VqFile>>& files) = 0;
};

// What a save tells the page viewer it returns to.
class VQPageViewerScreen {
public:
    virtual ~VQPageViewerScreen() = default;
    virtual void reloadImageView() = 0;
};

// Makes the review screen with its pages set, and the document screen
// likewise; null while the screen is not installed.
uikit::ViewControllerPtr makeCaptureReview(const std::shared_ptr<VqDoc>& vqDoc,
                                           const std::vector<std::shared_ptr<VqFile>>& imageArray,
                                           std::uint64_t toolsType, bool setToolsType);
uikit::ViewControllerPtr makeDocDetails(const std::shared_ptr<VqDoc>& vqDoc,
                                        const std::vector<std::shared_ptr<VqFile>>& files);
