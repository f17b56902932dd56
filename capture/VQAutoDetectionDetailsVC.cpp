/*
 * Shows one page picture with two buttons and passes the user's choice on. The picture is handed
 * to the zoom view during layout, and either button reports to the delegate with the picture and
 * its file, then dismisses the sheet.
 */
#include "capture/VQAutoDetectionDetailsVC.h"

#include "platform/uikit/Device.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"

using namespace uikit;

VQAutoDetectionDetailsVC::VQAutoDetectionDetailsVC(std::string nibName) : BaseViewController(std::move(nibName)) {}

void VQAutoDetectionDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    imageView = outletAs<VQZoomImage>("imageView");
    saveBtn = outletAs<Button>("saveBtn");
    closeBtn = outletAs<Button>("closeBtn");
    bgView = outlet("bgView");
    const bool pad = DeviceProfile::current().idiom == Idiom::Pad;
    view()->setBackgroundColor(pad ? Color::rgb255(247, 249, 250) : Color::clear());
    if (bgView) bgView->setBackgroundColor(VQColor::VQSegColor());
    if (saveBtn) saveBtn->setTitle(localizedText("Button_Save"));
    std::weak_ptr<VQAutoDetectionDetailsVC> weak = std::static_pointer_cast<VQAutoDetectionDetailsVC>(self());
    for (auto& b : {saveBtn, closeBtn}) {
        if (!b) continue;
        b->addAction(ControlEventTouchUpInside, [weak](Control& sender) {
            if (auto me = weak.lock()) me->btnAction(static_cast<const Button&>(sender));
        });
    }
}

void VQAutoDetectionDetailsVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (imageView) {
        imageView->setBackgroundColor(Color::clear());
        // Layout can run many times; shown_ remembers the picture already handed over, so it is
        // set again only when fileImage changes, while setupUI() runs on each pass.
        if (fileImage && shown_ != fileImage) {
            shown_ = fileImage;
            imageView->setImage(Image::fromCoreImage(fileImage));
        }
        imageView->setupUI();
    }
    if (bgView) {
        bgView->layer().cornerRadius = 12;
        bgView->setClipsToBounds(true);
    }
}

void VQAutoDetectionDetailsVC::btnAction(const Button& sender) {
    // A sender other than the close button counts as save. If the delegate is gone, the sheet
    // still closes.
    if (auto d = delegate.lock()) d->autoDetectionDetailsActiontype(&sender != closeBtn.get(), fileImage, file);
    dismiss(true);
}
