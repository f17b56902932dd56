// The document screen on a document of 500 pages: opening it (records to the
// first drawn frame) and scrolling its pages one screen per frame, at iPhone
// size, scale 3, in the list form (argument 0) and the grid (argument 1). Page
// images are decoded at cell size by the image loader, the next screen's ahead
// of the scroll. The counters split a frame into the scroll's layout, the
// decoding its shown cells waited for, and the drawing,
// and give the main thread's own processor time a frame (what a loaded
// machine changes least).
//
// Goal: <= 8 ms a frame in the grid (a 120 Hz frame; 17.0 ms before).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "bench/support/SeededHome.h"
#include "documents/VQDocDetailsVC.h"
#include "library/lists/VQImageLoader.h"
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
    VQUserDefaults::SaveData(state.range(0) == 1, "DocdetailsShowType");
    auto s = show(doc);
    foundation::drainForTests();
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    auto& cv = *s.screen->collectionView;
    const double screen = cv.bounds().height();
    double y = 0;
    double layout = 0, decode = 0, draw = 0, waiting = 0;
    auto now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    auto threadTime = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double mainStart = threadTime();
    auto& loader = VQImageLoader::shared();
    for (auto _ : state) {
        y += screen;
        if (y > cv.contentSize().height - screen) y = 0;
        double t0 = now();
        foundation::RunLoop::main().runUntilIdle();  // what the workers handed back since the last frame
        cv.setContentOffset({0, y});
        Application::shared().layoutAll();
        double t1 = now();
        waiting += double(loader.waitingCount());
        // The newly shown pages, decoded at cell size: the frame waits for
        // those its cells still lack, not for pages decoded ahead of the
        // scroll, which go on while it draws.
        while (true) {
            foundation::RunLoop::main().runUntilIdle();
            if (loader.waitingCount() == 0) break;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        double t2 = now();
        renderer.renderInto(canvas, *s.window);
        benchmark::DoNotOptimize(canvas.data());
        draw += now() - t2;
        decode += t2 - t1;
        layout += t1 - t0;
    }
    state.counters["main_cpu_ms"] = benchmark::Counter((threadTime() - mainStart) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["layout_ms"] = benchmark::Counter(layout * 1000, benchmark::Counter::kAvgIterations);
    state.counters["decode_ms"] = benchmark::Counter(decode * 1000, benchmark::Counter::kAvgIterations);
    state.counters["cells_waiting"] = benchmark::Counter(waiting, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(draw * 1000, benchmark::Counter::kAvgIterations);
    s.window->setRootViewController(nullptr);
    foundation::drainForTests();
}
BENCHMARK(BM_ScrollOneScreenPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
