/*
 * Steps shared by the screens that lay a corner editor over a picture. placeCorners and
 * editorCorners carry an outline into the editor and back, while turnPicture replaces the caller's
 * picture and discards the editor, so corners still wanted must be read before the turn.
 */
#include "editing/CropEditor.h"

#include <vector>

#include "Tools/Image/ImageCompression.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"

using namespace uikit;

namespace CropEditor {

bool isPhone() { return DeviceProfile::current().idiom == Idiom::Phone; }

EdgeInsets firstWindowInsets() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets();
    return DeviceProfile::current().safeAreaInsets;
}

void placeCorners(MMCropView& editor, const QuadCorners& q) {
    editor.topLeftCornerToCGPoint(toPoint(q.topLeft));
    editor.topRightCornerToCGPoint(toPoint(q.topRight));
    editor.bottomRightCornerToCGPoint(toPoint(q.bottomRight));
    editor.bottomLeftCornerToCGPoint(toPoint(q.bottomLeft));
}

QuadCorners editorCorners(const MMCropView& editor) {
    // The editor numbers its points the other way round: 4 is top left, 3 top right, 2 bottom
    // right and 1 bottom left.
    return {toCv(editor.coordinatesForPoint(4, 1.0)), toCv(editor.coordinatesForPoint(3, 1.0)),
            toCv(editor.coordinatesForPoint(2, 1.0)), toCv(editor.coordinatesForPoint(1, 1.0))};
}

void turnPicture(View& host, coreimage::ImagePtr& picture, const std::shared_ptr<ImageView>& shown, int tag) {
    View::animate(0.1, [&] {
        picture = imageRotation(picture, tag == 100 ? 2 : 3);
        if (shown) shown->setImage(Image::fromCoreImage(picture));
        // Goes through a copy of the list, since removing a view changes the host's own subviews
        // during the loop.
        for (auto v : std::vector<ViewPtr>(host.subviews()))
            if (v->className() == "MMCropView") v->removeFromSuperview();
    }, nullptr);
}

}  // namespace CropEditor
