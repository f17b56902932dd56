#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>

#include "UiTest.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/Audit.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SearchBar.h"

using namespace uikit;

namespace {

bool near(const Color& a, const Color& b, double tol = 0.06) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
           std::fabs(a.a - b.a) <= tol;
}

::testing::AssertionResult colorAt(const render::Canvas& c, Point p, const Color& want, double tol = 0.06) {
    Color got = c.pixelAtPoint(p);
    if (near(got, want, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << p.x << ", " << p.y << ") got rgba(" << got.r * 255 << ", "
                                         << got.g * 255 << ", " << got.b * 255 << ", " << got.a << ") want rgba("
                                         << want.r * 255 << ", " << want.g * 255 << ", " << want.b * 255 << ", "
                                         << want.a << ")";
}

// Pixels darker than mid-grey inside a rectangle of points: text ink.
int inkIn(const render::Canvas& c, Rect r) {
    int n = 0;
    for (int y = int(r.minY() * c.scale()); y < int(r.maxY() * c.scale()); ++y)
        for (int x = int(r.minX() * c.scale()); x < int(r.maxX() * c.scale()); ++x) {
            Color p = c.pixel(x, y);
            if (p.a > 0.5 && (p.r + p.g + p.b) / 3 < 0.5) ++n;
        }
    return n;
}

const Color kTeal = Color::rgb255(0, 196, 180);
const Color kBar = Color::rgb255(240, 240, 240);
const Color kGrid = Color::rgb255(247, 249, 250);

struct Cells : CollectionViewDataSource {
    int numberOfItems(CollectionView&, int) override { return 6; }
    CollectionViewCellPtr cellForItem(CollectionView& cv, const IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell("cell", ip);
        cell->setBackgroundColor(ip.item() % 2 ? Color::rgb255(255, 149, 0) : Color::rgb255(88, 86, 214));
        cell->layer().cornerRadius = 8;
        return cell;
    }
};

struct SampleScreen : ViewController {
    std::shared_ptr<Cells> cells = std::make_shared<Cells>();
    std::shared_ptr<Button> button;
    void viewDidLoad() override {
        setTitle("Documents");
        view()->setBackgroundColor(Color::white());
        auto english = std::make_shared<Label>(Rect{20, 110, 350, 30});
        english->setText("Scan documents");
        english->setFont(Font::boldSystem(22));
        auto chinese = std::make_shared<Label>(Rect{20, 150, 350, 30});
        chinese->setText("扫描文档");
        chinese->setFont(Font::system(22));
        button = std::make_shared<Button>(ButtonType::Custom, Rect{20, 200, 160, 44});
        button->setBackgroundColor(kTeal);
        button->setTitle("Scan");
        button->layer().cornerRadius = 12;
        button->layer().borderWidth = 3;
        button->layer().borderColor = Color::black();
        auto image = std::make_shared<ImageView>(Rect{240, 196, 60, 60});
        image->setImage(Image::fromSVGData(
            "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'><circle cx='30' cy='30' r='28' "
            "fill='#e53935'/></svg>",
            {60, 60}, 2));
        image->layer().shadowOpacity = 0.6;
        image->layer().shadowRadius = 4;
        image->layer().shadowOffset = {0, 6};
        image->layer().shadowPath = Path::oval({2, 2, 56, 56});
        CollectionViewFlowLayout layout;
        layout.itemSize = {110, 110};
        layout.sectionInset = {15, 15, 15, 15};
        auto grid = std::make_shared<CollectionView>(Rect{0, 290, 390, 400}, layout);
        grid->setBackgroundColor(kGrid);
        grid->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        grid->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
        grid->dataSource = cells;
        for (auto& v : std::vector<ViewPtr>{english, chinese, button, image, grid}) view()->addSubview(v);
        grid->reloadData();
    }
};

}  // namespace

TEST_F(UiTest, SampleScreenRendersItsPiecesAtKnownPlaces) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    auto screen = std::make_shared<SampleScreen>();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().barTintColor = kBar;
    nav->navigationBar().translucent = false;
    auto window = showWindow(nav);
    render::Renderer renderer;
    auto canvas = renderer.render(*window, 2);
    ASSERT_EQ(canvas->width(), 780);
    ASSERT_EQ(canvas->height(), 1688);
    auto out = std::filesystem::temp_directory_path() / "lumadoc-render-sample.png";
    ASSERT_TRUE(canvas->writePNG(out));
    EXPECT_GT(std::filesystem::file_size(out), 10'000u);

    // The bar, under the status bar too, with its title in the middle.
    EXPECT_TRUE(colorAt(*canvas, {5, 20}, kBar));
    EXPECT_TRUE(colorAt(*canvas, {5, 80}, kBar));
    EXPECT_GT(inkIn(*canvas, {150, 47, 90, 44}), 100);
    // The content starts under the opaque bar: the labels are offset by 91.
    EXPECT_GT(inkIn(*canvas, {20, 201, 200, 30}), 300);   // "Scan documents"
    EXPECT_GT(inkIn(*canvas, {20, 241, 100, 30}), 300);   // "扫描文档"
    EXPECT_EQ(inkIn(*canvas, {200, 241, 100, 30}), 0);    // nothing after the four characters
    // The rounded, bordered button: border at the edge, fill inside, parent white beyond the corner.
    EXPECT_TRUE(colorAt(*canvas, {21, 313}, Color::black(), 0.1));
    EXPECT_TRUE(colorAt(*canvas, {30, 313}, kTeal));
    EXPECT_TRUE(colorAt(*canvas, {20.5, 291.5}, Color::white()));
    // The image, and its shadow below it.
    EXPECT_TRUE(colorAt(*canvas, {270, 317}, Color::rgb255(229, 57, 53)));
    Color shadow = canvas->pixelAtPoint({270, 350});
    EXPECT_LT(shadow.r, 0.9);
    EXPECT_TRUE(colorAt(*canvas, {320, 317}, Color::white()));
    // The grid: cells of two colours with the grid's background between them.
    EXPECT_TRUE(colorAt(*canvas, {70, 381 + 55}, Color::rgb255(88, 86, 214)));
    EXPECT_TRUE(colorAt(*canvas, {195, 381 + 55}, Color::rgb255(255, 149, 0)));
    EXPECT_TRUE(colorAt(*canvas, {132, 381 + 55}, kGrid));
    EXPECT_TRUE(colorAt(*canvas, {16, 381 + 16}, kGrid));  // outside the cell's rounded corner
}

TEST_F(UiTest, IPadSheetTakesItsScreensSizeAndItsBarStaysInsideIt) {
    DeviceProfile::setCurrent(DeviceProfile::ipad());
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    root->view()->setBackgroundColor(Color::white());
    auto screen = std::make_shared<ViewController>();
    screen->preferredContentSize = {712, 809};
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().barTintColor = kBar;
    nav->navigationBar().translucent = false;
    nav->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    root->present(nav, false);
    idle();
    // The stack takes its screen's size, with room for the bar, centred.
    const double bar = DeviceProfile::current().navigationBarHeight;
    EXPECT_EQ(nav->view()->frame(), (Rect{156, 683 - (809 + bar) / 2, 712, 809 + bar}));
    render::Renderer renderer;
    auto canvas = renderer.render(*window, 1);
    // The bar at the sheet's top; above the sheet only the dimmed screen
    // (the bar's background once reached up to the window's top).
    EXPECT_TRUE(colorAt(*canvas, {500, 280}, kBar));
    Color above = canvas->pixelAtPoint({500, 200});
    EXPECT_LT(above.r, 0.7);
}

TEST_F(UiTest, RendererDrawsMasksDashesAndHiddenAndTranslucentViews) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::white());
    auto masked = std::make_shared<View>(Rect{0, 0, 50, 50});
    masked->setBackgroundColor(Color::blue());
    auto mask = std::make_shared<ShapeLayer>();
    mask->frame = {0, 0, 50, 50};
    mask->path = Path::oval({0, 0, 50, 50});
    masked->layer().mask = mask;
    auto hidden = std::make_shared<View>(Rect{50, 0, 50, 50});
    hidden->setBackgroundColor(Color::red());
    hidden->setHidden(true);
    auto half = std::make_shared<View>(Rect{0, 50, 50, 50});
    half->setBackgroundColor(Color::black());
    half->setAlpha(0.5);
    auto dashed = std::make_shared<View>(Rect{50, 50, 50, 50});
    auto line = std::make_shared<ShapeLayer>();
    line->frame = {0, 0, 50, 50};
    Path p;
    p.moveTo({0, 25});
    p.lineTo({50, 25});
    line->path = p;
    line->fillColor.reset();
    line->strokeColor = Color::black();
    line->lineWidth = 2;
    line->lineDashPattern = {10, 10};
    dashed->layer().addSublayer(line);
    for (auto& v : {masked, hidden, half, dashed}) root->addSubview(v);

    render::Renderer renderer;
    auto c = renderer.render(*root, 1);
    EXPECT_TRUE(colorAt(*c, {25, 25}, Color::blue()));
    EXPECT_TRUE(colorAt(*c, {2, 2}, Color::white()));  // cut away by the oval mask
    EXPECT_TRUE(colorAt(*c, {75, 25}, Color::white()));
    EXPECT_TRUE(colorAt(*c, {25, 75}, Color::white(0.5), 0.03));
    EXPECT_TRUE(colorAt(*c, {55, 75}, Color::black(), 0.1));  // a dash
    EXPECT_TRUE(colorAt(*c, {65, 75}, Color::white()));       // a gap
}

