#pragma once
// The progress and status HUD: an activity box or a short message (image and
// text) over the front window, with a mask that may block touches, grace and
// fade timers on the run loop, minimum and maximum display times, image
// tinting, and will/did appear and disappear notifications. Its parts are
// public so that a message can be laid out another way (a layout hook).
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Window.h"

namespace uikit {

extern const char* const ProgressHUDWillAppearNotification;
extern const char* const ProgressHUDDidAppearNotification;
extern const char* const ProgressHUDWillDisappearNotification;
extern const char* const ProgressHUDDidDisappearNotification;
extern const char* const ProgressHUDDidReceiveTouchEventNotification;

class ProgressHUD {
public:
    enum class Style { Light, Dark, Custom };
    enum class MaskType { None = 1, Clear, Black, Gradient, Custom };
    using LayoutHook = std::function<void(ProgressHUD&)>;

    static ProgressHUD& shared();

    // Settings.
    Style defaultStyle = Style::Light;
    MaskType defaultMaskType = MaskType::None;
    Color backgroundColor = Color::white();   // the box, for the custom style
    Color foregroundColor = Color::black();   // text, spinner and tinted images, custom style
    Color backgroundLayerColor = Color::black().withAlpha(0.4);  // custom mask
    double cornerRadius = 14;
    Size imageViewSize{28, 28};
    Font font = Font::preferred(TextStyle::Subheadline);
    Size minimumSize{0, 0};
    bool shouldTintImages = true;
    double graceTimeInterval = 0;
    double minimumDismissTimeInterval = 5;
    double maximumDismissTimeInterval = std::numeric_limits<double>::max();
    double fadeInAnimationDuration = 0.15, fadeOutAnimationDuration = 0.15;
    Offset offsetFromCenter;
    ImagePtr successImage, errorImage, infoImage;

    // Showing (each call is queued on the main run loop, as the platform's HUD does).
    void show();
    void showWithStatus(const std::string& status);
    void showProgress(double progress, const std::string& status = "");
    void showImage(ImagePtr image, const std::string& status);
    void showImage(ImagePtr image, const std::string& status, double duration, LayoutHook layout = nullptr);
    void showSuccess(const std::string& status);
    void showError(const std::string& status);
    void showInfo(const std::string& status);
    void dismiss(std::function<void()> completion = nullptr);
    void dismissWithDelay(double delay, std::function<void()> completion = nullptr);
    bool isVisible() const;
    double displayDurationForString(const std::string& s) const;

    // Parts and inner steps (for layout hooks).
    const std::shared_ptr<View>& overlayView() const { return overlay_; }
    const std::shared_ptr<View>& hudView() const { return hud_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<View>& spinnerView() const { return spinner_; }
    double backgroundAlpha() const { return hud_ ? hud_->alpha() : 0; }
    double progress() const { return progress_; }
    void cancelTimers();
    void attachToWindow();
    // The window the HUD goes on: the frontmost visible, key, normal-level window.
    static std::shared_ptr<Window> frontWindow();
    void updateHUDFrame();  // the default layout: image above text
    void positionHUD();
    void fadeIn(std::optional<double> duration);
    Color effectiveForegroundColor() const;
    Color effectiveBackgroundColor() const;

    // Tests: take everything down and restore the settings.
    void resetForTests();

private:
    ProgressHUD() = default;
    void build();
    void showImageNow(ImagePtr image, const std::string& status, std::optional<double> duration, LayoutHook layout);
    void showStatusNow(const std::string& status, double progress);
    void dismissNow(double delay, std::function<void()> completion);
    void layoutNow();

    std::shared_ptr<View> overlay_, hud_, spinner_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> statusLabel_;
    LayoutHook layoutHook_;
    double progress_ = -1;
    foundation::RunLoop::TimerId fadeOutTimer_ = 0, graceTimer_ = 0;
    unsigned long long generation_ = 0;  // a newer show or dismiss makes older completions stale
    std::vector<foundation::ObserverToken> keyboardWatch_;
};

}  // namespace uikit
