// The document screen on a document of 500 pages: opening it (records to the
// first drawn frame) and scrolling its page column one screen per frame, at
// iPhone size, scale 3. Page images are decoded at cell size by the image loader.
#include <benchmark/benchmark.h>


#include "bench/support/SeededHome.h"
#include "documents/VQDocDetailsVC.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"

using namespace uikit;

namespace {

std::shared_ptr<VqDoc> seeded() {
    static std::shared_ptr<VqDoc> doc = [] {
        auto d = benchfixtures::seededDocument("lumadoc-bench-document", {{"Long", 500}}, "Long");
        VQUserDefaults::SaveData(false, "DocdetailsShowType");
        return d;
    }();
    return doc;
}

struct Shown {
    std::shared_ptr<VQDocDetailsVC> screen;
    std::shared_ptr<Window> window;
};

Shown show(const std::shared_ptr<VqDoc>& doc) {
    Shown s;
    s.screen = std::make_shared<VQDocDetailsVC>();
    s.screen->vqDoc = doc;
    auto nav = std::make_shared<NavigationController>(s.screen);
    s.window = std::make_shared<Window>();
    s.window->setRootViewController(nav);
    s.window->makeKeyAndVisible();
    Application::shared().layoutAll();
    return s;
}

void BM_OpenDocument500(benchmark::State& state) {
    auto doc = seeded();
    benchfixtures::timeFirstFrame(state, [&] { return show(doc).window; });
    state.counters["pages"] = double(doc ? doc->files().size() : 0);
}
BENCHMARK(BM_OpenDocument500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScrollOneScreenPerFrame(benchmark::State& state) {
    auto doc = seeded();
    auto s = show(doc);
    foundation::drainForTests();
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    auto& cv = *s.screen->collectionView;
    const double screen = cv.bounds().height();
    double y = 0;
    for (auto _ : state) {
        y += screen;
        if (y > cv.contentSize().height - screen) y = 0;
        cv.setContentOffset({0, y});
        Application::shared().layoutAll();
        foundation::drainForTests();  // the newly shown pages, decoded at cell size
        renderer.renderInto(canvas, *s.window);
        benchmark::DoNotOptimize(canvas.data());
    }
    s.window->setRootViewController(nullptr);
}
BENCHMARK(BM_ScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
