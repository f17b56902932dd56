#pragma once
// A page thumbnail: the page fills it as aspect-fill does, but hangs from
// the page's top edge, so the head of the page (its title, a letterhead)
// shows rather than its middle. Other content modes draw as usual.
#include "platform/uikit/Controls.h"

class VQPageThumbView : public uikit::ImageView {
public:
    std::string className() const override { return "VQPageThumbView"; }
    // Where an image of that size is drawn in the bounds.
    uikit::Rect pageRect(uikit::Size imageSize) const;
    void draw(uikit::GraphicsContext& ctx, const uikit::Rect& rect) override;
};
