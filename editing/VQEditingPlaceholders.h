#pragma once
// PLACEHOLDERS of the screens the crop and filter screens hand pages to
// while their own issues build them: the capture review (VQCameraDetailsVC)
// and the iPhone document screen (VQDocDetailsVC). Each records what it was
// given. The editing screens make the real ones through the screen makers
// when those are registered, and talk to screens found on the navigation
// stack through the two small interfaces below, which the real screens take
// on when they replace these.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "shell/ui/BaseViewController.h"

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

class VQCameraDetailsPlaceholderVC : public BaseViewController, public VQCaptureReviewScreen {
public:
    std::string className() const override { return "VQCameraDetailsVC"; }
    void viewDidLoad() override;
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> imageArray;
    std::uint64_t toolsType = 0;
    int reloadCount = 0;
    void setReviewPages(const std::shared_ptr<VqDoc>& doc, const std::vector<std::shared_ptr<VqFile>>& pages,
                        std::uint64_t type) override {
        vqDoc = doc, imageArray = pages, toolsType = type;
    }
    void reloadImageView() override { ++reloadCount; }
};

class VQDocDetailsPlaceholderVC : public BaseViewController, public VQDocumentScreen {
public:
    std::string className() const override { return "VQDocDetailsVC"; }
    void viewDidLoad() override;
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> files;
    void setDocument(const std::shared_ptr<VqDoc>& doc, const std::vector<std::shared_ptr<VqFile>>& pages) override {
        vqDoc = doc, files = pages;
    }
};

// Makes the review screen (the registered one, else the placeholder) with
// its pages set; and the document screen likewise.
uikit::ViewControllerPtr makeCaptureReview(const std::shared_ptr<VqDoc>& vqDoc,
                                           const std::vector<std::shared_ptr<VqFile>>& imageArray,
                                           std::uint64_t toolsType, bool setToolsType);
uikit::ViewControllerPtr makeDocDetails(const std::shared_ptr<VqDoc>& vqDoc,
                                        const std::vector<std::shared_ptr<VqFile>>& files);
