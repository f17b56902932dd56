/*
 * Lays the pictures side by side in a paging scroll view, each in a page that can be zoomed,
 * tapped or pulled. The outer view's offset decides which pages hold an image, and each page loads
 * its own, showing a preview meanwhile. Inside a page, the zoom scroll view's drag drives the
 * pull, which moves a copy of the picture and keeps its starting values in one static shared by
 * the pages. Taps, pull progress and releases pass from page to browser to the browser's delegate.
 * Both views are built through make(), since their set-up needs a shared pointer to themselves.
 */
#include "documents/YYPhotoBrowserViews.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Device.h"
#include "platform/uikit/Spring.h"

using namespace uikit;

namespace {

Size screenSize() { return DeviceProfile::current().screenSize; }

// The state of the one pull that can run at a time, shared by all pages.
struct PullState {
    // The zero point doubles as the "not started" mark: doPan() takes the next movement as a new
    // start whenever it finds it here.
    Point begin;         // (0, 0): no pull
    double W = 0, H = 0;  // the picture's size at the start
    double y0 = 0;       // its top
    double ox = 0;       // the zoom scroll view's horizontal offset
    double cx = 0;       // the picture's centre x
    double f = 1;        // how much faster than the finger the picture moves
    double lastY = 0;    // y of the previous counted movement
};
PullState& pull() {
    static PullState s;
    return s;
}
bool isZero(Point p) { return p.x == 0 && p.y == 0; }

// Top of a picture centred on the screen: height 600 on a screen of 800 gives 100, and one as tall
// as the screen or taller gives 0.
double topFor(double height) {
    const double sh = screenSize().height;
    return height < sh ? (sh - height) / 2 : 0;
}

}  // namespace

// ---- YYPhotoBrowserSubScrollView ----

YYPhotoBrowserSubScrollView::YYPhotoBrowserSubScrollView(const Rect& frame) : View(frame) {}

// setup() runs after make_shared because self() has no owning pointer to share while the
// constructor is still running.
std::shared_ptr<YYPhotoBrowserSubScrollView> YYPhotoBrowserSubScrollView::make(const Rect& frame,
                                                                               YYPhotoBrowserImagePtr image) {
    auto v = std::make_shared<YYPhotoBrowserSubScrollView>(frame);
    v->imageNamed = std::move(image);
    v->setup();
    return v;
}

void YYPhotoBrowserSubScrollView::setup() {
    // The recognizers belong to this view and hold these handlers, so a strong pointer in them
    // would form a cycle and keep the page alive.
    std::weak_ptr<YYPhotoBrowserSubScrollView> weak = std::static_pointer_cast<YYPhotoBrowserSubScrollView>(self());
    doubleTap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock(); me && g.state() == GestureState::Ended) me->doDoubleTap(g.locationInView(me.get()));
    });
    doubleTap->numberOfTapsRequired = 2;
    doubleTap->numberOfTouchesRequired = 1;
    addGestureRecognizer(doubleTap);
    singleTap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock(); me && g.state() == GestureState::Ended) me->doSingleTap();
    });
    singleTap->numberOfTapsRequired = 1;
    singleTap->numberOfTouchesRequired = 1;
    // Without this the first tap of a double tap would already count as a single tap.
    singleTap->requireToFail(doubleTap);
    addGestureRecognizer(singleTap);
    setBackgroundColor(Color::clear());
    mainScrollView();
}

