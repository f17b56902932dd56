/*
 * Lets the user adjust a page outline over a picture, then cuts the page out and passes it to the
 * filter screen. The first layout pass fits the image, builds the editor over it and places
 * corners; later passes refit the editor when the view's size changes. Corners live in the
 * editor's coordinates, so a change of its frame has to rescale or turn them. They are also stored
 * in user defaults, which brings them back after the editor is dropped on leaving the screen.
 * Going on cuts on the main queue, compresses in the background and returns to the main queue to
 * fill and push the next screen.
 */
#include "editing/VQCropVC.h"

#include <cmath>
#include <cstdio>
#include <charconv>

#include <opencv2/imgproc.hpp>

#include "Tools/Image/ImageCompression.h"
#include "editing/ASMagnifierManger.h"
#include "editing/CropEditor.h"
#include "editing/PageEdges.h"
#include "editing/ImageFilters.h"
#include "editing/VQEditingHandOver.h"
#include "editing/VQFilterVC.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "platform/vision/RectangleDetector.h"
#include "shell/ui/VQArrowView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

using CropEditor::firstWindowInsets;
using CropEditor::isPhone;
using CropEditor::toCv;
using CropEditor::toPoint;

// The order matches the corner arrays in rememberCorners and rememberedCorners, which pair keys
// and corners by index.
const char* const kCornerKeys[4] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft"};

// How close (points) every corner must be to the frame's corner for an
// outline to count as the whole view.
constexpr float kWholeViewSlack = 6;

bool coversWholeView(const QuadCorners& q, cv::Size2f size) {
    const cv::Point2f frame[4] = {{0, 0}, {size.width, 0}, {size.width, size.height}, {0, size.height}};
    const cv::Point2f got[4] = {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(got[i].x - frame[i].x) > kWholeViewSlack || std::fabs(got[i].y - frame[i].y) > kWholeViewSlack)
            return false;
    return true;
}

// How many corners lie on the view's border (within the slack of an edge).
int cornersOnBorder(const QuadCorners& q, cv::Size2f size) {
    int n = 0;
    for (cv::Point2f p : {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft}) {
        // The last coordinate is size - 1, so in a view 300 wide an x of 293 or more is on the
        // right border. A corner near two borders still counts once.
        if (p.x <= kWholeViewSlack || p.y <= kWholeViewSlack || p.x >= size.width - 1 - kWholeViewSlack ||
            p.y >= size.height - 1 - kWholeViewSlack)
            ++n;
    }
    return n;
}

double outlineArea(const QuadCorners& q) {
    return std::fabs(cv::contourArea(std::vector<cv::Point2f>{q.topLeft, q.topRight, q.bottomRight, q.bottomLeft}));
}

// Area shared by two outlines (both convex, as found outlines are).
double overlapArea(const QuadCorners& a, const QuadCorners& b) {
    std::vector<cv::Point2f> pa{a.topLeft, a.topRight, a.bottomRight, a.bottomLeft};
    std::vector<cv::Point2f> pb{b.topLeft, b.topRight, b.bottomRight, b.bottomLeft};
    // intersectConvexConvex needs convex input. Returning 0 makes findCorners treat a dented or
    // crossed outline as not overlapping.
    if (!cv::isContourConvex(pa) || !cv::isContourConvex(pb)) return 0;
    std::vector<cv::Point2f> shared;
    return double(cv::intersectConvexConvex(pa, pb, shared));
}

// Two frames are the same place when they differ by less than a point in
// every edge (frames worked out elsewhere round differently).
bool sameFrame(const Rect& a, const Rect& b) {
    return std::fabs(a.x() - b.x()) < 1 && std::fabs(a.y() - b.y()) < 1 && std::fabs(a.width() - b.width()) < 1 &&
           std::fabs(a.height() - b.height()) < 1;
}

}  // namespace

