#pragma once
// The short hint pop-over of a large e-mail: one white line on dark grey,
// 268 x 43 points, saying that the files may be zipped.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ViewController.h"

class VQCompressVC : public uikit::ViewController {
public:
    VQCompressVC();
    std::string className() const override { return "VQCompressVC"; }
    void loadView() override;
    std::shared_ptr<uikit::Label> textLbl;
};