// Built on first use, and setup() asks for it at once. The layout needs only the picture's known
// size, so it is complete before any image is decoded.
const std::shared_ptr<ScrollView>& YYPhotoBrowserSubScrollView::mainScrollView() {
    if (!mainScrollView_) {
        const Size s = screenSize();
        auto sv = std::make_shared<ScrollView>(Rect{0, 0, s.width, s.height});
        mainScrollView_ = sv;
        sv->delegate = std::static_pointer_cast<YYPhotoBrowserSubScrollView>(self());
        sv->setBackgroundColor(Color::clear());
        sv->setClipsToBounds(true);
        sv->showsHorizontalScrollIndicator = false;
        sv->showsVerticalScrollIndicator = false;
        // Lets a picture shorter than the screen be dragged past its top. The pull starts from
        // that negative offset, so without the bounce such a page could not be pulled.
        sv->alwaysBounceVertical = true;
        sv->alwaysBounceHorizontal = true;
        sv->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        addSubview(sv);
        auto& iv = mainImageView();
        const Size is = imageNamed ? imageNamed->size() : Size{};
        // The picture fills the screen's width and keeps its aspect; a missing picture or one
        // without a width gets height 0.
        const double h = is.width > 0 ? is.height / is.width * s.width : 0;
        iv->setFrame({0, 0, s.width, h});
        sv->addSubview(iv);
        sv->setContentSize(iv->frame().size);
        iv->setCenter(centerOfScrollViewContent(*sv));
        sv->maximumZoomScale = 5;
        sv->minimumZoomScale = 1;
        sv->setZoomScale(1);
        sv->setContentOffset({0, 0});
    }
    return mainScrollView_;
}

const std::shared_ptr<ImageView>& YYPhotoBrowserSubScrollView::mainImageView() {
    if (!mainImageView_) {
        mainImageView_ = std::make_shared<ImageView>();
        mainImageView_->setContentMode(ContentMode::ScaleAspectFill);
        mainImageView_->setClipsToBounds(true);
        mainImageView_->setBackgroundColor(Color::clear());
    }
    return mainImageView_;
}

// Gives the page its image or takes it away, and leaves the frames alone. A call that changes
// nothing returns at once, so the browser can repeat it on each scroll step without starting
// another load.
void YYPhotoBrowserSubScrollView::setShowsImage(bool shows) {
    if (shows == showsImage_) return;
    showsImage_ = shows;
    // Each change gets a new number. If the page is shown (1), hidden (2) and shown again (3), the
    // callback of the first load carries 1 and is dropped, while that of the third is taken.
    const auto generation = ++loadGeneration_;
    if (!shows || !imageNamed) {
        mainImageView()->setImage(nullptr);
        if (moveImage) moveImage->setImage(nullptr);
        return;
    }
    if (auto full = imageNamed->image()) {
        mainImageView()->setImage(full);
        return;
    }
    // The preview stays up until the load delivers, and remains if the load delivers null.
    mainImageView()->setImage(imageNamed->preview());
    std::weak_ptr<YYPhotoBrowserSubScrollView> weak = std::static_pointer_cast<YYPhotoBrowserSubScrollView>(self());
    imageNamed->load([weak, generation](ImagePtr image) {
        auto me = weak.lock();
        // Ignore a picture that arrives after the page went away from the screen.
        if (!me || !image || me->loadGeneration_ != generation || !me->showsImage_) return;
        me->mainImageView()->setImage(image);
        if (me->moveImage) me->moveImage->setImage(image);
    });
}

// The centre that keeps the picture in the middle when it is smaller than the view. Content of 400
// x 600 in a view of 400 x 800 gives (200, 400); zoomed to 800 x 1200 there is no slack and it
// gives (400, 600), half the content.
Point YYPhotoBrowserSubScrollView::centerOfScrollViewContent(ScrollView& sv) const {
    const Rect b = sv.bounds();
    const Size c = sv.contentSize();
    const double dx = b.width() > c.width ? (b.width() - c.width) / 2 : 0;
    const double dy = b.height() > c.height ? (b.height() - c.height) / 2 : 0;
    return {c.width / 2 + dx, c.height / 2 + dy};
}

ViewPtr YYPhotoBrowserSubScrollView::viewForZoomingInScrollView(ScrollView&) { return mainImageView(); }

// Keeps the start of a pinch from being taken for a pull: scroll callbacks are ignored until the
// first zoom step clears the flag.
void YYPhotoBrowserSubScrollView::scrollViewWillBeginZooming(ScrollView&, View*) { doingZoom = true; }

