// Speed of the camera's live detector on one core.
//
// BM_LiveDetectorRealFramesOneCore: every labelled photo (the phone photos of
// the fixtures, full size when the shared set is here, and the rendered hard
// photos), scaled to 1080 x 1920 and turned a quarter turn as the camera
// hands its frames to the detector. Each photo is a camera session of five
// frames, as a hand holds the phone: the picture moved a few pixels from
// frame to frame. The camera's live detector runs on the frames in turn,
// one detector a session. Frames arrive decoded, so decoding, scaling and
// the moves happen before the clock starts; each pass times every frame
// once. Beside it, on the same frames in the same pass, a plain grey /
// Canny / contour page finder (the peer). Reported: the median frame and
// the worst frame (each frame's own median over the passes) of both, their
// ratios, the largest share of its session's median frame any frame takes
// and any session's first frame takes (where a session's work is spread
// unevenly, its first frame stands out), and how well each found the
// labelled page (IoU, mean and lowest) on the session's last frame, and
// the mean on its first. The photos of tests/fixtures/hard-photos include
// pages whose first frame is hard: on a checked cloth or tiles, held in a
// hand, on a desk as light as the paper.
// Before each session the allocator gives its free memory back to the
// system (malloc_trim), as a process that ran one session a photo, or did
// other work between camera sessions, has it: memory a detector takes anew
// for a frame then comes as fresh pages, one fault each. Reported too: the
// page faults of a session's first frame and of its others (means).
// The goals: a median of at most the peer's and of at most 5 ms, no frame
// over twice its session's median, a worst frame of at most 12 ms.
//
// BM_LiveDetector1080pOneCore: one synthetic 1920 x 1080 frame in a loop.

#include "platform/vision/RectangleDetector.h"
#include "tests/editing/LabelledPhotos.h"
#include "tests/vision/SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include "bench/support/FixturePhotos.h"
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <optional>

