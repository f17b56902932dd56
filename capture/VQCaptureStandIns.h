#pragma once
// PLACEHOLDERS of the screens the capture review hands over to while their
// own work is not in this library: the camera, the crop screen, the document
// screen and the page viewer, and the delete confirmation pop-up. Each keeps
// the properties the review sets, named as on the real screen, and records
// the calls made, so the review's hand-overs can be checked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "shell/VQPlaceholderScreens.h"

class VqDoc;
class VqFile;
class VqFolder;

// The camera screen (class identity "VQCameraVC").
class VQCameraVCPlaceholder : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQCameraVC"; }
    std::string Docname, Foldername, retakeFilePk, fromWhere;
    void setDocname(std::string name) { Docname = std::move(name); }
    std::shared_ptr<VqDoc> vqDoc;
    std::shared_ptr<VqFolder> vqFolder;
    std::uint64_t toolsType = 0;
    std::int64_t fileOrder = 0, takeIndex = 0;
    std::vector<std::shared_ptr<VqFile>> OriginFiles, lastSaveFiles;
    std::shared_ptr<uikit::Button> autoDetectionBtn = std::make_shared<uikit::Button>();
    int reloadAppearCalls = 0, setUpCalls = 0;
    void reloadAppear() { ++reloadAppearCalls; }
    // Sets the session up again (a retake).
    void setUp() { ++setUpCalls; }
};
// The type the review looks for on its stack.
using VQCameraForReview = VQCameraVCPlaceholder;

// The crop screen (class identity "VQCropVC").
class VQCropVCPlaceholder : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQCropVC"; }
    std::uint64_t toolsType = 0;
    std::vector<std::shared_ptr<VqFile>> dealFiles;
    std::string fromWhere;
    std::shared_ptr<VqFile> vqFile;
    bool hasOriginalImage = false;
    uikit::Rect imageViewContenSize;
};

// The iPhone document screen (class identity "VQDocDetailsVC").
class VQDocDetailsVCPlaceholder : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQDocDetailsVC"; }
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> files;
};

// The iPhone page viewer (class identity "VQPageDetailsVC").
class VQPageDetailsVCPlaceholder : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQPageDetailsVC"; }
    int reloadImageViewCalls = 0;
    void reloadImageView() { ++reloadImageViewCalls; }
};

// The delete confirmation pop-up: a title, the pages' count, confirm and cancel.
class VQFileMoveViewPlaceholder : public uikit::View {
public:
    static std::shared_ptr<VQFileMoveViewPlaceholder> make(const uikit::Rect& frame);
    explicit VQFileMoveViewPlaceholder(const uikit::Rect& frame) : uikit::View(frame) {}
    std::string className() const override { return "VQFileMoveView"; }
    bool isDelete = false;
    std::vector<std::shared_ptr<VqFile>> dataArray;
    std::shared_ptr<uikit::Label> titleLbl, countLbl;
    std::shared_ptr<uikit::Button> saveBtn, cancelBtn;
    std::function<void(bool)> fileMoveResult;
    void setDataArray(std::vector<std::shared_ptr<VqFile>> pages);
};