void YYPhotoBrowserSubScrollView::scrollViewDidZoom(ScrollView& sv) {
    // Zooming changes the content size, so the picture has to be centred afresh at each step.
    mainImageView()->setCenter(centerOfScrollViewContent(sv));
    doingZoom = false;
}

void YYPhotoBrowserSubScrollView::doDoubleTap(Point t) {
    auto& sv = mainScrollView();
    if (sv->zoomScale() <= 1) {
        const Point o = sv->contentOffset();
        // A target of 10 points asks for far more than the maximum scale, so the zoom stops at
        // that maximum, 5.
        sv->zoomToRect({t.x + o.x, t.y + o.y, 10, 10}, true);
    } else {
        sv->setZoomScale(1, true);
    }
}

// Reports where the picture stands within the page, scrolling included. Unzoomed at 400 x 600 on a
// 400 x 800 screen it is (0, 100, 400, 600); zoomed to 800 x 1200 with the offset at (100, 300) it
// is (-100, -300, 800, 1200).
void YYPhotoBrowserSubScrollView::doSingleTap() {
    auto& sv = mainScrollView();
    const Rect f = mainImageView()->frame();
    const Point o = sv->contentOffset();
    const Rect frame{-o.x, topFor(f.height()) - o.y, f.width(), f.height()};
    if (auto d = delegate.lock()) d->YYPhotoBrowserSubScrollViewDoSingleTapWithImageFrame(frame);
}

Point YYPhotoBrowserSubScrollView::pullBeginPoint() { return pull().begin; }

void YYPhotoBrowserSubScrollView::setComProprotion(double p) {
    comProprotion_ = p;
    if (auto d = delegate.lock()) d->YYPhotoBrowserSubScrollViewDoingDownDrag(p);
}

// Takes the measurements that doPan() and endPan() work from, so s.begin must be set first. For
// 400 x 600 on a 400 x 800 screen: y0 is 100, cx is 200 and f is 1.3. Zoomed to 800 wide and
// scrolled 100 to the right, cx is 400 - 100 = 300, the centre as seen on the screen.
void YYPhotoBrowserSubScrollView::saveFrameBeginPan() {
    auto& s = pull();
    const Rect f = mainImageView()->frame();
    s.W = f.width();
    s.H = f.height();
    s.y0 = topFor(s.H);
    s.ox = mainScrollView()->contentOffset().x;
    s.cx = s.W / 2 - s.ox;
    s.f = s.H / 2000 + 1;
    s.lastY = s.begin.y;
}

// With needBack false the browser only hides (begin) or shows again (end) the other pages; the
// empty rectangle is not used.
void YYPhotoBrowserSubScrollView::noticeDelegateBeginOrEndDrag(bool begin) {
    if (auto d = delegate.lock()) d->YYPhotoBrowserSubScrollViewDoDownDrag(begin, *this, false, Rect{});
}

void YYPhotoBrowserSubScrollView::dropMoveImage() {
    if (moveImage) moveImage->removeFromSuperview();
    moveImage.reset();
}

void YYPhotoBrowserSubScrollView::scrollViewDidScroll(ScrollView& sv) {
    if (doingZoom) return;
    // A drag past the top starts the pull. Once it runs, doingPan keeps it fed even when the
    // offset is no longer negative.
    if (sv.contentOffset().y < 0 || doingPan) doPan(*sv.panGestureRecognizer());
}

