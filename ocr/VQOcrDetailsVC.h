#pragma once
// The current page's picture large, to compare with its text: on a phone the
// image browser over a dim background, growing out of the strip's picture
// and shrinking back into it (a tap or a pull down closes it); on a tablet a
// form sheet with the page preview and a close button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"
#include "documents/YYPhotoBrowserTranslation.h"
#include "documents/YYPhotoBrowserViews.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/ScrollView.h"
#include "shell/ui/BaseViewController.h"

class VqFile;
class ImagePreview;

class VQOcrDetailsVC : public BaseViewController,
                       public YYPhotoBrowserMainScrollViewDelegate,
                       public uikit::ViewControllerTransitioningDelegate {
public:
    // The pictures, the one shown first, the strip items they grow out of
    // (items of `strip`) and those items' frames in window coordinates.
    static std::shared_ptr<VQOcrDetailsVC> make(std::vector<uikit::ImagePtr> imageNameArray, std::int64_t currentImageIndex,
                                                std::vector<uikit::IndexPath> imageViewArray,
                                                std::vector<std::string> imageViewFrameArray,
                                                const std::shared_ptr<uikit::CollectionView>& strip);
    std::string className() const override { return "VQOcrDetailsVC"; }

    std::vector<uikit::ImagePtr> imageNameArray;
    std::int64_t currentIndex = 0;
    std::vector<uikit::IndexPath> imageViewArray;
    std::vector<std::string> imageViewFrameArray;
    std::weak_ptr<uikit::CollectionView> strip;

    void viewDidLoad() override;
    const std::shared_ptr<YYPhotoBrowserMainScrollView>& mainScrollView();
    const std::shared_ptr<YYPhotoBrowserTranslation>& translation();

    void YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(uikit::Rect imageFrame) override;
    void YYPhotoBrowserMainScrollViewChangeCurrentIndex(std::int64_t index) override;
    void YYPhotoBrowserMainScrollViewDoingDownDrag(double progress) override;
    void YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(uikit::Rect imageFrame) override;
    uikit::AnimatedTransitioningPtr animationControllerForPresentedController(uikit::ViewController&, uikit::ViewController&,
                                                                              uikit::ViewController&) override;
    uikit::AnimatedTransitioningPtr animationControllerForDismissedController(uikit::ViewController&) override;

private:
    std::shared_ptr<YYPhotoBrowserMainScrollView> mainScrollView_;
    std::shared_ptr<YYPhotoBrowserTranslation> translation_;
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
