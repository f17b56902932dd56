/*
 * Lays the stored signature over a page image as a sticker and, on save, blends it into the page's
 * pixels. Touches and two handle pans change the sticker's centre, bounds and transform, inside a
 * clear overlay that the screen lines up with its image view. Saving hides the border and handles,
 * renders the overlay, cuts out the part over the page and blends it at the page's own resolution
 * before the store gets it. The result leaves through the callback if one was given, else through
 * a notification, and the navigation stack decides how the screen closes.
 */
#include "editing/signature/VQFileAddSignVC.h"

#include <algorithm>
#include <cmath>

#include "Tools/Image/ImageCompression.h"
#include "editing/signature/VQAddSignVC.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

#include <opencv2/imgproc.hpp>

using namespace uikit;

namespace {

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

// The sticker is never less tall than its two handles one above the other:
// they stay apart, and the image area between the insets is a handle high.
constexpr double kHandle = 30, kMinStickerHeight = 2 * kHandle;

}  // namespace

// ---- Sticker ----

std::shared_ptr<VQPasterView> VQPasterView::make(const std::shared_ptr<View>& bgView, std::int64_t pasterID,
                                                 ImagePtr image) {
    auto p = std::make_shared<VQPasterView>();
    p->pasterID = pasterID;
    p->OriginWidth = 240;
    // Without an image, or with one under 200 wide, the sticker is a 240 square; otherwise its
    // height follows the image's proportions. A 600 x 300 image gives 120; a 1200 x 200 one gives
    // 40, which is raised to 60.
    p->OriginHeight = (!image || image->size().width < 200)
                          ? 240
                          : std::max(kMinStickerHeight, 240 * image->size().height / image->size().width);
    p->imgContentView = std::make_shared<uikit::ImageView>(Rect{15, 15, p->OriginWidth - 30, p->OriginHeight - 30});
    p->imgContentView->setContentMode(ContentMode::ScaleAspectFit);
    p->imgContentView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    p->imgContentView->tag = 10203;
    p->imgContentView->layer().borderColor = VQColor::VQMainColor();
    p->imagePaster = image;
    p->imgContentView->setImage(image);
    p->View::setFrame({0, 0, p->OriginWidth, p->OriginHeight});
    // The centre is worked out once from bgView's present bounds, so bgView needs its frame before
    // this call.
    p->setCenter({bgView->bounds().width() * 0.5, bgView->bounds().height() * 0.5});
    // The sticker owns its recognizers, so their blocks hold it weakly; a strong pointer would
    // form a cycle and keep it alive for good.
    std::weak_ptr<VQPasterView> weak = p;
    p->tap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto me = weak.lock()) me->tap();
    });
    p->addGestureRecognizer(p->tap_);
    p->setUserInteractionEnabled(true);
    p->minWidth = p->bounds().width() * 0.5;
    // Half the starting height, but with room for both handles: a sticker 100 high may shrink to
    // 60, not to 50.
    p->minHeight = std::max(kMinStickerHeight, p->bounds().height() * 0.5);
    auto f = p->frame();
    // The angle from the centre to the bottom right corner. The rotate handle's corner, top right,
    // lies at the same angle with the opposite sign, so the two cancel in rotateTranslate and a
    // turn starts from zero.
    p->deltaAngle = std::atan2(f.maxY() - p->center().y, f.maxX() - p->center().x);
    p->addSubview(p->imgContentView);
    p->btSizeCtrl = std::make_shared<uikit::ImageView>(Rect{p->OriginWidth - 30, p->OriginHeight - 30, 30, 30});
    p->btSizeCtrl->setImage(Image::named("signature_zoom"));
    p->btSizeCtrl->setUserInteractionEnabled(true);
    p->btSizeCtrl->accessibilityIdentifier = "signature_zoom";
    p->resizePan_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->resizeTranslate(g.state(), g.locationInView(me.get()));
    });
    p->btSizeCtrl->addGestureRecognizer(p->resizePan_);
    p->addSubview(p->btSizeCtrl);
    p->btRotate = std::make_shared<uikit::ImageView>(Rect{p->OriginWidth - 30, 0, 30, 30});
    p->btRotate->setImage(Image::named("signature_revolve"));
    p->btRotate->setUserInteractionEnabled(true);
    p->btRotate->accessibilityIdentifier = "signature_revolve";
    p->rotatePan_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        auto me = weak.lock();
        if (!me) return;
        // Rotation is measured in the owner's coordinates, which stay still while the sticker
        // turns; its own would turn with it.
        auto owner = me->superview();
        me->rotateTranslate(g.state(), g.locationInView(owner ? owner.get() : me.get()));
    });
    p->btRotate->addGestureRecognizer(p->rotatePan_);
    p->addSubview(p->btRotate);
    // The delete handle is made but not offered (the sticker always stays).
    p->btDelete = std::make_shared<uikit::ImageView>(Rect{0, 0, 30, 30});
    p->btDelete->setImage(Image::named("signature_delete"));
    bgView->addSubview(p);
    p->setIsOnFirst(true);
    return p;
}