// One step of the pull, driven by scroll callbacks. The first step hides the picture and puts a
// copy in its place; later steps move and shrink that copy until endPan() decides what becomes of
// it.
void YYPhotoBrowserSubScrollView::doPan(PanGestureRecognizer& pan) {
    auto& s = pull();
    // The bounce after the finger lifts still reports negative offsets; returning here keeps it
    // from starting a new pull. The copy is left alone, because endPan() may still be springing it
    // back.
    if (pan.state() == GestureState::Ended || pan.state() == GestureState::Possible) {
        s.begin = {};
        doingPan = false;
        return;
    }
    // The state before the clean-up is remembered, so that an ordinary pinch with no pull behind
    // it neither touches the picture nor tells the browser.
    if (pan.numberOfTouches() > 1 || doingZoom) {
        // A second finger or a pinch abandons the pull.
        const bool wasPulling = doingPan || moveImage;
        dropMoveImage();
        doingPan = false;
        s.begin = {};
        if (wasPulling) {
            mainImageView()->setHidden(false);
            noticeDelegateBeginOrEndDrag(false);
        }
        return;
    }
    const Point loc = pan.locationInView(this);
    if (isZero(s.begin)) {
        // The start point goes in before saveFrameBeginPan(), which copies its y as the first
        // lastY.
        s.begin = loc;
        doingPan = true;
        mainImageView()->setHidden(true);
        saveFrameBeginPan();
        noticeDelegateBeginOrEndDrag(true);
    }
    // Tested apart from the start of the pull, since a new pull can catch a copy that is still
    // springing back and then goes on with it. The copy sits in the page, not in the scroll view,
    // so scrolling and zooming do not shift it.
    if (!moveImage) {
        moveImage = std::make_shared<ImageView>();
        moveImage->setImage(mainImageView()->image());
        moveImage->setContentMode(ContentMode::ScaleAspectFill);
        moveImage->setClipsToBounds(true);
        moveImage->setBackgroundColor(Color::clear());
        moveImage->setFrame({s.cx - s.W / 2, s.y0, s.W, s.H});
        addSubview(moveImage);
    }
    // Compared with the last counted movement, so the flag tells which way the finger was going,
    // not whether it is below the start. Pulled far down and then moved back up, it is false and a
    // release returns the picture.
    directionIsDown = loc.y > s.lastY;
    const double dy = loc.y - s.begin.y;
    // Under 50 points, or more sideways than up or down, the movement is not counted: the copy
    // stays where it is, lastY keeps its value, and a release now springs back.
    if (std::fabs(dy) < 50 || std::fabs(loc.x - s.begin.x) > std::fabs(dy)) {
        directionIsDown = false;
        return;
    }
    s.lastY = loc.y;
    // Full progress comes at 350 points. At 175 it is 0.5 and the size is 1 - 0.35 = 65 percent,
    // so 400 x 600 becomes 260 x 390; from 350 on it stays at 30 percent, 120 x 180. Above the
    // starting point the copy keeps its full size.
    const double p = std::min(dy / 350, 1.0);
    setComProprotion(p);
    double w = s.W, h = s.H;
    if (loc.y > s.begin.y) {
        w = s.W - p * 0.7 * s.W;
        h = s.H - p * 0.7 * s.H;
    }
    const double centreX = loc.x - s.begin.x + s.cx;
    // Continuing with 175 points straight down, y0 100, cx 200 and f 1.3: x is 200 - 130 = 70 and
    // y is 175 * 1.3 + 100 = 327.5.
    moveImage->setFrame({centreX - w / 2, dy * s.f + s.y0, w, h});
}

void YYPhotoBrowserSubScrollView::scrollViewWillEndDragging(ScrollView&, Point, Point&) { endPan(); }

// Ends the pull when the finger lifts. Moving down, it asks the browser to go back, starting from
// the copy's present frame; otherwise the copy springs to its starting place and the real picture
// takes over again.
void YYPhotoBrowserSubScrollView::endPan() {
    if (!moveImage) return;  // no pull ran in this drag
    if (directionIsDown) {
        // Converted to window coordinates, because the receiver does not know this page's own. The
        // copy stays in place and the real picture stays hidden.
        const Rect frame = moveImage->convertRect(moveImage->bounds(), nullptr);
        if (auto d = delegate.lock()) d->YYPhotoBrowserSubScrollViewDoDownDrag(false, *this, true, frame);
        return;
    }
    std::weak_ptr<YYPhotoBrowserSubScrollView> weak = std::static_pointer_cast<YYPhotoBrowserSubScrollView>(self());
    // Progress returns to 0 inside the animation block, so what the delegate changes in response
    // is animated too.
    View::animate(0.35, [&] { setComProprotion(0); });
    const auto& s = pull();
    const Rect back{s.cx - s.W / 2, s.y0, s.W, s.H};
    const double ox = s.ox;
    auto moving = moveImage;
    SpringAnimation::animateFrame(moveImage, moveImage->frame(), back, 0, 20, 0, [weak, moving, ox](bool) {
        auto me = weak.lock();
        // A newer pull took over the moving copy: leave it to that one.
        if (!me || me->moveImage != moving || me->doingPan) return;
        // The scroll view returns to its horizontal place before the real picture is shown, so the
        // picture appears where the copy came to rest.
        me->mainScrollView()->setContentOffset({ox, 0});
        pull().begin = {};
        me->noticeDelegateBeginOrEndDrag(false);
        me->moveImage->setHidden(true);
        me->dropMoveImage();
        me->mainImageView()->setHidden(false);
    });
}