VQCropVC::VQCropVC(std::string layoutName)
    : BaseViewController(layoutName.empty() ? (isPhone() ? "VQCropVC" : "VQCropVC_iPad") : std::move(layoutName)) {
    // The page fills the screen: no tab bar under a capture's screens.
    hidesBottomBarWhenPushed = true;
}

// Inside the class the name ImageView means this method, so the view type has to be qualified in
// the body.
std::shared_ptr<ImageView> VQCropVC::ImageView() const { return outletAs<uikit::ImageView>("ImageView"); }

// ---- Remembered corners ----

std::string VQCropVC::pointString(Point p) {
    auto number = [](double v) {
        char buf[64];
        // to_chars writes the shortest text that reads back as the same double and adds no
        // terminator, so r.ptr marks the end. The point (12.5, 40) becomes "{12.5, 40}".
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    return "{" + number(p.x) + ", " + number(p.y) + "}";
}

bool VQCropVC::parsePointString(const std::string& s, Point& out) {
    double x = 0, y = 0;
    // out is written after both numbers have been read and found finite, so a failed parse leaves
    // the caller's point as it was.
    if (std::sscanf(s.c_str(), " {%lf , %lf}", &x, &y) != 2 || !std::isfinite(x) || !std::isfinite(y)) return false;
    out = {x, y};
    return true;
}

void VQCropVC::removeRememberedCorners() {
    for (auto* key : kCornerKeys) VQUserDefaults::SetNilForKey(key);
}

// One key can stand for the set because rememberCorners writes the four together and
// removeRememberedCorners clears the four together.
bool VQCropVC::hasRememberedCorners() { return VQUserDefaults::HasDataforkey("TopLeft"); }

QuadCorners VQCropVC::rememberedCorners() {
    Point p[4];
    for (int i = 0; i < 4; ++i) parsePointString(VQUserDefaults::GetDataforKey(kCornerKeys[i]).asString(), p[i]);
    return {toCv(p[0]), toCv(p[1]), toCv(p[2]), toCv(p[3])};
}

void VQCropVC::rememberCorners(const QuadCorners& q) {
    const cv::Point2f p[4] = {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft};
    // The stored values are points in the editor's current frame. They mean something else once
    // that frame changes size, so refitEditor rescales and stores them again.
    for (int i = 0; i < 4; ++i) VQUserDefaults::SaveData(foundation::Value(pointString(toPoint(p[i]))), kCornerKeys[i]);
}

// ---- Lifecycle ----

void VQCropVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (!isPhone()) view()->setBackgroundColor(Color::rgb255(247, 249, 250));
    else view()->setBackgroundColor(Color::rgb255(247, 249, 250));
    if (auto b = cancelBtn()) b->setTitle(localizedText("Button_Cancel"));
    if (auto next = NextBtn()) {
        next->setTitle(localizedText("Button_Filter"));
        VQButton::imagePositionStyle(*next, 1, 3);
        next->setBackgroundColor(VQColor::VQMainColor());
        std::weak_ptr<VQCropVC> weak = std::static_pointer_cast<VQCropVC>(self());
        next->addAction(ControlEventTouchUpInside, [weak](Control&) {
            if (auto me = weak.lock()) me->NextBtnAction();
        });
    }
    // The button actions hold this controller weakly; a strong reference from a button in its own
    // view would keep the controller alive.
    std::weak_ptr<VQCropVC> weak = std::static_pointer_cast<VQCropVC>(self());
    if (auto b = cancelBtn()) b->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancelAction();
    });
    if (auto b = resizeBtn()) b->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->resizeAction();
    });
    for (auto name : {"leftRotationBtn", "rightRotationBtn"}) {
        if (auto b = outletAs<Button>(name)) b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            // Both buttons share one handler, and the tag carries the direction: 101 turns
            // clockwise, any other value counter-clockwise.
            if (auto me = weak.lock()) me->rotationAction(c.tag);
        });
    }
    // Corners left from another page would take precedence over the ones found for this image.
    // This runs at load and not at each appearance, so corners stored on the way to the filter
    // screen are still there on return.
    removeRememberedCorners();
}

void VQCropVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void VQCropVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    VQLoadingView::sharedManager().dismissLoad();
}

void VQCropVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    if (cropRect_) {
        // The frame is kept because the remembered corners are measured in it; the next editor
        // starts from it and is then refitted to the current screen.
        lastEditorFrame_ = cropRect_->frame();
        cropRect_->removeFromSuperview();
    }
    cropRect_ = nullptr;
    // Clearing this makes the next layout pass run the full setup again, which builds a new
    // editor.
    laidOut_ = false;
    sizeChanged_ = false;
    sizeChanges_ = 0;
}

void VQCropVC::layoutImageBox() {
    auto iv = ImageView();
    if (!iv) return;
    const auto insets = firstWindowInsets();
    // The screen as it is now (turned or not), not the portrait screen.
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // On a phone the picture ends where the bottom bar begins. With a height of 844 and insets of
    // 47 and 34, the picture is 669 high and ends at 716, and the bar of 94 + 34 = 128 starts at
    // 716.
    if (isPhone())
        iv->setFrame({0, insets.top, W, H - 94 - insets.bottom - insets.top});
    else
        iv->setFrame({36, insets.top + 16, W - 72, H - 114 - 16 - insets.top - 36});
    if (auto bottom = outlet("BottomView")) {
        const double h = (isPhone() ? 94 : 114) + insets.bottom;
        bottom->setFrame({0, view()->bounds().height() - h, W, h});
    }
}

Rect VQCropVC::editorFrame() const {
    auto iv = ImageView();
    if (!iv) return {};
    Rect content = VQImageView::contentFrame(*iv);
    // The content frame is relative to the image view, while the editor is a subview of the
    // screen's view, so the image view's origin is added.
    return content.offsetBy(iv->frame().x(), iv->frame().y());
}

void VQCropVC::takeSnapshot() {
    if (cropRect_) cropRect_->setCutScreenImage(ASMagnifierManger::hostSnapshot(*view()));
}

void VQCropVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    layoutImageBox();
    const Size shown = view()->bounds().size;
    // Layout runs many times, but the setup below must run once per showing: repeating it would
    // search for the outline again and discard corners the user has moved.
    if (laidOut_) {
        // The screen turned (or its window was resized) while open: the
        // outline is re-fitted to the image now that its view has its new size.
        if (shown != laidOutSize_ && shown.width > 0 && shown.height > 0) {
            laidOutSize_ = shown;
            viewWillTransitionToSize(shown);
        }
        return;
    }
    laidOut_ = true;
    laidOutSize_ = shown;
    // A picture already turned by the user is kept when the screen is shown again; the original is
    // taken when there is no working image yet.
    if (!cutimage_) cutimage_ = OriginalImage;
    auto iv = ImageView();
    if (iv) iv->setImage(cutimage_ ? Image::fromCoreImage(cutimage_) : nullptr);
    // Taken after the image is set and before a new editor is added, so the snapshot shows the
    // picture without that editor's lines.
    auto snapshot = ASMagnifierManger::hostSnapshot(*view());
    // The editor lies over the picture as this screen shows it now. An
    // opener's frame was worked out for the screen it expected (often the
    // upright one); it stands only where it is that same place. A new
    // editor starts from the frame the last one had, so corners remembered
    // on it are carried over to a screen turned since.
    const Rect fitted = editorFrame();
    if (!cropRect_) {
        Rect start = lastEditorFrame_.width() > 0 ? lastEditorFrame_ : fitted;
        cropRect_ = MMCropView::initWithFrame(start);
    }
    cropRect_->setCutScreenImage(snapshot);
    if (!cropRect_->superviewRaw()) view()->addSubview(cropRect_);
    if (!sameFrame(cropRect_->frame(), fitted)) refitEditor();
    sizeChanged_ = false;
    sizeChanges_ = 0;
    // This comes last because it needs the editor's final size and the remembered corners that
    // refitEditor may just have rescaled.
    detectEdges();
}

