// The image browser: its pages and offsets, the pull-down's progress and its
// close-or-spring-back rule, taps and zoom, the lazy loading of page files,
// and the zoom transition's frames on the virtual clock.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "documents/YYPhotoBrowserTranslation.h"
#include "documents/YYPhotoBrowserViews.h"
#include "library/lists/VQImageLoader.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/GestureArbiter.h"
#include "platform/uikit/Spring.h"
#include "tests/uikit/UiTest.h"

using namespace uikit;

namespace {

// show() gives the browser this rectangle, and the expected frames below are worked out from the
// same two numbers.
constexpr double kW = 390, kH = 844;  // the notched phone

ImagePtr picture(int w, int h) { return Image::fromColor(Color::rgb255(200, 10, 10), {double(w), double(h)}); }

// Keeps the delegate calls in the order they came, so a test can check the last value as well as
// that a call was never made.
struct Reports : YYPhotoBrowserMainScrollViewDelegate {
    std::vector<std::int64_t> pages;
    std::vector<double> progress;
    std::vector<Rect> taps, closes;
    void YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(Rect f) override { taps.push_back(f); }
    void YYPhotoBrowserMainScrollViewChangeCurrentIndex(std::int64_t i) override { pages.push_back(i); }
    void YYPhotoBrowserMainScrollViewDoingDownDrag(double p) override { progress.push_back(p); }
    void YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(Rect f) override { closes.push_back(f); }
};

class PhotoBrowserTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The picture cache is static and outlives a test, so it is emptied here for tests that
        // count its entries from 0.
        YYPhotoBrowserImage::clearCache();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        reports = std::make_shared<Reports>();
    }
    void TearDown() override {
        // Pending loads are run before the cache is cleared below. The other way round, a load
        // that finished late could put a picture back for the next test.
        foundation::drainForTests();
        GestureArbiter::resetAll();
        window.reset();
        YYPhotoBrowserImage::clearCache();
        UiTest::TearDown();
    }
    std::shared_ptr<YYPhotoBrowserMainScrollView> show(std::vector<YYPhotoBrowserImagePtr> images, std::int64_t index) {
        auto b = YYPhotoBrowserMainScrollView::make({0, 0, kW, kH}, std::move(images), index);
        // The delegate is set before the browser joins the window, so a report sent during the
        // first layout would be recorded too.
        b->delegate = reports;
        window->addSubview(b);
        idle();
        return b;
    }
    // One finger along the points, 20 ms apart.
    void touchPath(const std::vector<Point>& points) {
        // The times are worked out from one starting value, so the speed of the finger depends on
        // the points and not on how fast the test runs.
        double t = foundation::Clock::monotonic();
        // The path must hold at least one point, since front() and back() are read unchecked.
        GestureArbiter::touch(*window, TouchPhase::Began, points.front(), t);
        for (size_t i = 1; i < points.size(); ++i)
            GestureArbiter::touch(*window, TouchPhase::Moved, points[i], t + 0.02 * double(i));
        // The finger lifts at the last point, 20 ms after the last move. With four points the
        // moves come at 0.02, 0.04 and 0.06 s and the end at 0.08 s.
        GestureArbiter::touch(*window, TouchPhase::Ended, points.back(), t + 0.02 * double(points.size()));
        idle();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Reports> reports;
};

