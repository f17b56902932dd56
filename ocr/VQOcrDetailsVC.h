#pragma once
// The current page's picture large, to compare with its text: on a phone a
// full-screen zoomable viewer over a dim background (a tap closes it), on a
// tablet a form sheet with the page preview and a close button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "shell/ui/BaseViewController.h"

class VqFile;
class ImagePreview;

// "{{x, y}, {w, h}}".
std::string NSStringFromCGRect(const uikit::Rect& r);

class VQOcrDetailsVC : public BaseViewController, public uikit::ScrollViewDelegate {
public:
    VQOcrDetailsVC(std::vector<coreimage::ImagePtr> imageNameArray, std::int64_t currentImageIndex,
                   std::vector<uikit::ViewPtr> imageViewArray, std::vector<std::string> imageViewFrameArray);
    std::string className() const override { return "VQOcrDetailsVC"; }

    std::vector<coreimage::ImagePtr> imageNameArray;
    std::int64_t currentIndex = 0;
    std::vector<uikit::ViewPtr> imageViewArray;
    std::vector<std::string> imageViewFrameArray;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void singleTap();
    // The background's dimming while the picture is pulled down (progress 0..1).
    void pullDown(double progress);

    std::shared_ptr<uikit::ScrollView> mainScrollView;
    std::shared_ptr<uikit::ImageView> pictureView;
    uikit::ViewPtr viewForZoomingInScrollView(uikit::ScrollView&) override { return pictureView; }
};

class VQOcrDetailsVC_iPad : public BaseViewController {
public:
    VQOcrDetailsVC_iPad();
    std::string className() const override { return "VQOcrDetailsVC_iPad"; }
    std::vector<std::shared_ptr<VqFile>> files;
    void setFiles(std::vector<std::shared_ptr<VqFile>> f) { files = std::move(f); }

    // 563/1080 of the screen's longer side by 640/810 of its shorter side.
    static uikit::Size preferredSizeFor(uikit::Size screen);
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void closeBtnAction();
    std::shared_ptr<ImagePreview> imageView;
    std::shared_ptr<uikit::Button> closeBtn;
};
