#pragma once
// The small sheet that shows an automatically taken page, cut to its
// outline, with Save and close. It only reports the choice to its delegate.
#include <memory>
#include <string>

#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQZoomImage.h"

class VqFile;

class autoDetectionDetailsDelegate {
public:
    virtual ~autoDetectionDetailsDelegate() = default;
    virtual void autoDetectionDetailsActiontype(bool save, const coreimage::ImagePtr& image,
                                                const std::shared_ptr<VqFile>& file) = 0;
};

class VQAutoDetectionDetailsVC : public BaseViewController {
public:
    explicit VQAutoDetectionDetailsVC(std::string nibName);
    std::string className() const override { return "VQAutoDetectionDetailsVC"; }

    coreimage::ImagePtr fileImage;
    std::shared_ptr<VqFile> file;
    std::shared_ptr<VQZoomImage> imageView;
    std::shared_ptr<uikit::Button> saveBtn, closeBtn;
    std::shared_ptr<uikit::View> bgView;
    std::weak_ptr<autoDetectionDetailsDelegate> delegate;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void btnAction(const uikit::Button& sender);

private:
    coreimage::ImagePtr shown_;
};
