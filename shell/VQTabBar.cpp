/*
 * Lays out a tab bar with one more slot than it has items and puts a scan button in the spare
 * slot. The button is made in the constructor, placed on each layout pass and offered every touch
 * before the tabs while the bar is visible. Its height comes from the image and sets how far it
 * rises above the bar.
 */
#include "shell/VQTabBar.h"

#include "store/VQNotification.h"

// centerBtn() reads btnImg, so the image must be in place before the call; setting btnImg later
// does not change the button.
VQTabBar::VQTabBar(uikit::ImagePtr image, std::string title) : btnImg(std::move(image)), title(std::move(title)) {
    addSubview(centerBtn());
}

const std::shared_ptr<uikit::Button>& VQTabBar::centerBtn() {
    if (!centerBtn_) {
        centerBtn_ = std::make_shared<uikit::Button>(uikit::ButtonType::Custom);
        centerBtn_->setImage(btnImg);
        centerBtn_->accessibilityIdentifier = "scan";
        uikit::Size s = btnImg ? btnImg->size() : uikit::Size{0, 0};
        centerBtn_->setFrame({0, 0, s.width, s.height});
        // The bar owns the button; the action needs no hold on the bar.
        centerBtn_->addAction(uikit::ControlEventTouchUpInside, [](uikit::Control&) {
            VQNotification::PostNotificationWithName("clickAdd");
        });
    }
    return centerBtn_;
}

const std::shared_ptr<uikit::Label>& VQTabBar::centerLbl() {
    if (!centerLbl_) centerLbl_ = std::make_shared<uikit::Label>();
    return centerLbl_;
}

void VQTabBar::clickCenterBtn() { VQNotification::PostNotificationWithName("clickAdd"); }

void VQTabBar::layoutSubviews() {
    // The base class lays out the tab buttons first; the loop then overrides only their x and
    // width.
    uikit::TabBar::layoutSubviews();
    const long n = long(items().size());
    // Two items give three slots: in a bar 390 wide each slot is 130.
    const double w = bounds().width() / double(n + 1);
    long c = 0;
    for (const auto& sub : std::vector<uikit::ViewPtr>(subviews())) {
        auto button = std::dynamic_pointer_cast<uikit::TabBarButton>(sub);
        if (!button || button->className() != "UITabBarButton") continue;
        auto f = button->frame();
        button->setFrame({w * double(c), f.minY(), w, f.height()});
        if (c == 0) {
            if (button->imageView()) {
                auto& scan = centerBtn();
                scan->setFrame({w * double(n / 2), -overhang(), w, scan->frame().height()});
            }
            if (auto label = button->label()) {
                auto& caption = centerLbl();
                auto lf = label->convertRect(label->bounds(), this);
                caption->setFont(label->font());
                caption->sizeToFit();
                auto cs = caption->frame().size;
                caption->setFrame({(bounds().width() - cs.width) / 2, lf.midY() - cs.height / 2, cs.width, cs.height});
            }
        }
        // The step skips the middle slot. With two items the first button takes slot 0, then c
        // jumps to 2; with four items the buttons take 0, 1, 3 and 4.
        c += (c + 1 == n / 2) ? 2 : 1;
    }
}

// A button 60 high rises 20 above the bar; layoutSubviews uses the same value as its negative y.
double VQTabBar::overhang() const { return centerBtn_ ? centerBtn_->frame().height() / 3 : 0; }

uikit::ViewPtr VQTabBar::hitTest(uikit::Point p) {
    if (isHidden()) return uikit::TabBar::hitTest(p);
    auto& scan = centerBtn();
    auto inButton = convertPoint(p, scan.get());
    // The test is made in the button's own coordinates, so a point above the bar's top edge still
    // hits the raised part.
    if (scan->pointInside(inButton)) return scan;
    return uikit::TabBar::hitTest(p);
}