namespace {

// Pixels within `tol` of a colour inside a rectangle of points.
int pixelsNear(const render::Canvas& c, Rect r, const Color& want, double tol = 0.12) {
    int n = 0;
    for (int y = int(r.minY() * c.scale()); y < int(r.maxY() * c.scale()); ++y)
        for (int x = int(r.minX() * c.scale()); x < int(r.maxX() * c.scale()); ++x)
            if (near(c.pixel(x, y), want, tol)) ++n;
    return n;
}

}  // namespace

// Titled bar items draw in their own tint, else in the bar's; a tint set after
// the title, or inherited once the item is on the bar, still reaches the title.
// A disabled item or system button draws grey whatever its tint (a mail's Send
// while To names nobody), and in its tint again once enabled.
TEST_F(UiTest, BarItemTitlesDrawInTheirTint) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    auto screen = std::make_shared<ViewController>();
    screen->view()->setBackgroundColor(Color::white());
    auto save = BarButtonItem::withTitle("Save");
    save->tintColor = kTeal;
    screen->navigationItem().setRightBarButtonItem(save);
    screen->navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("Close"));
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().barTintColor = Color::white();
    nav->navigationBar().translucent = false;
    nav->navigationBar().setTintColor(Color::black());
    auto window = showWindow(nav);
    render::Renderer renderer;
    auto c = renderer.render(*window, 2);
    const Rect left{0, 47, 195, 44}, right{195, 47, 195, 44};
    EXPECT_GT(pixelsNear(*c, right, kTeal), 40);
    EXPECT_EQ(pixelsNear(*c, right, Color::systemBlue()), 0);
    EXPECT_GT(pixelsNear(*c, left, Color::black()), 40);
    EXPECT_EQ(pixelsNear(*c, left, Color::systemBlue()), 0);
    const Color grey = Color::rgb255(196, 196, 199);  // the disabled grey over the white bar
    EXPECT_EQ(pixelsNear(*c, right, grey, 0.05), 0);
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled again" : "disabled");
        save->enabled = enabled;
        nav->updateNavigationBar();
        window->layoutTree();
        c = renderer.render(*window, 2);
        EXPECT_EQ(pixelsNear(*c, right, kTeal) > 40, enabled);
        EXPECT_EQ(pixelsNear(*c, right, grey, 0.05) > 40, !enabled);
    }

    // A system button's title follows a tint set later, until a colour is set for it.
    auto b = std::make_shared<Button>(ButtonType::System);
    b->setTitle("Go");
    auto holder = std::make_shared<View>();
    holder->setTintColor(Color::red());
    holder->addSubview(b);
    EXPECT_EQ(b->titleLabel()->textColor(), Color::red());
    holder->setTintColor(kTeal);
    EXPECT_EQ(b->titleLabel()->textColor(), kTeal);
    b->setEnabled(false);
    EXPECT_EQ(b->titleLabel()->textColor(), Color::systemDisabled());
    b->setEnabled(true);
    EXPECT_EQ(b->titleLabel()->textColor(), kTeal);
    b->setTitleColor(Color::black());
    holder->setTintColor(Color::red());
    EXPECT_EQ(b->titleLabel()->textColor(), Color::black());
}

