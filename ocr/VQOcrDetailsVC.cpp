/*
 * Shows page pictures large, with one controller for the phone and one for the tablet. The phone
 * controller is its own transitioning delegate: make() fills the fields, and the browser view and
 * the transition object are then built from them on first use, whichever caller asks first. The
 * browser reports taps, page changes and drags back to the controller, which passes the index and
 * the closing frame on to the transition before dismissing. The tablet controller is a form sheet
 * that hands its files to a preview at each layout.
 */
#include "ocr/VQOcrDetailsVC.h"

#include <algorithm>

#include "documents/ImagePreview.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/Transition.h"

using namespace uikit;

// ---- Phone ----

std::shared_ptr<VQOcrDetailsVC> VQOcrDetailsVC::make(std::vector<ImagePtr> images, std::int64_t index,
                                                     std::vector<IndexPath> views, std::vector<std::string> frames,
                                                     const std::shared_ptr<CollectionView>& stripView) {
    // Fill the fields before anything calls mainScrollView() or translation(): both copy them
    // once, so a later change to imageNameArray would not reach a browser already built.
    auto vc = std::make_shared<VQOcrDetailsVC>();
    vc->imageNameArray = std::move(images);
    vc->currentIndex = index;
    vc->imageViewArray = std::move(views);
    vc->imageViewFrameArray = std::move(frames);
    vc->strip = stripView;
    vc->modalPresentationStyle = ModalPresentationStyle::Custom;
    uikit::setTransitioningDelegate(*vc, vc);
    return vc;
}

const std::shared_ptr<YYPhotoBrowserMainScrollView>& VQOcrDetailsVC::mainScrollView() {
    if (!mainScrollView_) {
        const Size s = DeviceProfile::current().screenSize;
        mainScrollView_ = YYPhotoBrowserMainScrollView::make({0, 0, s.width, s.height}, imageNameArray, currentIndex);
        // self() needs the controller to be owned by a shared_ptr, which make() provides.
        mainScrollView_->delegate = std::static_pointer_cast<VQOcrDetailsVC>(self());
        mainScrollView_->setHidden(true);
    }
    return mainScrollView_;
}

const std::shared_ptr<YYPhotoBrowserTranslation>& VQOcrDetailsVC::translation() {
    if (!translation_) {
        translation_ = std::make_shared<YYPhotoBrowserTranslation>();
        // Building the transition builds the browser too. The reverse is not true, so the two lazy
        // getters cannot call each other in a circle.
        translation_->photoBrowserMainScrollView = mainScrollView();
        translation_->collectionView = strip;
        translation_->imageViewArray = imageViewArray;
        translation_->imageViewFrameArray = imageViewFrameArray;
        translation_->setImageNameArray(YYPhotoBrowserImage::withImages(imageNameArray));
        translation_->setCurrentIndex(currentIndex);
    }
    return translation_;
}

void VQOcrDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black().withAlpha(0.2));
    view()->addSubview(mainScrollView());
    view()->sendSubviewToBack(mainScrollView());
    // Called for its side effect alone: the transition is ready before the first page change or
    // drag.
    translation();
}

void VQOcrDetailsVC::YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(Rect) { dismiss(true); }

// The transition keeps its own copy of the index, so both are updated together; otherwise the way
// back would start from the page first opened.
void VQOcrDetailsVC::YYPhotoBrowserMainScrollViewChangeCurrentIndex(std::int64_t index) {
    currentIndex = index;
    translation()->setCurrentIndex(index);
}

void VQOcrDetailsVC::YYPhotoBrowserMainScrollViewDoingDownDrag(double p) {
    // The dimming fades with the pull: p = 0 gives 0.2, p = 0.5 gives 0.1, and from p = 1 on it
    // stays at 0.
    view()->setBackgroundColor(Color::black().withAlpha(std::max(0.0, 0.2 - p / 5)));
}

void VQOcrDetailsVC::YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(Rect frame) {
    // Set before dismiss(), which makes the transition run and need the frame where the dragged
    // picture was let go.
    translation()->backImageFrame = frame;
    mainScrollView()->setHidden(true);
    translation()->photoBrowserMainScrollView->setHidden(true);
    mainScrollView()->setAlpha(0);
    dismiss(true);
}

AnimatedTransitioningPtr VQOcrDetailsVC::animationControllerForPresentedController(ViewController&, ViewController&,
                                                                                  ViewController&) {
    // One transition object serves both directions; this flag tells it which way to animate, so it
    // is set each time just before the object is returned.
    translation()->photoBrowserShow = true;
    return translation();
}

AnimatedTransitioningPtr VQOcrDetailsVC::animationControllerForDismissedController(ViewController&) {
    translation()->photoBrowserShow = false;
    auto& browser = mainScrollView();
    // Only the transition's moving picture is seen on the way back.
    browser->setHidden(true);
    browser->setAlpha(0);
    // Two levels are hidden one by one, the browser's subviews and their own subviews, so showing
    // the browser again would not bring the pictures back by itself.
    for (auto& sub : browser->subviews()) {
        sub->setHidden(true);
        for (auto& inner : sub->subviews()) inner->setHidden(true);
    }
    return translation();
}

// ---- Tablet ----

VQOcrDetailsVC_iPad::VQOcrDetailsVC_iPad() : BaseViewController("VQOcrDetailsVC_iPad") {
    modalPresentationStyle = ModalPresentationStyle::FormSheet;
    modalInPresentation = true;  // only the close button closes it
}

// Taking the longer and shorter side first makes the result the same in portrait and landscape:
// 1080 x 810 and 810 x 1080 both give about 563 x 640.
Size VQOcrDetailsVC_iPad::preferredSizeFor(Size screen) {
    const double longer = std::max(screen.width, screen.height), shorter = std::min(screen.width, screen.height);
    return {longer * 0.5212962962962963, shorter * 0.7901234567901234};
}

void VQOcrDetailsVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    preferredContentSize = preferredSizeFor(DeviceProfile::current().screenBounds().size);
    view()->setBackgroundColor(Color::white());
    imageView = outletAs<ImagePreview>("imageView");
    // Without an outlet the preview is made here, filling the view and resizing with it.
    if (!imageView) {
        imageView = ImagePreview::make(view()->bounds());
        imageView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        view()->addSubview(imageView);
    }
    closeBtn = outletAs<Button>("closeBtn");
    if (closeBtn) {
        closeBtn->setImage(Image::named("toolbar_icon_colse"));
        // A weak pointer, since the controller owns the button and the button owns this action; a
        // strong one would keep both alive for good.
        std::weak_ptr<VQOcrDetailsVC_iPad> weak = std::static_pointer_cast<VQOcrDetailsVC_iPad>(self());
        closeBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->closeBtnAction();
        });
        // A preview added above lies over the outlets and would cover the button.
        view()->bringSubviewToFront(closeBtn);
    }
}

void VQOcrDetailsVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Files set after loading are picked up here too, at the next layout.
    if (imageView) imageView->setFiles(files);
}

void VQOcrDetailsVC_iPad::closeBtnAction() { dismiss(true); }