// ---- Corners ----

std::optional<QuadCorners> VQCropVC::findCorners(const coreimage::ImagePtr& image, cv::Size2f contentSize) {
    // Written as a negated comparison so that a NaN size is refused too.
    if (!image || !(contentSize.width >= 1 && contentSize.height >= 1)) return std::nullopt;
    // The leading :: selects the free function from PageFinder; without it the name would mean
    // this class's own detectEdges.
    auto found = ::detectEdges(image, contentSize);
    // The written finder takes the largest outline, which often runs along
    // the desk's or the picture's own lines around the page; the live
    // detector weighs outlines by how much they look like a page.
    // It is given the image itself, which it scales to its own working size,
    // so the outline does not depend on the device's screen.
    vision::DetectRectanglesRequest request;
    request.maximumObservations = 0;
    std::optional<QuadCorners> chosen = found;
    bool first = true;
    for (auto& o : vision::detectRectangles(image->mat(), request)) {
        // The detector's points run from 0 to 1 with y upwards. In a 300 by 400 view, (0.1, 0.9)
        // becomes (30, 40).
        auto flip = [&](cv::Point2f p) { return cv::Point2f(p.x * contentSize.width, (1 - p.y) * contentSize.height); };
        QuadCorners q{flip(o.topLeft), flip(o.topRight), flip(o.bottomRight), flip(o.bottomLeft)};
        // Skipping here leaves first set, so the next outline still counts as the detector's best
        // one.
        if (coversWholeView(q, contentSize)) continue;
        // Inside a finder's outline clear of the picture's border (most
        // likely the page), a much smaller outline is a picture or a box
        // printed on the page, not the page. A finder's outline apart from
        // the detector's best one is something else beside the page (a
        // photo pinned next to it, a box on the desk).
        const double overlap = found ? overlapArea(q, *found) : 0;
        // With a finder's outline of area 60000 clear of the border, an overlapping outline of
        // 20000 is passed over and one of 35000 is taken. If that outline touches the border, any
        // overlap is enough. When nothing qualifies, the finder's outline stays chosen.
        if (!found || (first && overlap <= 0) ||
            (overlap > 0 && (cornersOnBorder(*found, contentSize) > 0 || outlineArea(q) >= 0.5 * outlineArea(*found)))) {
            chosen = q;
            break;
        }
        // Once the best outline has been turned down, later ones must overlap the finder's outline
        // to be chosen.
        first = false;
    }
    if (!chosen) return std::nullopt;
    // Found on the view-sized copy: tightened on the full-size image.
    const float sx = float(image->width()) / contentSize.width, sy = float(image->height()) / contentSize.height;
    // For an image 3000 pixels wide shown at 300 points, x = 30 is refined as pixel 300 and
    // divided by 10 again afterwards, because the editor works in points.
    auto up = [&](cv::Point2f p) { return cv::Point2f(p.x * sx, p.y * sy); };
    auto down = [&](cv::Point2f p) { return cv::Point2f(p.x / sx, p.y / sy); };
    QuadCorners full{up(chosen->topLeft), up(chosen->topRight), up(chosen->bottomRight), up(chosen->bottomLeft)};
    QuadCorners tight = refineOutline(image->mat(), full, outlineSearchBand(cv::Size(image->width(), image->height())));
    return QuadCorners{down(tight.topLeft), down(tight.topRight), down(tight.bottomRight), down(tight.bottomLeft)};
}

// The editor must exist here and in editorCorners, as both dereference it; callers test cropRect_
// first.
void VQCropVC::placeCorners(const QuadCorners& q) { CropEditor::placeCorners(*cropRect_, q); }

