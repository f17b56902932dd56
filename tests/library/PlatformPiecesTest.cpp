// The platform pieces the library lists brought: text-field selection, the
// search bar, the text layer drawn by the renderer, pop-overs beside their
// source with the "none" adaptation, the cell image loader, and the rounded
// corners of a view away from its superview's origin.
#include <cmath>
#include <opencv2/imgcodecs.hpp>

#include "library/lists/VQCollectionViewIndex.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQImageLoader.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/SearchBar.h"
#include "shell/ui/VQView.h"
#include "tests/shell/ShellTest.h"

namespace {

using namespace uikit;

class PlatformPiecesTest : public ShellTest {};

TEST_F(PlatformPiecesTest, TextFieldSelectionIsReplacedByTypingAndReported) {
    auto window = std::make_shared<Window>(DeviceProfile::current().screenBounds());
    window->makeKeyAndVisible();
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    window->addSubview(field);
    field->setText("New Folder");
    field->selectsAllOnBeginEditing = true;
    int changes = 0;
    field->selectionDidChange = [&](TextField&) { ++changes; };
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->selectedRange(), (TextField::TextRange{0, 10}));
    EXPECT_EQ(changes, 1);
    field->insertText("Wo");
    field->insertText("rk");
    EXPECT_EQ(field->text(), "Work");
    EXPECT_EQ(field->selectedRange(), (TextField::TextRange{4, 0}));  // the caret at the end
    EXPECT_EQ(changes, 2);
    // A selection in the middle (whole characters only), then backspace.
    field->setText("中文 name");
    field->setSelectedRange({1, 4});  // starts inside "中": moved back to its start
    EXPECT_EQ(field->selectedText(), "中");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "文 name");
    field->deleteBackward();  // the caret after nothing: nothing to delete
    EXPECT_EQ(field->text(), "文 name");
}

struct RecordingSearchDelegate : SearchBarDelegate {
    std::vector<std::string> calls;
    void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
    void searchBarTextDidChange(SearchBar&, const std::string& t) override { calls.push_back("change " + t); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
};

TEST_F(PlatformPiecesTest, SearchBarTellsItsDelegateAndDrawsNoBackdropWithAClearImage) {
    auto window = std::make_shared<Window>(DeviceProfile::current().screenBounds());
    window->makeKeyAndVisible();
    auto bar = std::make_shared<SearchBar>(Rect{0, 100, 390, 56});
    bar->setPlaceholder("Search");
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    auto d = std::make_shared<RecordingSearchDelegate>();
    bar->delegate = d;
    window->layoutTree();
    window->tap(bar->convertPoint({100, 28}, nullptr));
    Application::shared().sendText("inv");
    Application::shared().sendReturn();
    window->tap(bar->cancelButton()->convertPoint(bar->cancelButton()->bounds().center(), nullptr));
    EXPECT_EQ(d->calls, (std::vector<std::string>{"begin", "change inv", "search", "cancel"}));
    EXPECT_EQ(bar->text(), "inv");

    render::Renderer r;
    auto plain = r.render(*bar, 1);
    EXPECT_EQ(plain->pixelAtPoint({2, 2}), Color::rgb255(201, 201, 206));
    bar->setBackgroundColor(Color::white());
    bar->setBackgroundImage(Image::fromColor(Color::clear(), {1, 1}));
    auto clear = r.render(*bar, 1);
    EXPECT_EQ(clear->pixelAtPoint({2, 2}), Color::white());
}

TEST_F(PlatformPiecesTest, TextLayersOfTheIndexStripAreDrawn) {
    auto strip = std::make_shared<VQCollectionViewIndex>(Rect{0, 0, 20, 48});
    strip->setBackgroundColor(Color::white());
    strip->setTitleIndexes({"A", "B", "#"});
    ASSERT_EQ(strip->layer().sublayers().size(), 3u);
    auto* b = dynamic_cast<TextLayer*>(strip->layer().sublayers()[1].get());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->string, "B");
    EXPECT_EQ(b->frame, (Rect{0, 16, 20, 16}));
    // Some of the row's pixels carry the strip's blue.
    render::Renderer r;
    auto canvas = r.render(*strip, 2);
    int blue = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 20; ++x) {
            Color c = canvas->pixelAtPoint({x + 0.25, y + 0.25});
            if (c.b > 0.8 && c.r < 0.5) ++blue;
        }
    EXPECT_GT(blue, 3);
}

