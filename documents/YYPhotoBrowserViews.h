#pragma once
// The full-screen image browser: a horizontal pager of pictures, 20 points
// apart, each of which fills the screen width, zooms by pinch or double tap
// (up to 5x) and can be pulled downwards to close the browser. The browser
// reports taps, page changes and the pull's progress and outcome to its
// delegate, which owns the screen and the closing transition.
//
// Pictures are YYPhotoBrowserImage entries: page files are decoded only for
// the page on screen and its neighbours, off the main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "documents/YYPhotoBrowserImage.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/ScrollView.h"

class YYPhotoBrowserSubScrollView;

class YYPhotoBrowserMainScrollViewDelegate {
public:
    virtual ~YYPhotoBrowserMainScrollViewDelegate() = default;
    // A single tap on a page, with the picture's frame on screen.
    virtual void YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(uikit::Rect imageFrame) {}
    // The page on screen changed.
    virtual void YYPhotoBrowserMainScrollViewChangeCurrentIndex(std::int64_t index) {}
    // Progress of a pull-down: distance / 350, at most 1; 0 when it springs back.
    virtual void YYPhotoBrowserMainScrollViewDoingDownDrag(double progress) {}
    // A pull-down ended as a close; the dragged picture's last frame in window coordinates.
    virtual void YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(uikit::Rect imageFrame) {}
};

// What a page view tells the browser.
class YYPhotoBrowserSubScrollViewDelegate {
public:
    virtual ~YYPhotoBrowserSubScrollViewDelegate() = default;
    virtual void YYPhotoBrowserSubScrollViewDoSingleTapWithImageFrame(uikit::Rect imageFrame) = 0;
    // needBack false: a pull starts (flag true) or ends (flag false), with an
    // empty rectangle; needBack true: close, with the moving copy's frame.
    virtual void YYPhotoBrowserSubScrollViewDoDownDrag(bool flag, YYPhotoBrowserSubScrollView& view, bool needBack,
                                                      uikit::Rect imageFrame) = 0;
    virtual void YYPhotoBrowserSubScrollViewDoingDownDrag(double progress) = 0;
};

// One page: a zooming scroll view holding the picture.
class YYPhotoBrowserSubScrollView : public uikit::View, public uikit::ScrollViewDelegate {
public:
    static std::shared_ptr<YYPhotoBrowserSubScrollView> make(const uikit::Rect& frame, YYPhotoBrowserImagePtr image);
    explicit YYPhotoBrowserSubScrollView(const uikit::Rect& frame);
    std::string className() const override { return "YYPhotoBrowserSubScrollView"; }

    std::weak_ptr<YYPhotoBrowserSubScrollViewDelegate> delegate;
    YYPhotoBrowserImagePtr imageNamed;
    const std::shared_ptr<uikit::ScrollView>& mainScrollView();
    const std::shared_ptr<uikit::ImageView>& mainImageView();
    std::shared_ptr<uikit::TapGestureRecognizer> doubleTap, singleTap;
    std::shared_ptr<uikit::ImageView> moveImage;
    bool doingPan = false;
    bool doingZoom = false;
    bool directionIsDown = false;
    double comProprotion() const { return comProprotion_; }
    void setComProprotion(double p);

    // Near the screen, the page shows its picture (decoding it when needed);
    // away from it, the page lets the picture go.
    void setShowsImage(bool shows);
    bool showsImage() const { return showsImage_; }

    // The steps of the page, reachable for tests.
    void doDoubleTap(uikit::Point t);
    void doSingleTap();
    void doPan(uikit::PanGestureRecognizer& pan);
    void endPan();
    // Centre of the content for the image view.
    uikit::Point centerOfScrollViewContent(uikit::ScrollView& sv) const;
    // The pull state shared by all pages: begin point (0, 0) when no pull runs.
    static uikit::Point pullBeginPoint();

    uikit::ViewPtr viewForZoomingInScrollView(uikit::ScrollView&) override;
    void scrollViewWillBeginZooming(uikit::ScrollView&, uikit::View*) override;
    void scrollViewDidZoom(uikit::ScrollView&) override;
    void scrollViewDidScroll(uikit::ScrollView&) override;
    void scrollViewWillEndDragging(uikit::ScrollView&, uikit::Point velocity, uikit::Point& target) override;

private:
    void setup();
    void saveFrameBeginPan();
    void noticeDelegateBeginOrEndDrag(bool begin);
    void dropMoveImage();
    std::shared_ptr<uikit::ScrollView> mainScrollView_;
    std::shared_ptr<uikit::ImageView> mainImageView_;
    double comProprotion_ = 0;
    bool showsImage_ = false;
    unsigned long long loadGeneration_ = 0;
};

class YYPhotoBrowserMainScrollView : public uikit::View,
                                     public uikit::ScrollViewDelegate,
                                     public YYPhotoBrowserSubScrollViewDelegate {
public:
    static std::shared_ptr<YYPhotoBrowserMainScrollView> make(const uikit::Rect& frame,
                                                              std::vector<YYPhotoBrowserImagePtr> imageNameArray,
                                                              std::int64_t currentImageIndex);
    static std::shared_ptr<YYPhotoBrowserMainScrollView> make(const uikit::Rect& frame,
                                                              const std::vector<uikit::ImagePtr>& images,
                                                              std::int64_t currentImageIndex);
    explicit YYPhotoBrowserMainScrollView(const uikit::Rect& frame);
    std::string className() const override { return "YYPhotoBrowserMainScrollView"; }

    static constexpr double kGap = 20;
    // Pages within this distance of the page on screen hold their pictures.
    static constexpr std::int64_t kLoadedNeighbours = 1;

    std::weak_ptr<YYPhotoBrowserMainScrollViewDelegate> delegate;
    std::vector<YYPhotoBrowserImagePtr> imageNameArray;
    // The page on screen; reloadImages clamps it to the pictures (0 when there are none).
    std::int64_t currentIndex = 0;
    const std::shared_ptr<uikit::ScrollView>& mainScrollView();

    // Rebuilds the pages from imageNameArray and currentIndex.
    void reloadImages();
    std::vector<std::shared_ptr<YYPhotoBrowserSubScrollView>> pageViews() const;

    void scrollViewDidScroll(uikit::ScrollView&) override;
    void scrollViewDidEndDecelerating(uikit::ScrollView&) override;
    void YYPhotoBrowserSubScrollViewDoSingleTapWithImageFrame(uikit::Rect imageFrame) override;
    void YYPhotoBrowserSubScrollViewDoDownDrag(bool flag, YYPhotoBrowserSubScrollView& view, bool needBack,
                                              uikit::Rect imageFrame) override;
    void YYPhotoBrowserSubScrollViewDoingDownDrag(double progress) override;

private:
    void updateShownImages();
    std::shared_ptr<uikit::ScrollView> mainScrollView_;
};
