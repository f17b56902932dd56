#pragma once
// PLACEHOLDERS of the screens a capture goes on to that other work builds:
// the crop screen, the filter screen and the capture review screen. Each records what the camera gave it, under the
// names of the real screen's properties, and shows its own name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/uikit/Geometry.h"
#include "shell/VQPlaceholderScreens.h"

class VqDoc;
class VqFile;
class VQCameraVC;

// Stands in for VQCropVC.
class VQCropPlaceholderVC : public VQPlaceholderVC {
public:
    explicit VQCropPlaceholderVC(std::string nibName) : nibName(std::move(nibName)) {}
    std::string className() const override { return "VQCropPlaceholderVC"; }
    // The real screen takes the progress overlay down when it shows.
    void viewDidAppear(bool animated) override;
    std::string nibName;
    coreimage::ImagePtr OriginalImage;
    uikit::Rect imageViewContenSize;
    std::shared_ptr<VqFile> vqFile;
    std::string fromWhere;
    std::uint64_t toolsType = 0;
    std::vector<std::shared_ptr<VqFile>> dealFiles, retakeFileArray;
    std::string retakeFilePk;
};

// Stands in for VQFilterVC.
class VQFilterPlaceholderVC : public VQPlaceholderVC {
public:
    explicit VQFilterPlaceholderVC(std::string nibName) : nibName(std::move(nibName)) {}
    std::string className() const override { return "VQFilterPlaceholderVC"; }
    std::string nibName;
    std::shared_ptr<VqFile> vqFile;
    std::string fromWhere;
    std::uint64_t toolsType = 0;
    std::string retakeFilePk;
    coreimage::ImagePtr OriginImage, AdjustImage;
    std::vector<std::shared_ptr<VqFile>> dealFiles, retakeFileArray;
    bool isAutoPhoto = false;
};

// Stands in for VQCameraDetailsVC, the capture review screen.
class VQCameraDetailsPlaceholderVC : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQCameraDetailsPlaceholderVC"; }
    // The real screen takes the progress overlay down when it shows.
    void viewDidAppear(bool animated) override;
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<std::shared_ptr<VqFile>> imageArray;
    std::string fromWhere;
    std::int64_t retakeIndex = 0;
};