// An attributed label draws each run in its own font and colour, the rest in
// the label's, and spaces its lines apart.
TEST_F(UiTest, AttributedLabelDrawsRunsAndLineSpacing) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    const std::string text = "Heading here\nsteps follow";
    auto make = [&](std::vector<TextRun> runs, double spacing) {
        auto l = std::make_shared<Label>(Rect{0, 0, 300, 80});
        l->numberOfLines = 0;
        l->setFont(Font::system(15));
        l->setTextColor(Color::black());
        l->setBackgroundColor(Color::white());
        l->setAttributedText(text, std::move(runs), spacing);
        return l;
    };
    render::Renderer renderer;
    auto plain = renderer.render(*make({}, 0), 2);
    auto heading = make({TextRun{0, 7, Font::boldSystem(15), Color::red()}}, 0);
    auto c = renderer.render(*heading, 2);
    const Rect firstLine{0, 0, 300, 40}, secondLine{0, 40, 300, 40};
    // "Heading" only is red and heavier than the plain text's first word.
    EXPECT_GT(pixelsNear(*c, firstLine, Color::red(), 0.2), 100);
    EXPECT_EQ(pixelsNear(*c, secondLine, Color::red(), 0.2), 0);
    EXPECT_EQ(pixelsNear(*plain, firstLine, Color::red(), 0.2), 0);
    EXPECT_GT(inkIn(*c, secondLine), 50);
    // Line spacing: the text grows by the gap between its two lines.
    const double h0 = make({}, 0)->sizeThatFits({300, 1000}).height;
    const double h7 = make({}, 7)->sizeThatFits({300, 1000}).height;
    EXPECT_NEAR(h7 - h0, 7, 1);
    // Plain text drops the runs.
    heading->setText(text);
    EXPECT_TRUE(heading->textRuns().empty());
    auto again = renderer.render(*heading, 2);
    EXPECT_EQ(pixelsNear(*again, firstLine, Color::red(), 0.2), 0);
}

