/*
 * Shows a list of page files as a horizontal pager of zoomable pictures. setFiles stores the list,
 * ReloadUI builds one scroll view per file, and updateShownPages gives images only to the pages
 * near the current offset. files_, pictures_, shown_ and the page scroll views run in parallel and
 * are indexed from 0, while currentPage counts from 1. Scrolling, jumping to an index and a change
 * of size all lead back to updateShownPages, and the delegate hears of the page through report or
 * when a swipe comes to rest.
 */
#include "documents/ImagePreview.h"

#include <algorithm>
#include <cmath>

#include "documents/VQPageTools.h"
#include "platform/uikit/Device.h"
#include "store/VqFile.h"

using namespace uikit;

PreImageView::PreImageView(const Rect& frame) : View(frame) {
    imageView_ = std::make_shared<ImageView>(Rect{0, 0, frame.width(), frame.height()});
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    imageView_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    addSubview(imageView_);
}

void PreImageView::setImage(ImagePtr image) { imageView_->setImage(std::move(image)); }

// Setup runs after construction because it and mainScroll take shared and weak pointers to this
// object, which do not exist until make_shared has finished.
std::shared_ptr<ImagePreview> ImagePreview::make(const Rect& frame) {
    auto p = std::make_shared<ImagePreview>(frame);
    p->setup();
    return p;
}

ImagePreview::ImagePreview(const Rect& frame) : View(frame) {}

void ImagePreview::setup() {
    currentPage = 1;
    mainScroll();
    std::weak_ptr<ImagePreview> weak = std::static_pointer_cast<ImagePreview>(self());
    // The handlers hold the view weakly: the view owns its recognizers, so a strong capture would
    // keep both alive for good.
    tap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        auto me = weak.lock();
        if (!me || g.state() != GestureState::Ended) return;
        if (auto d = me->delegate.lock(); d && d->implementsImagePreviewTap()) d->ImagePreviewTap(1);
    });
    // A double tap zooms the page on screen to 2x, or back to 1x when it is zoomed.
    doubleTap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        auto me = weak.lock();
        if (!me || g.state() != GestureState::Ended) return;
        me->toggleZoom();
    });
    doubleTap_->numberOfTapsRequired = 2;
    addGestureRecognizer(doubleTap_);
    // The single tap waits until the double tap has failed, otherwise a zoom would also be
    // reported to the delegate as a tap.
    tap_->requireToFail(doubleTap_);
    addGestureRecognizer(tap_);
}

// Rounds to the nearest page. With width 375.5 and offset 750.9 the quotient is 1.9997, which
// gives page 3, where cutting off would give 2. Width must not be zero, so both callers check it
// first.
std::int64_t ImagePreview::pageAt(double offset, double width) {
    // Pages lie a width apart; a width with a fraction (a pane of the
    // tablet's pop-over) must not drop the offset below its page.
    return static_cast<std::int64_t>(std::lround(offset / width)) + 1;
}

void ImagePreview::toggleZoom() {
    auto pages = pageViews();
    if (currentPage < 1 || currentPage > std::int64_t(pages.size())) return;
    auto& page = pages[size_t(currentPage - 1)];
    // A zoom above 1 from a pinch, such as 1.3, also goes back to 1 and not on to 2.
    page->setZoomScale(page->zoomScale() > 1 ? 1 : kDoubleTapZoom, true);
}

const std::shared_ptr<ScrollView>& ImagePreview::mainScroll() {
    if (!mainScroll_) {
        mainScroll_ = std::make_shared<ScrollView>(Rect{0, 0, bounds().width(), bounds().height()});
        mainScroll_->pagingEnabled = true;
        mainScroll_->showsHorizontalScrollIndicator = false;
        mainScroll_->showsVerticalScrollIndicator = false;
        mainScroll_->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        mainScroll_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        if (auto me = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this())) mainScroll_->delegate = me;
        addSubview(mainScroll_);
    }
    return mainScroll_;
}

void ImagePreview::setFiles(std::vector<std::shared_ptr<VqFile>> files) {
    files_ = std::move(files);
    ReloadUI();
}

// Scales by the tighter side and keeps the shape: 2000x1000 in a 400x600 page gives ratios 5 and
// 1.67, so the result is 400x200. A smaller image is not enlarged, and a page without area returns
// the image size unchanged instead of dividing by zero.
Size ImagePreview::fittedSize(Size image, Size page) {
    double w = image.width, h = image.height, pw = page.width, ph = page.height;
    if ((w > pw || h > ph) && pw > 0 && ph > 0) {
        double rw = w / pw, rh = h / ph, m = std::max(rw, rh);
        if (rw > rh) return {pw, h / m};
        return {w / m, ph};
    }
    return image;
}