// ---- YYPhotoBrowserMainScrollView ----

YYPhotoBrowserMainScrollView::YYPhotoBrowserMainScrollView(const Rect& frame) : View(frame) {}

std::shared_ptr<YYPhotoBrowserMainScrollView> YYPhotoBrowserMainScrollView::make(
    const Rect& frame, std::vector<YYPhotoBrowserImagePtr> images, std::int64_t index) {
    auto b = std::make_shared<YYPhotoBrowserMainScrollView>(frame);
    b->imageNameArray = std::move(images);
    b->currentIndex = index;
    b->reloadImages();
    return b;
}

std::shared_ptr<YYPhotoBrowserMainScrollView> YYPhotoBrowserMainScrollView::make(const Rect& frame,
                                                                                 const std::vector<ImagePtr>& images,
                                                                                 std::int64_t index) {
    return make(frame, YYPhotoBrowserImage::withImages(images), index);
}

const std::shared_ptr<ScrollView>& YYPhotoBrowserMainScrollView::mainScrollView() {
    if (!mainScrollView_) {
        mainScrollView_ = std::make_shared<ScrollView>();
        mainScrollView_->delegate = std::static_pointer_cast<YYPhotoBrowserMainScrollView>(self());
        mainScrollView_->pagingEnabled = true;
        mainScrollView_->showsHorizontalScrollIndicator = false;
        mainScrollView_->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        mainScrollView_->setBackgroundColor(Color::clear());
        addSubview(mainScrollView_);
    }
    return mainScrollView_;
}

// Pages in the order they were added, which updateShownImages() relies on: position i is picture
// i. The list is a copy, so pages can be removed while walking it.
std::vector<std::shared_ptr<YYPhotoBrowserSubScrollView>> YYPhotoBrowserMainScrollView::pageViews() const {
    std::vector<std::shared_ptr<YYPhotoBrowserSubScrollView>> out;
    if (!mainScrollView_) return out;
    for (auto& v : mainScrollView_->subviews())
        if (auto p = std::dynamic_pointer_cast<YYPhotoBrowserSubScrollView>(v)) out.push_back(p);
    return out;
}

// Rebuilds all pages from imageNameArray. It has to run again after the list or the bounds change,
// since positions and sizes are worked out here.
void YYPhotoBrowserMainScrollView::reloadImages() {
    auto& sv = mainScrollView();
    const double W = bounds().width(), H = bounds().height();
    const auto n = static_cast<std::int64_t>(imageNameArray.size());
    // The empty list is handled apart because std::clamp is undefined when its upper bound, here
    // -1, lies below the lower one.
    currentIndex = n == 0 ? 0 : std::clamp<std::int64_t>(currentIndex, 0, n - 1);
    // The scroll view is one gap wider than a page, so a paging step equals the distance between
    // pages and each page comes to rest flush with the left edge. The content height of 0 leaves
    // the outer view nothing to scroll vertically.
    sv->setFrame({0, 0, W + kGap, H});
    sv->setClipsToBounds(false);
    sv->setContentSize({(W + kGap) * double(n), 0});
    for (auto& p : pageViews()) p->removeFromSuperview();
    auto me = std::static_pointer_cast<YYPhotoBrowserMainScrollView>(self());
    for (std::int64_t i = 0; i < n; ++i) {
        auto page = YYPhotoBrowserSubScrollView::make({(W + kGap) * double(i), 0, W, H}, imageNameArray[size_t(i)]);
        sv->addSubview(page);
        page->delegate = me;
        // Counted from 1, so no page shares the tag 0 of a view without one. The browser tells the
        // pulled page from the others by it.
        page->tag = int(i + 1);
    }
    sv->setContentOffset({(W + kGap) * double(currentIndex), 0});
    updateShownImages();
}