struct StripDelegate : VQCollectionViewIndexDelegate {
    std::vector<long> rows;
    void collectionViewIndexDidSelect(VQCollectionViewIndex&, long row, const std::string&) override { rows.push_back(row); }
};

TEST_F(PlatformPiecesTest, IndexStripReportsTheRowUnderTheFinger) {
    auto strip = std::make_shared<VQCollectionViewIndex>(Rect{0, 0, 20, 64});  // taller than its three rows
    auto d = std::make_shared<StripDelegate>();
    strip->setCollectionDelegate(d);
    EXPECT_EQ(strip->rowAt({5, 5}), -1);  // no titles: nothing
    strip->setTitleIndexes({"★", "A", "#"});
    struct Case {
        double y;
        long row;
    } cases[] = {{-10, 0}, {0, 0}, {15.9, 0}, {16, 1}, {47.9, 2}, {48, -1}, {60, -1}, {-16.5, -1}};
    for (auto& c : cases) EXPECT_EQ(strip->rowAt({5, c.y}), c.row) << c.y;
}

TEST_F(PlatformPiecesTest, PopoverBesideItsSourceOnAPhoneWithNoAdaptation) {
    ASSERT_TRUE(launch());
    auto root = window().rootViewController();
    auto source = std::make_shared<View>(Rect{20, 300, 40, 40});
    root->view()->addSubview(source);
    auto pop = std::make_shared<ViewController>();
    pop->modalPresentationStyle = ModalPresentationStyle::Popover;
    pop->preferredContentSize = {200, 150};
    pop->popoverSourceView = source;
    pop->popoverSourceRect = source->bounds();
    pop->permittedArrowDirections = PopoverArrowDirectionLeft | PopoverArrowDirectionRight;
    EXPECT_FALSE(pop->presentsAsPopover());  // a phone shows pop-overs full screen...
    pop->adaptivePresentationStyle = [] { return ModalPresentationStyle::None; };
    EXPECT_TRUE(pop->presentsAsPopover());  // ...unless told not to adapt
    root->present(pop, false);
    idle();
    EXPECT_EQ(pop->popoverArrowDirection(), PopoverArrowDirectionLeft);
    EXPECT_EQ(pop->view()->frame(), (Rect{60 + 13, 320 - 75, 200, 150}));
    pop->dismiss(false);
    idle();
    // No room on the right: it goes to the left of the source.
    source->setFrame({300, 300, 40, 40});
    root->present(pop, false);
    idle();
    EXPECT_EQ(pop->popoverArrowDirection(), PopoverArrowDirectionRight);
    EXPECT_EQ(pop->view()->frame().maxX(), 300 - 13);
}

TEST_F(PlatformPiecesTest, RoundedCornersOfAViewAwayFromTheOriginKeepItsContent) {
    auto parent = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto v = std::make_shared<View>(Rect{50, 60, 80, 40});
    v->setBackgroundColor(Color::red());
    parent->addSubview(v);
    VQView::cornerRadius(*v, 8, RectCornerTopLeft | RectCornerTopRight);
    idle();
    ASSERT_TRUE(v->layer().mask);
    EXPECT_EQ(v->layer().mask->frame, (Rect{0, 0, 80, 40}));
    render::Renderer r;
    auto canvas = r.render(*parent, 1);
    EXPECT_EQ(canvas->pixelAtPoint({90, 80}), Color::red());
}