// The order is that of the subviews, which is the order ReloadUI adds them in, so position i here
// matches pictures_[i]. The type test passes over other subviews.
std::vector<std::shared_ptr<ScrollView>> ImagePreview::pageViews() const {
    std::vector<std::shared_ptr<ScrollView>> out;
    if (!mainScroll_) return out;
    for (auto& v : mainScroll_->subviews())
        if (auto sv = std::dynamic_pointer_cast<ScrollView>(v)) out.push_back(sv);
    return out;
}

Rect ImagePreview::currentImageFrame() const {
    auto pages = pageViews();
    if (currentPage < 1 || currentPage > std::int64_t(pages.size())) return {};
    const auto& page = pages[size_t(currentPage - 1)];
    for (auto& v : page->subviews())
        if (std::dynamic_pointer_cast<PreImageView>(v)) return v->convertRect(v->bounds(), this);
    return {};
}

// With the picture at (20, 100) in the mark's superview and an inset of 8, the mark moves to (28,
// 108). It stays where it is when no picture is on screen.
void ImagePreview::pinToCurrentImage(View& mark, double inset) const {
    const Rect picture = currentImageFrame();
    if (picture.width() <= 0 || picture.height() <= 0) return;
    const Rect at = convertRect(picture, mark.superviewRaw());
    mark.setFrame({at.minX() + inset, at.minY() + inset, mark.frame().width(), mark.frame().height()});
}

void ImagePreview::ReloadUI() {
    auto& main = mainScroll();
    // Loops over a copy, because each removal changes the subview list itself.
    for (auto v : std::vector<ViewPtr>(main->subviews())) v->removeFromSuperview();
    const double W = bounds().width(), H = bounds().height();
    const auto n = static_cast<std::int64_t>(files_.size());
    // One picture per page (the loading picture for an unreadable file), sized
    // from the file's header; pixels are decoded only near the page on screen.
    pictures_ = VQPageTools::browserImages(files_);
    // The new image views start empty, so each page must count as not shown; updateShownPages acts
    // only on a change of this flag.
    shown_.assign(size_t(n), false);
    if (n == 0) return;
    for (std::int64_t i = 0; i < n; ++i) {
        auto page = std::make_shared<ScrollView>(Rect{W * double(i), 0, W, H});
        scrollAddImage(pictures_[size_t(i)], page);
    }
    // A content height of 0 leaves the pager nothing to scroll vertically.
    main->setContentSize({W * double(n), 0});
    updateShownPages();
    report();
}

// Works out which pages are near and loads or drops pictures where that changed. Halfway between
// pages, at offset 562.5 with width 375, the position is 1.5, so lo is 0 and hi is 3; at rest on
// index 2 the range is 1 to 3.
void ImagePreview::updateShownPages() {
    auto pages = pageViews();
    // An index is used for both lists below, so nothing is done while they differ in length.
    if (pages.size() != pictures_.size() || !mainScroll_) return;
    const double w = mainScroll_->bounds().width();
    const double at = w > 0 ? mainScroll_->contentOffset().x / w : 0;
    const auto lo = static_cast<std::int64_t>(std::floor(at)) - kLoadedNeighbours;
    const auto hi = static_cast<std::int64_t>(std::ceil(at)) + kLoadedNeighbours;
    std::weak_ptr<ImagePreview> weak = std::static_pointer_cast<ImagePreview>(self());
    for (size_t i = 0; i < pages.size(); ++i) {
        const bool near = std::int64_t(i) >= lo && std::int64_t(i) <= hi;
        // This runs on each scroll event; pages whose state is unchanged must cost nothing.
        if (near == shown_[i]) continue;
        shown_[i] = near;
        std::shared_ptr<PreImageView> view;
        for (auto& v : pages[i]->subviews())
            if ((view = std::dynamic_pointer_cast<PreImageView>(v))) break;
        if (!view) continue;
        if (!near) {
            view->setImage(nullptr);
            continue;
        }
        auto picture = pictures_[i];
        if (auto full = picture->image()) {
            view->setImage(full);
            continue;
        }
        // The preview stands in until the load answers. The callback holds the views weakly but
        // the picture strongly, so it can compare it with the one now in pictures_.
        view->setImage(picture->preview());
        std::weak_ptr<PreImageView> weakView = view;
        picture->load([weak, weakView, picture, i](ImagePtr image) {
            auto me = weak.lock();
            auto v = weakView.lock();
            // Only while the page is still near and still shows this picture.
            if (!me || !v || !image || i >= me->shown_.size() || !me->shown_[i] || i >= me->pictures_.size() ||
                me->pictures_[i] != picture)
                return;
            v->setImage(image);
        });
    }
}

// The page scroll views share this delegate, and panning inside a zoomed page does not change
// which pages are near.
void ImagePreview::scrollViewDidScroll(ScrollView& sv) {
    if (&sv == mainScroll_.get()) updateShownPages();
}

