// The crop and filter screens' image work on a 12-megapixel page: Next (warp
// and compression), the camera's tight cut, the filter screen's eleven
// preview jobs, and a full B&W 1 page with its page file written; both B&W
// filters on a page cut from a phone photo at its own size; the PNG writer
// beside OpenCV's zlib encoder at its default level, in one run.

#include "Tools/Image/ImageCompression.h"
#include "editing/ImageFilters.h"
#include "editing/PageEdges.h"
#include "editing/PageFinder.h"
#include "platform/coreimage/PngWriter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "tests/editing/LabelledPhotos.h"
#include "tests/vision/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include "bench/support/FixturePhotos.h"

#include <cstdlib>
#include <filesystem>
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

// A 12 MP page as the warp leaves it: a real photo of a printed page enlarged
// to 3000 x 4000, or a drawn text page when the photo is missing.
ImagePtr page12MP() {
    static ImagePtr page = [] {
        cv::Mat big = benchfixtures::photoAt("a4-on-white-background.jpg", {3000, 4000}, cv::COLOR_BGR2RGB);
        if (big.empty()) return Image::fromMat(synthetic::textPage({3000, 4000}, 60).rgb);
        return Image::fromMat(big);
    }();
    return page;
}

// The crop screen's Next: the page cut from a 12 MP photo and compressed to
// 1.5 MB (what the filter screen receives).
void BM_CropNext12MP(benchmark::State& state) {
    auto photo = Image::fromMat(synthetic::standardPhoto({4000, 3000}).rgb);
    QuadCorners c{{1300, 350}, {2825, 475}, {2950, 2650}, {1175, 2525}};
    for (auto _ : state) {
        auto warp = warpPage(photo, c);
        compressImage(warp.image, 1.5, [](std::vector<uint8_t> d, ImagePtr i) { benchmark::DoNotOptimize(i); });
    }
}
BENCHMARK(BM_CropNext12MP)->Unit(benchmark::kMillisecond)->Iterations(3);

// The camera's cut of a 12 MP photo from an outline found on a preview frame
// and scaled up (a dozen pixels off the page): the warp alone (0) and the
// outline first tightened onto the page's edges (1).
void BM_CameraCut12MP(benchmark::State& state) {
    auto photo = Image::fromMat(synthetic::standardPhoto({4000, 3000}).rgb);
    QuadCorners c{{1288, 340}, {2837, 466}, {2961, 2660}, {1163, 2536}};
    for (auto _ : state) {
        auto warp = state.range(0) ? warpTightPage(photo, c) : warpPage(photo, c);
        benchmark::DoNotOptimize(warp.image);
    }
}
BENCHMARK(BM_CameraCut12MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The filter screen's eleven jobs at once: the original's button picture,
// and filters 1 to 5 on the page's 100-point thumbnail (the buttons) and on
// the page (the full-size results). Arg 0 times the six jobs that fill the
// mode buttons, arg 1 all eleven.
void BM_FilterScreenJobs12MP(benchmark::State& state) {
    useBundle();
    auto page = page12MP();
    ImagePtr thumbnail;
    compressImageSize(page, cv::Size2d(100, 100.0 * page->height() / page->width()),
                      [&](std::vector<uint8_t>, ImagePtr t) { thumbnail = t; });
    const bool full = state.range(0) == 1;
    for (auto _ : state) {
        std::vector<std::future<void>> jobs;
        jobs.push_back(std::async(std::launch::async, [&] {
            cv::Mat small;
            cv::resize(page->mat(), small, cv::Size(180, 240), 0, 0, cv::INTER_AREA);
            benchmark::DoNotOptimize(small.data);
        }));
        for (int k = 1; k <= 5; ++k) {
            jobs.push_back(std::async(std::launch::async, [k, thumbnail] {
                imageFilterWithfilter(thumbnail, k, [](std::vector<uint8_t>, ImagePtr i) { benchmark::DoNotOptimize(i); },
                                      std::nullopt);
            }));
            if (full)
                jobs.push_back(std::async(std::launch::async, [k, page] {
                    imageFilterWithfilter(page, k, [](std::vector<uint8_t>, ImagePtr i) { benchmark::DoNotOptimize(i); },
                                          std::nullopt);
                }));
        }
        for (auto& j : jobs) j.get();
    }
    state.SetLabel(full ? "all eleven jobs, page 3000x4000" : "the six button pictures");
}
BENCHMARK(BM_FilterScreenJobs12MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Save with B&W 1 on a 12 MP page: the filter (with its PNG-or-JPEG page
// bytes) and the page file written.
void BM_BW1PageWithFile12MP(benchmark::State& state) {
    useBundle();
    auto page = page12MP();
    auto dir = std::filesystem::temp_directory_path() / "lumadoc-bench-bw";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    size_t bytes = 0;
    for (auto _ : state) {
        imageFilterWithfilter(page, 1, [&](std::vector<uint8_t> data, ImagePtr) {
            bytes = data.size();
            foundation::files::atomicWrite(dir / "page.jpg", data);
        }, std::nullopt);
    }
    std::filesystem::remove_all(dir, ec);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_BW1PageWithFile12MP)->Unit(benchmark::kMillisecond)->Iterations(5);

// B&W 1 and B&W 2 on a page cut from a phone photo at its own size (the A4
// page on a dark desk, letters about 12 px high): the chain runs enlarged
// until its letters are as large as its steps expect.
void BM_BWPhonePhotoPage(benchmark::State& state) {
    useBundle();
    static const ImagePtr page = []() -> ImagePtr {
        const std::string name = "a4-on-dark-background.jpg";
        cv::Mat photo = benchfixtures::photo(name);
        if (photo.empty()) return nullptr;
        cv::cvtColor(photo, photo, cv::COLOR_BGR2RGB);
        for (const auto& p : labelled::photos(LUMADOC_SOURCE_DIR "/tests/fixtures/photos")) {
            if (p.file != name) continue;
            const auto c = p.cornersAt(photo.cols);
            const QuadCorners q{c[0], c[1], c[2], c[3]};
            return warpTightPage(Image::fromMat(photo), q).image;
        }
        return nullptr;
    }();
    if (!page) {
        state.SkipWithError("no fixture photo");
        return;
    }
    const int filter = int(state.range(0));
    for (auto _ : state) {
        imageFilterWithfilter(page, filter, [](std::vector<uint8_t>, ImagePtr i) { benchmark::DoNotOptimize(i); },
                              std::nullopt);
    }
    state.SetLabel("B&W " + std::to_string(filter) + ", page " + std::to_string(page->width()) + "x" +
                   std::to_string(page->height()));
}
BENCHMARK(BM_BWPhonePhotoPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// The B&W 1 page's PNG: OpenCV's encoder (zlib level 6, the former page
// writer) and ours, on the same pixels.
void BM_PngBW1Page(benchmark::State& state) {
    useBundle();
    static cv::Mat grey = [] {
        cv::Mat out;
        imageToBW(page12MP(), 2, [&](std::vector<uint8_t>, ImagePtr i) {
            if (i) cv::extractChannel(i->mat(), out, 0);
        });
        return out;
    }();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> png;
        if (state.range(0) == 0)
            cv::imencode(".png", grey, png, {cv::IMWRITE_PNG_COMPRESSION, 6});
        else
            png = coreimage::encodePNG(grey, Image::kPngCompressionLevel);
        bytes = png.size();
    }
    state.counters["bytes"] = double(bytes);
    state.SetLabel(state.range(0) == 0 ? "OpenCV/zlib level 6" : "libdeflate writer, in bands");
}
BENCHMARK(BM_PngBW1Page)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
