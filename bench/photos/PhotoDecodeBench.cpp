// Picture decoding for the picker: a 12 MP photo at grid-cell size (reduced
// JPEG decoding) against the full decode, and one import picture at scanning
// size under the import's pixel cap. Counters give the pixels each result holds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/photos/PhotoLibrary.h"

namespace {

const std::filesystem::path& photo() {
    static std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / "lumadoc-bench-photos";
        std::filesystem::create_directories(dir);
        auto p = dir / "12mp.jpg";
        if (!std::filesystem::exists(p)) {
            cv::Mat m(3000, 4000, CV_8UC3);
            cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
            cv::GaussianBlur(m, m, cv::Size(31, 31), 0);
            cv::imwrite(p.string(), m, {cv::IMWRITE_JPEG_QUALITY, 90});
        }
        return p;
    }();
    return path;
}

photos::Asset asset() {
    photos::Asset a;
    a.path = photo();
    a.localIdentifier = "12mp.jpg";
    a.mediaType = photos::MediaType::Image;
    return a;
}

void setPixels(benchmark::State& state, const coreimage::ImagePtr& image) {
    state.counters["pixels"] = image ? double(image->width()) * image->height() : 0;
}

// The grid cell on an iPhone: 94.5 points at 3 pixels a point.
void BM_GridCellReduced(benchmark::State& state) {
    auto a = asset();
    coreimage::ImagePtr image;
    for (auto _ : state) image = photos::PhotoLibrary::requestImage(a, 283.5, 283.5, photos::ContentMode::AspectFill);
    setPixels(state, image);
}
BENCHMARK(BM_GridCellReduced)->Unit(benchmark::kMillisecond);

void BM_GridCellFullDecode(benchmark::State& state) {
    coreimage::ImagePtr image;
    for (auto _ : state) {
        auto full = coreimage::Image::fromFile(photo());
        cv::Mat small;
        cv::resize(full->mat(), small, cv::Size(378, 283), 0, 0, cv::INTER_AREA);
        image = coreimage::Image::fromMat(small);
    }
    setPixels(state, image);
}
BENCHMARK(BM_GridCellFullDecode)->Unit(benchmark::kMillisecond);

// One import picture: three times A4 in points, at most that area in pixels.
void BM_ImportPicture(benchmark::State& state) {
    auto a = asset();
    const double w = 1785.83, h = 2525.67;
    coreimage::ImagePtr image;
    for (auto _ : state)
        image = photos::PhotoLibrary::requestImage(a, w, h, photos::ContentMode::AspectFill, std::int64_t(w * h));
    setPixels(state, image);
    state.counters["twenty_MB"] = image ? 20.0 * image->width() * image->height() * 3 / 1e6 : 0;
}
BENCHMARK(BM_ImportPicture)->Unit(benchmark::kMillisecond);

}  // namespace
