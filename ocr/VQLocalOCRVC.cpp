/*
 * Lets the user set a four-cornered outline on a page picture, turn the picture, and pass the
 * cut-out area to the RecognizeImage callback. viewDidLoad loads the picture into cutimage_ and
 * wires the buttons; the first viewDidAppear lays the crop editor cropRect_ over the displayed
 * picture and searches for an outline. The buttons then work on those two objects, and Recognize
 * cuts the picture along the editor's current corners. Since the editor does not exist before that
 * first appearance, the methods that use it from a button check it for null.
 */
#include "ocr/VQLocalOCRVC.h"

#include <algorithm>
#include <array>

#include <opencv2/imgproc.hpp>

#include "editing/ASMagnifierManger.h"
#include "editing/CropEditor.h"
#include "editing/VQCropVC.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "platform/vision/RectangleDetector.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/VqFile.h"

using namespace uikit;

using CropEditor::firstWindowInsets;
using CropEditor::isPhone;
using CropEditor::toCv;

VQLocalOCRVC::VQLocalOCRVC() : BaseViewController("VQLocalOCRVC") { hidesBottomBarWhenPushed = true; }

void VQLocalOCRVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb255(247, 249, 250));
    // Without a file the picture stays null: the outline search then finds nothing, and turning
    // and cutting return early.
    cutimage_ = localFile ? localFile->fileImage() : nullptr;
    if (auto iv = imageView()) iv->setImage(cutimage_ ? Image::fromCoreImage(cutimage_) : nullptr);
    // The button closures hold the controller weakly. A strong pointer would close a cycle from
    // controller to view to button to closure, and the screen would never be freed.
    std::weak_ptr<VQLocalOCRVC> weak = std::static_pointer_cast<VQLocalOCRVC>(self());
    if (auto b = recognizeBtn()) {
        b->setTitle(localizedText("title_Recognize"));
        VQButton::imagePositionStyle(*b, 1, 3);
        b->setBackgroundColor(VQColor::VQMainColor());
        b->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->recognizeAction();
        });
    }
    if (auto b = cancelBtn()) {
        b->setTitle(localizedText("Button_Cancel"));
        b->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->cancelAction();
        });
    }
    if (auto b = resizeBtn()) b->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->resizeAction();
    });
    for (auto name : {"leftRotationBtn", "rightRotationBtn"})
        if (auto b = outletAs<Button>(name)) b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            // Both rotation buttons share this handler; the button's tag tells rotationAction
            // which way to turn.
            if (auto me = weak.lock()) me->rotationAction(c.tag);
        });
}

void VQLocalOCRVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(true, animated);
        // The swipe back starts at the left edge, where a corner may be dragged, so it is off
        // while this screen shows. viewWillDisappear must turn it on again, because the navigation
        // controller serves the other screens too.
        if (auto g = nav->interactivePopGestureRecognizer()) g->setEnabled(false);
    }
}

void VQLocalOCRVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (auto g = nav->interactivePopGestureRecognizer()) g->setEnabled(true);
    }
}

namespace {
// How far the editor's handles reach past a corner: half an edge handle.
constexpr double kHandleReach = 16;
}  // namespace

