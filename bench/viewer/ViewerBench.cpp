// The page viewer on a document of 200 camera pages (12 MP JPEGs, 3000 x
// 4000): opening it on page 100 (to the first drawn frame, iPhone size,
// scale 3), swiping through every page with real drags through the script
// driver, each page drawn once it settles, and one quarter turn of a 12 MP
// page with its compression.
//
// Goals: the viewer opens on page 100 in <= 100 ms; the swipe's peak resident
// size stays <= 400 MB (the whole process) and flat after the first ten pages
// (counter growth_after_10_MB: the peak minus the size at page 10, <= 40 MB).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Tools/Image/ImageCompression.h"
#include "bench/support/FixturePhotos.h"
#include "bench/support/SeededHome.h"
#include "documents/VQPageDetailsVC.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/render/ScriptDriver.h"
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

// Camera pages: the fixture photos at 12 MP, as a phone's camera writes them.
std::filesystem::path cameraPhotos() {
    const auto dir = std::filesystem::temp_directory_path() / "lumadoc-bench-camera-pages";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int n = 0;
    for (const char* name : {"a4-on-white-background.jpg", "book.jpg", "inner-table.jpg", "with-graphics.jpg"}) {
        const auto path = dir / ("camera" + std::to_string(n++) + ".jpg");
        if (std::filesystem::exists(path, ec)) continue;
        cv::Mat m = benchfixtures::photoAt(name, {3000, 4000});
        if (!m.empty()) cv::imwrite(path.string(), m, {cv::IMWRITE_JPEG_QUALITY, 92});
    }
    return dir;
}

std::shared_ptr<VqDoc> seeded() {
    return benchfixtures::seededDocument("lumadoc-bench-viewer", {{"Camera200", 200}}, "Camera200", cameraPhotos());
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
    auto doc = seeded();
    benchfixtures::timeFirstFrame(state, [&] { return open(doc, 99).window; });
    state.counters["pages"] = double(doc ? doc->files().size() : 0);
}
BENCHMARK(BM_OpenViewerOnPage100Of200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Swipes from the first page to the last, one drag a page, the way a finger
// pages; each page is drawn when it has settled. Reports the process's
// resident size: its peak, at page 10 and how far the peak passed that.
void BM_SwipeThroughCameraPages(benchmark::State& state) {
    auto doc = seeded();
    const int count = doc ? int(doc->files().size()) : 0;
    double peak = 0, atTen = 0;
    std::int64_t reached = 0;
    for (auto _ : state) {
        auto s = open(doc, 0);
        render::ScriptDriver driver(s.window, 3);
        render::Renderer renderer;
        render::Canvas canvas(390 * 3, 844 * 3, 3);
        for (int i = 1; i < count; ++i) {
            driver.step("drag 330 420 60 420 0.2");
            driver.step("wait 0.6");
            foundation::drainForTests();
            renderer.renderInto(canvas, *s.window);
            peak = std::max(peak, residentMegabytes());
            if (i == 10) atTen = residentMegabytes();
        }
        reached = s.viewer->currentIndex;
        s.window->setRootViewController(nullptr);
        foundation::drainForTests();
    }
    state.counters["pages"] = count;
    state.counters["reached_page"] = double(reached + 1);
    state.counters["peak_MB"] = peak;
    state.counters["growth_after_10_MB"] = peak - atTen;
}
BENCHMARK(BM_SwipeThroughCameraPages)->Unit(benchmark::kMillisecond)->Iterations(1);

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
