#include "ocr/VQOcrDetailsVC.h"

#include <algorithm>
#include <charconv>

#include "documents/ImagePreview.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Layouts.h"

using namespace uikit;

std::string NSStringFromCGRect(const Rect& r) {
    auto n = [](double v) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, res.ptr);
    };
    return "{{" + n(r.x()) + ", " + n(r.y()) + "}, {" + n(r.width()) + ", " + n(r.height()) + "}}";
}

// ---- Phone ----

VQOcrDetailsVC::VQOcrDetailsVC(std::vector<coreimage::ImagePtr> images, std::int64_t index, std::vector<ViewPtr> views,
                               std::vector<std::string> frames)
    : imageNameArray(std::move(images)),
      currentIndex(index),
      imageViewArray(std::move(views)),
      imageViewFrameArray(std::move(frames)) {
    modalPresentationStyle = ModalPresentationStyle::Custom;
}

void VQOcrDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black().withAlpha(0.2));
    mainScrollView = std::make_shared<ScrollView>();
    mainScrollView->minimumZoomScale = 1;
    mainScrollView->maximumZoomScale = 2.5;
    mainScrollView->delegate = std::static_pointer_cast<VQOcrDetailsVC>(self());
    pictureView = std::make_shared<ImageView>();
    pictureView->setContentMode(ContentMode::ScaleAspectFit);
    if (currentIndex >= 0 && size_t(currentIndex) < imageNameArray.size() && imageNameArray[size_t(currentIndex)])
        pictureView->setImage(Image::fromCoreImage(imageNameArray[size_t(currentIndex)]));
    mainScrollView->addSubview(pictureView);
    view()->insertSubview(mainScrollView, 0);
    auto tap = std::make_shared<TapGestureRecognizer>();
    std::weak_ptr<VQOcrDetailsVC> weak = std::static_pointer_cast<VQOcrDetailsVC>(self());
    tap->addAction([weak](GestureRecognizer&) {
        if (auto me = weak.lock()) me->singleTap();
    });
    mainScrollView->addGestureRecognizer(tap);
    mainScrollView->accessibilityIdentifier = "imageView";
}

void VQOcrDetailsVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const Rect b = view()->bounds();
    mainScrollView->setFrame(b);
    pictureView->setFrame({0, 0, b.width(), b.height()});
    mainScrollView->setContentSize(b.size);
}

void VQOcrDetailsVC::singleTap() { dismiss(true); }

void VQOcrDetailsVC::pullDown(double progress) {
    view()->setBackgroundColor(Color::black().withAlpha(std::max(0.0, 0.2 - std::clamp(progress, 0.0, 1.0) / 5)));
}

// ---- Tablet ----

VQOcrDetailsVC_iPad::VQOcrDetailsVC_iPad() : BaseViewController("VQOcrDetailsVC_iPad") {
    modalPresentationStyle = ModalPresentationStyle::FormSheet;
    modalInPresentation = true;  // only the close button closes it
}

Size VQOcrDetailsVC_iPad::preferredSizeFor(Size screen) {
    const double longer = std::max(screen.width, screen.height), shorter = std::min(screen.width, screen.height);
    return {longer * 0.5212962962962963, shorter * 0.7901234567901234};
}

void VQOcrDetailsVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    preferredContentSize = preferredSizeFor(DeviceProfile::current().screenBounds().size);
    view()->setBackgroundColor(Color::white());
    imageView = outletAs<ImagePreview>("imageView");
    if (!imageView) {
        imageView = ImagePreview::make(view()->bounds());
        imageView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        view()->addSubview(imageView);
    }
    closeBtn = outletAs<Button>("closeBtn");
    if (closeBtn) {
        closeBtn->setImage(Image::named("toolbar_icon_colse"));
        std::weak_ptr<VQOcrDetailsVC_iPad> weak = std::static_pointer_cast<VQOcrDetailsVC_iPad>(self());
        closeBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->closeBtnAction();
        });
        view()->bringSubviewToFront(closeBtn);
    }
}

void VQOcrDetailsVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (imageView) imageView->setFiles(files);
}

void VQOcrDetailsVC_iPad::closeBtnAction() { dismiss(true); }
