/*
 * Asks VQScreenMakers::make first; a null result, even from a registered maker, is logged and
 * answered with a plain BaseViewController.
 */
#include "shell/ui/VQRequiredScreen.h"

#include "platform/foundation/Log.h"
#include "shell/ui/BaseViewController.h"

uikit::ViewControllerPtr VQMakeRequiredScreen(const std::string& className, const VQScreenMakers::Args& args) {
    if (auto screen = VQScreenMakers::make(className, args)) return screen;
    foundation::Log("The screen " + className + " is not installed in this build");
    return std::make_shared<BaseViewController>();
}
