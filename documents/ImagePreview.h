#pragma once
// A pager of page images, one per control width, each zoomable to 2.5x (a
// double tap: 1x <-> 2x); it reports the page on screen (1-based) to its
// delegate and passes on single taps.
#include <cstdint>
#include <memory>
#include <vector>

#include "documents/YYPhotoBrowserImage.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/ScrollView.h"

class VqFile;

class ImagePreviewDelegate {
public:
    virtual ~ImagePreviewDelegate() = default;
    // Optional reports: the control asks whether they are implemented.
    virtual bool implementsReturnCurrentIndex() const { return true; }
    virtual void ReturnCurrentIndex(std::int64_t index, std::int64_t total, const std::shared_ptr<VqFile>& file) {}
    virtual bool implementsImagePreviewTap() const { return true; }
    virtual void ImagePreviewTap(int count) {}
};

// One page's image view.
class PreImageView : public uikit::View {
public:
    explicit PreImageView(const uikit::Rect& frame);
    std::string className() const override { return "PreImageView"; }
    void setImage(uikit::ImagePtr image);
    const uikit::ImagePtr& image() const { return imageView_->image(); }
    const std::shared_ptr<uikit::ImageView>& imageView() const { return imageView_; }
    bool canZoom = true;

private:
    std::shared_ptr<uikit::ImageView> imageView_;
};

class ImagePreview : public uikit::View, public uikit::ScrollViewDelegate {
public:
    // Use make(): the control is its scroll views' delegate.
    static std::shared_ptr<ImagePreview> make(const uikit::Rect& frame);
    explicit ImagePreview(const uikit::Rect& frame);
    std::string className() const override { return "ImagePreview"; }

    std::weak_ptr<ImagePreviewDelegate> delegate;
    const std::vector<std::shared_ptr<VqFile>>& files() const { return files_; }
    void setFiles(std::vector<std::shared_ptr<VqFile>> files);
    void ReloadUI();
    void ScrollToIndex(std::int64_t index);
    const std::shared_ptr<uikit::ScrollView>& mainScroll();
    std::int64_t currentPage = 1;

    // The image drawn in a page of the given size (scaled down to fit when larger).
    static uikit::Size fittedSize(uikit::Size image, uikit::Size page);
    // The 1-based page at a scroll offset, pages `width` apart.
    static std::int64_t pageAt(double offset, double width);
    // Where the picture of the page on screen is drawn, in this view's
    // coordinates (empty when there is none).
    uikit::Rect currentImageFrame() const;
    // Puts a mark of the page on screen (the cover badge) `inset` points
    // inside its picture's top-left corner, keeping the mark's size.
    void pinToCurrentImage(uikit::View& mark, double inset) const;
    // How far the viewers' cover badge sits inside the page's corner.
    static constexpr double kCoverBadgeInset = 8;
    // The page scroll views, in order (tests).
    std::vector<std::shared_ptr<uikit::ScrollView>> pageViews() const;

    // Pages within this distance of the page on screen hold their pictures;
    // the others are decoded only when they come near.
    static constexpr std::int64_t kLoadedNeighbours = 1;
    // The zoom of a double tap (pinches reach 2.5x).
    static constexpr double kDoubleTapZoom = 2;
    void toggleZoom();

    void scrollViewDidScroll(uikit::ScrollView& sv) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView& sv) override;
    uikit::ViewPtr viewForZoomingInScrollView(uikit::ScrollView& sv) override;
    void scrollViewDidZoom(uikit::ScrollView& sv) override;
    void scrollViewDidEndZooming(uikit::ScrollView& sv, uikit::View* view, double scale) override;
    void layoutSubviews() override;

private:
    void setup();
    void scrollAddImage(const YYPhotoBrowserImagePtr& image, const std::shared_ptr<uikit::ScrollView>& page);
    void updateShownPages();
    void centreContent(uikit::ScrollView& sv);
    void report();
    std::vector<std::shared_ptr<VqFile>> files_;
    std::vector<YYPhotoBrowserImagePtr> pictures_;
    std::vector<bool> shown_;
    std::shared_ptr<uikit::ScrollView> mainScroll_;
    std::shared_ptr<uikit::TapGestureRecognizer> tap_, doubleTap_;
};
