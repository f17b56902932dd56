/*
 * Supplies camera permission, pictures and photos from a chosen source: a drawn scene, a folder of
 * pictures, a film or a video device. A session needs a successful addInput() before
 * startRunning() has any effect. A timer on the main run loop then ticks, each tick asks the
 * capture queue for one frame, and the frame goes to the preview on the main loop and, turned, to
 * the delegate's queue. Photos are taken on a queue of their own. sourceMutex_ guards the use of
 * the source across these queues, latestMutex_ the last frame, and atomic flags keep slow work
 * from piling up.
 */
#include "platform/camera/Camera.h"
#include "platform/camera/AccessFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/camera/VideoCapture.h"
#include "platform/coreimage/Codecs.h"
#include <opencv2/imgproc.hpp>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Log.h"

namespace camera {
namespace {

CameraOptions& currentOptions() {
    static CameraOptions o;
    return o;
}

struct AuthState {
    Authorization::Prompt prompt;
    int prompts = 0;
};
AuthState& auth() {
    static AuthState s;
    return s;
}

// Null when there is no home, no readable file, or a first word that names no status; the caller
// then falls back on the options.
std::optional<AuthorizationStatus> rememberedAccess() {
    std::error_code ec;
    auto home = foundation::AppPaths::home();
    if (home.empty()) return std::nullopt;
    std::ifstream in(rememberedAccessFile());
    std::string word;
    if (!(in >> word)) return std::nullopt;
    return authorizationStatusNamed(word);
}

bool lockFails = false;
// Atomic because the capture queue reads it while another thread may switch it.
std::atomic<bool> cameraConnected{true};

// Every session that has started, for the media-services reset of tests.
std::mutex sessionsMutex;
// Callers hold sessionsMutex. The pointers are weak so that the list does not keep a finished
// session alive.
std::vector<std::weak_ptr<CaptureSession>>& startedSessions() {
    static std::vector<std::weak_ptr<CaptureSession>> sessions;
    return sessions;
}

// Tests the prefix only: "/dev/video0" is a device node, "video/dev/a.mp4" is not.
bool isDeviceNode(const std::string& source) { return source.rfind("/dev/", 0) == 0; }

}  // namespace

std::filesystem::path rememberedAccessFile() { return foundation::AppPaths::home() / "camera-access"; }

void setOptions(const CameraOptions& options) { currentOptions() = options; }
const CameraOptions& options() { return currentOptions(); }

std::optional<AuthorizationStatus> authorizationStatusNamed(const std::string& name) {
    if (name == "authorized") return AuthorizationStatus::Authorized;
    if (name == "denied") return AuthorizationStatus::Denied;
    if (name == "restricted") return AuthorizationStatus::Restricted;
    if (name == "not-determined") return AuthorizationStatus::NotDetermined;
    return std::nullopt;
}

// ---- Permission ----

AuthorizationStatus Authorization::status() {
    const auto& o = options();
    if (isDeviceNode(o.source)) {
        // The system's own permission outranks options and remembered answer. Only EACCES counts
        // as denied; a missing or busy device says nothing about permission and falls through to
        // the rules below.
        int fd = ::open(o.source.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        else if (errno == EACCES) return AuthorizationStatus::Denied;
    }
    // A definite option wins over the remembered answer. "Not determined" does not, so an answer
    // given once to the prompt is found by the next line on later calls.
    if (o.access && *o.access != AuthorizationStatus::NotDetermined) return *o.access;
    if (auto remembered = rememberedAccess()) return *remembered;
    // Nothing is remembered here: an option of "not determined" leads to the prompt, and no option
    // at all counts as authorized.
    return o.access ? *o.access : AuthorizationStatus::Authorized;
}

void Authorization::requestAccess(std::function<void(bool granted)> handler) {
    auto current = status();
    bool granted;
    if (current == AuthorizationStatus::NotDetermined) {
        ++auth().prompts;
        if (auth().prompt) {
            // The prompt runs inside this call, on the caller's thread.
            granted = auth().prompt();
        } else {
            foundation::Log("\"Lumadoc\" would like to access the camera: allowed");
            granted = true;
        }
        // The answer replaces the old file content, and status() reads it back, so the prompt is
        // not shown again while the file can be read.
        std::ofstream out(rememberedAccessFile(), std::ios::trunc);
        out << (granted ? "authorized" : "denied") << "\n";
    } else {
        granted = current == AuthorizationStatus::Authorized;
    }
    // The handler is posted even when the answer is known at once, so it runs on the main loop and
    // after this function's own work.
    foundation::RunLoop::main().post([handler = std::move(handler), granted] {
        if (handler) handler(granted);
    });
}

void Authorization::setPrompt(Prompt prompt) { auth().prompt = std::move(prompt); }
int Authorization::promptCount() { return auth().prompts; }
// Forgets the prompt and its count; the answer in the remembered file stays.
void Authorization::resetForTests() { auth() = AuthState{}; }

// ---- Sources ----

namespace {

// A page of text, drawn once: a heading, paragraphs of grey lines and a
// small table, on slightly warm white paper.
cv::Mat renderPage(int width) {
    // The height is the width times the square root of two, as on A4 paper: 600 wide gives 849
    // high.
    const int height = int(std::lround(width * 1.4142));
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(236, 242, 246));
    const double u = width / 600.0;
    // Positions are laid out for a page 600 wide and scaled from there: at a width of 1200, px(50)
    // is 100.
    auto px = [&](double v) { return int(std::lround(v * u)); };
    cv::putText(page, "Lumadoc", {px(50), px(90)}, cv::FONT_HERSHEY_DUPLEX, 1.6 * u, cv::Scalar(60, 50, 40), px(2.5),
                cv::LINE_AA);
    cv::putText(page, "Sample page for the camera", {px(50), px(130)}, cv::FONT_HERSHEY_SIMPLEX, 0.8 * u,
                cv::Scalar(90, 90, 90), px(1.2), cv::LINE_AA);
    // A fixed seed, so the same width draws the same page each time.
    cv::RNG rng(7);
    int y = px(180);
    for (int para = 0; para < 4; ++para) {
        // The paragraphs have 4, 5, 4 and 5 lines. At a width of 600 that puts the table's top at
        // 180 + 18 * 22 + 4 * 18 = 648 and its foot at 752, inside the 849 of the page.
        int lines = 4 + para % 2;
        for (int l = 0; l < lines; ++l) {
            // The last line of a paragraph ends early, between 200 and 449; the others run to the
            // right margin at 550.
            int right = l == lines - 1 ? px(200 + rng.uniform(0, 250)) : px(550);
            for (int x = px(50); x < right;) {
                int w = px(rng.uniform(18, 70));
                // The last word is cut at the line's end so that it does not run into the margin.
                cv::rectangle(page, {x, y, std::min(w, right - x), px(9)}, cv::Scalar(110, 105, 100), cv::FILLED);
                x += w + px(9);
            }
            y += px(22);
        }
        y += px(18);
    }
    // Five lines across and four down make a table of four rows and three columns, 104 high. Line
    // widths are kept at 1 or more, as a small page would round them to 0.
    for (int r = 0; r <= 4; ++r) cv::line(page, {px(50), y + px(26 * r)}, {px(550), y + px(26 * r)}, cv::Scalar(90, 90, 90), std::max(1, px(1)));
    for (int c = 0; c <= 3; ++c) cv::line(page, {px(50 + 500 * c / 3.0), y}, {px(50 + 500 * c / 3.0), y + px(104)}, cv::Scalar(90, 90, 90), std::max(1, px(1)));
    return page;
}

// Wood-like desk: streaks of brown along x with a little grain.
cv::Mat renderDesk(cv::Size size) {
    cv::Mat noise(size, CV_32F);
    cv::RNG rng(11);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    // The streaks are drawn small and stretched: long along x, fine along y.
    cv::Mat coarse(std::max(8, size.height / 2), std::max(4, size.width / 16), CV_32F), streaks;
    rng.fill(coarse, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(coarse, coarse, cv::Size(0, 0), 1.2, 1.0);
    cv::resize(coarse, streaks, size, 0, 0, cv::INTER_LINEAR);
    // The blur narrows the range of values; this stretches it to 0..1 again, so the factors of the
    // next step hold.
    cv::normalize(streaks, streaks, 0, 1, cv::NORM_MINMAX);
    // Whole-picture operations: a photo-sized desk is ten million pixels.
    cv::Mat v = 0.75f + 0.35f * streaks + 0.06f * (noise - 0.5f);
    cv::Mat channels[3], desk;
    const float tone[3] = {45, 80, 125};
    // Blue, green and red, in OpenCV's order. The brightness v lies between 0.72 and 1.13, so the
    // strongest channel reaches about 141 and nothing is clipped.
    for (int c = 0; c < 3; ++c) v.convertTo(channels[c], CV_8U, tone[c]);
    cv::merge(channels, 3, desk);
    return desk;
}

// A film or a video device through the same capture. A device gives its next picture whatever time
// is asked for; a film is positioned by the time, with next_ holding the number of the frame the
// next read returns.
class VideoSource final : public FrameSource {
public:
    // device_ is worked out from the member, as the parameter has been moved from; this relies on
    // spec_ being declared before device_.
    explicit VideoSource(std::string spec) : spec_(std::move(spec)), device_(isDeviceNode(spec_)) {}
    bool isCamera() const override { return device_; }
    bool open(std::string& error) override {
        bool ok = device_ ? capture_.open(spec_, cv::CAP_V4L2) : capture_.open(spec_, cv::CAP_ANY);
        if (!ok || !capture_.isOpened()) {
            std::error_code ec;
            error = "cannot open " + spec_ +
                    (std::filesystem::exists(spec_, ec) ? "" : ": no such file, folder or device");
            return false;
        }
        fps_ = capture_.get(cv::CAP_PROP_FPS);
        // Written as a negation so that NaN, too, falls back to 25 along with zero, negative and
        // absurd rates.
        if (!(fps_ > 0 && fps_ < 1000)) fps_ = 25;
        count_ = int(capture_.get(cv::CAP_PROP_FRAME_COUNT));
        return true;
    }
    bool frameAt(double seconds, cv::Mat& out) override {
        if (device_) return capture_.read(out) && !out.empty();
        // A file: the frame of that moment. At its end the film stops, as a
        // camera that stops delivering pictures does.
        long want = long(seconds * fps_);
        // A count of 0 or less means the length is unknown; then the failing read below marks the
        // end.
        if (count_ > 0 && want >= count_) return false;
        // Seeks to go back or to jump more than two seconds ahead; shorter gaps are skipped frame
        // by frame. At 25 frames a second with next_ at 100, frame 150 is reached by 50 grabs and
        // frame 151 by a seek. Asking for the same frame twice also seeks, because next_ has
        // already passed it.
        if (want < next_ || want > next_ + 2 * long(fps_)) {
            capture_.set(cv::CAP_PROP_POS_FRAMES, double(want));
            next_ = want;
        }
        while (next_ < want) {
            // grab() moves on without handing out a picture, which is enough for frames nobody
            // sees.
            if (!capture_.grab()) break;
            ++next_;
        }
        if (!capture_.read(out) || out.empty()) return false;
        ++next_;
        return true;
    }
    bool setAutoFocus(bool on) override { return device_ && capture_.set(cv::CAP_PROP_AUTOFOCUS, on ? 1 : 0); }
    // A webcam takes its photo at its largest size: asked for far more than
    // any camera gives, the driver settles on the largest it has. The
    // preview's size is asked back afterwards.
    bool photoAt(double, cv::Size, cv::Mat& out) override {
        // False means there is no better picture than the last frame, which capturePhoto() then
        // uses.
        if (!device_) return false;
        const double width = capture_.get(cv::CAP_PROP_FRAME_WIDTH), height = capture_.get(cv::CAP_PROP_FRAME_HEIGHT);
        if (!(width > 0 && height > 0)) return false;
        bool larger = false;
        if (capture_.set(cv::CAP_PROP_FRAME_WIDTH, 100000) && capture_.set(cv::CAP_PROP_FRAME_HEIGHT, 100000)) {
            // The first frames after a change of size may still be the old size.
            cv::Mat picture;
            for (int i = 0; i < 4; ++i) {
                if (!capture_.read(picture) || picture.empty()) break;
                // One larger side is enough to tell that the new size has taken effect.
                if (picture.cols > width || picture.rows > height) {
                    // A copy, because the capture goes on to other frames and another size.
                    out = picture.clone();
                    larger = true;
                    break;
                }
            }
        }
        // Put back on success and failure alike, otherwise the preview would go on at the photo's
        // size.
        capture_.set(cv::CAP_PROP_FRAME_WIDTH, width);
        capture_.set(cv::CAP_PROP_FRAME_HEIGHT, height);
        return larger;
    }

private:
    std::string spec_;
    VideoCapture capture_;
    bool device_ = false;
    double fps_ = 25;
    int count_ = 0;
    long next_ = 0;
};

// A slide show that starts over after the last picture. frameAt() takes a remainder by the number
// of files, so it needs an open() that succeeded.
class FolderSource final : public FrameSource {
public:
    explicit FolderSource(std::filesystem::path dir) : dir_(std::move(dir)) {}
    // Each picture stays in front of the camera this long.
    static constexpr double kSecondsPerPicture = 2.0;
    bool open(std::string& error) override {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(dir_, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            auto ext = it->path().extension().string();
            // The cast keeps bytes above 127 from reaching tolower() as negative numbers, which it
            // does not accept.
            for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp" || ext == ".webp")
                files_.push_back(it->path());
        }
        // Directory order is unspecified; sorting makes the sequence the same on each run.
        std::sort(files_.begin(), files_.end());
        if (files_.empty()) {
            error = "no pictures in " + dir_.string();
            return false;
        }
        return true;
    }
    bool frameAt(double seconds, cv::Mat& out) override {
        // With three pictures, 5.0 s gives index 2 and 6.5 s starts over at index 0. Negative
        // times count as 0.
        size_t index = size_t(std::max(0.0, seconds) / kSecondsPerPicture) % files_.size();
        // A picture is decoded once and kept for its two seconds. One that cannot be read stays
        // empty, so it is tried again on the next call.
        if (index != loaded_ || current_.empty()) {
            current_ = coreimage::codecs::read(files_[index].string(), cv::IMREAD_COLOR);
            loaded_ = index;
        }
        // Shares the kept picture's pixels without copying them; produce() clones the frame before
        // passing it on.
        out = current_;
        return !out.empty();
    }

private:
    std::filesystem::path dir_;
    std::vector<std::filesystem::path> files_;
    // No valid index, so the first call loads a picture.
    size_t loaded_ = size_t(-1);
    cv::Mat current_;
};

// Its open() fails with a message, so a session cannot take it as input.
class NoSource final : public FrameSource {
public:
    bool open(std::string& error) override {
        error = "cannot open none: no camera (--camera none)";
        return false;
    }
    bool frameAt(double, cv::Mat&) override { return false; }
};

}  // namespace

SampleScene::SampleScene(bool moving, double aspect, int width) : moving_(moving) {
    // The aspect is width over height. Values outside 0.2..5, and NaN, fall back to a tall phone
    // screen.
    if (!(aspect > 0.2 && aspect < 5)) aspect = 390.0 / 844.0;
    size_ = cv::Size(width, int(std::lround(width / aspect)));
}

namespace {

// Share of the picture's width the page takes: held still, the page fills
// most of the view as one holds a phone over it; moving, it needs room to
// go round.
float pageShare(bool moving) { return moving ? 0.62f : 0.75f; }

}  // namespace

void SampleScene::setUprightAspect(double aspect) {
    if (!(aspect > 0.2 && aspect < 5)) return;
    // The longer side stays as long: a turned phone's picture is the same
    // picture on its side.
    const int longer = std::max(size_.width, size_.height);
    // A 600 x 1200 scene given the aspect 2 becomes 1200 x 600.
    const cv::Size turned = aspect < 1 ? cv::Size(int(std::lround(longer * aspect)), longer)
                                       : cv::Size(longer, int(std::lround(longer / aspect)));
    if (turned == size_) return;
    size_ = turned;
    // The photo-sized pictures belong to the old shape; photoAt() draws them anew when they are
    // next needed.
    photoDesk_.release();
    photoPage_.release();
    // Not opened yet: open() will draw at the new size.
    if (desk_.empty()) return;
    std::string unused;
    open(unused);
}

bool SampleScene::open(std::string&) {
    desk_ = renderDesk(size_);
    // At least 200 wide, so a tiny scene still gets a page that can be drawn. A still scene 1000
    // wide gets a page of 750.
    page_ = renderPage(std::max(200, int(size_.width * pageShare(moving_))));
    return true;
}

cv::Size SampleScene::photoSize(cv::Size presetSize) const {
    const int shorter = std::min(presetSize.width, presetSize.height);
    // Returning the frame's own size tells photoAt() that the preset offers nothing larger.
    // Otherwise the preset's shorter side becomes the width: a 600 x 1200 scene with the preset
    // 4032 x 3024 gives 3024 x 6048.
    if (shorter <= size_.width) return size_;
    return {shorter, int(std::lround(double(shorter) * size_.height / size_.width))};
}

std::vector<cv::Point2f> SampleScene::pageCorners(double t) const {
    const float W = float(size_.width), H = float(size_.height);
    float pw = pageShare(moving_) * W, ph = pw * 1.4142f;
    // A wide view limits the page by its height instead: at 1200 x 600, a still page would be 900
    // x 1273 and is reduced to 339 x 480.
    if (ph > 0.8f * H) {
        ph = 0.8f * H;
        pw = ph / 1.4142f;
    }
    cv::Point2f c(W / 2, H / 2);
    double angle = 0.02;
    if (moving_) {
        // Round and round at a steady pace: the page is never where it was
        // 0.4 s before, by far more than a hand's tremble.
        const double r = 0.15 * W, w = 2.6;
        c += cv::Point2f(float(r * std::cos(w * t)), float(r * std::sin(w * t)));
        angle += 0.08 * std::sin(1.3 * t);
    } else {
        // A hand holding still: a seeded tremble of a pixel or two.
        cv::RNG rng(std::uint64_t(std::max(0.0, t) * 15) + 1);
        // The offset depends on the time alone, and changes 15 times a second: 1.00 s and 1.05 s
        // both use the seed 16. A photo of the same moment thus shows the page where the frame had
        // it.
        c += cv::Point2f(float(rng.uniform(-1.5, 1.5)), float(rng.uniform(-1.5, 1.5)));
    }
    // A little perspective: the top edge a bit narrower than the bottom.
    const float top = pw * 0.47f, bottom = pw * 0.5f, half = ph / 2;
    // Top left, top right, bottom right, bottom left around the page's middle; compose() pairs
    // them with the page's own corners in this order.
    std::vector<cv::Point2f> local{{-top, -half}, {top, -half}, {bottom, half}, {-bottom, half}};
    const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    // Turned about the page's middle first, then moved to its place in the picture.
    for (auto& p : local) p = cv::Point2f(c.x + cs * p.x - sn * p.y, c.y + sn * p.x + cs * p.y);
    return local;
}

bool SampleScene::frameAt(double seconds, cv::Mat& out) {
    if (desk_.empty()) return false;
    compose(desk_, page_, seconds, 1.0f, out);
    return true;
}

bool SampleScene::photoAt(double seconds, cv::Size presetSize, cv::Mat& out) {
    if (desk_.empty()) return false;
    const cv::Size size = photoSize(presetSize);
    // No larger photo to offer, so the caller keeps the last frame.
    if (size == size_) return false;
    const float scale = float(size.width) / float(size_.width);
    // Drawing at photo size is slow, so the result is kept and reused while the size stays the
    // same.
    if (photoDesk_.size() != size) {
        photoDesk_ = renderDesk(size);
        photoPage_ = renderPage(int(std::lround(page_.cols * scale)));
    }
    compose(photoDesk_, photoPage_, seconds, scale, out);
    return true;
}

// The scene at `seconds` on `desk`, its pixels `scale` times the frame's.
void SampleScene::compose(const cv::Mat& desk, const cv::Mat& page, double seconds, float scale, cv::Mat& out) const {
    auto corners = pageCorners(seconds);
    // The corners come in frame pixels. Scaling them, along with the shadow's offset and blur,
    // makes a photo show the same scene as the frame.
    for (auto& p : corners) p *= scale;
    std::vector<cv::Point2f> src{{0, 0}, {float(page.cols), 0}, {float(page.cols), float(page.rows)}, {0, float(page.rows)}};
    // A copy, since the page and shadow are drawn into it and the desk is used again for the next
    // frame.
    out = desk.clone();
    // Only the page's box is drawn on: a soft shadow under the page, then the page.
    const cv::Point2f offset(4 * scale, 6 * scale);
    const int margin = int(std::ceil(6 * scale));
    std::vector<cv::Point2f> shifted = corners;
    for (auto& p : shifted) p += offset;
    shifted.insert(shifted.end(), corners.begin(), corners.end());
    // The box holds the page and its shifted shadow, plus a margin for the blur; clipping it to
    // the picture keeps the view below valid when the page reaches over the edge.
    cv::Rect box = cv::boundingRect(shifted);
    box.x -= margin;
    box.y -= margin;
    box.width += 2 * margin;
    box.height += 2 * margin;
    box &= cv::Rect(0, 0, out.cols, out.rows);
    if (box.empty()) return;
    // A view into out, not a copy: what is drawn here appears in the picture.
    cv::Mat roi = out(box);
    std::vector<cv::Point> poly;
    for (auto& p : corners) poly.emplace_back(int(p.x + offset.x) - box.x, int(p.y + offset.y) - box.y);
    cv::Mat shade(roi.size(), CV_8U, cv::Scalar(0));
    cv::fillConvexPoly(shade, poly, cv::Scalar(35), cv::LINE_AA);
    // The size must be odd to have a middle pixel: scale 1 gives 11, scale 2 gives 19.
    const int blur = 2 * int(std::lround(4.5 * scale)) + 1;
    cv::blur(shade, shade, cv::Size(blur, blur));
    cv::Mat shade3;
    cv::cvtColor(shade, shade3, cv::COLOR_GRAY2BGR);
    // Darkens by up to 35 per channel; the subtraction stops at 0 and does not wrap around.
    cv::subtract(roi, shade3, roi);
    std::vector<cv::Point2f> local = corners;
    for (auto& p : local) p -= cv::Point2f(float(box.x), float(box.y));
    cv::Mat m = cv::getPerspectiveTransform(src, local);
    // The transparent border leaves pixels outside the page as they are, so desk and shadow stay
    // visible around it.
    cv::warpPerspective(page, roi, m, roi.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

// The fixed words are tested before the file system, so a folder called "sample" has to be named
// as "./sample". Whatever is no folder goes to VideoSource, whose open() reports a path that does
// not exist.
std::unique_ptr<FrameSource> makeFrameSource(const std::string& spec, double aspect) {
    if (spec.empty() || spec == "sample") return std::make_unique<SampleScene>(false, aspect);
    if (spec == "sample:moving") return std::make_unique<SampleScene>(true, aspect);
    if (spec == "none") return std::make_unique<NoSource>();
    std::error_code ec;
    if (std::filesystem::is_directory(spec, ec)) return std::make_unique<FolderSource>(spec);
    return std::make_unique<VideoSource>(spec);
}

// ---- Device ----

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice() {
    // A new object on each call; it has no frames until a session's addInput() attaches them.
    return std::make_shared<CaptureDevice>(options().source);
}

bool CaptureDevice::lockForConfiguration(std::string* error) {
    if (lockFails || (frames_ == nullptr && source_ == "none")) {
        if (error) *error = "The camera could not be locked for configuration";
        return false;
    }
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() { locked_ = false; }
void CaptureDevice::setLockFailsForTests(bool fails) { lockFails = fails; }
void CaptureDevice::setConnectedForTests(bool connected) { cameraConnected = connected; }

// False until a session has attached an opened source.
bool CaptureDevice::hasFlash() const { return frames_ && frames_->hasFlash(); }
bool CaptureDevice::hasTorch() const { return frames_ && frames_->hasTorch(); }

void CaptureDevice::setFocus(int mode, double x, double y) {
    focusMode = mode;
    focusPointX = x;
    focusPointY = y;
    // Mode 0 switches autofocus off, any other mode switches it on. The point is kept in the
    // fields but not passed to the source.
    if (frames_ && !frames_->setAutoFocus(mode != 0)) foundation::Log("camera: no focus control on " + source_);
}

// ---- Session ----

CaptureSession::CaptureSession()
    : captureQueue_(foundation::makeSerialQueue("camera frames")),
      photoQueue_(foundation::makeSerialQueue("capture photo")) {}

CaptureSession::~CaptureSession() {
    // The timer belongs to the main loop and would go on firing after the session is gone.
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

cv::Size CaptureSession::presetSize(Preset preset) {
    switch (preset) {
        case Preset::Hd4K: return {3840, 2160};
        case Preset::Photo: return {4032, 3024};
        case Preset::High: break;
    }
    return {1920, 1080};
}

bool CaptureSession::canSetSessionPreset(Preset preset) const {
    // The built-in scene and files are whatever size they are; a webcam
    // takes the presets it is asked for as far as it can.
    return true;
}

namespace {

// The device's source, opened; null with a message when it cannot be.
std::shared_ptr<FrameSource> openSource(const std::string& spec, double aspect, std::string& message) {
    std::shared_ptr<FrameSource> source = makeFrameSource(spec, aspect);
    // Checked before open(), so a camera set as disconnected is not touched; films and drawn
    // scenes are not affected.
    if (source->isCamera() && !cameraConnected) {
        message = "the camera is not connected";
        return nullptr;
    }
    if (!source->open(message)) {
        // The source the user named (--camera) does not open: the camera
        // screen stays black, so the terminal says why, once a run.
        static std::atomic<bool> told{false};
        // The flag is shared by all sessions: after the first failure, retries of an unplugged
        // camera stay quiet.
        if (!told.exchange(true)) foundation::Tell("camera: " + message);
        return nullptr;
    }
    return source;
}

}  // namespace

bool CaptureSession::addInput(const std::shared_ptr<CaptureDevice>& device, std::string* error) {
    if (!device) {
        if (error) *error = "no device";
        return false;
    }
    std::string message;
    aspect_ = options().sceneAspect;
    // Opened before device_ and source_ change, so a failure leaves the session's earlier input in
    // place.
    std::shared_ptr<FrameSource> source = openSource(device->source(), aspect_, message);
    if (!source) {
        if (error) *error = message;
        return false;
    }
    device_ = device;
    // The device and the session share one source, so focus and flash questions reach the pictures
    // being captured.
    device_->frames_ = source;
    source_ = std::move(source);
    return true;
}

void CaptureSession::setSampleBufferDelegate(FrameHandler handler, std::shared_ptr<foundation::Queue> queue) {
    // To be set before startRunning(): produce() reads the handler and queue on the capture queue
    // without a lock.
    frameHandler_ = std::move(handler);
    frameQueue_ = std::move(queue);
}

void CaptureSession::setPreviewHandler(PreviewHandler handler) { previewHandler_ = std::move(handler); }

void CaptureSession::setEventHandler(EventHandler handler) { eventHandler_ = std::move(handler); }

void CaptureSession::report(Event event, int code, const std::string& message) {
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    // Posted because failures are noticed on the capture queue, while the handler belongs on the
    // main loop. The weak pointer lets the session go before the event arrives.
    foundation::RunLoop::main().post([weak, event, code, message] {
        auto me = weak.lock();
        if (me && me->eventHandler_) me->eventHandler_(event, code, message);
    });
}

void CaptureSession::startRunning() {
    // An interrupted session runs on by itself once its camera is back.
    if (!source_ || running_ || interrupted_) return;
    {
        std::lock_guard lock(sessionsMutex);
        auto& all = startedSessions();
        // Each start also clears out sessions that are gone, and the test below keeps a restarted
        // one from being listed twice.
        all.erase(std::remove_if(all.begin(), all.end(), [](auto& w) { return w.expired(); }), all.end());
        if (std::none_of(all.begin(), all.end(), [this](auto& w) { return w.lock().get() == this; }))
            all.push_back(weak_from_this());
    }
    // After a failure the old source is of no more use and a fresh one is opened. If that fails,
    // sourceFailed_ stays set and the next start tries again.
    if (sourceFailed_ && device_) {
        std::string message;
        std::shared_ptr<FrameSource> fresh = openSource(device_->source(), aspect_, message);
        if (!fresh) {
            report(Event::RuntimeError, kErrorDeviceNotAvailable, message);
            return;
        }
        // A photo may be using the old source on its queue; the swap waits for it.
        std::lock_guard lock(sourceMutex_);
        device_->frames_ = fresh;
        source_ = std::move(fresh);
        sourceFailed_ = false;
    }
    running_ = true;
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    foundation::RunLoop::main().post([weak] {
        auto me = weak.lock();
        // A stop may have come between the call and this task.
        if (!me || !me->running_) return;
        // A start plays the source from its beginning, also when the pump of
        // a session that stopped by itself is still there.
        me->startMonotonic_ = foundation::Clock::monotonic();
        // A session that stopped by itself keeps its timer; a second one would double the frame
        // rate.
        if (me->timer_) return;
        me->timer_ = foundation::RunLoop::main().scheduleTimer(1.0 / kFrameRate, true, [weak] {
            if (auto s = weak.lock()) s->tick();
        });
    });
}

void CaptureSession::stopRunning() {
    {
        // Under the source's lock: a retry of the camera that found it back
        // sets the session running under the same lock, so a stop can never
        // fall between its check and its start.
        std::lock_guard lock(sourceMutex_);
        running_ = false;
        // Also ends the retries: tick() and retryCamera() both check this flag.
        interrupted_ = false;
    }
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    foundation::RunLoop::main().post([weak] {
        auto me = weak.lock();
        // A start that followed the stop at once needs the timer, so it is left running.
        if (!me || me->running_ || !me->timer_) return;
        foundation::RunLoop::main().cancel(me->timer_);
        me->timer_ = 0;
    });
}

void CaptureSession::tick() {
    if (interrupted_) {
        const double now = foundation::Clock::monotonic();
        // The time is tested first, so retrying_ is set only when a retry is due. It stays set
        // until retryCamera() returns, which keeps a slow camera from collecting retries.
        if (now - lastRetry_ < kRetrySeconds || retrying_.exchange(true)) return;
        lastRetry_ = now;
        const double seconds = now - startMonotonic_;
        std::weak_ptr<CaptureSession> weak = weak_from_this();
        captureQueue_->async([weak, seconds] {
            if (auto me = weak.lock()) me->retryCamera(seconds);
        });
        if (foundation::Clock::isVirtual()) settleVirtualFrame();
        return;
    }
    // One frame at a time: while the source is still busy, ticks are dropped and not queued.
    // produce() clears the flag on both of its ways out.
    if (!running_ || producing_.exchange(true)) return;
    const double seconds = foundation::Clock::monotonic() - startMonotonic_;
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    captureQueue_->async([weak, seconds] {
        if (auto me = weak.lock()) me->produce(seconds);
    });
    if (foundation::Clock::isVirtual()) settleVirtualFrame();
}

// Runs on the capture queue, with producing_ already set by tick().
void CaptureSession::produce(double seconds) {
    cv::Mat upright;
    bool ok;
    {
        std::lock_guard lock(sourceMutex_);
        ok = source_ && !(source_->isCamera() && !cameraConnected) && source_->frameAt(seconds, upright) &&
             !upright.empty();
    }
    if (!ok) {
        // Outside the block above, because sourceStopped() takes sourceMutex_ itself.
        sourceStopped();
        producing_ = false;
        return;
    }
    // Later steps expect three channels, blue, green and red; grey pictures and those with alpha
    // are converted.
    if (upright.channels() == 1) cv::cvtColor(upright, upright, cv::COLOR_GRAY2BGR);
    if (upright.channels() == 4) cv::cvtColor(upright, upright, cv::COLOR_BGRA2BGR);
    // A copy of its own: a folder source hands out its kept picture, and the last frame and the
    // preview hold on to this one after the next is read.
    upright = upright.clone();
    {
        std::lock_guard lock(latestMutex_);
        latest_ = upright;
        latestSeconds_ = seconds;
    }
    ++produced_;
    if (previewHandler_) {
        std::weak_ptr<CaptureSession> weak = weak_from_this();
        foundation::RunLoop::main().post([weak, upright] {
            auto me = weak.lock();
            // A frame posted just before a stop is dropped, so the preview does not change after
            // it.
            if (me && me->running_ && me->previewHandler_) me->previewHandler_(upright);
        });
    }
    // The delegate gets a new frame once it has finished the last; frames in between reach the
    // preview alone. The exchange stands last so that the flag is set only when a frame is really
    // sent.
    if (frameHandler_ && frameQueue_ && !frameBusy_.exchange(true)) {
        // The sensor's own orientation: the upright picture turned a quarter
        // turn counter-clockwise. The app's outline mapping (y x w, x x h)
        // relies on this turn.
        SampleBuffer buffer;
        // An upright 1080 x 1920 picture becomes 1920 x 1080.
        cv::rotate(upright, buffer.pixels, cv::ROTATE_90_COUNTERCLOCKWISE);
        buffer.seconds = seconds;
        ++delivered_;
        std::weak_ptr<CaptureSession> weak = weak_from_this();
        // A copy of the handler, so the queued call does not depend on the session still being
        // there.
        auto handler = frameHandler_;
        frameQueue_->async([weak, handler, buffer = std::move(buffer)] {
            handler(buffer);
            if (auto me = weak.lock()) me->frameBusy_ = false;
        });
    }
    producing_ = false;
}

// The source gave no picture: the session stops and says so once, as an
// interruption for a camera and as a reset for a recording.
void CaptureSession::sourceStopped() {
    // Whoever turns running_ off does the reporting; after a stop from outside there is nothing to
    // report.
    if (!running_.exchange(false)) return;
    // Makes the next startRunning() open the source anew.
    sourceFailed_ = true;
    bool camera;
    {
        std::lock_guard lock(sourceMutex_);
        camera = source_ && source_->isCamera();
    }
    if (camera) {
        // Set before interrupted_, so the first retry comes a full kRetrySeconds after the loss.
        lastRetry_ = foundation::Clock::monotonic();
        interrupted_ = true;
        report(Event::WasInterrupted, kInterruptionVideoDeviceNotAvailable, "the camera is not available");
    } else {
        report(Event::RuntimeError, kErrorMediaServicesWereReset, "the camera stopped delivering pictures");
    }
}

// Capture queue: the camera of an interrupted session, tried again. Once it
// gives a picture the interruption ends and the frames flow on.
void CaptureSession::retryCamera(double seconds) {
    // Clears retrying_ on every way out; left set, it would block all further retries.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{retrying_};
    if (!interrupted_ || !device_) return;
    std::string message;
    std::shared_ptr<FrameSource> fresh = openSource(device_->source(), aspect_, message);
    cv::Mat probe;
    // Opening is not enough: a camera counts as back once it has delivered a picture.
    if (!fresh || !fresh->frameAt(seconds, probe) || probe.empty()) return;
    {
        std::lock_guard lock(sourceMutex_);
        if (!interrupted_) return;  // stopped meanwhile: the next start opens it
        device_->frames_ = fresh;
        source_ = std::move(fresh);
        sourceFailed_ = false;
        interrupted_ = false;
        // Set under the same lock as the check above, so stopRunning() comes either before both or
        // after both. The start time is left alone, so the seconds run on across the gap.
        running_ = true;
    }
    report(Event::InterruptionEnded, 0, "");
}

void CaptureSession::resetMediaServicesForTests() {
    // Strong pointers gathered under the lock keep the sessions alive while they are told, and the
    // lock is free again before any of them is touched.
    std::vector<std::shared_ptr<CaptureSession>> live;
    {
        std::lock_guard lock(sessionsMutex);
        for (auto& w : startedSessions())
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    for (auto& s : live) {
        if (!s->running_.exchange(false)) continue;
        s->sourceFailed_ = true;
        s->report(Event::RuntimeError, kErrorMediaServicesWereReset, "media services were reset");
    }
}

void CaptureSession::setVideoOrientation(int orientation, double aspect) {
    orientation_ = orientation;
    // An aspect of 0 or less keeps the last one. The value is also used when the source is opened
    // again after a failure.
    if (aspect > 0) aspect_ = aspect;
    std::lock_guard lock(sourceMutex_);
    if (source_) source_->setUprightAspect(aspect_);
}

void waitWhileVirtualClock(const std::function<bool()>& done) {
    if (!foundation::Clock::isVirtual()) return;
    using namespace std::chrono;
    // Real time, since the virtual clock stands still during the wait. After ten seconds it gives
    // up without a word, so stuck work cannot hang the run.
    auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        if (done()) return;
        std::this_thread::sleep_for(microseconds(300));
    }
}

void CaptureSession::settleVirtualFrame() {
    // Headless: time stands still while the frame, its analysis and the work
    // they started run, so the next tick of the virtual clock finds it done.
    waitWhileVirtualClock(
        [this] { return !producing_ && !frameBusy_ && !retrying_ && foundation::backgroundTasksInFlight() == 0; });
}

// done is called once, on the photo queue, with either a JPEG and an empty message or no data and
// a reason.
void CaptureSession::capturePhoto(const PhotoSettings& settings, PhotoHandler done) {
    lastFlashMode_ = settings.flashMode;
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    photoQueue_->async([weak, done = std::move(done)] {
        auto me = weak.lock();
        cv::Mat picture;
        if (me && !me->running_) {
            done({}, "the camera is not running");
            return;
        }
        if (me) {
            double seconds = 0;
            {
                // Picture and time are taken together, so the larger photo shows the very moment
                // of that frame.
                std::lock_guard lock(me->latestMutex_);
                picture = me->latest_;
                seconds = me->latestSeconds_;
            }
            // The same moment as the last frame, at the photo's own size.
            cv::Mat photo;
            // Held during the whole photo: a camera changes its size for it, and produce() must
            // not read a frame meanwhile. If the source has no larger photo, the last frame stays
            // the picture.
            std::lock_guard lock(me->sourceMutex_);
            if (!picture.empty() && me->source_ &&
                me->source_->photoAt(seconds, presetSize(me->preset_), photo) && !photo.empty()) {
                if (photo.channels() == 1) cv::cvtColor(photo, photo, cv::COLOR_GRAY2BGR);
                if (photo.channels() == 4) cv::cvtColor(photo, photo, cv::COLOR_BGRA2BGR);
                picture = photo;
            }
        }
        // Reached when no frame has been produced yet, or when the session was gone before its
        // turn came.
        if (picture.empty()) {
            done({}, "no frame to take");
            return;
        }
        std::vector<std::uint8_t> jpeg;
        // Both a failed encoding and an empty result count as an error, so done does not get an
        // empty photo without a message.
        if (!coreimage::codecs::encode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92}) || jpeg.empty()) {
            done({}, "the photo could not be encoded");
            return;
        }
        done(std::move(jpeg), "");
    });
}

}  // namespace camera