TEST(Utf8OffsetTest, CountsCharactersNotBytes) {
    const std::string zh = "传输步骤\n1.";
    EXPECT_EQ(utf8Offset(zh, 4), 12u);
    EXPECT_EQ(utf8Offset("abc", 2), 2u);
    EXPECT_EQ(utf8Offset("abc", 9), 3u);
    EXPECT_EQ(utf8Offset("", 1), 0u);
}

// A renderer kept from frame to frame keeps the shaping of texts it drew: a
// text that changes, moves to another font or width, or a canvas of another
// scale is drawn exactly as a new renderer draws it.
TEST_F(UiTest, RendererKeptAcrossFramesDrawsTextsAsANewOne) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    auto label = std::make_shared<Label>(Rect{0, 0, 160, 40});
    label->setBackgroundColor(Color::white());
    label->setFont(Font::system(15));
    label->textAlignment = TextAlignment::Center;
    label->setText("Page 1");
    render::Renderer kept;
    kept.render(*label, 2);
    auto same = [&](double scale) {
        auto a = kept.render(*label, scale);
        auto b = render::Renderer().render(*label, scale);
        const size_t bytes = size_t(a->stride()) * size_t(a->height());
        return a->width() == b->width() && a->height() == b->height() && a->stride() == b->stride() &&
               std::memcmp(a->data(), b->data(), bytes) == 0;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        double scale;
    } cases[] = {
        {"unchanged", [] {}, 2},
        {"new text", [&] { label->setText("Page 12"); }, 2},
        {"new font", [&] { label->setFont(Font::boldSystem(15)); }, 2},
        {"narrower, two lines",
         [&] {
             label->setFrame({0, 0, 40, 40});
             label->numberOfLines = 2;
         },
         2},
        {"other scale", [] {}, 3},
        {"back to the first text", [&] { label->setText("Page 1"); }, 2},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_TRUE(same(c.scale)) << c.what;
    }
}

namespace {

// Columns one pixel wide, black and white in turn, all opaque.
ImagePtr stripes(int w, int h) {
    std::vector<std::uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = p[1] = p[2] = x % 2 ? 255 : 0;
            p[3] = 255;
        }
    return Image::fromRGBA(w, h, std::move(px));
}

// An image view stretching its picture over `frame`, added to `root`.
std::shared_ptr<ImageView> pictureIn(View& root, Rect frame) {
    auto picture = std::make_shared<ImageView>(frame);
    picture->setContentMode(ContentMode::ScaleToFill);
    root.addSubview(picture);
    return picture;
}

}  // namespace