TEST_F(PlatformPiecesTest, ImageLoaderShowsThePlaceholderThenTheReducedImageAndCachesIt) {
    cv::Mat page(1600, 1200, CV_8UC3, cv::Scalar(30, 60, 200));
    auto path = (home.path() / "page.jpg").string();
    ASSERT_TRUE(cv::imwrite(path, page));
    EXPECT_EQ(VQImageLoader::headerSize(path), (std::pair<int, int>{1200, 1600}));
    auto& loader = VQImageLoader::shared();
    loader.clearMemory();
    auto view = std::make_shared<ImageView>(Rect{0, 0, 40, 52});
    auto placeholder = Image::fromColor(Color::white(), {1, 1});
    bool loaded = false;
    loader.setImage(view, path, placeholder, {40, 52}, [&](bool ok) { loaded = ok; });
    EXPECT_EQ(view->image(), placeholder);  // at once
    foundation::drainForTests();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(view->image());
    // Decoded at a quarter (300 x 400), then scaled to cover 120 x 156 pixels
    // with one to spare.
    EXPECT_EQ(view->image()->pixelWidth(), 121);
    EXPECT_EQ(view->image()->pixelHeight(), 162);
    EXPECT_EQ(loader.memoryCount(), 1u);
    auto cached = VQImageLoader::diskDirectory();
    EXPECT_FALSE(std::filesystem::is_empty(cached));
    // Again: straight from memory, no background work.
    auto again = std::make_shared<ImageView>();
    loader.setImage(again, path, placeholder, {40, 52});
    EXPECT_EQ(again->image(), view->image());
    // Cleared: both caches empty; an unreadable file keeps the placeholder.
    loader.clearMemory();
    loader.clearDisk();
    EXPECT_EQ(loader.memoryCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(cached));
    // A page no larger than the cell is shown from its own file, never copied to the disk cache.
    auto small = (home.path() / "small.jpg").string();
    ASSERT_TRUE(cv::imwrite(small, cv::Mat(100, 80, CV_8UC3, cv::Scalar(10, 20, 30))));
    loader.setImage(again, small, placeholder, {40, 52});
    foundation::drainForTests();
    ASSERT_TRUE(again->image());
    EXPECT_EQ(again->image()->pixelWidth(), 80);
    EXPECT_TRUE(!std::filesystem::exists(cached) || std::filesystem::is_empty(cached));
    bool failed = true;
    loader.setImage(again, (home.path() / "missing.jpg").string(), placeholder, {40, 52}, [&](bool ok) { failed = !ok; });
    foundation::drainForTests();
    EXPECT_TRUE(failed);
    EXPECT_EQ(again->image(), placeholder);
    // A view given another file before the first arrives shows only the second.
    auto quick = std::make_shared<ImageView>();
    loader.setImage(quick, path, placeholder, {40, 52});
    loader.setImage(quick, (home.path() / "missing.jpg").string(), placeholder, {40, 52});
    foundation::drainForTests();
    EXPECT_EQ(quick->image(), placeholder);
}

// The memory cache is bounded by what its images weigh, not by their number:
// large cell pictures push the oldest out, and one larger than the whole
// budget is shown without being kept.
TEST_F(PlatformPiecesTest, ImageLoaderMemoryIsBoundedByBytes) {
    auto& loader = VQImageLoader::shared();
    loader.clearMemory();
    loader.clearDisk();
    const std::size_t saved = loader.memoryByteLimit;
    auto placeholder = Image::fromColor(Color::white(), {1, 1});
    auto load = [&](int i, Size points) {
        auto path = (home.path() / ("big" + std::to_string(i) + ".jpg")).string();
        cv::imwrite(path, cv::Mat(400, 300, CV_8UC3, cv::Scalar(i * 20, 60, 200)));
        auto view = std::make_shared<ImageView>();
        loader.setImage(view, path, placeholder, points);
        foundation::drainForTests();
        return view;
    };
    // A cell of 40 x 52 points at the test's scale: its picture's weight sets the budget to two and a half.
    auto first = load(0, {40, 52});
    ASSERT_TRUE(first->image() && first->image() != placeholder);
    const std::size_t one = VQImageLoader::memoryCost(*first->image());
    EXPECT_EQ(loader.memoryBytes(), one);
    loader.memoryByteLimit = one * 5 / 2;
    for (int i = 1; i < 6; ++i) load(i, {40, 52});
    EXPECT_EQ(loader.memoryCount(), 2u);
    EXPECT_LE(loader.memoryBytes(), loader.memoryByteLimit);
    // The most recent stay; the first was pushed out (loading it again decodes it anew).
    auto again = std::make_shared<ImageView>();
    loader.setImage(again, (home.path() / "big5.jpg").string(), placeholder, {40, 52});
    EXPECT_NE(again->image(), placeholder);
    loader.setImage(again, (home.path() / "big0.jpg").string(), placeholder, {40, 52});
    EXPECT_EQ(again->image(), placeholder);
    foundation::drainForTests();
    // Larger than the budget: shown, not kept.
    loader.clearMemory();
    loader.memoryByteLimit = one / 2;
    auto huge = load(7, {40, 52});
    EXPECT_NE(huge->image(), placeholder);
    EXPECT_EQ(loader.memoryCount(), 0u);
    EXPECT_EQ(loader.memoryBytes(), 0u);
    loader.memoryByteLimit = saved;
    loader.clearMemory();
    loader.clearDisk();
}