void VQCropVC::detectEdges() {
    if (!cropRect_) return;
    const Size size = cropRect_->bounds().size;
    auto found = cutimage_ ? findCorners(cutimage_, cv::Size2f(float(size.width), float(size.height))) : std::nullopt;
    if (found) {
        for (auto& h : cropRect_->points()) h->removeFromSuperview();
    }
    // Remembered corners come first since they may hold the user's own adjustments, then the found
    // outline, then the frame inset by one point.
    if (hasRememberedCorners())
        placeCorners(rememberedCorners());
    else if (found)
        placeCorners(*found);
    else
        placeCorners(defaultCropCorners(float(size.width), float(size.height)));
}

QuadCorners VQCropVC::editorCorners() const { return CropEditor::editorCorners(*cropRect_); }

void VQCropVC::resizeAction() {
    // The button switches between the whole frame and the found outline. Stored corners have to go
    // first, or detectEdges would place them instead of the outline it finds.
    removeRememberedCorners();
    auto btn = resizeBtn();
    bool selected = btn && btn->isSelected();
    if (selected) {
        detectEdges();
    } else if (cropRect_) {
        const double w = cropRect_->bounds().width(), h = cropRect_->bounds().height();
        placeCorners(defaultCropCorners(float(w), float(h)));
    }
    if (btn) btn->setSelected(!selected);
}

void VQCropVC::rotationAction(int tag) {
    if (!cutimage_ || !cropRect_) return;
    CropEditor::turnPicture(*view(), cutimage_, ImageView(), tag);
    imageViewContenSize = {};
    // The completion's work runs now: the turned image is already shown.
    takeSnapshot();
    view()->addSubview(cropRect_);
    // The old frame is read before the new one is set, since both sizes are needed to move the
    // handles.
    const Rect old = cropRect_->frame();
    const Rect now = editorFrame();
    cropRect_->setFrame(now);
    // These belong to the picture before the turn and would be wrong on the turned one.
    removeRememberedCorners();
    const double ow = old.width(), oh = old.height(), nw = now.width(), nh = now.height();
    if (ow <= 0 || oh <= 0) return;
    for (int t = 1; t <= 4; ++t) {
        auto h = cropRect_->handleWithTag(t);
        Point p = h->center();
        // A clockwise turn takes the distance from the old bottom as the new x. For a 300 by 400
        // frame that becomes 300 by 225, both factors are 0.75, so (0, 0) goes to (300, 0) and
        // (300, 400) to (0, 225). The other direction sends (0, 0) to (0, 225).
        Point q = tag == 101 ? Point{(oh - p.y) * nh / ow, p.x * nw / oh} : Point{p.y * nh / ow, (ow - p.x) * nw / oh};
        h->setCenter({static_cast<float>(q.x), static_cast<float>(q.y)});
    }
    cropRect_->ChangeView();
}

void VQCropVC::refitEditor() {
    if (!cropRect_) return;
    const Rect old = cropRect_->frame();
    const Rect now = editorFrame();
    cropRect_->setFrame(now);
    // An old frame without size has no scale to work from, so the editor just takes the new frame.
    if (old.width() > 0 && old.height() > 0) {
        bool remembered = hasRememberedCorners();
        // Remembered corners are preferred because a newly built editor does not have them on its
        // handles yet.
        QuadCorners q = remembered ? rememberedCorners() : editorCorners();
        auto scale = [&](cv::Point2f p) {
            return cv::Point2f(static_cast<float>(p.x * now.width() / old.width()),
                               static_cast<float>(p.y * now.height() / old.height()));
        };
        QuadCorners s{scale(q.topLeft), scale(q.topRight), scale(q.bottomRight), scale(q.bottomLeft)};
        placeCorners(s);
        // Stored again in the new frame's coordinates, since detectEdges may read them straight
        // afterwards. With a frame going from 300 by 400 to 600 by 800, (30, 40) is stored as (60,
        // 80).
        if (remembered) rememberCorners(s);
    }
}

void VQCropVC::viewWillTransitionToSize(Size) {
    refitEditor();
    ++sizeChanges_;
    // The flag is true after an odd number of size changes and false after an even one, so turning
    // the screen and turning it back clears it.
    sizeChanged_ = sizeChanges_ % 2 == 1;
    imageViewContenSize = {};
}