TEST_F(PhotoBrowserTest, PagesSitOnePitchApartAndAnIndexOutsideTheListIsClamped) {
    auto b = show(YYPhotoBrowserImage::withImages({picture(100, 200), picture(100, 50), picture(10, 10), picture(300, 300),
                                                   picture(20, 40)}),
                  3);
    auto pages = b->pageViews();
    ASSERT_EQ(pages.size(), 5u);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages are one screen wide with a gap of 20 points, a pitch of 410: they start at 0, 410,
        // 820, 1230 and 1640.
        EXPECT_EQ(pages[i]->frame(), (Rect{(kW + 20) * double(i), 0, kW, kH}));
        EXPECT_EQ(pages[i]->tag, int(i) + 1);
    }
    EXPECT_EQ(b->mainScrollView()->contentOffset().x, 3 * (kW + 20));
    // The gap after the last page counts too: 5 * 410 = 2050. This lets the last page rest at
    // offset 1640 like the others.
    EXPECT_EQ(b->mainScrollView()->contentSize().width, 5 * (kW + 20));
    // The picture fills the width and is centred vertically.
    auto iv = pages[0]->mainImageView();
    // A 100 x 200 picture scaled to 390 wide is 780 high, which leaves (844 - 780) / 2 = 32 points
    // above it.
    EXPECT_EQ(iv->frame(), (Rect{0, (kH - 780) / 2, kW, 780}));

    // Setting the field does nothing to the index by itself here. The clamp is checked after
    // reloadImages(), which brings 9 down to 4, the last of five.
    b->currentIndex = 9;
    b->reloadImages();
    EXPECT_EQ(b->currentIndex, 4);
    EXPECT_EQ(b->mainScrollView()->contentOffset().x, 4 * (kW + 20));

    // An empty list has no last index to clamp to. The index must become 0, not size - 1.
    b->imageNameArray.clear();
    b->reloadImages();
    EXPECT_EQ(b->currentIndex, 0);
    EXPECT_TRUE(b->pageViews().empty());
    EXPECT_EQ(b->mainScrollView()->contentSize().width, 0);
    // Reloading and clamping are not page changes made by the user, so the delegate hears nothing
    // of them.
    EXPECT_TRUE(reports->pages.empty() && reports->taps.empty());
}

