/*
 * One image view, shared by both directions, is sprung between a thumbnail's frame and the
 * full-width frame while the views it stands for are hidden. Setting the pictures or the index
 * gives that view its image and puts it over the thumbnail, and presenting starts from wherever it
 * then is, so the grid or the frame strings have to be in place before the index is set.
 * Dismissing looks the thumbnail's frame up again, because the index may have changed since. Both
 * directions complete the transition in the spring's callback.
 */
#include "documents/YYPhotoBrowserTranslation.h"

#include <algorithm>
#include <cstdio>

#include "documents/VQDocDetailsVC.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Spring.h"

using namespace uikit;

std::string NSStringFromCGRect(const Rect& r) {
    // %g keeps six significant digits and drops trailing zeros: 100.50 becomes 100.5 and 1234.567
    // becomes 1234.57, so a round trip through the string can lose a fraction of a point.
    auto num = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v);
        return std::string(buf);
    };
    return "{{" + num(r.x()) + ", " + num(r.y()) + "}, {" + num(r.width()) + ", " + num(r.height()) + "}}";
}

Rect CGRectFromString(const std::string& s) {
    double x = 0, y = 0, w = 0, h = 0;
    // A blank in the format matches any run of whitespace or none, so "{{1,2},{3,4}}" is read as
    // well as the spaced form. Fewer than four numbers give the empty rectangle.
    if (std::sscanf(s.c_str(), " {{ %lf , %lf } , { %lf , %lf }}", &x, &y, &w, &h) != 4) return {};
    return {x, y, w, h};
}

void YYPhotoBrowserTranslation::setImageNameArray(std::vector<YYPhotoBrowserImagePtr> images) {
    imageNameArray_ = std::move(images);
    // With an empty list this sets the index to -1, which inList() rejects, so the frame becomes
    // empty and the view keeps its last image.
    if (currentIndex_ >= std::int64_t(imageNameArray_.size())) setCurrentIndex(std::int64_t(imageNameArray_.size()) - 1);
    if (inList(currentIndex_)) showImageView()->setImage(imageNameArray_[size_t(currentIndex_)]->preview());
    showImageView()->setFrame(frameFromIndex());
}

void YYPhotoBrowserTranslation::setCurrentIndex(std::int64_t index) {
    currentIndex_ = index;
    if (inList(index)) showImageView()->setImage(imageNameArray_[size_t(index)]->preview());
    showImageView()->setFrame(frameFromIndex());
}

const std::shared_ptr<ImageView>& YYPhotoBrowserTranslation::showImageView() {
    if (!showImageView_) {
        showImageView_ = std::make_shared<ImageView>();
        showImageView_->setBackgroundColor(Color::clear());
        showImageView_->setContentMode(ContentMode::ScaleAspectFill);
        showImageView_->setClipsToBounds(true);
    }
    return showImageView_;
}

// A living grid takes precedence over the stored frame strings, which serve only when there is no
// grid. The picture inside the cell is measured rather than the cell, so the flight lines up with
// the image and not with a caption or margin around it.
Rect YYPhotoBrowserTranslation::frameFromIndex() {
    if (!inList(currentIndex_)) return {};
    if (auto grid = collectionView.lock()) {
        if (size_t(currentIndex_) >= imageViewArray.size()) return {};
        auto cell = grid->cellForItem(imageViewArray[size_t(currentIndex_)]);
        if (!cell) return {};
        ViewPtr picture;
        if (auto page = std::dynamic_pointer_cast<VQDocDetailsCell>(cell)) picture = page->imageView;
        if (!picture) picture = cell->subviewOfClassName("UIImageView");
        if (!picture) picture = cell;
        return picture->convertRect(picture->bounds(), nullptr);
    }
    if (size_t(currentIndex_) >= imageViewFrameArray.size()) return {};
    return CGRectFromString(imageViewFrameArray[size_t(currentIndex_)]);
}