// A picture a pixel larger than its place, between device pixels, is copied
// as it is (every pixel still pure black or white, none blended by
// resampling) and still covers the whole place; one much larger is scaled.
TEST_F(UiTest, RendererCopiesAPictureAPixelLargerThanItsPlace) {
    auto root = std::make_shared<View>(Rect{0, 0, 80, 60});
    root->setBackgroundColor(Color::red());
    auto picture = pictureIn(*root, {10.5, 10.5, 40, 40});
    picture->setClipsToBounds(true);
    render::Renderer renderer;
    auto pureOnly = [](const render::Canvas& c, int y) {
        for (int x = 12; x < 49; ++x) {
            Color p = c.pixel(x, y);
            if (!near(p, Color::black(), 0.01) && !near(p, Color::white(), 0.01)) return false;
        }
        return true;
    };
    picture->setImage(stripes(41, 41));
    auto copied = renderer.render(*root, 1);
    EXPECT_TRUE(pureOnly(*copied, 30));
    // No red inside the place, nor past its first and last half pixel.
    for (int x = 11; x < 50; ++x) EXPECT_LT(copied->pixel(x, 30).r - copied->pixel(x, 30).g, 0.01) << x;
    picture->setImage(stripes(60, 60));
    EXPECT_FALSE(pureOnly(*renderer.render(*root, 1), 30));
}

// A small picture enlarged to its place (a page's thumbnail in a grid cell)
// covers the place to its edges: no pixel of its border lets the background
// through, at the scales a screen is drawn at.
TEST_F(UiTest, EnlargedPictureCoversItsPlaceToTheEdges) {
    for (double scale : {1.0, 2.0, 3.0}) {
        auto root = std::make_shared<View>(Rect{0, 0, 80, 80});
        root->setBackgroundColor(Color::red());
        auto picture = pictureIn(*root, {10, 10, 55, 60});
        picture->setImage(Image::fromRGBA(10, 12, std::vector<std::uint8_t>(10 * 12 * 4, 0xFF)));
        auto canvas = render::Renderer().render(*root, scale);
        // The place's first and last rows and columns of device pixels.
        const int x0 = int(10 * scale), y0 = x0, x1 = int(65 * scale) - 1, y1 = int(70 * scale) - 1;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y1}, {x0, (y0 + y1) / 2}, {x1, y0}, {(x0 + x1) / 2, y1}})
            EXPECT_TRUE(near(canvas->pixel(x, y), Color::white(), 0.02)) << "scale " << scale << " at " << x << "," << y;
    }
}

// A background hidden under what is drawn over it may be left out; wherever
// something over it lets it through, it shows.
TEST_F(UiTest, BackgroundShowsWhereNothingOpaqueCoversIt) {
    const Color kRed = Color::red();
    std::vector<std::uint8_t> half(20 * 20 * 4, 0);
    for (size_t i = 3; i < half.size(); i += 4) half[i] = 128;
    // Black subviews at `frames` (the whole parent when empty), each set up by `change`.
    auto black = [](std::vector<Rect> frames, std::function<void(View&)> change = nullptr) {
        return [=](ImageView& p) {
            for (Rect r : frames.empty() ? std::vector<Rect>{p.bounds()} : frames) {
                auto c = std::make_shared<View>(r);
                c->setBackgroundColor(Color::black());
                if (change) change(*c);
                p.addSubview(c);
            }
        };
    };
    auto scrolled = [&](ImageView& p) {
        black({{0, 10, 40, 20}})(p);
        p.setBounds({0, 10, 40, 40});
    };
    const struct {
        const char* what;
        std::function<void(ImageView&)> cover;
        Point probe;
        Color want;
    } cases[] = {
        {"translucent subview", black({}, [](View& v) { v.setAlpha(0.5); }), {20, 20}, Color{0.5, 0, 0, 1}},
        {"rounded subview", black({}, [](View& v) { v.layer().cornerRadius = 15; }), {1, 1}, Color::red()},
        {"hidden subview", black({}, [](View& v) { v.setHidden(true); }), {20, 20}, Color::red()},
        {"two subviews with a gap", black({{0, 0, 40, 18}, {0, 22, 40, 18}}), {20, 20}, Color::red()},
        {"two subviews side by side", black({{0, 0, 40, 20}, {0, 20, 40, 20}}), {20, 10}, Color::black()},
        {"picture with see-through pixels",
         [&](ImageView& p) { p.setImage(Image::fromRGBA(20, 20, half)); },
         {20, 20}, Color{0.5, 0, 0, 1}},
        {"opaque picture", [](ImageView& p) { p.setImage(stripes(41, 41)); }, {21, 20}, Color::white()},
        // A pixel a subview covers only in half shows it over the background.
        {"subview starting between pixels", black({{10.5, 0, 20, 40}}), {10, 20}, Color{0.5, 0, 0, 1}},
        {"subview ending between pixels", black({{10, 0, 20.5, 40}}), {30, 20}, Color{0.5, 0, 0, 1}},
        {"beside a subview", black({{10, 0, 20, 40}}), {32, 20}, Color::red()},
        // Scrolled by 10 points: the subview at 10-30 shows at 0-20.
        {"scrolled past a subview", scrolled, {20, 25}, Color::red()},
        {"scrolled onto a subview", scrolled, {20, 5}, Color::black()},
    };
    render::Renderer renderer;
    for (const auto& c : cases) {
        auto root = std::make_shared<View>(Rect{0, 0, 40, 40});
        root->setBackgroundColor(Color::white());
        auto parent = pictureIn(*root, root->bounds());
        parent->setBackgroundColor(kRed);
        c.cover(*parent);
        EXPECT_TRUE(colorAt(*renderer.render(*root, 1), c.probe, c.want, 0.02)) << c.what;
    }
}

