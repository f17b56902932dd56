#pragma once
// Screens a shell cannot do without (its tabs, the lock) made by name: when
// none is registered, which only a build that left the screen's library out
// can give, the fault is logged and an empty base screen stands in its place
// so the shell still stands.
#include <string>

#include "shell/ui/VQScreenMakers.h"

uikit::ViewControllerPtr VQMakeRequiredScreen(const std::string& className, const VQScreenMakers::Args& args = {});