void ImagePreview::report() {
    auto d = delegate.lock();
    if (!d || !d->implementsReturnCurrentIndex() || files_.empty()) return;
    const auto n = static_cast<std::int64_t>(files_.size());
    // A shorter list can leave currentPage past its end: page 5 of a new list of 3 becomes 3
    // before it is used as an index.
    if (currentPage > n) currentPage = n;
    if (currentPage < 1) currentPage = 1;
    d->ReturnCurrentIndex(currentPage, n, files_[size_t(currentPage - 1)]);
}

void ImagePreview::scrollAddImage(const YYPhotoBrowserImagePtr& image, const std::shared_ptr<ScrollView>& page) {
    const double pw = page->bounds().width(), ph = page->bounds().height();
    page->setContentSize({pw, ph});
    page->bounces = false;
    page->setZoomScale(1);
    page->minimumZoomScale = 1;
    page->maximumZoomScale = 2.5;
    page->bouncesZoom = true;
    page->showsHorizontalScrollIndicator = false;
    page->showsVerticalScrollIndicator = false;
    if (auto me = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this())) page->delegate = me;
    mainScroll()->addSubview(page);
    // A picture without a known width gets the whole page as its frame; otherwise the fitted size
    // is centred, so a width of 200 in a page of 400 starts at x 100.
    Size size = image && image->size().width > 0 ? fittedSize(image->size(), {pw, ph}) : Size{pw, ph};
    auto v = std::make_shared<PreImageView>(Rect{(pw - size.width) / 2, (ph - size.height) / 2, size.width, size.height});
    page->addSubview(v);
}

void ImagePreview::ScrollToIndex(std::int64_t index) {
    auto& main = mainScroll();
    // An index past either end shows the nearest page; an empty list shows nothing.
    if (files_.empty()) return;
    // The index counts from 0 here, unlike currentPage.
    index = std::clamp<std::int64_t>(index, 0, std::int64_t(files_.size()) - 1);
    if (main->bounds().width() != bounds().width())
        main->setFrame({0, 0, bounds().width(), bounds().height()});
    const double w = main->bounds().width();
    main->setContentOffset({w * double(index), 0}, false);
    // The page is read back from the offset the scroll view now has, so both agree. With no width
    // yet, currentPage keeps its value.
    if (w > 0) currentPage = pageAt(main->contentOffset().x, w);
    updateShownPages();
    report();
}

void ImagePreview::scrollViewDidEndDecelerating(ScrollView& sv) {
    if (&sv != mainScroll_.get()) return;
    const double w = sv.bounds().width();
    if (w <= 0) return;
    auto page = pageAt(sv.contentOffset().x, w);
    // A swipe that falls back to the same page is not reported again.
    if (page == currentPage) return;
    currentPage = page;
    auto d = delegate.lock();
    if (files_.empty() || !d || !d->implementsReturnCurrentIndex() || currentPage > std::int64_t(files_.size()) ||
        currentPage < 1)
        return;
    d->ReturnCurrentIndex(currentPage, std::int64_t(files_.size()), files_[size_t(currentPage - 1)]);
}

// Returning null for the pager keeps it from zooming; only the pages zoom, through their image
// view.
ViewPtr ImagePreview::viewForZoomingInScrollView(ScrollView& sv) {
    if (&sv == mainScroll_.get()) return nullptr;
    for (auto& v : sv.subviews())
        if (auto p = std::dynamic_pointer_cast<PreImageView>(v); p && p->canZoom) return p;
    return nullptr;
}

// Centres a picture smaller than its page. The picture's own position is subtracted because it
// already moves it: with 600 of height, 400 of content and the picture at y 50, the top inset is
// 100 - 50 = 50.
void ImagePreview::centreContent(ScrollView& sv) {
    auto v = viewForZoomingInScrollView(sv);
    if (!v) return;
    auto f = v->frame();
    double top = std::max((sv.bounds().height() - sv.contentSize().height) / 2, 0.0) - f.y();
    double left = std::max((sv.bounds().width() - sv.contentSize().width) / 2, 0.0) - f.x();
    sv.contentInset = EdgeInsets{top, left, 0, 0};
}

void ImagePreview::scrollViewDidZoom(ScrollView& sv) { centreContent(sv); }
void ImagePreview::scrollViewDidEndZooming(ScrollView& sv, View*, double) { centreContent(sv); }

void ImagePreview::layoutSubviews() {
    View::layoutSubviews();
    // The control may be laid out after its pages were built: rebuild at the new size.
    if (mainScroll_ && !files_.empty()) {
        auto pages = pageViews();
        if (!pages.empty() && (pages.front()->bounds().width() != bounds().width() ||
                               pages.front()->bounds().height() != bounds().height())) {
            // The page is saved first, since ReloadUI may change currentPage and builds the pager
            // anew. The new pages have the size of the bounds, so the next layout pass does not
            // rebuild them.
            const auto page = currentPage;
            ReloadUI();
            ScrollToIndex(page - 1);
        }
    }
}