// The border and both handles switch together. They are part of the view tree that buildImage
// renders, so they must be off before a save.
void VQPasterView::setIsOnFirst(bool on) {
    onFirst_ = on;
    if (btSizeCtrl) btSizeCtrl->setHidden(!on);
    if (btRotate) btRotate->setHidden(!on);
    if (imgContentView) {
        imgContentView->layer().borderWidth = on ? 2 : 0;
        imgContentView->setNeedsDisplay();
    }
}

void VQPasterView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // The image is sized from the Origin fields, not from the frame passed in; placeHandles fits
    // it to the current bounds.
    if (imgContentView) imgContentView->setFrame({15, 15, OriginWidth - 30, OriginHeight - 30});
}

// Works from the bounds, which a rotation leaves alone, while the frame becomes the box around the
// turned sticker. It has to follow a setBounds, or the handles would stay at the old corners.
void VQPasterView::placeHandles() {
    const double w = bounds().width(), h = bounds().height();
    if (btSizeCtrl) btSizeCtrl->setFrame({w - 30, h - 30, 30, 30});
    if (btRotate) btRotate->setFrame({w - 30, 0, 30, 30});
    if (imgContentView) imgContentView->setFrame({15, 15, std::max(0.0, w - 30), std::max(0.0, h - 30)});
}

void VQPasterView::touchesBegan(const Touch& t) {
    setIsOnFirst(true);
    if (auto d = delegate.lock()) d->makePasterBecomeFirstRespond(pasterID);
    auto owner = superview();
    // Kept in the owner's coordinates, so that a drag follows the finger even when the sticker is
    // rotated.
    touchStart = t.locationIn(owner ? owner.get() : nullptr);
}

void VQPasterView::touchesMoved(const Touch& t) {
    auto owner = superview();
    auto p = t.locationIn(owner ? owner.get() : nullptr);
    setCenter({center().x + p.x - touchStart.x, center().y + p.y - touchStart.y});
    // The next step is measured from here, so just the new movement is added: a touch going from
    // (100, 100) to (110, 95) shifts the centre by 10 and -5.
    touchStart = p;
}

void VQPasterView::tap() {
    setIsOnFirst(true);
    if (auto d = delegate.lock()) d->makePasterBecomeFirstRespond(pasterID);
}

// The touch comes in the sticker's own coordinates, so a rotated sticker stretches along its own
// sides. Began and Ended change no size; they record the point the next change is measured from.
void VQPasterView::resizeTranslate(GestureState state, Point touch) {
    if (state == GestureState::Began || state == GestureState::Ended) {
        prevPoint = touch;
        return;
    }
    if (state != GestureState::Changed) return;
    auto b = bounds();
    // The clamps below do not go under these minimums, so this catches bounds set some other way
    // and brings both sides to just above the minimum.
    if (b.width() < minWidth || b.height() < minHeight) {
        setBounds({b.x(), b.y(), minWidth + 1, minHeight + 1});
        placeHandles();
        prevPoint = touch;
        return;
    }
    const float dx = float(touch.x - prevPoint.x), dy = float(touch.y - prevPoint.y);
    // A jump of more than 80 on either axis in one step is not applied. The point is still
    // recorded, so the next step is measured from the new place.
    if (std::fabs(dx) > 80 || std::fabs(dy) > 80) {
        prevPoint = touch;
        return;
    }
    // A 240 x 120 sticker stays between 120 and 360 wide and between 60 and 180 high. std::clamp
    // needs its lower limit not above the upper one; OriginHeight is at least 60, so the upper
    // height is at least 90 and stays above minHeight.
    double w = std::clamp(b.width() + dx, 0.5 * OriginWidth, 1.5 * OriginWidth);
    double h = std::clamp(b.height() + dy, minHeight, 1.5 * OriginHeight);
    setBounds({b.x(), b.y(), w, h});
    placeHandles();
    prevPoint = touch;
}

