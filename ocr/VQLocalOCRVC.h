#pragma once
// The region screen: the page picture with the corner editor over it, the
// outline found by itself, quarter turns that carry the corners along, the
// whole picture / found outline switch, and Recognise, which straightens the
// chosen region and hands it to the results screen.
#include <functional>
#include <memory>
#include <string>

#include "editing/MMCropView.h"
#include "editing/PageFinder.h"
#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VqFile;

class VQLocalOCRVC : public BaseViewController {
public:
    VQLocalOCRVC();
    std::string className() const override { return "VQLocalOCRVC"; }

    // Given by the results screen.
    std::shared_ptr<VqFile> localFile;
    std::function<void(coreimage::ImagePtr)> RecognizeImage;
    void setRecognizeImage(std::function<void(coreimage::ImagePtr)> block) { RecognizeImage = std::move(block); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void rotationAction(int tag);
    void resizeAction();
    void cancelAction();
    void recognizeAction();
    void detectEdges();
    // The straightened region; no image while the outline is not valid or
    // degenerate.
    WarpResult GetCropImage();

    // Where a corner goes when the picture turns a quarter (right: rotation 1).
    static uikit::Point ScalePoint(uikit::Point p, const uikit::Rect& oldFrame, const uikit::Rect& newFrame,
                                   int rotation);
    // The outline for a picture shown at a size: the rectangle detector first,
    // the contour search after it; none when neither finds one.
    static std::optional<QuadCorners> findOutline(const coreimage::ImagePtr& picture, cv::Size2f displayed);

    // State (tests).
    const coreimage::ImagePtr& cutimage() const { return cutimage_; }
    const std::shared_ptr<MMCropView>& cropRect() const { return cropRect_; }
    uikit::Rect editorFrame() const;
    std::shared_ptr<uikit::ImageView> imageView() const { return outletAs<uikit::ImageView>("imageView"); }
    std::shared_ptr<uikit::Button> resizeBtn() const { return outletAs<uikit::Button>("resizeBtn"); }
    std::shared_ptr<uikit::Button> recognizeBtn() const { return outletAs<uikit::Button>("recognizeBtn"); }
    std::shared_ptr<uikit::Button> cancelBtn() const { return outletAs<uikit::Button>("cancelBtn"); }

private:
    void placeCorners(const QuadCorners& q);
    void layoutPicture();
    coreimage::ImagePtr cutimage_;
    std::shared_ptr<MMCropView> cropRect_;
    bool shown_ = false;
};
