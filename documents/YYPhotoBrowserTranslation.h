#pragma once
// The zoom transition of the image browser: presenting, the tapped
// thumbnail's picture flies and grows from its place in the grid to full
// screen width; dismissing, it flies back into its thumbnail, from the middle
// of the screen or from where a pull-down left it. The owner creates one and
// hands it out for both directions, setting photoBrowserShow for each.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/YYPhotoBrowserViews.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/ViewController.h"

// The rectangle-string form "{{x, y}, {w, h}}" and back (malformed text: the empty rectangle).
std::string NSStringFromCGRect(const uikit::Rect& r);
uikit::Rect CGRectFromString(const std::string& s);

class YYPhotoBrowserTranslation : public uikit::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDuration = 0.5;
    static constexpr double kBounciness = 4, kSpeed = 8;
    static constexpr double kFadeIn = 0.2;

    bool photoBrowserShow = false;
    std::shared_ptr<uikit::View> photoBrowserMainScrollView;
    std::vector<uikit::IndexPath> imageViewArray;
    std::vector<std::string> imageViewFrameArray;
    std::weak_ptr<uikit::CollectionView> collectionView;
    uikit::Rect backImageFrame;

    const std::vector<YYPhotoBrowserImagePtr>& imageNameArray() const { return imageNameArray_; }
    // Stores the list; an index past its end moves to the last picture.
    void setImageNameArray(std::vector<YYPhotoBrowserImagePtr> images);
    std::int64_t currentIndex() const { return currentIndex_; }
    // Stores the index; the flying picture takes that picture (when the index is
    // within the list) and the thumbnail's frame.
    void setCurrentIndex(std::int64_t index);

    // The flying picture, made on first use.
    const std::shared_ptr<uikit::ImageView>& showImageView();
    // The current thumbnail's frame in window coordinates; empty when the index
    // is outside the list or the thumbnail is not on screen.
    uikit::Rect frameFromIndex();
    // The grid cell of thumbnail i, or a new empty view.
    uikit::ViewPtr viewFromIndex(std::int64_t i);
    // The picture's full-width frame: (0, y, screen width, h) with h from its aspect.
    double fullWidthHeight() const;

    double transitionDuration(const ContextPtr& context) override { return kDuration; }
    void animateTransition(const ContextPtr& context) override;

private:
    void present(const ContextPtr& context);
    void dismiss(const ContextPtr& context);
    bool inList(std::int64_t i) const { return i >= 0 && i < std::int64_t(imageNameArray_.size()); }
    std::vector<YYPhotoBrowserImagePtr> imageNameArray_;
    std::int64_t currentIndex_ = 0;
    std::shared_ptr<uikit::ImageView> showImageView_;
};