// A canvas drawn again is cleared first unless the new frame is opaque all over.
TEST_F(UiTest, CanvasDrawnAgainKeepsNothingOfTheLastFrame) {
    auto root = std::make_shared<View>(Rect{0, 0, 20, 20});
    root->setBackgroundColor(Color::blue());
    render::Renderer renderer;
    render::Canvas canvas(20, 20, 1);
    renderer.renderInto(canvas, *root);
    EXPECT_TRUE(colorAt(canvas, {10, 10}, Color::blue()));
    root->setBackgroundColor(Color::green().withAlpha(0.5));
    renderer.renderInto(canvas, *root);
    EXPECT_TRUE(colorAt(canvas, {10, 10}, Color::green().withAlpha(0.5)));
}

// A label that truncates in the middle keeps the end of its text in sight on
// its last line, on one line or on two (a location's document name); one
// that truncates at the tail loses it.
TEST_F(UiTest, MiddleTruncationKeepsTheEndOfTheTextOnEveryLineCount) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    const std::string text = "All Scans/Receipts/Taxes 2025/Quarterly financial statement for the board END";
    const size_t end = text.size() - 3;
    struct Case {
        int lines;
        LineBreakMode mode;
        bool endShows;
    } cases[] = {
        {1, LineBreakMode::TruncateMiddle, true},
        {2, LineBreakMode::TruncateMiddle, true},
        {2, LineBreakMode::TruncateTail, false},
    };
    render::Renderer renderer;
    for (const auto& c : cases) {
        auto l = std::make_shared<Label>(Rect{0, 0, 150, c.lines * 20.0});
        l->numberOfLines = c.lines;
        l->lineBreakMode = c.mode;
        l->setFont(Font::system(14));
        l->setTextColor(Color::black());
        l->setBackgroundColor(Color::white());
        l->setAttributedText(text, {TextRun{end, text.size(), Font::system(14), Color::red()}});
        auto canvas = renderer.render(*l, 2);
        EXPECT_EQ(pixelsNear(*canvas, l->bounds(), Color::red(), 0.2) > 20, c.endShows)
            << c.lines << " lines, mode " << int(c.mode);
    }
}