// Decides from the scroll offset which pages hold an image. Between two pages both count as on
// screen: at 1.5, floor and ceil give 1 and 2, and the range is then widened by kLoadedNeighbours
// on each side.
void YYPhotoBrowserMainScrollView::updateShownImages() {
    const double pitch = bounds().width() + kGap;
    const double at = pitch > 0 && mainScrollView_ ? mainScrollView_->contentOffset().x / pitch : 0;
    const auto lo = static_cast<std::int64_t>(std::floor(at)) - kLoadedNeighbours;
    const auto hi = static_cast<std::int64_t>(std::ceil(at)) + kLoadedNeighbours;
    // Pages leaving first, so that the cache holds the ones coming.
    auto pages = pageViews();
    for (size_t i = 0; i < pages.size(); ++i)
        if (std::int64_t(i) < lo || std::int64_t(i) > hi) pages[i]->setShowsImage(false);
    // The page on screen first, then its neighbours.
    const auto centre = static_cast<std::int64_t>(std::llround(at));
    // A bounce past either end can put the centre or the range outside the list, hence the bounds
    // tests here and in the loop below.
    if (centre >= 0 && centre < std::int64_t(pages.size())) pages[size_t(centre)]->setShowsImage(true);
    for (auto i = std::max<std::int64_t>(lo, 0); i <= hi && i < std::int64_t(pages.size()); ++i)
        pages[size_t(i)]->setShowsImage(true);
}

void YYPhotoBrowserMainScrollView::scrollViewDidScroll(ScrollView& sv) {
    if (&sv == mainScrollView_.get()) updateShownImages();
}

// currentIndex changes here, once paging has come to rest, and not during the scroll. The view's
// width already includes the gap, so the offset divided by it is the page number.
void YYPhotoBrowserMainScrollView::scrollViewDidEndDecelerating(ScrollView& sv) {
    if (&sv != mainScrollView_.get() || imageNameArray.empty()) return;
    const double w = sv.bounds().width();
    if (w <= 0) return;
    const auto n = static_cast<std::int64_t>(imageNameArray.size());
    currentIndex = std::clamp<std::int64_t>(static_cast<std::int64_t>(sv.contentOffset().x / w), 0, n - 1);
    updateShownImages();
    if (auto d = delegate.lock()) d->YYPhotoBrowserMainScrollViewChangeCurrentIndex(currentIndex);
}

void YYPhotoBrowserMainScrollView::YYPhotoBrowserSubScrollViewDoSingleTapWithImageFrame(Rect imageFrame) {
    if (auto d = delegate.lock()) d->YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(imageFrame);
}

// A release that goes back is passed on and leaves the other pages as they are. Otherwise flag
// hides the neighbours at the start of a pull and shows them again at its end.
void YYPhotoBrowserMainScrollView::YYPhotoBrowserSubScrollViewDoDownDrag(bool flag, YYPhotoBrowserSubScrollView& view,
                                                                        bool needBack, Rect imageFrame) {
    if (needBack) {
        if (auto d = delegate.lock()) d->YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(imageFrame);
        return;
    }
    // While a page is pulled, nothing shows beside it.
    for (auto& p : pageViews())
        if (p->tag != view.tag) p->setHidden(flag);
}

void YYPhotoBrowserMainScrollView::YYPhotoBrowserSubScrollViewDoingDownDrag(double progress) {
    if (auto d = delegate.lock()) d->YYPhotoBrowserMainScrollViewDoingDownDrag(progress);
}
