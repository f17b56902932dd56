/*
 * Runs the base appearance step first, then dismisses the shared progress overlay.
 */
#include "capture/VQCapturePlaceholders.h"

#include "platform/uikit/HUD.h"

void VQCameraDetailsPlaceholderVC::viewDidAppear(bool animated) {
    VQPlaceholderVC::viewDidAppear(animated);
    uikit::ProgressHUD::shared().dismiss();
}
