#include "shell/VQPlaceholderScreens.h"

#include "shell/iPadShell.h"

std::function<void(const std::string&)>& VQPlaceholderVC::loadObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

void VQPlaceholderVC::loadView() {
    setView(std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds()));
}

void VQPlaceholderVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto& observer = loadObserver()) observer(className());
    view()->setBackgroundColor(uikit::Color::white());
    nameLabel_ = std::make_shared<uikit::Label>();
    nameLabel_->setText(placeholderText());
    nameLabel_->setFont(uikit::Font::system(17));
    nameLabel_->setTextColor(uikit::Color::rgb255(120, 120, 120));
    nameLabel_->textAlignment = uikit::TextAlignment::Center;
    view()->addSubview(nameLabel_);
}

void VQPlaceholderVC::viewDidLayoutSubviews() {
    // Layout can do nothing before viewDidLoad has made the label.
    if (!nameLabel_) return;
    auto b = view()->bounds();
    nameLabel_->setFrame({0, b.height() / 2 - 15, b.width(), 30});
}

void VQLeftContentPlaceholderVC_iPad::viewDidLoad() {
    VQPlaceholderVC::viewDidLoad();
    // The button belongs to this pane, so a strong pointer in its action would form a cycle and
    // keep the pane alive. A tap opens the camera unstarred and without a folder.
    std::weak_ptr<VQLeftContentPlaceholderVC_iPad> me = std::static_pointer_cast<VQLeftContentPlaceholderVC_iPad>(shared_from_this());
    addPageBtn = VQMakeAddPageButton([me] {
        if (auto pane = me.lock()) VQOpenCameraFromPane(*pane, false, nullptr);
    });
    view()->addSubview(addPageBtn);
}

void VQLeftContentPlaceholderVC_iPad::viewDidLayoutSubviews() {
    VQPlaceholderVC::viewDidLayoutSubviews();
    if (addPageBtn) VQPlaceAddPageButton(*addPageBtn, view()->bounds());
}
