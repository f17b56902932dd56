#include "library/lists/VQPageThumbView.h"

using namespace uikit;

Rect VQPageThumbView::pageRect(Size imageSize) const {
    Rect r = imageRect(imageSize);
    if (contentMode() == ContentMode::ScaleAspectFill) r.origin.y = bounds().minY();
    return r;
}