void VQLocalOCRVC::layoutPicture() {
    auto iv = imageView();
    if (!iv) return;
    const auto insets = firstWindowInsets();
    const double W = view()->bounds().width(), H = view()->bounds().height();
    const double barH = (isPhone() ? 94 : 114) + insets.bottom;
    // The corner and edge handles reach kHandleReach beyond the picture's
    // border: the picture keeps that much room on every side.
    const double m = kHandleReach;
    // On a view 390 wide the picture's frame is 390 - 32 = 358 wide. The lower bound of 0 keeps a
    // very small view from giving a negative size.
    iv->setFrame({m, insets.top + m, std::max(0.0, W - 2 * m), std::max(0.0, H - barH - insets.top - 2 * m)});
    if (auto bottom = outlet("bottomView")) bottom->setFrame({0, H - barH, W, barH});
    // The phone's bar on any width: Cancel at the left, Recognize at the
    // right edge, the three picture tools spread in the room between them.
    auto cancel = cancelBtn(), recognize = recognizeBtn();
    if (cancel && recognize && isPhone()) {
        Rect r = recognize->frame();
        // Recognize is moved first, since its new left edge bounds the room shared out below.
        r.origin.x = W - 12 - r.width();
        recognize->setFrame(r);
        const double room0 = cancel->frame().maxX(), room1 = r.minX();
        const char* tools[] = {"leftRotationBtn", "resizeBtn", "rightRotationBtn"};
        // The spare room is split in four: two gaps between the tools and one at either end. With
        // room from 80 to 270, (190 - 132) / 4 = 14.5 is capped at 12, the cluster is 156 wide and
        // starts at 80 + 17 = 97. In a narrow bar the gap stops at 0.
        const double gap = std::clamp((room1 - room0 - 3 * 44) / 4, 0.0, 12.0);
        const double cluster = 3 * 44 + 2 * gap;
        double x = room0 + (room1 - room0 - cluster) / 2;
        for (const char* name : tools)
            if (auto b = outlet(name)) {
                Rect f = b->frame();
                f.origin.x = x;
                b->setFrame(f);
                x += 44 + gap;
            }
    }
}

Rect VQLocalOCRVC::editorFrame() const {
    auto iv = imageView();
    if (!iv) return {};
    // The content frame is relative to the image view, but the editor is a subview of the screen's
    // view, hence the shift by the image view's origin.
    return VQImageView::contentFrame(*iv).offsetBy(iv->frame().x(), iv->frame().y());
}

void VQLocalOCRVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    layoutPicture();
}

void VQLocalOCRVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    ProgressHUD::shared().dismiss();
    if (shown_) return;  // the outline is searched once, when first shown
    shown_ = true;
    layoutPicture();
    // Taken before the editor is added to the view, so that its handles are not in the snapshot.
    auto snapshot = ASMagnifierManger::hostSnapshot(*view());
    cropRect_ = MMCropView::initWithFrame(editorFrame());
    // Its handles sit on the picture's border when the whole picture is
    // chosen: they are drawn whole, into the room around the picture.
    cropRect_->setClipsToBounds(false);
    cropRect_->setCutScreenImage(snapshot);
    view()->addSubview(cropRect_);
    detectEdges();
}

// ---- Outline ----