void VQPasterView::rotateTranslate(GestureState state, Point touch) {
    if (state == GestureState::Began) {
        prevPoint = touch;
        return;
    }
    if (state != GestureState::Changed) return;
    // For a 240 x 120 sticker deltaAngle is about 0.46. A touch at the top right corner gives
    // -0.46, so r is 0; a touch level with the centre on its right gives 0, so r is 0.46.
    const float angle = float(std::atan2(touch.y - center().y, touch.x - center().x));
    const float r = float(deltaAngle) + angle;
    // Built from the absolute angle instead of being added to the last transform, so rounding does
    // not pile up during a long drag.
    setTransform(AffineTransform{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0});
}

// ---- Screen ----

VQFileAddSignVC::VQFileAddSignVC() : BaseViewController("VQFileAddSignVC") {}

void VQFileAddSignVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    setView(root);
    imageView = std::make_shared<uikit::ImageView>(Rect{16, 16, root->bounds().width() - 32, root->bounds().height() - 32});
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    imageView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    root->addSubview(imageView);
    deleteBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 0, 0});
    deleteBtn->setHidden(true);
    root->addSubview(deleteBtn);
}

void VQFileAddSignVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb255(226, 226, 227));
    // vqFile has to be set before the view loads, or the image view stays empty.
    if (vqFile) imageView->setImage(Image::fromCoreImage(vqFile->fileImage()));
    setTitle(localizedText("Button_AddSignature"));
    std::weak_ptr<VQFileAddSignVC> weak = std::static_pointer_cast<VQFileAddSignVC>(self());
    auto& save = RightButton();
    save->setTitle(localizedText("Button_Save"));
    save->setTitleColor(VQColor::VQMainColor());
    // The title is set first because the width is measured from it: a title 90 wide gives 98, a
    // short one the minimum of 70.
    save->setFrame({0, 0, std::max(70.0, save->titleLabel()->intrinsicContentSize().width + 8), save->frame().height()});
    save->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->saveAction();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(save));
    auto* nav = navigationController();
    // The cancel title is for an iPad stack holding just this screen, where there is nothing to go
    // back to.
    auto back = signLeftButton(*this, isPad() && nav && nav->viewControllers().size() == 1);
    back->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->backAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
}

void VQFileAddSignVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, true);
        // The edge swipe would otherwise compete with dragging the sticker near the left edge.
        nav->interactivePopGestureRecognizer()->setEnabled(false);
    }
}

// Made on first use from the image view's frame, so loadView must have run. It joins the view tree
// later, in placeOverlay.
const std::shared_ptr<View>& VQFileAddSignVC::bgView() {
    if (!bgView_) {
        bgView_ = std::make_shared<View>(imageView->frame());
        bgView_->setBackgroundColor(Color::clear());
        std::weak_ptr<VQFileAddSignVC> weak = std::static_pointer_cast<VQFileAddSignVC>(self());
        bgView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
            if (auto me = weak.lock()) me->bgViewTapGesAction();
        }));
    }
    return bgView_;
}

// Fills the member on first use and again after placeOverlay has dropped the sticker. With no
// stored signature the sticker is still made, but without an image, which saveAction checks before
// composing.
const std::shared_ptr<VQPasterView>& VQFileAddSignVC::pasterCurrent() {
    if (!paster_) {
        auto setting = VQUserClass::Setting();
        auto signature = setting ? setting->signature() : nullptr;
        paster_ = VQPasterView::make(bgView(), 1001, signature ? Image::fromCoreImage(signature) : nullptr);
        paster_->delegate = std::static_pointer_cast<VQFileAddSignVC>(self());
        paster_->setUserInteractionEnabled(true);
        paster_->setIsOnFirst(true);
    }
    return paster_;
}

