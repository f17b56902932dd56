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
