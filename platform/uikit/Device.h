#pragma once
// The device the app runs as: screen, scale, safe area, bar heights, idiom,
// orientation and appearance. One profile is current for the process.
#include <optional>
#include <string>

#include "platform/uikit/Geometry.h"

namespace uikit {

enum class Idiom { Phone, Pad };
enum class UserInterfaceStyle { Unspecified = 0, Light = 1, Dark = 2 };
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

// Masks as the platform numbers them.
enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 2,
    OrientationMaskLandscapeLeft = 16,
    OrientationMaskLandscapeRight = 8,
    OrientationMaskPortraitUpsideDown = 4,
    OrientationMaskLandscape = 24,
    OrientationMaskAll = 30,
    OrientationMaskAllButUpsideDown = 26,
};

enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

struct DeviceProfile {
    std::string name;            // "iphone", "iphone-se", "ipad"
    std::string model;           // shown in the window title
    Idiom idiom = Idiom::Phone;
    Size screenSize;             // points, portrait
    double scale = 3;            // pixels per point
    EdgeInsets safeAreaInsets;   // of the first window
    double navigationBarHeight = 44;
    double tabBarHeight = 49;    // without the bottom safe area
    double statusBarHeight = 47;
    double systemVersion = 16.0;
    UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Light;
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;
    unsigned supportedOrientations = OrientationMaskPortrait;
    std::optional<std::string> vendorIdentifier;

    bool hasNotch() const { return safeAreaInsets.top >= 44; }
    Rect screenBounds() const { return {0, 0, screenSize.width, screenSize.height}; }

    static DeviceProfile iphone();    // notched phone, 390 x 844, safe area 47/34
    static DeviceProfile iphoneSE();  // phone without notch, 375 x 667, 20/0
    static DeviceProfile ipad();      // 1024 x 1366, 24/20
    // "iphone", "iphone-se" or "ipad".
    static std::optional<DeviceProfile> named(const std::string& name);

    // The profile of this process (iphone until set).
    static const DeviceProfile& current();
    static void setCurrent(const DeviceProfile& profile);
};

// How the app's screen sits in the area its host gives it (a desktop window,
// or the window size a script sets), all in points. A host whose shape an
// allowed orientation has gets a screen of its own size, unless the screens
// keep the device's width and the host is narrower. Any other host shows the
// device's screen in an allowed orientation at its own size, scaled to fit
// and centred (letterboxed), so that a portrait-only phone in a wide window
// keeps its whole portrait screen, and one in a narrow window its width.
struct HostFit {
    Size screen;         // the window's size
    double scale = 1;    // host points per screen point
    Point origin;        // the screen's top left corner in the host
    bool letterboxed() const { return scale != 1 || origin.x != 0 || origin.y != 0; }
    Point toScreen(Point host) const { return {(host.x - origin.x) / scale, (host.y - origin.y) / scale}; }
    Point toHost(Point p) const { return {origin.x + p.x * scale, origin.y + p.y * scale}; }
    InterfaceOrientation orientation() const {
        return screen.width > screen.height ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait;
    }
};
// `portraitScreen` is the device's screen held upright; `mask` the orientations
// allowed (InterfaceOrientationMask bits; 0 allows every one); `keepsWidth`:
// the screens are laid out for the device's width and no narrower (a phone's;
// a tablet's take any size).
HostFit fitScreenInHost(Size host, Size portraitScreen, unsigned mask, bool keepsWidth = false);

}  // namespace uikit