// The interface audit on a Chinese screen drawn whole: the faults of the
// English texts the app once drew there (the photo picker's "Preview",
// "Original" and "Recents (4)", the mail composer's "Compose", "Cancel"
// and "Send", the keyboard's "keyboard", the privacy page in English) are
// found whoever drew them, and the user's names, marked where the screen
// sets them (labels, button and bar titles, a search placeholder, the text
// typed), are neither untranslated nor cut.
TEST_F(UiTest, AuditFindsTheAppsEnglishOnAChineseScreenAndLeavesTheUsersNames) {
    foundation::StringsTable en{{"Button_Cancel", "Cancel"}, {"Recents", "Recents"}, {"title_Search", "Search"},
                                {"Button_Send", "Send"}};
    foundation::StringsTable zh{{"Button_Cancel", "取消"}, {"Recents", "最近项目"}, {"title_Search", "搜索"},
                                {"Button_Send", "发送"}};
    audit::setTables(std::make_shared<audit::TextTables>(std::vector{en}, std::vector{zh}, false));
    std::vector<std::string> lines;
    audit::captureLines(&lines);

    auto screen = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(screen);
    auto window = showWindow(nav);
    View& root = *screen->view();
    double y = 100;
    auto label = [&](std::function<void(Label&)> set, double width = 300) {
        auto l = std::make_shared<Label>(Rect{10, y, width, 20});
        y += 24;
        set(*l);
        root.addSubview(l);
        return l;
    };
    auto button = [&](std::function<void(Button&)> set) {
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{10, y, 300, 20});
        y += 24;
        set(*b);
        root.addSubview(b);
    };
    // What the app drew before the mends: English written in its code.
    for (const char* old : {"Preview", "Original", "Recents (4)", "keyboard",
                            "We send nothing."})
        label([&](Label& l) { l.setText(old); });
    button([](Button& b) { b.setTitle("Send"); });
    screen->setTitle("Compose");
    // The mended texts, and the user's names as the screens set them.
    label([](Label& l) { l.setText("预览"); });
    label([](Label& l) { l.setText("最近项目 (4)"); });
    label([](Label& l) { l.setUserText("Invoice March"); });
    label([](Label& l) { l.setText("删除 \"Old Scan\"？", {"Old Scan"}); });
    auto name = label([](Label& l) { l.setUserText("Quarterly financial statement for the board"); }, 60);
    auto cut = label([](Label& l) { l.setText("创建于 今天 下午 3:13 以及更多的文字在这里"); }, 60);
    button([](Button& b) { b.setUserTitle("Receipts/Taxes 2025", {"Receipts", "Taxes 2025"}); });
    auto field = std::make_shared<TextField>(Rect{10, y, 300, 30});
    field->placeholder = "搜索 \"Receipts\"";
    field->placeholderUserParts = {"Receipts"};
    root.addSubview(field);
    auto typed = std::make_shared<TextField>(Rect{10, y + 34, 300, 30});
    typed->setText("Lease Agreement");
    root.addSubview(typed);
    auto other = std::make_shared<ViewController>();
    other->setUserTitle("Lease Agreement");
    window->layoutTree();
    render::Renderer().render(*window, 1);
    nav->push(other, false);
    foundation::RunLoop::main().runUntilIdle();
    window->layoutTree();
    render::Renderer().render(*window, 1);
    audit::captureLines(nullptr);
    audit::setTables(nullptr);

    std::vector<std::pair<std::string, std::string>> expected{{"cut", cut->text()}, {"shortened", name->text()}};
    for (const char* old : {"Preview", "Original", "Recents (4)", "keyboard", "Send", "Compose", "We send nothing."})
        expected.push_back({"untranslated", old});
    auto is = [](const std::string& line, const std::pair<std::string, std::string>& e) {
        return line.rfind(e.first + " ", 0) == 0 && line.size() >= e.second.size() &&
               line.compare(line.size() - e.second.size(), e.second.size(), e.second) == 0;
    };
    for (const auto& e : expected)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto& l) { return is(l, e); }))
            << e.first << " " << e.second;
    // Nothing else: no line for the mended texts or the names.
    for (const auto& l : lines)
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](auto& e) { return is(l, e); })) << l;
}

// Wrapping text the drawing had to end with an ellipsis (two lines given one
// line's height, as a hint's title was) is reported whoever drew it, not only
// a label whose measuring finds it too long: app text as cut, a user's name
// as shortened, and text that fits not at all.
TEST_F(UiTest, AuditReportsEveryTextTheDrawingEllipsizes) {
    struct Drawn : View {
        std::string text;
        std::vector<std::string> userParts;
        using View::View;
        void draw(GraphicsContext& ctx, const Rect&) override {
            audit::UserTextScope scope(userParts);
            ctx.drawText(text, Font::system(14), Color::black(), bounds(), TextAlignment::Center, 2,
                         LineBreakMode::WordWrap);
        }
    };
    std::vector<std::string> lines;
    audit::captureLines(&lines);
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    const std::vector<std::pair<std::string, std::vector<std::string>>> texts = {
        {"Tap to review your pages", {}}, {"Quarterly financial statement", {"Quarterly financial statement"}},
        {"OK", {}}};
    double y = 100;
    for (const auto& [text, user] : texts) {
        auto v = std::make_shared<Drawn>(Rect{10, y, 90, 20});
        v->text = text;
        v->userParts = user;
        root->view()->addSubview(v);
        y += 30;
    }
    window->layoutTree();
    render::Renderer().render(*window, 1);
    audit::captureLines(nullptr);
    auto has = [&](const std::string& kind, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(kind + " ", 0) == 0 && l.size() >= text.size() &&
                   l.compare(l.size() - text.size(), text.size(), text) == 0;
        });
    };
    EXPECT_TRUE(has("cut", "Tap to review your pages"));
    EXPECT_TRUE(has("shortened", "Quarterly financial statement"));
    EXPECT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines.back());
}

