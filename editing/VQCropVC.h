#pragma once
// The crop screen: the page image with the corner editor over it, corners
// placed by the page finder or remembered from the last Next, the whole
// image / found outline toggle, quarter turns, and Next, which cuts the page
// out, stores its thumbnail and working copy and opens the filter screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editing/MMCropView.h"
#include "editing/PageFinder.h"
#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VqFile;

class VQCropVC : public BaseViewController {
public:
    explicit VQCropVC(std::string layoutName = "");
    std::string className() const override { return "VQCropVC"; }

    // Given by the opener.
    coreimage::ImagePtr OriginalImage;
    std::shared_ptr<VqFile> vqFile;
    std::string fromWhere;
    std::uint64_t toolsType = 0;
    std::string retakeFilePk;
    std::vector<std::shared_ptr<VqFile>> retakeFileArray;
    std::vector<std::shared_ptr<VqFile>> dealFiles;
    // The editor's frame as the opener worked it out; width 0 means: fitted
    // to the displayed image. The editor always lies over the picture as the
    // screen shows it in its own bounds, which this frame is only when the
    // opener worked it out for those bounds.
    uikit::Rect imageViewContenSize;
    void setImageViewContenSize(const uikit::Rect& r) { imageViewContenSize = r; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(uikit::Size size);

    void NextBtnAction();
    void cancelAction();
    void resizeAction();
    void CutBtnAction() { resizeAction(); }
    void rotationAction(int tag);
    void backaction();
    void singlePan(uikit::PanGestureRecognizer& g);
    void detectEdges();
    WarpResult GetCropImage();

    // State (tests).
    const coreimage::ImagePtr& cutimage() const { return cutimage_; }
    const std::shared_ptr<MMCropView>& cropRect() const { return cropRect_; }
    bool isBusy() const { return busy_; }
    // The editor's frame for the image shown now, in the screen's coordinates.
    uikit::Rect editorFrame() const;

    // Outlets.
    std::shared_ptr<uikit::ImageView> ImageView() const;
    std::shared_ptr<uikit::Button> NextBtn() const { return outletAs<uikit::Button>("NextBtn"); }
    std::shared_ptr<uikit::Button> resizeBtn() const { return outletAs<uikit::Button>("resizeBtn"); }
    std::shared_ptr<uikit::Button> cancelBtn() const { return outletAs<uikit::Button>("cancelBtn"); }

    // Remembered corners in the settings file.
    static void removeRememberedCorners();
    static bool hasRememberedCorners();
    static QuadCorners rememberedCorners();
    static void rememberCorners(const QuadCorners& q);
    static std::string pointString(uikit::Point p);
    static bool parsePointString(const std::string& s, uikit::Point& out);

    // The crop screen's starting outline (view points of an image shown at
    // `contentSize`): the live detector's page when it finds one inside or
    // overlapping the written finder's outline (at least half its size when
    // that outline stays clear of the picture's border), or anywhere when
    // the finder finds none; else the finder's. The outline is then tightened onto the
    // page's edges on the full-size image. No result when neither finds an
    // outline.
    static std::optional<QuadCorners> findCorners(const coreimage::ImagePtr& image, cv::Size2f contentSize);

private:
    void layoutImageBox();
    void placeCorners(const QuadCorners& q);
    // Moves the editor over the picture as shown now, its corners (or the
    // remembered ones) scaled from its old frame to the new one.
    void refitEditor();
    void takeSnapshot();
    void discardPage();
    QuadCorners editorCorners() const;

    coreimage::ImagePtr cutimage_;
    std::shared_ptr<MMCropView> cropRect_;
    bool laidOut_ = false;
    uikit::Size laidOutSize_;  // the screen's size at the last layout
    uikit::Rect lastEditorFrame_;  // the frame of the editor last removed
    int sizeChanges_ = 0;
    bool sizeChanged_ = false;
    bool busy_ = false;
};
