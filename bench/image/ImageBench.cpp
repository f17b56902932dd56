// Speed of the page pipeline's image work: the finder, the live detector,
// the warp, the filters, the filter screen's previews and the compression.

#include "Tools/Image/ImageCompression.h"
#include "editing/ImageFilters.h"
#include "editing/PageFinder.h"
#include "platform/foundation/Bundle.h"
#include "platform/vision/RectangleDetector.h"
#include "tests/vision/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include "bench/support/FixturePhotos.h"

#include <cstdlib>
#include <future>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using coreimage::Image;
using coreimage::ImagePtr;

namespace {

void useBundle() {
    static bool done = [] {
        if (!std::getenv("LUMADOC_BUNDLE")) foundation::Bundle::setMainPath(LUMADOC_SOURCE_DIR "/resources");
        return true;
    }();
    (void)done;
}

ImagePtr photo(cv::Size size) { return Image::fromMat(synthetic::standardPhoto(size).rgb); }

// A flat page (no background) of the given size.
ImagePtr page(cv::Size size) {
    auto p = synthetic::textPage(size, int(22 * size.height / 1100.0));
    return Image::fromMat(p.rgb);
}

void BM_Finder(benchmark::State& state) {
    cv::Size size(int(state.range(0)), int(state.range(1)));
    auto img = photo(size);
    for (auto _ : state) benchmark::DoNotOptimize(detectEdges(img, cv::Size2f(size)));
}
BENCHMARK(BM_Finder)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_LiveDetector(benchmark::State& state) {
    cv::Mat frame = synthetic::standardPhoto({1920, 1080}).rgb;
    const auto r = vision::DetectRectanglesRequest::pages();
    for (auto _ : state) benchmark::DoNotOptimize(vision::detectRectangles(frame, r));
}
BENCHMARK(BM_LiveDetector)->Unit(benchmark::kMillisecond);

void BM_Warp12MP(benchmark::State& state) {
    auto img = photo({4000, 3000});
    QuadCorners c{{1300, 350}, {2825, 475}, {2950, 2650}, {1175, 2525}};
    for (auto _ : state) benchmark::DoNotOptimize(warpPage(img, c));
}
BENCHMARK(BM_Warp12MP)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
    useBundle();
    const int filter = int(state.range(0));
    cv::Size size = state.range(1) ? cv::Size(3000, 4000) : cv::Size(400, 700);
    auto img = page(size);
    for (auto _ : state) {
        imageFilterWithfilter(img, filter, [](std::vector<uint8_t> d, ImagePtr i) { benchmark::DoNotOptimize(i); },
                              std::nullopt);
    }
    state.SetLabel(std::string(state.range(1) ? "12 MP page" : "400x700 preview") + ", filter " +
                   std::to_string(filter));
}
BENCHMARK(BM_Filter)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The filter screen's eleven jobs at once: the original, and filters 1 to 5
// on the thumbnail and on the page image (400 x 700 here).
void BM_ElevenPreviews(benchmark::State& state) {
    useBundle();
    auto original = page({400, 700});
    auto thumbnail = page({100, 175});
    for (auto _ : state) {
        std::vector<std::future<void>> jobs;
        jobs.push_back(std::async(std::launch::async, [&] { benchmark::DoNotOptimize(original); }));
        for (int k = 1; k <= 5; ++k) {
            for (const ImagePtr& source : {thumbnail, original}) {
                jobs.push_back(std::async(std::launch::async, [k, source] {
                    imageFilterWithfilter(source, k, [](std::vector<uint8_t>, ImagePtr i) { benchmark::DoNotOptimize(i); },
                                          std::nullopt);
                }));
            }
        }
        for (auto& j : jobs) j.get();
    }
}
BENCHMARK(BM_ElevenPreviews)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 12-megapixel phone photo: a real photo of a page, cropped to 3:4,
// enlarged to 3000 x 4000 and given sensor-like noise (zero mean, both
// signs). Its JPEG at full quality is far above 1.5 MB, so the quality steps
// and the shrinking passes run. Empty when the photo is missing.
ImagePtr realisticPhoto12MP() {
    cv::Mat bgr = benchfixtures::photo("with-graphics.jpg");
    if (bgr.empty()) return nullptr;
    const int h = std::min(bgr.rows, bgr.cols * 4 / 3);
    cv::Mat crop = bgr.rowRange((bgr.rows - h) / 2, (bgr.rows - h) / 2 + h), big;
    cv::resize(crop, big, cv::Size(3000, 4000), 0, 0, cv::INTER_CUBIC);
    cv::Mat noisy, noise(big.size(), CV_16SC3);
    cv::randn(noise, 0, 8);
    big.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(big, CV_8UC3);
    cv::cvtColor(big, big, cv::COLOR_BGR2RGB);
    return Image::fromMat(big);
}

void BM_Compress12MPTo1_5MB(benchmark::State& state) {
    static const ImagePtr img = realisticPhoto12MP();
    if (!img) return state.SkipWithError("fixture photo missing (tests/fixtures/phone-photos)");
    // The first step's JPEG (2/3 of each side, full quality) must be over the
    // shortcut, or the benchmark would time a single encoding.
    cv::Mat reduced;
    cv::resize(img->mat(), reduced, cv::Size(2000, 2666), 0, 0, cv::INTER_AREA);
    const size_t first = Image::fromMat(reduced)->jpegData(1.0).size();
    if (first < 1500000) return state.SkipWithError("photo too plain: its first JPEG is under 1,500,000 bytes");
    size_t bytes = 0;
    cv::Size size;
    for (auto _ : state) {
        compressImage(img, 1.5, [&](std::vector<uint8_t> d, ImagePtr out) {
            bytes = d.size();
            if (out) size = out->size();
        });
    }
    state.counters["first"] = double(first);
    state.counters["bytes"] = double(bytes);
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}
BENCHMARK(BM_Compress12MPTo1_5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