// A field's text stays in its box, typed or not, scrolled to its caret:
// a long query in a search bar leaves the gap before Cancel bare, and the
// audit finds a field that draws its text past its box.
TEST_F(UiTest, AuditFindsAFieldsTextDrawnPastItsBox) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    struct Unclipped : TextField {
        using TextField::TextField;
        void draw(GraphicsContext& ctx, const Rect&) override {
            ctx.drawText(text(), font, textColor, {0, 0, 2000, bounds().height()}, TextAlignment::Left, 1,
                         LineBreakMode::Clip);
        }
    };
    const std::string english = "Quarterly expense report for the regional office draft";
    const std::string chinese = "第三季度区域办公室费用报告草稿与附件清单及说明";
    const struct {
        const char* what;
        std::string text;
        bool searchBar, editing;
        bool outside;
    } cases[] = {
        {"a long query being typed", english, true, true, false},
        {"a long Chinese query being typed", chinese, true, true, false},
        {"a long query, typing ended", english, true, false, false},
        {"a field drawing its text without the clip", english, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        audit::captureLines(&lines);
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        root->view()->setBackgroundColor(Color::white());
        std::shared_ptr<TextField> field;
        Rect after;  // beside the field, where its text must not reach
        if (c.searchBar) {
            auto bar = std::make_shared<SearchBar>(Rect{0, 100, 390, 56});
            bar->setShowsCancelButton(true);
            root->view()->addSubview(bar);
            window->layoutTree();
            field = bar->searchTextField();
            const Rect f = field->convertRect(field->bounds(), nullptr);
            after = {f.maxX(), f.y(), bar->cancelButton()->convertRect(bar->cancelButton()->bounds(), nullptr).x() + 2 - f.maxX(), f.height()};
        } else {
            field = std::make_shared<Unclipped>(Rect{20, 300, 200, 34});
            root->view()->addSubview(field);
        }
        if (c.editing) {
            ASSERT_TRUE(field->becomeFirstResponder());
        }
        field->setText(c.text);
        window->layoutTree();
        auto canvas = render::Renderer().render(*window, 2);
        audit::captureLines(nullptr);
        const bool outside = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l == "outside UIViewController " + c.text;
        });
        EXPECT_EQ(outside, c.outside) << (lines.empty() ? "" : lines.front());
        if (c.searchBar) {
            EXPECT_EQ(inkIn(*canvas, after), 0);
        }
        field->resignFirstResponder();
    }
}

// Emoji draw from the emoji font; a character no font has is drawn as a box
// and reported, in app text and in a user's name alike.
TEST_F(UiTest, AuditReportsCharactersNoFontHas) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    const struct {
        std::string text;
        bool missing;
    } cases[] = {
        {"Q3/Q4 report \xF0\x9F\x93\x84\xE2\x9C\x85", false},        // U+1F4C4, U+2705
        {"\xE6\x8A\xA5\xE5\x91\x8A \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", false},  // Chinese, a thumb with a skin tone
        {"Plan \xF4\x8F\xBF\xBD", true},                              // U+10FFFD, private use
        {"Greek \xCD\xB8", true},                                     // U+0378, unassigned
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        audit::captureLines(&lines);
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto label = std::make_shared<Label>(Rect{10, 100, 300, 30});
        label->setUserText(c.text);
        root->view()->addSubview(label);
        window->layoutTree();
        render::Renderer().render(*window, 1);
        audit::captureLines(nullptr);
        const bool reported = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("missing-glyph ", 0) == 0 && l.size() > c.text.size() &&
                   l.compare(l.size() - c.text.size(), c.text.size(), c.text) == 0;
        });
        EXPECT_EQ(reported, c.missing) << c.text << (lines.empty() ? "" : " / " + lines.front());
    }
}
