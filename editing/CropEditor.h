#pragma once
// What the screens that put the corner editor over a picture (the crop
// screen, the recognition region) set up alike: the device and window insets
// they lay out by, the editor's corners to and from an outline, and a
// quarter turn of the picture under the editor.
#include <memory>

#include "editing/MMCropView.h"
#include "editing/PageFinder.h"
#include "platform/coreimage/Image.h"
#include "platform/uikit/Controls.h"

namespace CropEditor {

bool isPhone();
// The safe-area insets of the app's first window, else the device's.
uikit::EdgeInsets firstWindowInsets();

inline uikit::Point toPoint(cv::Point2f p) { return {p.x, p.y}; }
inline cv::Point2f toCv(uikit::Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// Moves the editor's four corners onto the outline.
void placeCorners(MMCropView& editor, const QuadCorners& q);
// The outline the editor's corners draw now.
QuadCorners editorCorners(const MMCropView& editor);

// Turns the picture a quarter (tag 100 to the left, else to the right) in a
// 0.1 s animation that shows it in `shown` and takes the corner editor off
// `host`; the caller puts the editor back over the turned picture.
void turnPicture(uikit::View& host, coreimage::ImagePtr& picture, const std::shared_ptr<uikit::ImageView>& shown,
                 int tag);

}  // namespace CropEditor