std::optional<QuadCorners> VQLocalOCRVC::findOutline(const coreimage::ImagePtr& picture, cv::Size2f displayed) {
    // Corners come back in units of the displayed size, not in picture pixels. No picture, or a
    // displayed side under one pixel, gives no outline, and detectEdges falls back to the default
    // corners.
    if (!picture || picture->mat().empty()) return std::nullopt;
    const int w = int(displayed.width), h = int(displayed.height);
    if (w < 1 || h < 1) return std::nullopt;
    // The rectangle detector on the picture at its displayed size.
    cv::Mat small;
    cv::resize(picture->mat(), small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    vision::DetectRectanglesRequest request;
    request.maximumObservations = 1;
    auto found = vision::detectRectangles(small, request);
    if (!found.empty()) {
        // Its points are normalised with y upwards.
        auto& o = found.front();
        // Shown at 300 x 400, the normalised point (0.1, 0.9) becomes (30, 40), near the top left.
        auto flip = [&](cv::Point2f p) { return cv::Point2f(p.x * displayed.width, (1 - p.y) * displayed.height); };
        return QuadCorners{flip(o.topLeft), flip(o.topRight), flip(o.bottomRight), flip(o.bottomLeft)};
    }
    // The contour search of the crop screen.
    return ::detectEdges(picture, displayed);
}

// Needs an existing editor; callers make sure of cropRect_ first.
void VQLocalOCRVC::placeCorners(const QuadCorners& q) { CropEditor::placeCorners(*cropRect_, q); }

void VQLocalOCRVC::detectEdges() {
    if (!cropRect_) return;
    // The search runs at the editor's own size, so the corners found can be placed in it without
    // further scaling.
    const Size size = cropRect_->bounds().size;
    auto found = findOutline(cutimage_, cv::Size2f(float(size.width), float(size.height)));
    if (found) {
        for (auto& h : cropRect_->points()) h->removeFromSuperview();
        placeCorners(*found);
    } else {
        placeCorners(defaultCropCorners(float(size.width), float(size.height)));
    }
}

// Works as a toggle: the first tap sets the default corners and selects the button, the next one
// searches for the outline again and deselects it.
void VQLocalOCRVC::resizeAction() {
    VQCropVC::removeRememberedCorners();
    auto btn = resizeBtn();
    const bool selected = btn && btn->isSelected();
    if (selected) {
        detectEdges();
    } else if (cropRect_) {
        placeCorners(defaultCropCorners(float(cropRect_->bounds().width()), float(cropRect_->bounds().height())));
    }
    if (btn) btn->setSelected(!selected);
}

Point VQLocalOCRVC::ScalePoint(Point p, const Rect& oldFrame, const Rect& newFrame, int rotation) {
    const float w = float(oldFrame.width()), h = float(oldFrame.height());
    const float W = float(newFrame.width()), H = float(newFrame.height());
    const float top = float(p.y), left = float(p.x), bottom = h - float(p.y), right = w - float(p.x);
    // Both sides of the old frame are divisors below.
    if (w <= 0 || h <= 0) return p;
    // A clockwise quarter turn: the distance from the bottom becomes x, the distance from the left
    // becomes y. From 300 x 400 to 360 x 270 both factors are 0.9, so (30, 40) goes to (324, 27).
    // The other direction, below, gives (36, 243). The factors H / w and W / h agree as long as
    // the new frame has the old one's proportions, swapped.
    if (rotation == 1) return {bottom * H / w, left * W / h};
    return {top * H / w, right * W / h};
}

void VQLocalOCRVC::rotationAction(int tag) {
    if (!cutimage_ || !cropRect_) return;
    CropEditor::turnPicture(*view(), cutimage_, imageView(), tag);
    // The completion's work: the turned picture is already shown.
    cropRect_->setCutScreenImage(ASMagnifierManger::hostSnapshot(*view()));
    view()->addSubview(cropRect_);
    // The old frame has to be read before setFrame replaces it, and the new one after the picture
    // has turned, because it follows the displayed picture.
    const Rect old = cropRect_->frame();
    const Rect now = editorFrame();
    cropRect_->setFrame(now);
    VQCropVC::removeRememberedCorners();
    const auto corners = cropRect_->cornerCentres();
    std::array<Point, 4> moved;
    for (size_t i = 0; i < 4; ++i) moved[i] = ScalePoint(corners[i], old, now, tag == 101 ? 1 : 0);
    // Relabel: the two highest points are the top edge, each pair ordered by x.
    std::array<Point, 4> byY = moved;
    // Position alone decides the labels, as a turn carries each corner to another's place:
    // clockwise, the old bottom left arrives at the top left.
    std::stable_sort(byY.begin(), byY.end(), [](Point a, Point b) { return a.y < b.y; });
    auto ordered = [](Point a, Point b) { return a.x <= b.x ? std::pair{a, b} : std::pair{b, a}; };
    auto [tl, tr] = ordered(byY[0], byY[1]);
    auto [bl, br] = ordered(byY[2], byY[3]);
    // The order is clockwise from the top left, the same as findOutline returns.
    placeCorners({toCv(tl), toCv(tr), toCv(br), toCv(bl)});
}

WarpResult VQLocalOCRVC::GetCropImage() {
    // The empty result carries no image, so recognizeAction stays on the screen.
    if (!cropRect_ || !cutimage_) return {};
    auto iv = imageView();
    const float scale = iv ? static_cast<float>(VQImageView::contentScale(*iv)) : 1.0f;
    auto warp = ::GetCropImage(cutimage_, cropRect_->frameEdited(), CropEditor::editorCorners(*cropRect_), scale);
    // An outline that cannot be cut gives no image (never the uncut page).
    if (!warp.cut) warp.image = nullptr;
    return warp;
}

void VQLocalOCRVC::cancelAction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

// The callback gets the cut picture before the screen is popped. If none is set, the screen just
// closes.
void VQLocalOCRVC::recognizeAction() {
    auto warp = GetCropImage();
    // While the outline is not valid Recognise does nothing: the results
    // screen would otherwise wait for a result that never comes.
    if (!warp.image) return;
    if (RecognizeImage) RecognizeImage(warp.image);
    if (auto* nav = navigationController()) nav->pop(true);
}