TEST_F(PhotoBrowserTest, ASidewaysSwipePagesAndReportsTheNewIndex) {
    auto b = show(YYPhotoBrowserImage::withImages({picture(100, 100), picture(100, 100), picture(100, 100)}), 0);
    // The finger goes 240 points left and only 5 down, so the movement belongs to paging and not
    // to the pull. 240 is also more than half the 410-point pitch.
    window->drag({300, 400}, {60, 405});
    advance(0.5);
    EXPECT_EQ(b->currentIndex, 1);
    EXPECT_EQ(reports->pages, (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(reports->progress.empty());  // no pull started
}

TEST_F(PhotoBrowserTest, APullClosesOnlyWhenItEndsMovingDown) {
    // Each path's second point is where the pull starts, so "down 100" is 412 - 312. Progress is
    // that distance over 350, no more than 1: the last path travels 700 - 212 = 488 and reports 1.
    // A pull that springs back ends with a report of 0.
    struct Case {
        const char* name;
        std::vector<Point> path;
        bool closes;
        double lastProgress;  // the last report
    } cases[] = {
        // The pull starts where the pan is recognised (12 points in), and distances count from there.
        {"down 100", {{195, 300}, {195, 312}, {195, 362}, {195, 412}}, true, 100.0 / 350},
        {"down 40", {{195, 300}, {195, 312}, {195, 332}, {195, 352}}, false, 0},
        {"down 200, back to 120", {{195, 300}, {195, 312}, {195, 412}, {195, 512}, {195, 472}, {195, 432}}, false, 0},
        {"down, then mostly sideways", {{195, 300}, {195, 312}, {195, 392}, {195, 432}, {10, 437}}, false, 0},
        {"past the full distance", {{195, 200}, {195, 212}, {195, 400}, {195, 600}, {195, 700}}, true, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New reports for each case, so that the counts and the last progress don't include an
        // earlier path.
        reports = std::make_shared<Reports>();
        auto b = show(YYPhotoBrowserImage::withImages({picture(390, 390)}), 0);
        auto page = b->pageViews().at(0);
        // Distance alone doesn't decide. The third path ends 120 points down, further than the 100
        // that closes, but its last moves go up. The fourth ends 125 down, but its last move goes
        // 185 sideways and 5 down. The second moves down to the end but covers only 40.
        touchPath(c.path);
        ASSERT_FALSE(reports->progress.empty());
        EXPECT_NEAR(reports->progress.back(), c.lastProgress, 1e-9);
        // On a close the frame checked below is narrower by 0.7 of the progress: at 100 / 350 that
        // is 390 * (1 - 0.2) = 312 points, and at full progress 390 * 0.3 = 117.
        EXPECT_EQ(reports->closes.size(), c.closes ? 1u : 0u);
        if (c.closes) {
            // The shrunken copy's frame: 1 - 0.7 p of the width.
            EXPECT_NEAR(reports->closes[0].width(), kW * (1 - 0.7 * c.lastProgress), 1e-6);
        } else {
            // It springs back; once settled the picture shows again and the pull is over.
            ASSERT_TRUE(page->moveImage);
            // The moving copy already reads its final frame, before the clock is advanced. A
            // square picture 390 wide sits (844 - 390) / 2 = 227 points down.
            EXPECT_EQ(page->moveImage->frame(), (Rect{0, (kH - 390) / 2, 390, 390}));
            // The arguments are bounciness and speed. The extra 0.01 s steps past the moment of
            // settling, when the copy is dropped and the real picture comes back.
            advance(SpringAnimation::settleTime(0, 20) + 0.01);
            EXPECT_FALSE(page->moveImage);
            EXPECT_FALSE(page->mainImageView()->isHidden());
            // This point is static, so the page views share it. A value left behind would carry
            // over into the next case's pull.
            EXPECT_EQ(YYPhotoBrowserSubScrollView::pullBeginPoint(), (Point{0, 0}));
        }
        // The next case adds its own browser to the same window, and this one would otherwise stay
        // there with it.
        b->removeFromSuperview();
    }
}

TEST_F(PhotoBrowserTest, APullHidesTheOtherPagesUntilItEnds) {
    auto b = show(YYPhotoBrowserImage::withImages({picture(100, 100), picture(100, 100), picture(100, 100)}), 1);
    auto pages = b->pageViews();
    // The touches are sent one by one because touchPath also lifts the finger, and the hidden
    // pages can only be seen in the middle of a pull.
    double t = foundation::Clock::monotonic();
    GestureArbiter::touch(*window, TouchPhase::Began, {195, 300}, t);
    GestureArbiter::touch(*window, TouchPhase::Moved, {195, 340}, t + 0.02);
    GestureArbiter::touch(*window, TouchPhase::Moved, {195, 380}, t + 0.04);
    EXPECT_TRUE(pages[0]->isHidden() && pages[2]->isHidden());
    EXPECT_FALSE(pages[1]->isHidden());
    // The page itself stays visible while its picture is hidden, since the moving copy stands in
    // for the picture during the pull.
    EXPECT_TRUE(pages[1]->mainImageView()->isHidden());
    // The last move goes back up, from 380 to 360, so lifting the finger springs the picture back
    // instead of closing.
    GestureArbiter::touch(*window, TouchPhase::Moved, {195, 360}, t + 0.06);
    GestureArbiter::touch(*window, TouchPhase::Ended, {195, 360}, t + 0.08);
    advance(1);
    EXPECT_FALSE(pages[0]->isHidden() || pages[2]->isHidden());
    EXPECT_TRUE(reports->closes.empty());
}

TEST_F(PhotoBrowserTest, SingleTapReportsThePictureFrameAndDoubleTapZoomsInAndOut) {
    auto b = show(YYPhotoBrowserImage::withImages({picture(200, 100)}), 0);
    auto sv = b->pageViews().at(0)->mainScrollView();
    // y 422 is the middle of the 844-point screen, so the tap lands on the centred picture.
    window->tap({100, 422});
    advance(0.5);  // the single tap waits for the double tap to fail
    ASSERT_EQ(reports->taps.size(), 1u);
    // A 200 x 100 picture becomes 390 x 195, with its top at (844 - 195) / 2 = 324.5.
    EXPECT_EQ(reports->taps[0], (Rect{0, (kH - 195) / 2, kW, 195}));

    window->tap({100, 422});
    // 0.1 s is short enough for the two taps to count as a double tap, where the 0.5 s waits
    // elsewhere let a tap finish on its own.
    advance(0.1);
    window->tap({100, 422});
    advance(0.5);
    EXPECT_DOUBLE_EQ(sv->zoomScale(), 5);
    // Still the one report from the first tap: a double tap must not report a single tap as well,
    // or the bars would flip on zooming.
    EXPECT_EQ(reports->taps.size(), 1u);
    window->tap({100, 422});
    advance(0.1);
    window->tap({100, 422});
    advance(0.5);
    EXPECT_DOUBLE_EQ(sv->zoomScale(), 1);
}

TEST_F(PhotoBrowserTest, OnAZoomedPageADownwardDragScrollsTheContentBeforeAnyPull) {
    auto b = show(YYPhotoBrowserImage::withImages({picture(390, 844)}), 0);
    auto sv = b->pageViews().at(0)->mainScrollView();
    // At scale 3 the 390 x 844 picture measures 1170 x 2532. The vertical offset can then run from
    // 0 to 2532 - 844 = 1688.
    sv->setZoomScale(3);
    // 1000 lies well inside that range, so there is content above for a downward drag to reveal. A
    // drag that can still scroll must not start a pull.
    sv->setContentOffset({390, 1000});
    window->drag({195, 300}, {195, 500});
    EXPECT_LT(sv->contentOffset().y, 1000);
    EXPECT_TRUE(reports->progress.empty());
    EXPECT_TRUE(reports->closes.empty());
}

// Page files: JPEGs on disk, decoded only near the page on screen.
class LazyPagesTest : public PhotoBrowserTest {
protected:
    void SetUp() override {
        PhotoBrowserTest::SetUp();
        // The process id keeps test runs that go on at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("lumadoc-browser-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The base teardown comes first because it runs the pending loads and drops the window,
        // while the files those loads read still exist.
        PhotoBrowserTest::TearDown();
        // With an error code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string page(int i, int w, int h) {
        auto path = (dir / ("p" + std::to_string(i) + ".jpg")).string();
        // Height comes first, as cv::Mat takes rows before columns. The number i also changes the
        // colour, so the pages differ.
        cv::Mat m(h, w, CV_8UC3, cv::Scalar(i * 7 % 255, 90, 200));
        auto bytes = coreimage::Image::fromMat(m)->jpegData(0.8);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(LazyPagesTest, OnlyThePageOnScreenAndItsNeighboursHoldPictures) {
    std::vector<YYPhotoBrowserImagePtr> images;
    // Heights run from 160 to 171, one for each page, so a picture's height tells which file it
    // came from.
    for (int i = 0; i < 12; ++i) images.push_back(YYPhotoBrowserImage::withFile(page(i, 120, 160 + i), "", picture(5, 5)));
    EXPECT_EQ(images[3]->size(), (Size{120, 163}));  // known before any decode
    EXPECT_EQ(YYPhotoBrowserImage::cachedImageCount(), 0u);
    auto b = show(images, 6);
    foundation::drainForTests();
    auto pages = b->pageViews();
    for (int i = 0; i < 12; ++i) {
        // With index 6 on screen, pages 5, 6 and 7 hold pictures, and the other nine must have
        // none.
        const bool near = i >= 5 && i <= 7;
        EXPECT_EQ(pages[size_t(i)]->mainImageView()->image() != nullptr, near) << i;
        if (near) {
            EXPECT_EQ(pages[size_t(i)]->mainImageView()->image()->pixelHeight(), 160 + i);
        }
    }
    // Offset 4100 puts index 10 on screen. Pages 9 to 11 load, and 5 to 7 must let go of their
    // pictures, not merely stop being visible.
    b->mainScrollView()->setContentOffset({10 * (kW + 20), 0});
    foundation::drainForTests();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pages[size_t(i)]->mainImageView()->image() != nullptr, i >= 9 && i <= 11) << i;
    // The cache has a limit of its own, apart from what the page views hold, and paging must not
    // push it over that limit.
    EXPECT_LE(YYPhotoBrowserImage::cachedImageCount(), YYPhotoBrowserImage::kCacheCapacity);
}

// A camera page is held at the screen's width in pixels, not at its own
// size: paging holds a few screens of pixels, however large the photos.
TEST_F(LazyPagesTest, ACameraSizePageIsHeldAtTheScreensWidth) {
    const auto& device = DeviceProfile::current();
    // Points times scale gives pixels: at a scale of 3, for example, 390 points are 1170 pixels,
    // far fewer than the file's 2400.
    const int wide = int(std::lround(device.screenSize.width * device.scale));
    auto b = show({YYPhotoBrowserImage::withFile(page(0, 2400, 3200), "", picture(5, 5)),
                   YYPhotoBrowserImage::withFile(page(1, 300, 400), "", picture(5, 5))},
                  0);
    foundation::drainForTests();
    auto big = b->pageViews()[0]->mainImageView()->image();
    ASSERT_TRUE(big);
    // The screen's width with one pixel to spare.
    EXPECT_EQ(big->pixelWidth(), wide + 1);
    // The file's sides are 3 to 4, so the height is 4 / 3 of the width. One pixel of difference is
    // allowed for rounding.
    EXPECT_NEAR(big->pixelHeight(), (wide + 1) * 4 / 3.0, 1);
    // The frame is in points and follows from the picture's proportions, whatever pixel size is
    // held: 390 x 520.
    EXPECT_EQ(b->pageViews()[0]->mainImageView()->frame().size, (Size{kW, kW * 4 / 3}));
    // A page smaller than the screen keeps its own pixels.
    auto small = b->pageViews()[1]->mainImageView()->image();
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 300);
}

TEST_F(LazyPagesTest, AnUnreadableFileShowsTheFallbackAndKeepsItsPlace) {
    auto fallback = picture(50, 70);
    std::vector<YYPhotoBrowserImagePtr> images{YYPhotoBrowserImage::withFile(page(0, 80, 80), "", fallback),
                                               YYPhotoBrowserImage::withFile((dir / "missing.jpg").string(), "", fallback),
                                               YYPhotoBrowserImage::withFile(page(2, 80, 80), "", fallback)};
    EXPECT_FALSE(images[0]->isFallback());
    EXPECT_TRUE(images[1]->isFallback());
    // The size is the fallback's own, so the page is laid out for the picture it will really show.
    EXPECT_EQ(images[1]->size(), (Size{50, 70}));
    auto b = show(images, 1);
    foundation::drainForTests();
    EXPECT_EQ(b->pageViews().size(), 3u);
    // This compares pointers: the page must show the very fallback object it was given.
    EXPECT_EQ(b->pageViews()[1]->mainImageView()->image(), fallback);
}

// Page files that are not what they say: every reader of a page file goes
// through the capped reader of regular files, so none of them is waited on
// or read whole. The browser shows the fallback in their place, and the
// loader's header and decode give nothing.
TEST_F(LazyPagesTest, OutsideFilesInPlaceOfAPageShowTheFallbackAtOnce) {
    namespace fs = std::filesystem;
    // The copy starts with a real JPEG header, so looking at the first bytes alone would accept
    // it.
    const auto jpegHeaded = [&](const std::string& name) {
        fs::path p = dir / name;
        fs::copy_file(page(90, 400, 300), p);
        return p;
    };
    const fs::path fifo = dir / "fifo.jpg";
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A terabyte that starts as a real JPEG (sparse: it takes no room).
    const fs::path huge = jpegHeaded("huge.jpg");
    // The cast comes before the shift because 1 << 40 doesn't fit in an int. The size is 2 to the
    // 40th bytes, and the header is still valid.
    fs::resize_file(huge, std::uintmax_t(1) << 40);
    const fs::path folder = dir / "folder.jpg";
    fs::create_directory(folder);
    const fs::path zero = dir / "zero.jpg";
    // /dev/zero never ends, so reading until the end would never return. Behind a link, the file
    // has to be judged by what the link points to.
    fs::create_symlink("/dev/zero", zero);
    // A listening socket: neither readable as a file nor ever at its end.
    const fs::path socketFile = dir / "socket.jpg";
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. snprintf keeps the write inside it and ends the text with a
    // null.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    // bind() is what creates the socket file on disk, so it must succeed before the path can be
    // tried.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(sock, 1), 0);
    const fs::path fifoLink = dir / "fifo-link.jpg";
    // The same FIFO reached through a link, so that a check of the link itself is not enough to
    // pass.
    fs::create_symlink(fifo, fifoLink);

    auto fallback = picture(50, 70);
    for (const auto& path : {fifo, huge, folder, zero, socketFile, fifoLink}) {
        SCOPED_TRACE(path.filename().string());
        auto image = YYPhotoBrowserImage::withFile(path.string(), "", fallback);
        EXPECT_TRUE(image->isFallback());
        EXPECT_EQ(image->size(), (Size{50, 70}));
        // A pair of zeros is how the loader says that it has no size to give.
        EXPECT_EQ(VQImageLoader::headerSize(path.string()), (std::pair<int, int>{0, 0}));
        EXPECT_FALSE(VQImageLoader::decode(path.string(), {100, 100}, 1));
        EXPECT_FALSE(coreimage::Image::fromFile(path));
        auto b = show({image}, 0);
        foundation::drainForTests();
        EXPECT_EQ(b->pageViews()[0]->mainImageView()->image(), fallback);
        b->removeFromSuperview();
    }
    ::close(sock);
}

// The transition, driven through a real presentation.
class Viewer : public ViewController, public ViewControllerTransitioningDelegate {
public:
    // One object animates both directions. It also holds the index, the pictures and the thumbnail
    // frames that the flights start from or land on.
    std::shared_ptr<YYPhotoBrowserTranslation> translation = std::make_shared<YYPhotoBrowserTranslation>();
    std::shared_ptr<YYPhotoBrowserMainScrollView> browser;
    std::vector<YYPhotoBrowserImagePtr> images;
    void viewDidLoad() override {
        // The index is read once, when the view loads, so it has to be set on the translation
        // before the viewer is presented.
        browser = YYPhotoBrowserMainScrollView::make(view()->bounds(), images, translation->currentIndex());
        view()->addSubview(browser);
        // The translation needs the browser to keep it hidden while the picture flies and to show
        // it once the spring settles.
        translation->photoBrowserMainScrollView = browser;
    }
    AnimatedTransitioningPtr animationControllerForPresentedController(ViewController&, ViewController&,
                                                                      ViewController&) override {
        // Must be set before the object is returned, since this flag is what tells an opening from
        // a closing.
        translation->photoBrowserShow = true;
        return translation;
    }
    AnimatedTransitioningPtr animationControllerForDismissedController(ViewController&) override {
        translation->photoBrowserShow = false;
        return translation;
    }
};

class TransitionTest : public UiTest {
protected:
    std::shared_ptr<Viewer> viewer(std::vector<ImagePtr> pictures, std::vector<Rect> thumbs, std::int64_t index) {
        auto v = std::make_shared<Viewer>();
        v->images = YYPhotoBrowserImage::withImages(pictures);
        std::vector<std::string> frames;
        // The translation takes its thumbnail frames as text, in the form the round-trip test
        // below checks.
        for (auto& r : thumbs) frames.push_back(NSStringFromCGRect(r));
        v->translation->imageViewFrameArray = frames;
        v->translation->setImageNameArray(v->images);
        // The index goes last because setting the pictures can move it: a list that is too short
        // for the index pulls it back.
        v->translation->setCurrentIndex(index);
        // Over the current context the presenting screen stays in place beneath, so it can be seen
        // as the viewer fades or the picture flies.
        v->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
        setTransitioningDelegate(*v, v);
        return v;
    }
};

TEST_F(TransitionTest, RectangleStringsRoundTrip) {
    // Whole numbers are written without decimals, 1 and not 1.0, while 2.5 keeps its fraction.
    EXPECT_EQ(NSStringFromCGRect({1, 2.5, 30, 40}), "{{1, 2.5}, {30, 40}}");
    EXPECT_EQ(CGRectFromString("{{1, 2.5}, {30, 40}}"), (Rect{1, 2.5, 30, 40}));
    // Text that can't be read as a rectangle gives one of zeros.
    EXPECT_EQ(CGRectFromString("nonsense"), (Rect{}));
}

TEST_F(TransitionTest, OpeningFliesFromTheThumbnailAndShowsTheBrowserWhenTheSpringSettles) {
    auto host = std::make_shared<ViewController>();
    auto w = showWindow(host);
    const Rect thumb{20, 100, 100, 140};
    // The first and last thumbnails are the same and the middle one differs, so a start at x 200
    // proves that index 1 was used.
    auto v = viewer({picture(100, 100), picture(100, 50), picture(100, 400)}, {thumb, {200, 100, 100, 140}, thumb}, 1);
    EXPECT_EQ(v->translation->showImageView()->frame(), (Rect{200, 100, 100, 140}));
    // The recorded springs are cleared first, so the count of 1 below covers this flight alone.
    SpringAnimation::clearRecorded();
    host->present(v, true);
    idle();
    ASSERT_EQ(SpringAnimation::recorded().size(), 1u);
    auto& r = SpringAnimation::recorded()[0];
    EXPECT_EQ(r.from, (Rect{200, 100, 100, 140}));
    // The 100 x 50 picture is 195 high at full width, so the flight ends at y = (844 - 195) / 2 =
    // 324.5.
    EXPECT_EQ(r.to, (Rect{0, (kH - 195) / 2, kW, 195}));
    EXPECT_EQ(r.bounciness, 4);
    EXPECT_EQ(r.speed, 8);
    EXPECT_TRUE(v->browser->isHidden());
    EXPECT_TRUE(v->isBeingPresented());
    // Stops 0.05 s before the spring ends. The next step goes 0.05 s past it, so the swap from the
    // flying picture to the browser must happen between the two.
    advance(r.duration - 0.05);
    EXPECT_TRUE(v->browser->isHidden());
    advance(0.1);
    EXPECT_FALSE(v->browser->isHidden());
    EXPECT_TRUE(v->translation->showImageView()->isHidden());
    EXPECT_FALSE(v->isBeingPresented());

    // Closing without a pull: from the middle of the screen into the thumbnail.
    SpringAnimation::clearRecorded();
    // An empty rectangle stands for no pull, so the closing flight starts from the picture's
    // full-width place.
    v->translation->backImageFrame = {};
    v->dismiss(true);
    idle();
    ASSERT_EQ(SpringAnimation::recorded().size(), 1u);
    EXPECT_EQ(SpringAnimation::recorded()[0].from, (Rect{0, (kH - 195) / 2, kW, 195}));
    EXPECT_EQ(SpringAnimation::recorded()[0].to, (Rect{200, 100, 100, 140}));
    // The viewer's own view is already transparent when the closing flight begins, which leaves
    // the flying picture over the host.
    EXPECT_EQ(v->view()->alpha(), 0);
    // The host lets go of the viewer only after the closing spring, with bounciness 4 and speed 8,
    // has settled.
    advance(SpringAnimation::settleTime(4, 8) + 0.01);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(TransitionTest, TallPicturesOpenTopAlignedAndAPullClosesFromWhereItLeftThePicture) {
    auto host = std::make_shared<ViewController>();
    auto w = showWindow(host);
    auto v = viewer({picture(100, 400)}, {{10, 10, 50, 70}}, 0);
    SpringAnimation::clearRecorded();
    host->present(v, true);
    idle();
    // A 100 x 400 picture is 1560 high at full width, taller than the screen. Centring would put
    // its top at -358, so the opening flight ends at 0 instead.
    EXPECT_EQ(SpringAnimation::recorded().at(0).to, (Rect{0, 0, kW, 1560}));
    advance(2);
    SpringAnimation::clearRecorded();
    // Stands in for the frame a pull reports when it closes, so the flight goes on from where the
    // finger left the picture.
    v->translation->backImageFrame = {40, 300, 200, 800};
    v->dismiss(true);
    idle();
    EXPECT_EQ(SpringAnimation::recorded().at(0).from, (Rect{40, 300, 200, 800}));
    advance(2);
    // Without a pull the start is centred on the screen, not clamped at the top.
    auto v2 = viewer({picture(100, 400)}, {{10, 10, 50, 70}}, 0);
    host->present(v2, true);
    advance(2);
    SpringAnimation::clearRecorded();
    v2->dismiss(true);
    idle();
    // (844 - 1560) / 2 = -358: the closing start may lie above the screen, unlike the end of the
    // opening flight.
    EXPECT_EQ(SpringAnimation::recorded().at(0).from, (Rect{0, (kH - 1560) / 2, kW, 1560}));
    advance(2);
}

TEST_F(TransitionTest, ShrinkingListsMoveTheIndexAndAnEmptyListFliesNowhere) {
    YYPhotoBrowserTranslation t;
    t.imageViewFrameArray = {NSStringFromCGRect({1, 1, 10, 10}), NSStringFromCGRect({2, 2, 20, 20}),
                             NSStringFromCGRect({3, 3, 30, 30})};
    auto a = picture(10, 10), c = picture(30, 30);
    t.setImageNameArray(YYPhotoBrowserImage::withImages({a, picture(20, 20), c}));
    t.setCurrentIndex(2);
    // Index 2 no longer exists in a list of two and moves to 1. The three frames stay as they
    // were, so the frame is entry 1, the 20 x 20 one.
    t.setImageNameArray(YYPhotoBrowserImage::withImages({a, picture(20, 20)}));
    EXPECT_EQ(t.currentIndex(), 1);
    EXPECT_EQ(t.frameFromIndex(), (Rect{2, 2, 20, 20}));
    // With no pictures there is still a view to ask for, but its frame is empty and the full-width
    // height is 0, so no division by a missing width may happen.
    t.setImageNameArray({});
    EXPECT_EQ(t.frameFromIndex(), (Rect{}));
    EXPECT_EQ(t.fullWidthHeight(), 0);
    EXPECT_TRUE(t.viewFromIndex(t.currentIndex()));
    // An index past a short frame list gives the empty rectangle, not a read past its end.
    t.setImageNameArray(YYPhotoBrowserImage::withImages({a, a, a, a}));
    // Index 3 is valid for the four pictures but not for the three frames, so the two lists have
    // to be checked separately.
    t.setCurrentIndex(3);
    EXPECT_EQ(t.frameFromIndex(), (Rect{}));
}

}  // namespace