void VQCropVC::singlePan(PanGestureRecognizer& g) {
    if (!cropRect_) return;
    Point loc = g.locationInView(cropRect_.get());
    // The handle is chosen once, when the drag begins, and stays active until it ends, so passing
    // close to another handle does not switch to that one.
    if (g.state() == GestureState::Began) cropRect_->findPointAtLocation(loc);
    if (g.state() == GestureState::Began || g.state() == GestureState::Changed) cropRect_->moveActivePointToLocation(loc);
    if (g.state() == GestureState::Ended) {
        if (auto a = cropRect_->activePoint()) a->setBackgroundColor(Color::gray());
        cropRect_->setActivePoint(nullptr);
        cropRect_->checkangle(0);
    }
}

// ---- Next ----

WarpResult VQCropVC::GetCropImage() {
    if (!cropRect_ || !cutimage_) return {};
    auto iv = ImageView();
    // Handles are in view points and the cut is made in image pixels; the called function divides
    // by this scale.
    float scale = iv ? static_cast<float>(VQImageView::contentScale(*iv)) : 1.0f;
    return ::GetCropImage(cutimage_, cropRect_->frameEdited(), editorCorners(), scale);
}

void VQCropVC::NextBtnAction() {
    // One save at a time: a second tap while the page is being cut and
    // compressed does nothing.
    if (busy_ || !cropRect_) return;
    auto warp = GetCropImage();
    // Testing the image alone is not enough, because warpPage returns the input image when it
    // refuses an outline.
    if (!warp.image || !warp.cut) {
        // A degenerate outline is never passed on uncut: the user stays here.
        ProgressHUD::shared().showError(localizedText("alert_CropFailed"));
        return;
    }
    // Set after the outline has been accepted, so the early return above leaves the button working
    // for another try.
    busy_ = true;
    VQLoadingView::sharedManager().showWithStatus("");
    std::weak_ptr<VQCropVC> weak = std::static_pointer_cast<VQCropVC>(self());
    auto image = warp.image;
    // The background block uses the image alone. The controller is reached on the main queue
    // through the weak pointer, so it may go away while the work runs.
    foundation::dispatch_async(foundation::globalQueue(), [weak, image] {
        coreimage::ImagePtr compressed;
        // The result is read right after this call from a local captured by reference, so the
        // callback has to run before compressImage returns.
        compressImage(image, 1.5, [&](std::vector<uint8_t>, coreimage::ImagePtr c) { compressed = c; });
        foundation::dispatch_async(foundation::mainQueue(), [weak, compressed, image] {
            auto me = weak.lock();
            if (!me) return;
            // If compression yields no image, the straightened page is used as it is.
            auto C = compressed ? compressed : image;
            // This must happen before the push, because viewWillDisappear drops the editor and its
            // handles with it.
            if (me->cropRect_) rememberCorners(me->editorCorners());
            VQLoadingView::sharedManager().dismissLoad();
            auto filter = std::make_shared<VQFilterVC>(isPhone() ? "VQFilterVC" : "VQFilterVC_iPad");
            filter->vqFile = me->vqFile;
            auto doc = me->vqFile ? me->vqFile->file_doc() : nullptr;
            size_t pages = 0;
            if (doc)
                for (auto& p : doc->doc_file())
                    if (p->isDelete() != "1") ++pages;
            // An unsaved document with a single page not marked deleted names this screen as the
            // origin; otherwise the origin this screen was given is passed on.
            filter->fromWhere = doc && pages == 1 && !doc->isSave() ? "VQCropVC" : me->fromWhere;
            filter->toolsType = me->toolsType;
            filter->retakeFilePk = me->retakeFilePk;
            filter->OriginImage = C;
            filter->dealFiles = me->dealFiles;
            filter->retakeFileArray = me->retakeFileArray;
            if (me->vqFile) {
                // The file receives the cut page without the filter; the filtered version goes to
                // the next screen alone.
                VQUserClass::ChangePlaceholderWithFile(me->vqFile, C);
                VQUserClass::ChangeCropImageWithFile(me->vqFile, C);
            }
            auto setting = VQUserClass::Setting();
            int filterNumber = setting ? int(setting->defaultFilter()) : 0;
            // AdjustImage is filled through this callback before the screen is pushed, so the
            // filter has to finish within the call.
            imageFilterWithfilter(C, filterNumber, [&](std::vector<uint8_t>, coreimage::ImagePtr filtered) {
                filter->AdjustImage = filtered;
            });
            // Cleared so that Next works again if the user comes back from the filter screen.
            me->busy_ = false;
            if (auto* nav = me->navigationController()) nav->push(filter, true);
        });
    });
}

