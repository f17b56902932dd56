#pragma once
// The shared loading overlay: a grey rounded box with an animated image and
// a line of text, centred on a clear mask that covers the front window and
// holds off every touch until it is dismissed. And the status message with
// its image to the left of the text, a short message of the progress and
// status overlay.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Window.h"

class VQLoadingView {
public:
    static VQLoadingView& sharedManager();

    std::string status;
    std::shared_ptr<uikit::View> maskView;
    std::shared_ptr<uikit::View> containView;

    // Shows the overlay with the text; an overlay already up is taken down first.
    void showWithStatus(const std::string& text);
    void dismissLoad();
    // The frontmost window on the main screen that is visible, normal-level
    // and key; none when no window qualifies.
    static std::shared_ptr<uikit::Window> frontWindow();

    void resetForTests();

private:
    VQLoadingView() = default;
    void showLoad();
};

// The status message: image left of the text (the overlay's own image
// messages keep the image above the text).
class VQHUD {
public:
    // The overlay settings of the app: a box of RGB 97, 97, 97 at alpha 0.85,
    // white text and tinted images, corner radius 14, a 28 x 28 image, the
    // subheadline style, touches blocked, no grace time, fades of 0.15 s,
    // minimum display time 5 s and maximum 1 s.
    static void configure(uikit::ProgressHUD& hud = uikit::ProgressHUD::shared());

    // Shows for the text's display duration (length x 0.06 + 0.5 s within
    // the overlay's minimum and maximum display times).
    static void horizontalShowImage(uikit::ImagePtr image, const std::string& status);
    static void horizontalShowImage(uikit::ImagePtr image, const std::string& status, double duration);
    // The layout of the box: image 12 from the left edge, text 12 right of
    // the image, both centred vertically.
    static void horizontalUpdateHUDFrame(uikit::ProgressHUD& hud);
};
