#pragma once
// The capture platform: where frames come from, camera permission, the
// camera device (lockable, with flash, torch and focus) and the capture
// session that delivers video frames one at a time on a queue of the
// caller's and takes photos as upright JPEG bytes.
//
// Sources (--camera): "sample" (the built-in scene: a page on a desk that
// holds still), "sample:moving" (the same page never holding still), "none"
// (a device that fails to open), /dev/videoN (a V4L2 webcam), a video file
// or a folder of images.
//
// When pictures stop, the session says so as a phone's camera would:
// - A camera (the built-in scene, a webcam) that can no longer be read (the
//   webcam unplugged, its node gone, taken by another program) interrupts
//   the session: WasInterrupted, the session stops running; it tries the
//   camera again every half second and, once it reads a picture, ends the
//   interruption (InterruptionEnded) and runs on by itself.
// - A video file that ends, or a folder that can no longer be read, is a
//   source that stopped for good: the session stops with a runtime error
//   whose code is kErrorMediaServicesWereReset, and the next start opens the
//   source afresh (a film plays again from its beginning).
//
// Frames follow the run loop's clock: in the app that is the wall clock; in
// headless runs and tests the virtual clock, and each frame's work (and the
// background work it starts) is finished before the clock moves on, so a
// scripted run sees the same frames every time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace camera {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

struct CameraOptions {
    std::string source = "sample";
    // From --camera-access; none: not determined until the prompt answered.
    std::optional<AuthorizationStatus> access;
    // Width / height of the screen the built-in scene is made for (portrait).
    double sceneAspect = 390.0 / 844.0;
};

// Process-wide options (set once at start-up, and by tests).
void setOptions(const CameraOptions& options);
const CameraOptions& options();
// "authorized", "denied", "restricted", "not-determined".
std::optional<AuthorizationStatus> authorizationStatusNamed(const std::string& name);

class Authorization {
public:
    // --camera-access, else the answer remembered in the home, else not
    // determined. A device node the process may not open (EACCES) is denied.
    static AuthorizationStatus status();
    // Asks once through the platform prompt; the answer is remembered in the
    // home ("camera-access") and handed to `handler` on the main loop.
    // Already decided: the handler gets the decision without a prompt.
    static void requestAccess(std::function<void(bool granted)> handler);
    // The prompt (default: logs the question and allows). Tests script it.
    using Prompt = std::function<bool()>;
    static void setPrompt(Prompt prompt);
    static int promptCount();
    static void resetForTests();
};

// Where frames come from. frameAt returns the upright picture at `seconds`
// since the session started (BGR, 8-bit).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool open(std::string& error) = 0;
    virtual bool frameAt(double seconds, cv::Mat& uprightBgr) = 0;
    // The photo at `seconds` at the largest size the source gives for a
    // session whose preset takes pictures of `presetSize` (landscape, as the
    // sensor reads). False: the source has no larger picture than its frame,
    // which is then the photo.
    virtual bool photoAt(double seconds, cv::Size presetSize, cv::Mat& uprightBgr) { return false; }
    virtual bool hasFlash() const { return false; }
    virtual bool hasTorch() const { return false; }
    // Continuous autofocus where the device has it; false when not supported.
    virtual bool setAutoFocus(bool on) { return false; }
    // A camera (comes and goes: an interruption) rather than a recording
    // (ends: a runtime error).
    virtual bool isCamera() const { return false; }
    // The preview turned: a camera that turns with the device gives its
    // upright pictures at this width / height from now on.
    virtual void setUprightAspect(double aspect) {}
};
std::unique_ptr<FrameSource> makeFrameSource(const std::string& spec, double sceneAspect);