// Decoding ahead: only as much as the limit allows at a time, nearest first;
// a view asking for a picture under way waits for that same decode; the
// placeholder is asked for only when the view must wait.
TEST_F(PlatformPiecesTest, ImageLoaderPrefetchIsBoundedAndServesTheViewsThatAskLater) {
    auto& loader = VQImageLoader::shared();
    loader.clearMemory();
    loader.clearDisk();
    const std::size_t saved = loader.prefetchByteLimit;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back((home.path() / ("ahead" + std::to_string(i) + ".jpg")).string());
        ASSERT_TRUE(cv::imwrite(paths.back(), cv::Mat(400, 300, CV_8UC3, cv::Scalar(i * 40, 60, 200))));
    }
    const Size cell{40, 52};
    const double scale = DeviceProfile::current().scale;
    const std::size_t one = std::size_t(std::ceil(cell.width * scale) + 1) * std::size_t(std::ceil(cell.height * scale) + 1) * 8;
    loader.prefetchByteLimit = one * 5 / 2;
    loader.prefetch(paths, cell);
    EXPECT_EQ(loader.prefetchBytesInFlight(), 2 * one);  // two of five started
    loader.prefetch(paths, cell);                          // nothing more while they run
    EXPECT_EQ(loader.prefetchBytesInFlight(), 2 * one);
    // The third is asked for by a view meanwhile: it waits, with its placeholder.
    int asked = 0;
    auto placeholder = Image::fromColor(Color::white(), {1, 1});
    VQImageLoader::PlaceholderSource source = [&] { return ++asked, placeholder; };
    auto view = std::make_shared<ImageView>();
    bool loaded = false;
    loader.setImage(view, paths[2], source, cell, [&](bool ok) { loaded = ok; });
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(loader.waitingCount(), 1u);
    // A view asking for a picture already being decoded ahead gets that decode.
    auto second = std::make_shared<ImageView>();
    loader.setImage(second, paths[0], source, cell);
    foundation::drainForTests();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(loader.waitingCount(), 0u);
    EXPECT_EQ(loader.prefetchBytesInFlight(), 0u);
    EXPECT_EQ(loader.memoryCount(), 3u);
    ASSERT_TRUE(second->image() && second->image() != placeholder);
    // The prefetched pictures are shown at once, the placeholder never asked for.
    for (int i : {0, 1}) {
        auto shown = std::make_shared<ImageView>();
        loader.setImage(shown, paths[size_t(i)], source, cell);
        EXPECT_TRUE(shown->image() && shown->image() != placeholder) << i;
    }
    EXPECT_EQ(asked, 2);
    // The next call starts the two left; files that cannot be read end the
    // same way and free their share of the limit.
    paths.push_back((home.path() / "missing.jpg").string());
    loader.prefetchByteLimit = one * 3;
    loader.prefetch(paths, cell);
    EXPECT_EQ(loader.prefetchBytesInFlight(), 3 * one);
    foundation::drainForTests();
    EXPECT_EQ(loader.prefetchBytesInFlight(), 0u);
    EXPECT_EQ(loader.memoryCount(), 5u);
    loader.prefetchByteLimit = saved;
    loader.clearMemory();
    loader.clearDisk();
}

}  // namespace
