// Speed of the camera's live detector on one core: a 1920 x 1080 frame (a
// synthetic page on a textured desk), and a phone photo of the fixtures.
// The goal: a median of at most 5 ms a frame.

#include "platform/vision/RectangleDetector.h"
#include "tests/vision/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include "bench/support/FixturePhotos.h"
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

vision::DetectRectanglesRequest cameraRequest() { return vision::DetectRectanglesRequest::pages(); }

void run(benchmark::State& state, const cv::Mat& frame) {
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);  // one core
    const auto request = cameraRequest();
    size_t found = 0;
    for (auto _ : state) {
        auto obs = vision::detectRectangles(frame, request);
        found = obs.size();
        benchmark::DoNotOptimize(obs);
    }
    state.counters["outlines"] = double(found);
    cv::setNumThreads(threads);
}

void BM_LiveDetector1080pOneCore(benchmark::State& state) {
    static const cv::Mat frame = synthetic::standardPhoto({1920, 1080}).rgb;
    run(state, frame);
}
BENCHMARK(BM_LiveDetector1080pOneCore)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LiveDetectorPhotoOneCore(benchmark::State& state) {
    static const cv::Mat frame = benchfixtures::photo("inner-table.jpg");
    if (frame.empty()) {
        state.SkipWithError("no fixture photo");
        return;
    }
    run(state, frame);
}
BENCHMARK(BM_LiveDetectorPhotoOneCore)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