// The built-in scene: a rendered page on a desk texture. The page's corners
// in the upright picture are known, for tests. Frames are `width` pixels
// wide (the size the live detection works on); photos show the same scene
// at the preset's resolution, rendered at that size so the page's print is
// sharp.
class SampleScene final : public FrameSource {
public:
    SampleScene(bool moving, double aspect, int width = 540);
    bool open(std::string& error) override;
    bool frameAt(double seconds, cv::Mat& uprightBgr) override;
    bool photoAt(double seconds, cv::Size presetSize, cv::Mat& uprightBgr) override;
    // The photo's size for a preset: as wide as the preset's shorter side,
    // with the frames' proportions.
    cv::Size photoSize(cv::Size presetSize) const;
    bool hasFlash() const override { return true; }
    bool hasTorch() const override { return true; }
    bool setAutoFocus(bool) override { return true; }
    bool isCamera() const override { return true; }
    // Landscape and portrait: the same desk and page drawn at the new shape.
    void setUprightAspect(double aspect) override;
    // Corners (top-left, top-right, bottom-right, bottom-left) at a time.
    std::vector<cv::Point2f> pageCorners(double seconds) const;
    cv::Size size() const { return size_; }

private:
    void compose(const cv::Mat& desk, const cv::Mat& page, double seconds, float scale, cv::Mat& out) const;

    bool moving_;
    cv::Size size_;
    cv::Mat desk_, page_;
    cv::Mat photoDesk_, photoPage_;  // at the last photo's size
};

class CaptureDevice {
public:
    explicit CaptureDevice(std::string source) : source_(std::move(source)) {}
    // The back camera: the configured source.
    static std::shared_ptr<CaptureDevice> defaultDevice();
    const std::string& source() const { return source_; }

    // Locked for configuration around flash, focus and the shutter. Fails
    // when the device is gone, or when a test says so.
    bool lockForConfiguration(std::string* error = nullptr);
    void unlockForConfiguration();
    bool isLocked() const { return locked_; }
    static void setLockFailsForTests(bool fails);
    // Tests and headless scripts: the camera is unplugged (false) or back
    // (true). While unplugged a camera source reads nothing and cannot be
    // opened, exactly as a webcam whose cable is pulled.
    static void setConnectedForTests(bool connected);

    bool hasFlash() const;
    bool hasTorch() const;
    // Focus and exposure: 0 locked, 1 auto once, 2 continuous.
    int focusMode = 2, exposureMode = 2;
    double focusPointX = 0.5, focusPointY = 0.5;
    bool subjectAreaChangeMonitoring = false;
    bool isFocusPointOfInterestSupported() const { return true; }
    void setFocus(int mode, double x, double y);

private:
    friend class CaptureSession;
    std::string source_;
    bool locked_ = false;
    std::shared_ptr<FrameSource> frames_;  // while in a session
};

// One video frame as the phone's sensor delivers it: the upright picture
// turned a quarter turn counter-clockwise (the picture's top edge on the
// left), so the detector's normalised corner (x, y) lands at (y x w, x x h)
// in a portrait preview of size w x h.
struct SampleBuffer {
    cv::Mat pixels;  // BGR, landscape for a portrait picture
    double seconds = 0;
};

struct PhotoSettings {
    int flashMode = 0;  // 0 off, 1 on, 2 auto
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    enum class Preset { High, Photo, Hd4K };
    // The picture of a preset, landscape: 1920 x 1080, 4032 x 3024, 3840 x 2160.
    static cv::Size presetSize(Preset preset);
    CaptureSession();
    ~CaptureSession();

    void beginConfiguration() {}
    void commitConfiguration() {}
    bool canSetSessionPreset(Preset preset) const;
    void setSessionPreset(Preset preset) { preset_ = preset; }
    Preset sessionPreset() const { return preset_; }

    // Opens the device's source; false with a message when it cannot.
    bool addInput(const std::shared_ptr<CaptureDevice>& device, std::string* error);
    bool hasInput() const { return device_ != nullptr; }
    bool addVideoOutput() { return videoOutput_ = true; }
    bool addPhotoOutput() { return photoOutput_ = true; }
    bool hasPhotoOutput() const { return photoOutput_; }

    // Frames go to the handler on `queue`, one at a time; frames that come
    // while the handler is busy are dropped.
    using FrameHandler = std::function<void(const SampleBuffer&)>;
    void setSampleBufferDelegate(FrameHandler handler, std::shared_ptr<foundation::Queue> queue);
    // The preview: each new upright frame, on the main loop.
    using PreviewHandler = std::function<void(const cv::Mat& uprightBgr)>;
    void setPreviewHandler(PreviewHandler handler);

