#pragma once
// The alert that tells the user a write of their data failed
// (store/WriteFailure.h): shown over whatever screen is on top of the
// window, one at a time (reports while it is up add no second one).
#include <memory>

#include "platform/uikit/Window.h"

namespace WriteFailureAlert {
// Shows the failures reported while `owner` lives, in `window`.
void install(const std::shared_ptr<const void>& owner, std::weak_ptr<uikit::Window> window);
}  // namespace WriteFailureAlert