// ---- Cancel ----

void VQCropVC::discardPage() {
    auto* nav = navigationController();
    if (toolsType == 1 || toolsType == 2) {
        // The page leaves the list before the review is built, so the review shows the remaining
        // pages. With none left, the document passed on is null.
        std::erase(dealFiles, vqFile);
        auto doc = dealFiles.empty() ? nullptr : dealFiles.front()->file_doc();
        auto review = makeCaptureReview(doc, dealFiles, 0, false);
        VQUserClass::DeleteFile(vqFile);
        if (nav && review) nav->push(review, true);
        return;
    }
    if (vqFile) {
        auto doc = vqFile->file_doc();
        // An unsaved document is deleted together with its page; a saved one loses just the page.
        if (doc && !doc->isSave()) VQUserClass::DeleteDoc(doc);
        VQUserClass::DeleteFile(vqFile);
    }
    if (!nav) return;
    auto stack = nav->viewControllers();
    // When the camera is the root of the stack, the whole stack is dismissed instead of popping
    // back to it.
    if (!stack.empty() && stack.front()->className() == "VQCameraVC") {
        auto setting = VQUserClass::Setting();
        if (setting && setting->saveOrigin()) VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
        stack.front()->dismiss(true);
    } else if (stack.size() < 3) {
        nav->popTo(stack.front().get(), true);
    } else {
        // Goes back two screens: in a stack of four this screen is index 3 and the target is index
        // 1. Shorter stacks go to the root.
        nav->popTo(stack[stack.size() - 3].get(), true);
    }
}

void VQCropVC::cancelAction() {
    // Only a page coming straight from the camera asks before it is discarded; otherwise leaving
    // keeps the page.
    if (fromWhere == "VQCameraVC") {
        auto alert = std::make_shared<AlertController>(localizedText("alert_DiscardPage"), "", AlertController::Style::Alert);
        auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
        cancel->titleColor = Color{0.2, 0.2, 0.2, 1};
        std::weak_ptr<VQCropVC> weak = std::static_pointer_cast<VQCropVC>(self());
        auto discard = alert->addAction(localizedText("Button_DISCARD"), AlertAction::Style::Default, [weak](AlertAction&) {
            if (auto me = weak.lock()) me->discardPage();
        });
        discard->titleColor = VQColor::VQMainColor();
        ViewController* presenter = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
        std::weak_ptr<AlertController> weakAlert = alert;
        presenter->present(alert, true, [weakAlert] {
            if (auto a = weakAlert.lock()) VQAlertController::tapGesAlert(*a);
        });
        return;
    }
    VQUserDefaults::SetNilForKey("CameraDetailsLastIndes");
    // NextBtnAction may have put the cut page in as placeholder, so a saved page gets its file
    // image back on leaving.
    if (vqFile && vqFile->isSave()) VQUserClass::ChangePlaceholderWithFile(vqFile, vqFile->fileImage());
    backaction();
}

void VQCropVC::backaction() {
    auto* nav = navigationController();
    // With a screen beneath, this one is popped. As the root it has nothing to pop to, so the
    // navigation controller is dismissed.
    if (nav && nav->viewControllers().size() > 1)
        nav->pop(true);
    else if (nav)
        nav->dismiss(true);
    else
        dismiss(true);
}