    // Any thread. Starting again after a runtime error opens the device's
    // source afresh; when it cannot be opened the session stays stopped and
    // reports that as a runtime error too. Stopping an interrupted session
    // ends its retries; the next start opens the camera afresh.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }
    bool isInterrupted() const { return interrupted_; }

    // The session's notifications, on the main loop (see the top of this
    // file for when each is sent). An interruption's code is
    // kInterruptionVideoDeviceNotAvailable.
    enum class Event { RuntimeError, WasInterrupted, InterruptionEnded };
    static constexpr int kErrorMediaServicesWereReset = -11819;
    static constexpr int kErrorDeviceNotAvailable = -11814;
    static constexpr int kInterruptionVideoDeviceNotAvailable = 4;
    // How often an interrupted session tries its camera again.
    static constexpr double kRetrySeconds = 0.5;
    // Tests and headless scripts: the media services restart under every
    // running session, which stops with kErrorMediaServicesWereReset.
    static void resetMediaServicesForTests();
    // The preview connection's orientation (1 portrait, 2 upside down, 3 and
    // 4 landscape): a camera that turns with the device gives upright
    // pictures of that shape (`aspect`: the preview's width / height).
    void setVideoOrientation(int orientation, double aspect);
    int videoOrientation() const { return orientation_; }
    using EventHandler = std::function<void(Event event, int errorCode, const std::string& message)>;
    void setEventHandler(EventHandler handler);

    // The photo: the picture at this moment, upright, at the largest size the
    // source gives for the preset (else the frame's), as JPEG bytes, handed
    // to `done` on the capture system's queue; an empty result with a message
    // when there is nothing to take (also while the session is not running:
    // the last picture shown is no photo).
    using PhotoHandler = std::function<void(std::vector<std::uint8_t> jpeg, std::string error)>;
    void capturePhoto(const PhotoSettings& settings, PhotoHandler done);
    int lastFlashMode() const { return lastFlashMode_; }

    // Frames produced and frames handed to the frame handler (tests).
    int framesProduced() const { return produced_; }
    int framesDelivered() const { return delivered_; }
    // Frames per second of the pump.
    static constexpr double kFrameRate = 15;

private:
    void tick();
    void produce(double seconds);
    void settleVirtualFrame();
    void report(Event event, int code, const std::string& message);
    void sourceStopped();
    void retryCamera(double seconds);

    Preset preset_ = Preset::High;
    std::shared_ptr<CaptureDevice> device_;
    std::shared_ptr<FrameSource> source_;
    bool videoOutput_ = false, photoOutput_ = false;
    FrameHandler frameHandler_;
    std::shared_ptr<foundation::Queue> frameQueue_;
    PreviewHandler previewHandler_;
    std::shared_ptr<foundation::Queue> captureQueue_, photoQueue_;
    std::atomic<bool> running_{false};
    std::atomic<bool> producing_{false}, frameBusy_{false};
    std::atomic<int> produced_{0}, delivered_{0}, lastFlashMode_{0};
    foundation::RunLoop::TimerId timer_ = 0;
    double startMonotonic_ = 0;
    std::mutex latestMutex_;
    cv::Mat latest_;
    double latestSeconds_ = 0;
    std::mutex sourceMutex_;
    EventHandler eventHandler_;
    std::atomic<bool> sourceFailed_{false};  // the source stopped; the next start reopens it
    std::atomic<bool> interrupted_{false}, retrying_{false};
    std::atomic<double> lastRetry_{0};
    int orientation_ = 1;
    double aspect_ = 390.0 / 844.0;  // the upright pictures' width / height for the built-in scene
};

// On the virtual clock (headless runs, tests): waits, in real time and at
// most a few seconds, until `done` holds. On the wall clock: returns at once.
void waitWhileVirtualClock(const std::function<bool()>& done);

}  // namespace camera
