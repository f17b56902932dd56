#include "platform/uikit/KeyControls.h"

#include "platform/uikit/Controls.h"

namespace uikit {

bool KeyControls::tap(const std::weak_ptr<Control>& control) {
    auto c = control.lock();
    if (!c || !c->window() || !c->isEnabled() || !c->isUserInteractionEnabled()) return false;
    for (const View* v = c.get(); v; v = v->superviewRaw())
        if (v->isHidden() || v->alpha() <= 0) return false;
    c->sendActions(ControlEventTouchUpInside);
    return true;
}

}  // namespace uikit
