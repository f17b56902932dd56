/*
 * Builds the overlay's views anew at each show and drops them at dismissal, so maskView and
 * containView are set just while an overlay is up. showWithStatus stores the text and hands over
 * to showLoad, which finds the window, fills the box and then attaches mask and box. The status
 * message takes another path: VQHUD gives the shared ProgressHUD an image, a text and
 * horizontalUpdateHUDFrame as the layout to run. The two parts share no state.
 */
#include "shell/ui/VQLoadingView.h"

#include <cmath>

#include "platform/uikit/Constraints.h"
#include "platform/uikit/ViewController.h"

using namespace uikit;

VQLoadingView& VQLoadingView::sharedManager() {
    // The one instance is built at the first call and lives until the process ends, so its views
    // stay referenced until dismissLoad or the next show.
    static VQLoadingView manager;
    return manager;
}

std::shared_ptr<Window> VQLoadingView::frontWindow() {
    auto windows = Application::shared().windows();
    // The walk starts at the end of the list, so among several qualifying windows the last one is
    // returned.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& w = *it;
        if (!w->isHidden() && w->alpha() > 0 && w->windowLevel == Window::LevelNormal && w->isKeyWindow()) return w;
    }
    return nullptr;
}

void VQLoadingView::showWithStatus(const std::string& text) {
    // The text must be stored before showLoad, which reads status when it makes the label; setting
    // status later does not change an overlay already up.
    status = text;
    showLoad();
}

void VQLoadingView::showLoad() {
    // Only one overlay at a time: the window never keeps an earlier mask.
    if (maskView) maskView->removeFromSuperview();
    auto window = frontWindow();
    if (!window) {
        // With no window to cover, the old views are let go as well, so a failed show leaves the
        // same state as a dismissal.
        maskView.reset();
        containView.reset();
        return;
    }
    maskView = std::make_shared<View>();
    maskView->setBackgroundColor(Color::clear());
    containView = std::make_shared<View>();
    containView->setBackgroundColor(Color::rgb255(120, 120, 120, 0.65));
    containView->layer().cornerRadius = 8;
    containView->setClipsToBounds(true);

    auto imageView = std::make_shared<ImageView>(Image::fromBundleResource("ocr_loading", "gif"));
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    containView->addSubview(imageView);
    imageView->makeConstraints([](ConstraintMaker& make) {
        // These constraints refer to the box, so the image must already be its subview. In the box
        // of height 80 the image takes 10 to 42 and the label ends at 68, which leaves 26 for the
        // text.
        make.centerX().equalToSuperview();
        make.top().equalToSuperview().offset(10);
        make.width().equalTo(33.0);
        make.height().equalTo(32.0);
    });
    if (imageView->image() && !imageView->image()->frames().empty()) imageView->startAnimating();

    auto label = std::make_shared<Label>();
    label->setText(status);
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::clear());
    containView->addSubview(label);
    label->makeConstraints([](ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.bottom().equalToSuperview().offset(-12);
    });

    // The mask joins the window before its edges are tied to the superview, and the box joins the
    // mask before it is centred in it; each constraint needs that parent to exist.
    window->addSubview(maskView);
    window->bringSubviewToFront(maskView);
    maskView->makeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    maskView->addSubview(containView);
    containView->makeConstraints([](ConstraintMaker& make) {
        make.center().equalToSuperview();
        make.width().equalTo(146.0);
        make.height().equalTo(80.0);
    });
    // Resolves the constraints at once, so the overlay has its final frames when this call
    // returns.
    window->layoutIfNeeded();
}

void VQLoadingView::dismissLoad() {
    // Calling this with nothing up is harmless: the view steps are skipped and just the status bar
    // is refreshed. The status text is kept.
    if (maskView) maskView->removeFromSuperview();
    maskView.reset();
    containView.reset();
    if (auto* key = Application::shared().keyWindow())
        if (auto root = key->rootViewController()) root->setNeedsStatusBarAppearanceUpdate();
}

void VQLoadingView::resetForTests() {
    if (maskView) maskView->removeFromSuperview();
    maskView.reset();
    containView.reset();
    // Unlike dismissLoad this also clears the text, so one test's message can't show up in the
    // next.
    status.clear();
}

// ---- The status message ----

void VQHUD::configure(ProgressHUD& hud) {
    hud.defaultStyle = ProgressHUD::Style::Custom;
    hud.backgroundColor = Color::rgb255(97, 97, 97, 0.85);
    hud.foregroundColor = Color::white();
    hud.cornerRadius = 14;
    hud.imageViewSize = {28, 28};
    hud.font = Font::preferred(TextStyle::Subheadline);
    hud.defaultMaskType = ProgressHUD::MaskType::Clear;
    hud.graceTimeInterval = 0;
    hud.fadeInAnimationDuration = 0.15;
    hud.fadeOutAnimationDuration = 0.15;
    hud.minimumDismissTimeInterval = 5;
    hud.maximumDismissTimeInterval = 1;
}

void VQHUD::horizontalShowImage(ImagePtr image, const std::string& status) {
    auto& hud = ProgressHUD::shared();
    // The duration is worked out from the text here, and the longer overload does the showing.
    horizontalShowImage(std::move(image), status, hud.displayDurationForString(status));
}

void VQHUD::horizontalShowImage(ImagePtr image, const std::string& status, double duration) {
    ProgressHUD::shared().showImage(std::move(image), status, duration,
                                    [](ProgressHUD& hud) { horizontalUpdateHUDFrame(hud); });
}

void VQHUD::horizontalUpdateHUDFrame(ProgressHUD& hud) {
    const double m = 12;
    auto& label = *hud.statusLabel();
    auto& imageView = *hud.imageView();
    Size text{0, 0};
    if (!label.text().empty()) {
        // The text is measured wrapped to a width of 200 and rounded up to whole points, so the
        // label isn't cut by a fraction. An empty text keeps the size 0 x 0, which also leaves out
        // the extra height below.
        Size s = boundingRect(label.text(), label.font(), {200, 300});
        text = {std::ceil(float(s.width)), std::ceil(float(s.height))};
    }
    // At most one of the two is true, since one needs the image view visible and the other needs
    // it hidden. A visible image view without an image counts as neither.
    const bool imageUsed = imageView.image() && !imageView.isHidden();
    const bool progressUsed = imageView.isHidden();
    Size content{0, 0};
    if (imageUsed) content = imageView.frame().size;
    else if (progressUsed) content = hud.spinnerView()->frame().size;
    const double iw = imageView.frame().width();
    // The three margins stand left of the image, between image and text, and right of the text.
    // With a 28 x 28 image and a text of 100 x 20 the width is 128 + 36 = 164 and the height is 28
    // + 24 + 8 = 60.
    double w = std::max(text.width + iw, content.width + iw) + m + m + m;
    double h = std::max(text.height, content.height) + m + m;
    if (text.height > 0 && (imageUsed || progressUsed)) h += 8;

    auto& box = *hud.hudView();
    box.setBounds({0, 0, std::max(hud.minimumSize.width, w), std::max(hud.minimumSize.height, h)});
    Rect b = box.bounds();
    // Keeps the parts from sliding to their places when the layout runs inside an animation. In
    // the example above the image is centred at x = 26 and the label at x = 102, so the label
    // spans 52 to 152 and leaves 12 on the right.
    View::performWithoutAnimation([&] {
        hud.spinnerView()->setCenter({b.midX(), b.midY()});
        imageView.setCenter({iw / 2 + m, b.midY()});
        label.setFrame({0, 0, text.width, text.height});
        label.setCenter({iw + m + m + text.width / 2, b.midY()});
    });
}
