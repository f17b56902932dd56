#pragma once
// An image of a view: its layer drawn at the size of its bounds, at scale 1
// (the file store's snapshot of a view).
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

class VQViewSnapshot {
public:
    // Nothing for a view of empty bounds.
    static uikit::ImagePtr snapshot(uikit::View& view);
};
