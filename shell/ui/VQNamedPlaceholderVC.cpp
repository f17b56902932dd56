#include "shell/ui/VQNamedPlaceholderVC.h"

#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "store/Localization.h"

uikit::ViewControllerPtr VQScreenMakers::makeOrPlaceholder(const std::string& className, const Args& args) {
    // A registered maker that returns null also leads to the placeholder, so the caller gets a
    // screen either way.
    if (auto vc = make(className, args)) return vc;
    return std::make_shared<VQNamedPlaceholderVC>(className, args);
}

void VQNamedPlaceholderVC::loadView() {
    setView(std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds()));
}

void VQNamedPlaceholderVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(uikit::Color::white());
    nameLabel_ = std::make_shared<uikit::Label>();
    nameLabel_->setText(name_ + " (placeholder)");
    nameLabel_->setFont(uikit::Font::system(17));
    nameLabel_->setTextColor(uikit::Color::rgb255(120, 120, 120));
    nameLabel_->textAlignment = uikit::TextAlignment::Center;
    view()->addSubview(nameLabel_);
    // onCancel is read here once, so a host must set it before the view loads; set later, it
    // brings no button.
    if (!onCancel) return;
    auto cancel = std::make_shared<uikit::Button>(uikit::ButtonType::Custom, uikit::Rect{0, 0, 80, 44});
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->setTitleColor(uikit::Color::rgb255(69, 69, 69).withAlpha(0.8));
    cancel->accessibilityIdentifier = "Button_Cancel";
    // The screen holds the button through its navigation item, so a strong capture would keep both
    // alive for good.
    std::weak_ptr<VQNamedPlaceholderVC> weak = std::static_pointer_cast<VQNamedPlaceholderVC>(self());
    cancel->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control&) {
        if (auto me = weak.lock()) me->cancelAction();
    });
    navigationItem().setLeftBarButtonItem(uikit::BarButtonItem::withCustomView(cancel));
}

void VQNamedPlaceholderVC::viewDidLayoutSubviews() {
    if (!nameLabel_) return;
    auto b = view()->bounds();
    nameLabel_->setFrame({0, b.height() / 2 - 15, b.width(), 30});
}

void VQNamedPlaceholderVC::cancelAction() {
    // The handler receives the screen itself, so a host can tell which one to take down.
    if (onCancel) onCancel(*this);
}
