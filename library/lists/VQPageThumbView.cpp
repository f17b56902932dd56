/*
 * Draws an aspect-fill image from the top of the bounds, so a tall page loses its foot; ImageView
 * draws other modes and a missing frame.
 */
#include "library/lists/VQPageThumbView.h"

using namespace uikit;

Rect VQPageThumbView::pageRect(Size imageSize) const {
    Rect r = imageRect(imageSize);
    if (contentMode() == ContentMode::ScaleAspectFill) r.origin.y = bounds().minY();
    return r;
}

void VQPageThumbView::draw(GraphicsContext& ctx, const Rect& rect) {
    auto img = currentFrame();
    if (!img || contentMode() != ContentMode::ScaleAspectFill) return ImageView::draw(ctx, rect);
    ctx.drawImage(*img, pageRect(img->size()), std::nullopt);
}