// The result is never null, so callers hide and show it without a check; for a thumbnail that is
// off screen this acts on a throwaway view.
ViewPtr YYPhotoBrowserTranslation::viewFromIndex(std::int64_t i) {
    if (i >= 0 && size_t(i) < imageViewArray.size())
        if (auto grid = collectionView.lock())
            if (auto cell = grid->cellForItem(imageViewArray[size_t(i)])) return cell;
    return std::make_shared<View>();
}

double YYPhotoBrowserTranslation::fullWidthHeight() const {
    if (!inList(currentIndex_)) return 0;
    const Size s = imageNameArray_[size_t(currentIndex_)]->size();
    // A picture of 1000 x 1500 on a screen 400 wide gives 600. The width test avoids dividing by
    // zero for a picture without a size.
    return s.width > 0 ? s.height / s.width * DeviceProfile::current().screenSize.width : 0;
}

void YYPhotoBrowserTranslation::animateTransition(const ContextPtr& context) {
    if (photoBrowserShow) present(context);
    else dismiss(context);
}

void YYPhotoBrowserTranslation::present(const ContextPtr& context) {
    const Size screen = DeviceProfile::current().screenSize;
    auto container = context->containerView();
    if (photoBrowserMainScrollView) photoBrowserMainScrollView->setHidden(true);
    if (auto to = context->toViewController()) {
        auto v = to->view();
        v->setAlpha(0);
        container->addSubview(v);
        View::animate(kFadeIn, [&] { v->setAlpha(1); });
    }
    auto& flying = showImageView();
    flying->setHidden(false);
    // Added after the browser's view, so the picture flies above it while that view fades in.
    container->addSubview(flying);
    const double h = fullWidthHeight();
    // A height of 600 on a screen 800 high starts at y 100; one of 1000 starts at 0, so a long
    // page opens at its top.
    const Rect target{0, std::max((screen.height - h) / 2, 0.0), screen.width, h};
    auto browser = photoBrowserMainScrollView;
    SpringAnimation::animateFrame(flying, flying->frame(), target, kBounciness, kSpeed, 0,
                                  [flying, browser, context](bool) {
                                      flying->setHidden(true);
                                      if (browser) browser->setHidden(false);
                                      context->completeTransition(true);
                                  });
    // The thumbnail stays hidden after presenting, leaving a hole in the grid that dismiss() fills
    // again.
    viewFromIndex(currentIndex_)->setHidden(true);
}

void YYPhotoBrowserTranslation::dismiss(const ContextPtr& context) {
    const Size screen = DeviceProfile::current().screenSize;
    auto container = context->containerView();
    if (auto from = context->fromViewController()) from->view()->setAlpha(0);
    if (auto& browser = photoBrowserMainScrollView) {
        browser->setHidden(true);
        for (auto& v : browser->subviews()) v->setHidden(true);
        browser->setBackgroundColor(Color::clear());
    }
    // Paging may have moved the index since presenting. Opened on 2 and closed on 5, thumbnail 2
    // comes back here and 5 is hidden until the picture lands on it.
    for (std::int64_t i = 0; i < std::int64_t(imageViewArray.size()); ++i)
        viewFromIndex(i)->setHidden(i == currentIndex_);
    auto& flying = showImageView();
    const double h = fullWidthHeight();
    const Rect start = backImageFrame.width() != 0 ? backImageFrame
                                                   : Rect{0, (screen.height - h) / 2, screen.width, h};
    flying->setFrame(start);
    if (container) container->addSubview(flying);  // to the front
    flying->setHidden(false);
    // If the thumbnail is off screen this is the empty rectangle, and the picture shrinks away to
    // the origin.
    const Rect target = frameFromIndex();
    auto cell = viewFromIndex(currentIndex_);
    SpringAnimation::animateFrame(flying, start, target, kBounciness, kSpeed, 0, [cell, context](bool) {
        cell->setHidden(false);
        context->completeTransition(true);
    });
}
