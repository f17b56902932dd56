// The page viewer: opening it on page 100 of a 200-page document (to the
// first drawn frame, iPhone size, scale 3), the resident memory after paging
// through every page (for 50 and 200 pages: it should not grow with the
// count), and one quarter turn of a 12 MP page with its compression.
#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "Tools/Image/ImageCompression.h"
#include "bench/support/SeededHome.h"
#include "documents/VQPageDetailsVC.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/Window.h"
#include "store/DataManager.h"
#include "store/VqDoc.h"

using namespace uikit;

namespace {

double residentMegabytes() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

std::shared_ptr<VqDoc> seeded(int pages) {
    return benchfixtures::seededDocument("lumadoc-bench-viewer", {{"Pages50", 50}, {"Pages200", 200}},
                                         "Pages" + std::to_string(pages));
}

struct Shown {
    std::shared_ptr<VQPageDetailsVC> viewer;
    std::shared_ptr<Window> window;
};

Shown open(const std::shared_ptr<VqDoc>& doc, std::int64_t index) {
    Shown s;
    s.viewer = VQPageDetailsVC::make(index, {}, {}, nullptr);
    s.viewer->vqDoc = doc;
    s.window = std::make_shared<Window>();
    s.window->setRootViewController(s.viewer);
    s.window->makeKeyAndVisible();
    s.viewer->mainScrollView()->setHidden(false);  // as when the opening flight lands
    Application::shared().layoutAll();
    return s;
}

void BM_OpenViewerOnPage100Of200(benchmark::State& state) {
    auto doc = seeded(200);
    benchfixtures::timeFirstFrame(state, [&] { return open(doc, 99).window; });
    state.counters["pages"] = double(doc ? doc->files().size() : 0);
}
BENCHMARK(BM_OpenViewerOnPage100Of200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Pages through the whole document, each page decoded as it comes; reports
// the resident size afterwards and how much it grew.
void BM_SwipeThroughAllPages(benchmark::State& state) {
    const int count = int(state.range(0));
    auto doc = seeded(count);
    const double start = residentMegabytes();
    double peak = start;
    for (auto _ : state) {
        auto s = open(doc, 0);
        auto browser = s.viewer->mainScrollView();
        const double pitch = browser->bounds().width() + YYPhotoBrowserMainScrollView::kGap;
        for (int i = 0; i < count; ++i) {
            browser->mainScrollView()->setContentOffset({pitch * i, 0});
            foundation::drainForTests();
            peak = std::max(peak, residentMegabytes());
        }
        s.window->setRootViewController(nullptr);
        foundation::drainForTests();
    }
    state.counters["rss_MB"] = residentMegabytes();
    state.counters["peak_growth_MB"] = peak - start;
    state.counters["cached_images"] = double(YYPhotoBrowserImage::cachedImageCount());
}
BENCHMARK(BM_SwipeThroughAllPages)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Rotate12MPPage(benchmark::State& state) {
    cv::Mat m(3000, 4000, CV_8UC3);
    cv::randu(m, cv::Scalar(0, 0, 0), cv::Scalar(255, 255, 255));
    cv::GaussianBlur(m, m, cv::Size(0, 0), 3);
    auto page = coreimage::Image::fromMat(m);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto turned = imageRotation(page, 3);
        compressImage(turned, 1.5, [&](std::vector<std::uint8_t> data, coreimage::ImagePtr) { bytes = data.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_Rotate12MPPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
