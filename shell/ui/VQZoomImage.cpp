/*
 * Keeps an image view inside a scroll view that zooms from 1x to 3x, and lays both out from this
 * view's own bounds. Frame changes and new images end in setupUI, which builds the two views once
 * and then only adjusts them. At 1x it fits the image view to the visible area; zoomed in, it
 * leaves the image view where scrollViewDidZoom put it.
 */
#include "shell/ui/VQZoomImage.h"

#include "platform/uikit/Constraints.h"
#include "platform/uikit/Layouts.h"

using namespace uikit;

std::shared_ptr<VQZoomImage> VQZoomImage::initWithFrame(const Rect& frame) {
    std::shared_ptr<VQZoomImage> v(new VQZoomImage());
    v->setFrame(frame);  // owned now: lays itself out
    return v;
}

void VQZoomImage::registerLayoutClass() {
    Layouts::registerClass("VQZoomImage", [](const foundation::Value&) -> ViewPtr { return initWithFrame({}); });
}

void VQZoomImage::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // The frame can be set before a shared_ptr owns the view. setupUI needs that owner for
    // shared_from_this, so the layout waits until there is one.
    if (!weak_from_this().expired()) setupUI();
}

void VQZoomImage::setupUI() {
    const double W = bounds().width(), H = bounds().height();
    if (!imageview_) {
        imageview_ = std::make_shared<ImageView>();
        imageview_->setFrame({12, 0, W - 24, H});
        imageview_->setContentMode(ContentMode::ScaleAspectFit);
        imageview_->setUserInteractionEnabled(true);
        // A strong capture would let the view keep itself alive through its image view and the
        // recogniser.
        std::weak_ptr<VQZoomImage> weak = std::static_pointer_cast<VQZoomImage>(self());
        auto doubleTap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
            if (auto me = weak.lock()) me->tapimageview();
        });
        doubleTap->numberOfTapsRequired = 2;
        imageview_->addGestureRecognizer(doubleTap);
    }
    if (!scrollView_) {
        scrollView_ = std::make_shared<ScrollView>(Rect{0, 0, W, H});
        scrollView_->delegate = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this());
        scrollView_->showsHorizontalScrollIndicator = false;
        scrollView_->showsVerticalScrollIndicator = false;
        scrollView_->minimumZoomScale = 1;
        scrollView_->maximumZoomScale = 3;
        scrollView_->setBackgroundColor(Color::clear());
        scrollView_->addSubview(imageview_);
        addSubview(scrollView_);
        scrollView_->makeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    }
    scrollView_->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
    // Above 1x the frame and the content size belong to the zoom, and resetting them here would
    // undo it.
    if (scrollView_->zoomScale() <= 1) {
        // At 1x the image view fills the visible area of the scroll view (as
        // its edge constraints to the scroll view's content make it).
        imageview_->setFrame({12, 0, W - 24, H});
        if (image_) {
            imageview_->setImage(image_);
            imageview_->setCenter({W / 2, H / 2});
        }
        imageview_->setFrame({0, 0, W, H});
        scrollView_->setContentSize({W, H});
    }
    scrollView_->setFrame({0, 0, W, H});
}

void VQZoomImage::setImage(ImagePtr image) {
    image_ = std::move(image);
    if (scrollView_ && scrollView_->zoomScale() > 1) scrollView_->setZoomScale(1, true);
    const double W = bounds().width(), H = bounds().height();
    if (imageview_) {
        imageview_->setImage(image_);
        imageview_->setFrame({12, 0, W - 24, H});
    }
    if (scrollView_) scrollView_->setFrame({0, 0, W, H});
    // The next layout pass gives the image view the whole visible area again.
    setupUI();
}

// The number is remembered as given; a pinch or a double tap does not change it, so ZoomScale()
// can differ from the scroll view's own scale.
void VQZoomImage::setZoomScale(int scale) {
    zoomScale_ = scale;
    if (scrollView_) scrollView_->setZoomScale(scale);
}

void VQZoomImage::setBackgroudColor(const Color& color) {
    backgroundColour_ = color;
    if (scrollView_) scrollView_->setBackgroundColor(color);
}

void VQZoomImage::tapimageview() {
    if (!scrollView_) return;
    scrollView_->setZoomScale(scrollView_->zoomScale() > 1 ? 1 : 2, true);
}

// Centres the image view on an axis where it is smaller than the visible area and pins it to 0
// where it is larger, so that all of it can be scrolled to. In a scroll view 300 wide, a width of
// 200 gives x = 50, while 600 gives -150 and so 0.
void VQZoomImage::scrollViewDidZoom(ScrollView& sv) {
    Rect f = imageview_->frame();
    double w = f.width(), h = f.height();
    double x = (sv.bounds().width() - w) / 2, y = (sv.bounds().height() - h) / 2;
    imageview_->setFrame({x > 0 ? x : 0, y > 0 ? y : 0, w, h});
    sv.setContentSize({w, h});
}
