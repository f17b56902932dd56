/*
 * Supplies ready-made device profiles, holds the one that is current for the process, and works
 * out how a device's screen sits inside a host area. The current profile lives in one shared
 * object that starts as the iphone profile and is overwritten in place by setCurrent. The fitting
 * at the end touches no shared state: it takes the screen size and the orientation mask as
 * arguments.
 */
#include "platform/uikit/Device.h"

#include <algorithm>

namespace uikit {

DeviceProfile DeviceProfile::iphone() {
    DeviceProfile p;
    p.name = "iphone";
    p.model = "iPhone (notch)";
    p.idiom = Idiom::Phone;
    p.screenSize = {390, 844};
    p.scale = 3;
    p.safeAreaInsets = {47, 0, 34, 0};
    p.navigationBarHeight = 44;
    p.statusBarHeight = 47;
    p.supportedOrientations = OrientationMaskPortrait;
    p.vendorIdentifier = "6F1B2C3D-0000-4000-8000-00000000A001";
    return p;
}

DeviceProfile DeviceProfile::iphoneSE() {
    DeviceProfile p;
    p.name = "iphone-se";
    p.model = "iPhone SE";
    p.idiom = Idiom::Phone;
    p.screenSize = {375, 667};
    p.scale = 2;
    p.safeAreaInsets = {20, 0, 0, 0};
    p.navigationBarHeight = 44;
    p.statusBarHeight = 20;
    p.supportedOrientations = OrientationMaskPortrait;
    p.vendorIdentifier = "6F1B2C3D-0000-4000-8000-00000000A002";
    return p;
}

DeviceProfile DeviceProfile::ipad() {
    DeviceProfile p;
    p.name = "ipad";
    p.model = "iPad";
    p.idiom = Idiom::Pad;
    p.screenSize = {1024, 1366};
    p.scale = 2;
    p.safeAreaInsets = {24, 0, 20, 0};
    p.navigationBarHeight = 50;
    p.statusBarHeight = 24;
    p.tabBarHeight = 50;
    p.supportedOrientations = OrientationMaskAll;
    p.vendorIdentifier = "6F1B2C3D-0000-4000-8000-00000000A003";
    return p;
}

std::optional<DeviceProfile> DeviceProfile::named(const std::string& name) {
    if (name == "iphone") return iphone();
    if (name == "iphone-se") return iphoneSE();
    if (name == "ipad") return ipad();
    return std::nullopt;
}

namespace {
// Built on first use, so code that runs before main can already ask for it. setCurrent assigns
// into this same object, so a reference taken earlier from current() shows the new profile
// afterwards.
DeviceProfile& currentProfile() {
    static DeviceProfile p = DeviceProfile::iphone();
    return p;
}
}  // namespace

const DeviceProfile& DeviceProfile::current() { return currentProfile(); }
void DeviceProfile::setCurrent(const DeviceProfile& profile) { currentProfile() = profile; }

HostFit fitScreenInHost(Size host, Size portraitScreen, unsigned mask, bool keepsWidth) {
    HostFit fit;
    fit.screen = host;
    // An empty host keeps scale 1 and origin 0, so toScreen has no zero to divide by.
    if (!(host.width > 0 && host.height > 0)) return fit;
    const bool wide = host.width > host.height;
    const bool portraitAllowed = mask == 0 || (mask & (OrientationMaskPortrait | OrientationMaskPortraitUpsideDown));
    const bool landscapeAllowed = mask == 0 || (mask & OrientationMaskLandscape);
    const bool shapeAllowed = wide ? landscapeAllowed : portraitAllowed;
    const double shortSide = std::min(portraitScreen.width, portraitScreen.height);
    const double longSide = std::max(portraitScreen.width, portraitScreen.height);
    // The device's screen in the orientation the host gets: its own shape's
    // when allowed, else the other.
    const bool portrait = shapeAllowed != wide;
    const Size device = portrait ? Size{shortSide, longSide} : Size{longSide, shortSide};
    // A point narrower is the device's own width rounded to whole pixels of
    // the desktop window.
    if (shapeAllowed && (!keepsWidth || host.width + 1 >= device.width)) return fit;
    // The scale below divides by both sides of the device; a short side above 0 means both are.
    if (!(shortSide > 0)) return fit;
    fit.screen = device;
    // The smaller ratio fits both sides: a portrait-only 390 x 844 screen in a 1000 x 800 host
    // gets min(2.56, 0.948) = 0.948, is about 370 wide and starts at x 315, y 0.
    fit.scale = std::min(host.width / fit.screen.width, host.height / fit.screen.height);
    fit.origin = {(host.width - fit.screen.width * fit.scale) / 2, (host.height - fit.screen.height * fit.scale) / 2};
    return fit;
}

}  // namespace uikit
