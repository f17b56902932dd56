/*
 * Shows the privacy policy in a web view under a 2-point progress bar drawn as a plain layer.
 * viewDidLoad builds the web view and the bar, then starts the load; from then on the web view's
 * progress reports drive observeEstimatedProgress, which widens the bar and finally hides it. The
 * navigation controller's swipe recogniser is switched off on appearing and on again on leaving.
 */
#include "settings/PrivacyVC.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/NavigationController.h"
#include "settings/SettingsCommon.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"

std::string PrivacyVC::privacyURL() {
    auto& bundle = foundation::Bundle::main();
    auto setting = bundle.objectForInfoDictionaryKey("PrivacyPolicyURL").asString();
    if (setting.empty()) setting = "privacy.html";
    if (setting.find("://") != std::string::npos) return setting;
    // The page in the app language where the bundle has one.
    return "file://" + localizedResourcePath(setting).string();
}

void PrivacyVC::loadView() {
    auto v = std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds());
    v->setBackgroundColor(uikit::Color::white());
    setView(v);
}

void PrivacyVC::viewDidLoad() {
    setTitle(localizedText("Setting_privacy_policy"));
    navigationItem().title = title();
    std::weak_ptr<PrivacyVC> weak = std::static_pointer_cast<PrivacyVC>(self());
    LeftBackbButton = settings::installBackButton(*this, [weak] {
        if (auto s = weak.lock()) s->backAction();
    });
    const auto& d = uikit::DeviceProfile::current();
    const double W = d.screenSize.width;
    webView = std::make_shared<web::WebView>(
        uikit::Rect{0, 0, W, d.screenSize.height - (d.navigationBarHeight + d.safeAreaInsets.top)});
    webView->allowsBackForwardNavigationGestures = false;
    webView->accessibilityIdentifier = "webView";
    // The page owns the web view and the web view holds this handler, so a strong capture would
    // keep both alive for good.
    webView->onProgress = [weak](double p) {
        if (auto s = weak.lock()) s->observeEstimatedProgress(p);
    };
    view()->addSubview(webView);
    webView->makeConstraints([](uikit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    // Added after the web view so that it draws above it, and made before loadRequest because
    // progress reports write to it. It starts at a tenth of the width, 39 points on a 390-point
    // screen.
    progresslayer = std::make_shared<uikit::Layer>();
    progresslayer->frame = {0, 0, W * 0.1, 2};
    progresslayer->backgroundColor = VQColor::VQMainColor();
    view()->layer().addSublayer(progresslayer);
    webView->loadRequest(privacyURL());
}

// The width follows the fraction loaded: 0.5 on a 390-point screen gives 195 points. Opacity is
// set back to 1 on each report because an earlier load may have hidden the bar.
void PrivacyVC::observeEstimatedProgress(double progress) {
    const double W = uikit::DeviceProfile::current().screenSize.width;
    progresslayer->opacity = 1;
    progresslayer->frame = {0, 0, W * progress, 2};
    uikit::markDisplayDirty();
    if (progress < 1) return;
    std::weak_ptr<PrivacyVC> weak = std::static_pointer_cast<PrivacyVC>(self());
    // Both delays count from the same moment: the bar is hidden after 0.2 s and loses its width at
    // 0.8 s, when it can no longer be seen shrinking.
    foundation::dispatch_after(0.2, foundation::mainQueue(), [weak] {
        if (auto s = weak.lock()) {
            s->progresslayer->opacity = 0;
            uikit::markDisplayDirty();
        }
    });
    foundation::dispatch_after(0.8, foundation::mainQueue(), [weak] {
        if (auto s = weak.lock()) {
            s->progresslayer->frame = {0, 0, 0, 3};
            uikit::markDisplayDirty();
        }
    });
}

void PrivacyVC::viewDidAppear(bool) {
    if (auto* nav = navigationController())
        if (auto g = nav->interactivePopGestureRecognizer()) g->setEnabled(false);
}

// The recogniser belongs to the navigation controller, which other screens share, so it must be
// enabled again on the way out.
void PrivacyVC::viewWillDisappear(bool) {
    if (auto* nav = navigationController())
        if (auto g = nav->interactivePopGestureRecognizer()) g->setEnabled(true);
}

void PrivacyVC::backAction() {
    if (auto* nav = navigationController()) nav->pop(true);
}
