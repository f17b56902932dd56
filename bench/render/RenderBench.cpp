// Frame time of a screen of 60 cells at iPhone size (390 x 844 points, scale 3):
// a navigation bar and a grid of 60 rounded, shadowed cells, each with an icon
// and a title in English or Chinese.
#include <benchmark/benchmark.h>

#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

using namespace uikit;

namespace {

// The frames below are fixed for a cell of 56 x 64 points, the item size the screen's layout sets.
// A change to that size has to be carried over here too.
class Cell : public CollectionViewCell {
public:
    std::shared_ptr<ImageView> icon = std::make_shared<ImageView>();
    std::shared_ptr<Label> title = std::make_shared<Label>();
    Cell() {
        setBackgroundColor(Color::white());
        layer().cornerRadius = 6;
        layer().shadowOpacity = 0.2;
        layer().shadowRadius = 2;
        layer().shadowOffset = {0, 1};
        title->setFont(Font::system(10));
        title->textAlignment = TextAlignment::Center;
        contentView()->addSubview(icon);
        contentView()->addSubview(title);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        // Centred by its numbers: 14 + 28 + 14 = 56. The icon ends at y = 42, which leaves 4
        // points above the title.
        icon->setFrame({14, 6, 28, 36});
        title->setFrame({2, 46, bounds().width() - 4, 14});
    }
};

struct Grid : CollectionViewDataSource {
    // Made once with the grid and handed to every cell, so the SVG is not parsed again per cell.
    // Its size equals the icon's frame.
    ImagePtr page = Image::fromSVGData(
        "<svg xmlns='http://www.w3.org/2000/svg' width='28' height='36'><rect x='1' y='1' width='26' height='34' "
        "fill='white' stroke='#aaa'/><path d='M5 8 H23 M5 13 H20 M5 18 H23 M5 23 H16' stroke='#ccc'/></svg>",
        {28, 36}, 3);
    int numberOfItems(CollectionView&, int) override { return 60; }
    CollectionViewCellPtr cellForItem(CollectionView& cv, const IndexPath& ip) override {
        // The unchecked cast holds because the screen registers "cell" with a factory that makes
        // this type.
        auto c = std::static_pointer_cast<Cell>(cv.dequeueReusableCell("cell", ip));
        c->icon->setImage(page);
        // Odd items get the Chinese title, even ones the English: item 0 is "Scan 0", item 1 "扫描
        // 1". The number makes all 60 titles differ.
        c->title->setText(ip.item() % 2 ? "扫描 " + std::to_string(ip.item()) : "Scan " + std::to_string(ip.item()));
        return c;
    }
};

struct Screen : ViewController {
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    // Null until viewDidLoad has run; the benchmark reads it only after the window is shown and
    // laid out.
    std::shared_ptr<CollectionView> cv;
    void viewDidLoad() override {
        setTitle("All Scans");
        CollectionViewFlowLayout layout;
        // At a width of 390, six cells fill a row: 6 x 56 + 5 x 6 = 372 of the 374 points between
        // the insets. Sixty cells make ten rows, 10 x 64 + 9 x 8 + 16 = 728 points high, which
        // leaves 116 of the 844 for the bars.
        layout.itemSize = {56, 64};
        layout.minimumInteritemSpacing = 6;
        layout.minimumLineSpacing = 8;
        layout.sectionInset = {8, 8, 8, 8};
        Rect b = view()->bounds();
        cv = std::make_shared<CollectionView>(Rect{0, 0, b.width(), b.height()}, layout);
        cv->setBackgroundColor(Color::rgb255(247, 249, 250));
        cv->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
        cv->registerCell("cell", [] { return std::make_shared<Cell>(); });
        cv->dataSource = grid;
        view()->addSubview(cv);
        cv->reloadData();
    }
};

void BM_RenderSixtyCells(benchmark::State& state) {
    foundation::RunLoop::main().bindToCurrentThread();
    DeviceProfile::setCurrent(DeviceProfile::iphone());
    auto screen = std::make_shared<Screen>();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().translucent = false;
    auto window = std::make_shared<Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    Application::shared().layoutAll();
    // An error set before the loop makes the loop run no iterations, so a partly filled screen
    // yields no timing.
    if (screen->cv->visibleCells().size() != 60) state.SkipWithError("not all 60 cells are on screen");
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    for (auto _ : state) {
        renderer.renderInto(canvas, *window);
        benchmark::DoNotOptimize(canvas.data());
    }
    state.counters["cells"] = double(screen->cv->visibleCells().size());
}
BENCHMARK(BM_RenderSixtyCells)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