// Runs after layout passes and again on appearing, so it must bear repeating: the overlay and
// sticker are added just when they are not in place yet.
void VQFileAddSignVC::placeOverlay() {
    auto& bg = bgView();
    if (!bg->superview()) view()->addSubview(bg);
    auto ib = imageView->frame();
    // A wide overlay over a tall image view means the screen has turned to portrait, say 800 x 360
    // against 358 x 760. The overlay takes the new frame first, because the fresh sticker is
    // centred in it; the old one's position, size and rotation are lost.
    if (bg->bounds().width() > bg->bounds().height() && ib.height() > ib.width()) {
        bg->setFrame(ib);
        if (paster_) paster_->removeFromSuperview();
        paster_.reset();
    }
    auto& p = pasterCurrent();
    if (p->superview() != bg) bg->addSubview(p);
    bg->bringSubviewToFront(p);
}

void VQFileAddSignVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (firstLayout_) {
        firstLayout_ = false;
        // Set before placeOverlay, which centres the sticker in these bounds.
        bgView()->setFrame(imageView->frame());
    }
    placeOverlay();
}

void VQFileAddSignVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    placeOverlay();
}

// The ID is not looked at, since the screen keeps a single sticker.
void VQFileAddSignVC::makePasterBecomeFirstRespond(std::int64_t) {
    if (!paster_) return;
    paster_->setIsOnFirst(true);
    paster_->imgContentView->setBackgroundColor(Color::clear());
}

void VQFileAddSignVC::bgViewTapGesAction() {
    if (!paster_) return;
    paster_->setIsOnFirst(false);
    paster_->imgContentView->setBackgroundColor(Color::clear());
}