namespace {

namespace fs = std::filesystem;
using Outline = std::array<cv::Point2f, 4>;

// A camera frame of a labelled photo: the upright picture at 1080 x 1920
// turned a quarter turn counter-clockwise (1920 x 1080), as the capture
// session delivers it.
struct Frame {
    std::string name;
    cv::Mat pixels;
    Outline truth;  // in pixels of the upright 1080 x 1920 picture
};

// How far the picture has moved on each frame of a session (upright pixels).
constexpr int kSessionFrames = 5;
const cv::Point2f kHandMoves[kSessionFrames] = {{0, 0}, {6, -4}, {-5, 5}, {3, 7}, {-4, -6}};
constexpr int kHandReach = 8;

// The sessions' frames: photo by photo, kSessionFrames each.
std::vector<Frame> labelledFrames() {
    std::vector<Frame> frames;
    // LUMADOC_BENCH_PHOTO=name: that photo's session alone (for a profile).
    const char* only = std::getenv("LUMADOC_BENCH_PHOTO");
    const fs::path source(LUMADOC_SOURCE_DIR "/tests/fixtures");
    for (const fs::path& dir : {source / "photos", source / "hard-photos"}) {
        for (const auto& p : labelled::photos(dir)) {
            if (only && p.file != only) continue;
            // The phone photos from the shared set at full size when it is here.
            cv::Mat picture = dir.filename() == "photos" ? benchfixtures::photo(p.file) : cv::Mat();
            if (picture.empty()) picture = cv::imread((dir / p.file).string());
            if (picture.empty()) continue;
            // The picture a little larger than the frame, so that each frame
            // is a window of it and a move shows more of the desk.
            const cv::Size wider(labelled::kLabelledSize.width + 2 * kHandReach,
                                 labelled::kLabelledSize.height + 2 * kHandReach);
            cv::Mat larger;
            cv::resize(picture, larger, wider, 0, 0, cv::INTER_CUBIC);
            const cv::Point2f scale(float(wider.width) / float(labelled::kLabelledSize.width),
                                    float(wider.height) / float(labelled::kLabelledSize.height));
            for (const cv::Point2f move : kHandMoves) {
                const cv::Point origin(kHandReach - int(move.x), kHandReach - int(move.y));
                Frame f{p.file, {}, p.corners};
                for (auto& c : f.truth) c = cv::Point2f(c.x * scale.x, c.y * scale.y) - cv::Point2f(origin);
                cv::rotate(larger(cv::Rect(origin, labelled::kLabelledSize)), f.pixels, cv::ROTATE_90_COUNTERCLOCKWISE);
                frames.push_back(std::move(f));
            }
        }
    }
    return frames;
}

// An outline found on a frame, normalised with the origin at the lower
// left, in pixels of the upright picture.
Outline upright(const Outline& normalised, cv::Size frame) {
    Outline out;
    for (size_t i = 0; i < 4; ++i) {
        const float bx = normalised[i].x * float(frame.width), by = (1 - normalised[i].y) * float(frame.height);
        out[i] = cv::Point2f(float(frame.height) - by, bx);
    }
    return out;
}

// The peer: the plain page finder of many scanning samples. The frame
// shrunk to the same working size, grey, a 5 x 5 blur, Canny with
// thresholds from the median, one dilation, the contours, and the largest
// convex four-cornered polygon fitted to one.
std::optional<Outline> plainPageFinder(const cv::Mat& frame) {
    const double f = double(vision::kMaximumFrameSide) / std::max(frame.cols, frame.rows);
    cv::Mat small, grey, edges;
    cv::resize(frame, small, cv::Size(int(std::lround(frame.cols * f)), int(std::lround(frame.rows * f))), 0, 0,
               cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    std::vector<uchar> values(grey.datastart, grey.dataend);
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    const double median = values[values.size() / 2];
    cv::Canny(grey, edges, std::max(0.0, 0.67 * median), std::min(255.0, 1.33 * median));
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    double bestArea = 0.04 * grey.total();
    std::optional<Outline> best;
    std::vector<cv::Point> approx;
    for (const auto& c : contours) {
        cv::approxPolyDP(c, approx, 0.02 * cv::arcLength(c, true), true);
        if (approx.size() != 4 || !cv::isContourConvex(approx)) continue;
        const double area = std::fabs(cv::contourArea(approx));
        if (area <= bestArea) continue;
        bestArea = area;
        Outline o;
        for (size_t i = 0; i < 4; ++i)
            o[i] = cv::Point2f(float(approx[i].x) / float(grey.cols), 1 - float(approx[i].y) / float(grey.rows));
        best = o;
    }
    return best;
}

std::optional<Outline> detectorOutline(vision::LiveRectangleDetector& detector, const cv::Mat& frame) {
    const auto found = detector.detect(frame);
    if (found.empty()) return std::nullopt;
    const auto& o = found.front();
    return Outline{o.topLeft, o.topRight, o.bottomRight, o.bottomLeft};
}

struct Figures {
    double median = 0, worst = 0, meanIou = 0, lowestIou = 1, firstMeanIou = 0;
    // The largest ratio of a frame to its session's median frame, of any
    // frame and of a session's first.
    double worstOverSession = 0, firstOverSession = 0;
    std::string slowest, unevenest;
};

// Each frame's median time over the passes, then the median and the worst
// of those; the overlap of the outline with the label on each session's
// last frame, and on its first.
Figures figures(const std::vector<Frame>& frames, const std::vector<std::vector<double>>& times,
                const std::vector<std::optional<Outline>>& found) {
    Figures out;
    std::vector<double> perFrame;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<double> t = times[i];
        std::nth_element(t.begin(), t.begin() + long(t.size() / 2), t.end());
        perFrame.push_back(t[t.size() / 2]);
        if (perFrame.back() > out.worst)
            out.worst = perFrame.back(), out.slowest = frames[i].name + " frame " + std::to_string(i % kSessionFrames + 1);
        const double iou = found[i] ? labelled::iou(frames[i].truth, upright(*found[i], frames[i].pixels.size())) : 0;
        const double sessions = double(frames.size() / kSessionFrames);
        if (i % kSessionFrames == 0) out.firstMeanIou += iou / sessions;
        if (i % kSessionFrames != kSessionFrames - 1) continue;
        out.meanIou += iou / sessions;
        out.lowestIou = std::min(out.lowestIou, iou);
    }
    auto medianOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    out.median = medianOf(perFrame);
    for (size_t s = 0; s + kSessionFrames <= perFrame.size(); s += kSessionFrames) {
        const std::vector<double> session(perFrame.begin() + long(s), perFrame.begin() + long(s + kSessionFrames));
        const double median = medianOf(session);
        const double worst = *std::max_element(session.begin(), session.end());
        if (worst / median > out.worstOverSession) out.worstOverSession = worst / median, out.unevenest = frames[s].name;
        out.firstOverSession = std::max(out.firstOverSession, session.front() / median);
    }
    return out;
}

void BM_LiveDetectorRealFramesOneCore(benchmark::State& state) {
    static const std::vector<Frame> frames = labelledFrames();
    if (frames.empty()) {
        state.SkipWithError("no labelled photos");
        return;
    }
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);  // one core
    std::vector<std::vector<double>> ours(frames.size()), peer(frames.size()), oursCpu(frames.size()),
        peerCpu(frames.size());
    std::vector<std::optional<Outline>> ourOutline(frames.size()), peerOutline(frames.size());
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // The thread's own processor time: on a loaded machine the wall clock
    // also counts the time other programs held the core.
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    auto pageFaults = [] {
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        return double(r.ru_minflt + r.ru_majflt);
    };
    std::vector<double> faults(frames.size());
    std::optional<vision::LiveRectangleDetector> detector;
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i % kSessionFrames == 0) {
                state.PauseTiming();
                detector.reset();
                malloc_trim(0);
                detector.emplace();
                state.ResumeTiming();
            }
            // Alternately first, so neither always runs on the caches the other warmed.
            for (int turn = 0; turn < 2; ++turn) {
                const bool oursNow = (turn == 0) == (i % 2 == 0);
                const double startCpu = cpuMs(), startFaults = pageFaults();
                const auto start = Clock::now();
                if (oursNow) ourOutline[i] = detectorOutline(*detector, frames[i].pixels);
                else peerOutline[i] = plainPageFinder(frames[i].pixels);
                if (oursNow) faults[i] += pageFaults() - startFaults;
                (oursNow ? ours : peer)[i].push_back(ms(Clock::now() - start));
                (oursNow ? oursCpu : peerCpu)[i].push_back(cpuMs() - startCpu);
            }
        }
    }
    cv::setNumThreads(threads);
    const Figures a = figures(frames, ours, ourOutline), b = figures(frames, peer, peerOutline);
    const Figures aCpu = figures(frames, oursCpu, ourOutline), bCpu = figures(frames, peerCpu, peerOutline);
    state.counters["frames"] = double(frames.size());
    double firstFaults = 0, laterFaults = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        (i % kSessionFrames == 0 ? firstFaults : laterFaults) += faults[i] / double(state.iterations());
    const double sessions = double(frames.size() / kSessionFrames);
    state.counters["faults_first"] = firstFaults / sessions;
    state.counters["faults_later"] = laterFaults / (double(frames.size()) - sessions);
    state.counters["first_mean_iou"] = a.firstMeanIou;
    state.counters["median_ms"] = a.median;
    state.counters["worst_ms"] = a.worst;
    state.counters["peer_median_ms"] = b.median;
    state.counters["peer_worst_ms"] = b.worst;
    state.counters["x_peer_median"] = a.median / b.median;
    state.counters["x_peer_worst"] = a.worst / b.worst;
    state.counters["cpu_median_ms"] = aCpu.median;
    state.counters["cpu_worst_ms"] = aCpu.worst;
    state.counters["cpu_x_session_worst"] = aCpu.worstOverSession;
    state.counters["cpu_x_session_first"] = aCpu.firstOverSession;
    state.counters["x_session_worst"] = a.worstOverSession;
    state.counters["x_session_first"] = a.firstOverSession;
    state.counters["peer_cpu_x_session_worst"] = bCpu.worstOverSession;
    state.counters["peer_cpu_median_ms"] = bCpu.median;
    state.counters["peer_cpu_worst_ms"] = bCpu.worst;
    state.counters["mean_iou"] = a.meanIou;
    state.counters["lowest_iou"] = a.lowestIou;
    state.counters["peer_mean_iou"] = b.meanIou;
    state.counters["peer_lowest_iou"] = b.lowestIou;
    state.SetLabel("slowest: " + aCpu.slowest + "; unevenest session: " + aCpu.unevenest);
    // LUMADOC_BENCH_FRAMES=1: each frame's processor time (its median over the passes).
    if (std::getenv("LUMADOC_BENCH_FRAMES")) {
        for (size_t i = 0; i < frames.size(); ++i) {
            auto t = oursCpu[i], p = peerCpu[i];
            std::sort(t.begin(), t.end());
            std::sort(p.begin(), p.end());
            auto iou = [&](const std::optional<Outline>& o) {
                return o ? labelled::iou(frames[i].truth, upright(*o, frames[i].pixels.size())) : 0.0;
            };
            std::printf("%-36s %d %7.2f ms IoU %.3f  peer %6.2f ms IoU %.3f\n", frames[i].name.c_str(),
                        int(i % kSessionFrames) + 1, t[t.size() / 2], iou(ourOutline[i]), p[p.size() / 2],
                        iou(peerOutline[i]));
        }
    }
}
BENCHMARK(BM_LiveDetectorRealFramesOneCore)->Unit(benchmark::kMillisecond)->Iterations(9)->Repetitions(3);

void BM_LiveDetector1080pOneCore(benchmark::State& state) {
    static const cv::Mat frame = synthetic::standardPhoto({1920, 1080}).rgb;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);  // one core
    const auto request = vision::DetectRectanglesRequest::pages();
    for (auto _ : state) benchmark::DoNotOptimize(vision::detectRectangles(frame, request));
    cv::setNumThreads(threads);
}
BENCHMARK(BM_LiveDetector1080pOneCore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