ImagePtr VQFileAddSignVC::buildImage(const ImagePtr& page) {
    if (!page) return nullptr;
    auto& bg = bgView();
    const double scale = DeviceProfile::current().scale > 0 ? DeviceProfile::current().scale : 1;
    render::Renderer renderer;
    auto canvas = renderer.render(*bg, scale);
    if (!canvas) return nullptr;
    // The overlay cut to the page's place in the image view.
    auto content = VQImageView::contentFrame(*imageView);
    cv::Mat overlay(canvas->height(), canvas->width(), CV_8UC4);
    for (int y = 0; y < canvas->height(); ++y) {
        // Rows are found by the stride, which may be longer than the visible pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(canvas->data() + std::size_t(y) * canvas->stride());
        auto* out = overlay.ptr<cv::Vec4b>(y);
        for (int x = 0; x < canvas->width(); ++x) {
            std::uint32_t px = row[x];
            // Premultiplied ARGB to premultiplied RGBA.
            out[x] = cv::Vec4b((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF, px >> 24);
        }
    }
    // View points become canvas pixels. With a scale of 2, a page at (0, 111.33) sized 358 x
    // 477.33 gives a crop at (0, 223) of 716 x 955.
    cv::Rect crop(int(std::lround(content.x() * scale)), int(std::lround(content.y() * scale)),
                  int(std::lround(content.width() * scale)), int(std::lround(content.height() * scale)));
    // Rounding can push an edge past the canvas, and taking a cv::Mat region outside its bounds
    // throws, so the crop is clipped first.
    crop &= cv::Rect(0, 0, overlay.cols, overlay.rows);
    if (crop.width <= 0 || crop.height <= 0) return nullptr;
    auto pageCore = page->coreImage();
    if (!pageCore) return nullptr;
    cv::Mat base;
    // The blend writes into base, so a four-channel page is copied to leave the page image's own
    // pixels alone. The other branch needs three channels and adds a full alpha.
    if (pageCore->mat().channels() == 4) base = pageCore->mat().clone();
    else cv::cvtColor(pageCore->mat(), base, cv::COLOR_RGB2RGBA);
    cv::Mat stretched;
    // The overlay is scaled to the page, so the saved page keeps its pixel size. Interpolating
    // premultiplied colours also keeps clear pixels from tinting the edges of the strokes.
    cv::resize(overlay(crop), stretched, base.size(), 0, 0, cv::INTER_LINEAR);
    // Source over, the overlay premultiplied.
    for (int y = 0; y < base.rows; ++y) {
        auto* b = base.ptr<cv::Vec4b>(y);
        const auto* o = stretched.ptr<cv::Vec4b>(y);
        for (int x = 0; x < base.cols; ++x) {
            const int a = o[x][3];
            if (a == 0) continue;
            // With overlay colour 100, alpha 128 and page colour 200 this gives 100 + 200 * 127 /
            // 255 = 199.
            for (int c = 0; c < 3; ++c) b[x][c] = cv::saturate_cast<uchar>(o[x][c] + b[x][c] * (255 - a) / 255);
            b[x][3] = cv::saturate_cast<uchar>(a + b[x][3] * (255 - a) / 255);
        }
    }
    return Image::fromCoreImage(coreimage::Image::fromMat(base));
}

bool VQFileAddSignVC::saveAction() {
    auto& p = pasterCurrent();
    // Must come before buildImage, which renders the sticker as it looks at that moment.
    p->setIsOnFirst(false);
    p->imgContentView->setBackgroundColor(Color::clear());
    bool written = false;
    // Without a signature image there is nothing to place: the page stays as it is.
    if (vqFile && p->imagePaster) {
        auto composed = buildImage(Image::fromCoreImage(vqFile->fileImage()));
        if (composed) {
            // The block captures locals by reference and written is read right afterwards, so this
            // relies on the block running before compressImage returns. written turns true only
            // when the store hands back a changed file, which then replaces vqFile.
            compressImage(composed->coreImage(), 1.5, [&](std::vector<std::uint8_t> data, coreimage::ImagePtr image) {
                if (!image) return;
                if (auto changed = VQUserClass::ChangeImageWithFile(vqFile, &data, image)) {
                    vqFile = changed;
                    written = true;
                }
            });
        }
        if (written) VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqFile->file_doc()));
    }
    // A caller with a callback hears of a written page only, but the screen closes either way. The
    // notification and stack handling below are skipped.
    if (signResult) {
        if (written) signResult(currentIndex, vqFile);
        backAction();
        return written;
    }
    if (written) {
        foundation::Dictionary d;
        d["currentIndex"] = foundation::Value(currentIndex);
        d["VqFile"] = foundation::Value(vqFile);
        VQNotification::PostNotificationWithName("FileHadAddSign", foundation::Value(d));
    }
    auto* nav = navigationController();
    if (!nav) return written;
    const auto stack = nav->viewControllers();
    if (isPad()) {
        if (!stack.empty() && stack.front()->className() == "VQAddSignVC") {
            foundation::Dictionary d;
            d["contentType"] = foundation::Value(std::int64_t(8));
            VQNotification::PostNotificationWithName("popContentDismiss", foundation::Value(d));
            return written;
        }
        // Searched from the top, so the nearest details screen wins; with none in the stack the
        // screen stays open.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if ((*it)->className() == "VQCameraDetailsVC" || (*it)->className() == "VQPageDetailsVC_iPad") {
                nav->popTo(it->get(), true);
                break;
            }
        return written;
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if ((*it)->className() == "VQCameraDetailsVC") {
            nav->popTo(it->get(), true);
            break;
        }
        // The pad counts only when it is also the bottom screen. With the pad at the bottom and
        // this screen above it, the whole stack is dismissed; with camera details below the pad,
        // the search goes on and pops to the details.
        if ((*it)->className() == "VQAddSignVC" && stack.front()->className() == "VQAddSignVC") {
            nav->dismiss(true);
            break;
        }
    }
    return written;
}

void VQFileAddSignVC::backAction() {
    auto* nav = navigationController();
    if (!nav) return;
    const auto stack = nav->viewControllers();
    const std::string bottom = stack.empty() ? "" : stack.front()->className();
    auto postDismiss = [](int type) {
        foundation::Dictionary d;
        d["contentType"] = foundation::Value(std::int64_t(type));
        VQNotification::PostNotificationWithName("popContentDismiss", foundation::Value(d));
    };
    // A signature screen at the bottom means the stack was opened just for signing, so it is
    // closed as a whole. On iPad, or when popContentVC is set, that goes through a notification
    // whose number tells which screen was at the bottom.
    if (bottom == "VQAddSignVC" || bottom == "VQFileAddSignVC") {
        if (isPad() || VQControllerClass::instance()->popContentVC) {
            postDismiss(bottom == "VQAddSignVC" ? 8 : 9);
        } else {
            nav->dismiss(true);
        }
        return;
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->className() == "VQCameraDetailsVC" || (*it)->className() == "VQPageDetailsVC_iPad") {
            nav->popTo(it->get(), true);
            return;
        }
}
