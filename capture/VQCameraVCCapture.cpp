// The camera's live outline detection with the automatic shutter, the
// photos' way to pages, the hand-off to the next screen, and closing.
#include "capture/VQCameraVC.h"

#include <algorithm>

#include "Tools/Image/ImageCompression.h"
#include "capture/VQCameraDetailsVC.h"
#include "editing/ImageFilters.h"
#include "editing/VQCropVC.h"
#include "editing/VQFilterVC.h"
#include "editing/PageEdges.h"
#include "editing/PageFinder.h"
#include "platform/cloud/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

// Holds the detector set by setDetectorForTests, shared by all camera screens. An empty function
// tests as false, and captureOutput then uses the screen's own live detector.
VQCameraVC::Detector& detectorOverride() {
    static VQCameraVC::Detector d;
    return d;
}

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

// Before a window exists the insets come from the device profile, so the layout arithmetic of
// routeToCrop still has numbers to work with.
double firstWindowInset(bool top) {
    auto windows = Application::shared().windows();
    auto insets = windows.empty() ? DeviceProfile::current().safeAreaInsets : windows.front()->windowSafeAreaInsets();
    return top ? insets.top : insets.bottom;
}

// The flag is cleared before the root is swapped, so the swap happens once per start: a second
// call, from DealImages or Cancel, finds it false and returns.
void becomeTabBarRootIfStartedWithCamera() {
    if (!VQUserDefaults::GetDataforKey("startWithCarema").asBool()) return;
    VQUserDefaults::SaveData(foundation::Value(false), "startWithCarema");
    if (auto* window = Application::shared().keyWindow()) window->setRootViewController(std::make_shared<VQTabBarController>());
}

// Applies the user's default filter, or filter 0 without settings, and returns the input image
// when the filter yields none. The result is written through references and returned straight
// away, so this relies on the callback running before imageFilterWithfilter returns.
coreimage::ImagePtr filtered(const coreimage::ImagePtr& image, std::vector<std::uint8_t>* data) {
    auto setting = VQUserClass::Setting();
    coreimage::ImagePtr out = image;
    imageFilterWithfilter(image, setting ? int(setting->defaultFilter()) : 0,
                          [&](std::vector<std::uint8_t> bytes, coreimage::ImagePtr result) {
                              if (result) out = result;
                              if (data) *data = std::move(bytes);
                          });
    return out;
}

}  // namespace

// ---- Geometry of the live outline ----

Point scalepoint(cv::Point2f n, Size s, bool pad, int orientation) {
    // The frame lies a quarter turn from the upright picture, so by default the detector's y runs
    // across and its x runs down. For (0.2, 0.3) in a 100 x 200 view the default gives (30, 40),
    // orientation 2 gives (70, 160), 3 gives (20, 140) and 4 gives (80, 60).
    const double x = n.x, y = n.y, w = s.width, h = s.height;
    if (pad) {
        switch (orientation) {
            case 2: return {(1 - y) * w, (1 - x) * h};
            case 3: return {x * w, (1 - y) * h};
            case 4: return {(1 - x) * w, y * h};
            default: break;
        }
    }
    return {y * w, x * h};
}

// Aspect fill: the picture scaled to cover the preview, centred.
namespace {
struct Fill {
    double scale = 1, dx = 0, dy = 0, width = 0, height = 0;
};
// The larger of the two ratios wins, so one side fits exactly and the other overhangs equally at
// both ends. A 3000 x 4000 picture in a 300 x 600 preview takes max(0.1, 0.15) = 0.15, becomes 450
// x 600 and gets dx = -75: 75 points are hidden left and right.
Fill aspectFill(Size picture, Size preview) {
    if (!(picture.width > 0 && picture.height > 0)) return {1, 0, 0, preview.width, preview.height};
    Fill f;
    f.scale = std::max(preview.width / picture.width, preview.height / picture.height);
    f.width = picture.width * f.scale;
    f.height = picture.height * f.scale;
    f.dx = (preview.width - f.width) / 2;
    f.dy = (preview.height - f.height) / 2;
    return f;
}
}  // namespace

// With a 3000 x 4000 picture in a 300 x 600 preview, unit (0.5, 0.5) lands at -75 + 225 = 150
// across and 300 down, the centre. Units near 0 or 1 may land outside the preview, where the
// picture is cut off.
Point previewPointForUnit(Point unit, Size picture, Size preview) {
    const Fill f = aspectFill(picture, preview);
    return {f.dx + unit.x * f.width, f.dy + unit.y * f.height};
}

// The exact inverse of previewPointForUnit for the same two sizes. The check keeps an empty
// preview from dividing by zero and answers (0, 0) instead.
Point unitForPreviewPoint(Point point, Size picture, Size preview) {
    const Fill f = aspectFill(picture, preview);
    if (!(f.width > 0 && f.height > 0)) return {0, 0};
    return {(point.x - f.dx) / f.width, (point.y - f.dy) / f.height};
}

// Without an earlier outline the answer is false, which makes the first outline start a streak
// rather than continue one. The intervals are half open: against a reference x of 100, 75 matches
// and 125 does not. One corner out of range fails the whole outline.
bool rangeContainPoint(const VQOutline& now, const std::optional<VQOutline>& pre) {
    if (!pre) return false;
    auto inside = [](Point p, Point ref) {
        return p.x >= ref.x - 25 && p.x < ref.x + 25 && p.y >= ref.y - 25 && p.y < ref.y + 25;
    };
    return inside(now.topLeft, pre->topLeft) && inside(now.topRight, pre->topRight) &&
           inside(now.bottomLeft, pre->bottomLeft) && inside(now.bottomRight, pre->bottomRight);
}

// The order of the tests matters: several pages go to the review even when the last one came from
// the automatic shutter. The caller must have ruled out zero pages, since that count would fall
// through to the one-page screens. With toolsType 0 the push to the crop screen is animated on a
// pad and not on a phone.
VQHandOffRoute handOffRoute(size_t pages, bool isAutoPhoto, std::uint64_t toolsType, bool pad,
                            const std::string& cameraFromWhere) {
    if (pages > 1) return {VQHandOffRoute::Screen::Review, "", true};
    if (isAutoPhoto) return {VQHandOffRoute::Screen::Filter, toolsType == 0 ? "VQCropVC" : cameraFromWhere, true};
    return {VQHandOffRoute::Screen::Crop, "VQCameraVC", toolsType == 0 ? pad : true};
}

void VQCameraVC::setDetectorForTests(Detector detector) { detectorOverride() = std::move(detector); }

vision::DetectRectanglesRequest VQCameraVC::liveRequest() { return vision::DetectRectanglesRequest::pages(); }

// ---- Frames ----

void VQCameraVC::captureOutput(const camera::SampleBuffer& buffer) {
    // Runs on the frame queue, so it reads the atomic copy of the switch and not the button, which
    // belongs to the main thread.
    if (!autoDetectionOn_) return;
    const double now = foundation::Clock::now().secondsSince1970;
    // The first frame only starts the clock: the difference is then 0 and the next test drops it.
    // After that a frame is let through once 0.4 s have passed since the last one let through.
    // With a start at 10.0, a frame at 10.3 is dropped, one at 10.5 passes, and the next can pass
    // from 10.9.
    if (time_ == 0) time_ = now;
    if (now - time_ < 0.4) return;
    time_ = now;
    // Set for a frame that passes the time test, even if the next flag stops it just below.
    // DealImages reads it to decide whether page keys are recorded for saving the originals.
    imgIsTake = true;
    // Once a hand-off has begun, a new result could fire the automatic shutter behind the next
    // screen, so the search is not even started.
    if (next_) {
        foundation::Log("next");
        return;
    }
    std::vector<vision::RectangleObservation> found;
    if (detectorOverride()) {
        found = detectorOverride()(buffer.pixels);
    } else {
        found = liveDetector_.detect(buffer.pixels);
    }
    // The upright picture's size (the buffer is turned a quarter turn).
    const Size upright{double(buffer.pixels.rows), double(buffer.pixels.cols)};
    // The weak pointer lets the screen go while a result waits in the main queue. The frame size
    // travels with its result and is stored just before handleDetection, so drawBoundingBox maps
    // the corners with the size of the frame they were found in; the buffer's rows are the upright
    // width.
    std::weak_ptr<VQCameraVC> weak = me();
    foundation::RunLoop::main().post([weak, upright, found = std::move(found)] {
        auto m = weak.lock();
        if (!m) return;
        m->frameSize_ = upright;
        m->handleDetection(found);
    });
}

void VQCameraVC::handleDetection(const std::vector<vision::RectangleObservation>& observations) {
    // From the moment the automatic shutter fires until the sheet is answered or the shot fails,
    // late results are ignored. Otherwise one already queued could start a second photo.
    if (hadAutoPhoto) return;
    if (observations.empty()) {
        resetDetection();
        return;
    }
    // Read again for each result, because the preview may have been laid out anew since the last
    // one and the corners are mapped into this size.
    size = previewView ? previewView->frame().size : view()->bounds().size;
    drawBoundingBox(observations.front());
}

// Besides the outline this drops the comparison outline and the count, so a single analysed frame
// without a page makes the streak begin again from nothing.
void VQCameraVC::resetDetection() {
    removeMask();
    boundsRect.reset();
    preBoundsRect.reset();
    if (boundsLayer) boundsLayer->removeFromSuperlayer();
    times = 0;
    if (holdLbl) holdLbl->setHidden(true);
}

void VQCameraVC::drawBoundingBox(const vision::RectangleObservation& o) {
    // A result can arrive after detection was switched off, as it was computed on the frame queue
    // and posted. This check keeps it from bringing the outline back.
    if (!autoDetectionBtn || !autoDetectionBtn->isSelected()) return;
    const bool pad = isPad();
    const int orientation = windowOrientation();
    // The corner on the upright picture, then where the aspect-filled
    // preview shows that point.
    auto map = [&](cv::Point2f n) { return previewPointForUnit(scalepoint(n, {1, 1}, pad, orientation), frameSize_, size); };
    // scalepoint is given a 1 x 1 size, so it only turns the corner and leaves it in 0..1;
    // previewPointForUnit then adds scale and offset. For an upright frame of 1080 x 1920 in a 400
    // x 800 preview, corner (0.5, 0.25) turns to (0.25, 0.5), the picture is shown 450 wide with
    // dx = -25, and the point is (87.5, 400).
    VQOutline outline{map(o.topLeft), map(o.topRight), map(o.bottomLeft), map(o.bottomRight)};
    boundsRect = outline;
    // preBoundsRect is replaced only on a miss, so a streak is measured against its first outline
    // and not the preceding one. A slow drift therefore ends the streak once a corner has moved
    // about 25 points in total.
    if (rangeContainPoint(outline, preBoundsRect)) {
        ++times;
    } else {
        preBoundsRect = outline;
        times = 0;
        if (holdLbl) holdLbl->setHidden(true);
    }
    // The first outline gives 0, the second matching one 1 and the third 2, so the page must hold
    // still for at least two detection intervals, about 0.8 s. hadAutoPhoto is set before the
    // shutter is pressed so that results still queued are turned away by handleDetection.
    // isAutoPhoto later sends a single page to the filter screen.
    if (times == 2) {
        if (holdLbl) holdLbl->setHidden(true);
        hadAutoPhoto = true;
        if (boundsLayer) boundsLayer->removeFromSuperlayer();
        isAutoPhoto = true;
        takePhotoAction();
        return;
    }
    // One match short of the photo: the user is told to hold still, and the views of addMask go
    // over the controls until the streak ends.
    if (times == 1) {
        if (holdLbl) holdLbl->setHidden(false);
        addMask();
    }
    hadAutoPhoto = false;
    // The corners are taken in order around the page. Going from the bottom right to the top left
    // first would draw a crossed shape.
    Path path;
    path.moveTo(outline.bottomLeft);
    path.lineTo(outline.bottomRight);
    path.lineTo(outline.topRight);
    path.lineTo(outline.topLeft);
    path.close();
    // A fresh layer is built for each result, so the former one has to leave the preview first or
    // outlines would pile up.
    if (boundsLayer) boundsLayer->removeFromSuperlayer();
    boundsLayer = std::make_shared<ShapeLayer>();
    boundsLayer->frame = previewView ? previewView->bounds() : Rect{};
    boundsLayer->fillColor = Color::clear();
    boundsLayer->lineWidth = 2;
    boundsLayer->strokeColor = VQColor::VQMainColor();
    boundsLayer->path = path;
    if (previewView) {
        auto& layer = previewView->videoPreviewLayer();
        // Index 1 puts the outline just above the preview's lowest sublayer. With no sublayers the
        // index is held to 0, which keeps it within the list.
        layer.insertSublayer(boundsLayer, std::min<size_t>(1, layer.sublayers().size()));
        previewView->setNeedsDisplay();
    }
}

// Lays a clear view over the thumbnail and, for tool types 1 and 2, another over the cancel
// button. The views are made once and kept, and the superview checks stop a repeated call from
// adding them twice. The frames are converted because the controls' own coordinates are not those
// of the screen's view.
void VQCameraVC::addMask() {
    if (!autoDetectionBtn || !autoDetectionBtn->isSelected()) return;
    if (!maskView && imageView) {
        maskView = std::make_shared<View>(imageView->convertRect(imageView->bounds(), view().get()));
        maskView->setBackgroundColor(Color::clear());
    }
    if (maskView && !maskView->superview()) view()->addSubview(maskView);
    if (toolsType == 1 || toolsType == 2) {
        if (!maskView1 && CancelBtn) {
            maskView1 = std::make_shared<View>(CancelBtn->convertRect(CancelBtn->bounds(), view().get()));
            maskView1->setBackgroundColor(Color::clear());
        }
        if (maskView1 && !maskView1->superview()) view()->addSubview(maskView1);
    }
}

void VQCameraVC::removeMask() {
    if (maskView && maskView->superview()) maskView->removeFromSuperview();
    if (maskView1 && maskView1->superview()) maskView1->removeFromSuperview();
}

// The button's state and the atomic must change together: captureOutput obeys the atomic and
// drawBoundingBox the button. Switching off also forgets the current outline, so that it does not
// outlive the detection that found it.
void VQCameraVC::setAutoDetection(bool on) {
    if (autoDetectionBtn) autoDetectionBtn->setSelected(on);
    autoDetectionOn_ = on;
    if (holdLbl) holdLbl->setHidden(true);
    if (!on) {
        boundsRect.reset();
        if (boundsLayer) boundsLayer->removeFromSuperlayer();
        removeMask();
    }
}

void VQCameraVC::autoDetectionAction() {
    if (!autoDetectionBtn) return;
    const bool on = !autoDetectionBtn->isSelected();
    setAutoDetection(on);
    // The stored value is inverted: "0" means detection was left on and "1" that it was left off.
    // Code that restores the switch has to read it the same way.
    VQUserDefaults::SaveData(foundation::Value(on ? "0" : "1"), "AutoDetectionLast");
    if (on) {
        VQHUD::horizontalShowImage(Image::named("icon_camera_autodetection_on"), localizedText("title_AutoDecOn"), 1.0);
    } else {
        VQHUD::horizontalShowImage(Image::named("icon_camera_autodetection_off"), localizedText("title_AutoDecOff"), 1.0);
        removeMask();
    }
}

// ---- Photos ----

namespace {

// The live outline (preview points) as the photo's page corners.
QuadCorners photoCorners(const coreimage::ImagePtr& photo, const VQOutline& outline, Size previewSize) {
    // A preview point to where the photo (the picture the preview showed,
    // aspect-filled) has it, given in the preview's own scale.
    const Size photoSize{double(photo->width()), double(photo->height())};
    // With a 3000 x 4000 photo and a 300 x 600 preview, the preview point (0, 300) is unit (75 /
    // 450, 0.5), about (0.167, 0.5), and comes out as (50, 300). The hidden margins are thereby
    // taken out before cameraCorners sees the point together with the preview's size.
    auto cv = [&](Point p) {
        const Point u = unitForPreviewPoint(p, photoSize, previewSize);
        return cv::Point2f(float(u.x * previewSize.width), float(u.y * previewSize.height));
    };
    // The sequence is positional: bottom left first, then bottom right, top right and top left.
    // Swapping entries would turn or mirror the page.
    std::array<cv::Point2f, 4> corners{cv(outline.bottomLeft), cv(outline.bottomRight), cv(outline.topRight),
                                       cv(outline.topLeft)};
    return cameraCorners(corners, cv::Size2f(float(photo->width()), float(photo->height())),
                         cv::Size2f(float(previewSize.width), float(previewSize.height)));
}

}  // namespace

// The outline was found on a small preview frame: each side is moved onto
// the page's edge in the full-size photo before the warp.
coreimage::ImagePtr VQCameraVC::GetCropImage(const coreimage::ImagePtr& photo, const std::optional<VQOutline>& outline,
                                            Size previewSize) {
    // Gives back the whole photo when there is no outline, no preview size or no warped image, so
    // the automatic sheet has a picture to show. cutToPage differs: it answers null, and its
    // caller then keeps the whole photo as the page.
    if (!outline || !photo || !(previewSize.width > 0 && previewSize.height > 0)) return photo;
    auto result = warpTightPage(photo, photoCorners(photo, *outline, previewSize));
    return result.image ? result.image : photo;
}

coreimage::ImagePtr VQCameraVC::cutToPage(const coreimage::ImagePtr& photo, const std::optional<VQOutline>& outline,
                                          Size previewSize) {
    if (!photo || photo->width() < 1 || photo->height() < 1) return nullptr;
    if (outline && previewSize.width > 0 && previewSize.height > 0) {
        auto cut = warpTightPage(photo, photoCorners(photo, *outline, previewSize));
        // A live outline that yields no cut ends here with null; the detector is not run on the
        // photo as a second try. saveHandPhoto then gets no page data and uses the whole photo.
        return cut.cut ? cut.image : nullptr;
    }
    // No live outline (detection off, or none yet): the live detector's
    // best outline in the photo itself.
    auto found = vision::detectRectangles(photo->mat(), liveRequest());
    if (found.empty()) return nullptr;
    const auto& o = found.front();
    const float W = float(photo->width()), H = float(photo->height());
    // The detector's origin is at the lower left and pixel rows count from the top, so y is
    // flipped. Corner (0.1, 0.9) in a 3000 x 4000 photo becomes pixel (300, 400). No quarter turn
    // is needed as in scalepoint, because the photo has already been made upright.
    auto px = [&](cv::Point2f p) { return cv::Point2f(p.x * W, (1 - p.y) * H); };
    auto cut = warpTightPage(photo, {px(o.topLeft), px(o.topRight), px(o.bottomRight), px(o.bottomLeft)});
    return cut.cut ? cut.image : nullptr;
}

void VQCameraVC::didFinishProcessingPhoto(std::vector<std::uint8_t> jpeg, const std::string& error, bool automatic,
                                          std::optional<VQOutline> outline, Size previewSize, bool batch) {
    // This runs on the capture system's queue, so the screen's ordinary members are touched only
    // inside blocks posted to the main thread. The outline, preview size and mode arrive as
    // arguments for the same reason: they belong to the moment of the shutter and may have changed
    // since.
    std::weak_ptr<VQCameraVC> weak = me();
    coreimage::ImagePtr image = error.empty() && !jpeg.empty() ? coreimage::Image::fromData(jpeg) : nullptr;
    if (!image) {
        foundation::Log("Error capturing photo: " + (error.empty() ? std::string("no photo data") : error));
        // Nothing was taken. An automatic shot lets detection start again.
        if (automatic) {
            // hadAutoPhoto must be cleared as well as the streak; while it is set, handleDetection
            // discards all results and no further automatic photo could happen.
            foundation::RunLoop::main().post([weak] {
                if (auto m = weak.lock()) {
                    m->hadAutoPhoto = false;
                    m->resetDetection();
                }
            });
        }
        return;
    }
    // The outline is mapped onto an upright picture, so the pixels must be upright before any
    // corner is worked out from their width and height.
    image = fixOrientation(image);
    if (automatic) {
        // A hand-off has begun since the shutter fired, so the photo is dropped before a page is
        // saved or a sheet is shown.
        if (next_) {
            foundation::Log("next12");
            return;
        }
        auto cut = GetCropImage(image, outline, previewSize);
        // The cut becomes the page and the compressed whole photo its original. The callback takes
        // its captures by value and posts to the main thread, since presentAutoSheet changes the
        // screen and the store.
        compressPhoto(image, 1.5, [weak, cut](std::vector<std::uint8_t> data, coreimage::ImagePtr) {
            foundation::RunLoop::main().post([weak, cut, data = std::move(data)] {
                if (auto m = weak.lock()) m->presentAutoSheet(cut, data);
            });
        });
        return;
    }
    // Posted before the slow work starts, so the counter and thumbnail react at once in batch
    // mode; handPhotoFailed takes them back if the save fails. In single mode takeSinglePhoto does
    // nothing while OriginFiles is empty, and saveHandPhoto calls it again once the page exists.
    foundation::RunLoop::main().post([weak, image] {
        auto m = weak.lock();
        if (!m) return;
        if (m->batchMode) {
            m->hadTake = true;
            m->raiseCounter(1);
            m->showThumbnail(image);
            m->showCheckPhotoHint();
        } else {
            ProgressHUD::shared().show();
            m->takeSinglePhoto();
        }
    });
    // Compressing and cutting are done away from both the capture queue and the main thread. The
    // inner callbacks write to locals by reference which are read right after the call, so this
    // depends on compressPhoto and compressImage calling back before they return.
    foundation::globalQueue().async([weak, image, batch, outline, previewSize] {
        std::vector<std::uint8_t> bytes;
        coreimage::ImagePtr compressed;
        compressPhoto(image, 1.5, [&](std::vector<std::uint8_t> data, coreimage::ImagePtr img) {
            bytes = std::move(data);
            compressed = std::move(img);
        });
        // A batch goes to the review without the crop screen, so its pages
        // are cut here; the whole photo stays the original for Adjust.
        std::vector<std::uint8_t> pageBytes;
        // Uses the mode at the time of the shutter, not the present batchMode. If no page is found
        // pageBytes stays empty, which saveHandPhoto takes as the sign to use the whole photo.
        if (batch && compressed)
            if (auto page = cutToPage(compressed, outline, previewSize))
                compressImage(page, 1.5, [&](std::vector<std::uint8_t> data, coreimage::ImagePtr) { pageBytes = std::move(data); });
        foundation::RunLoop::main().post([weak, compressed, bytes = std::move(bytes), pageBytes = std::move(pageBytes)] {
            if (auto m = weak.lock()) m->saveHandPhoto(compressed, bytes, pageBytes);
        });
    });
}

void VQCameraVC::raiseCounter(int by) {
    if (!CountLbl) return;
    // The label's text is itself the stored count. Text that is no number reads as 0, so "" plus 1
    // gives "1", and "1" plus -1 hides the label and leaves "0" for the next photo.
    long n = std::atol(CountLbl->text().c_str()) + by;
    if (n <= 0) {
        CountLbl->setText("0");
        CountLbl->setHidden(true);
        return;
    }
    CountLbl->setText(std::to_string(n));
    CountLbl->setHidden(false);
    CountLbl->setTextColor(Color::white());
    CountLbl->setBackgroundColor(VQColor::colorWithHexString("03DAC5"));
    CountLbl->sizeToFit();
    // The badge is at least 20 high and never narrower than its height, which keeps one digit
    // round. A text of 8 x 17 gives height 20 and width max(20, 8 + 12) = 20 with radius 10; a
    // text 26 wide gives a pill 38 wide.
    const double height = std::max(20.0, CountLbl->frame().height());
    if (CountLblWidth) CountLblWidth->setConstant(std::max(height, CountLbl->frame().width() + 12));
    CountLbl->layer().cornerRadius = height / 2;
    CountLbl->setClipsToBounds(true);
}

void VQCameraVC::showThumbnail(const coreimage::ImagePtr& image) {
    if (!imageView || !image) return;
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    imageView->setImage(Image::fromCoreImage(image));
}

void VQCameraVC::saveHandPhoto(const coreimage::ImagePtr& compressed, const std::vector<std::uint8_t>& data,
                               const std::vector<std::uint8_t>& pageData) {
    if (!compressed || data.empty()) {
        handPhotoFailed();
        return;
    }
    // The order is taken and moved on at the save itself, so a page kept from
    // the automatic sheet meanwhile cannot take the same one.
    const std::int64_t order = fileOrder++;
    // The page image is the cut when there is one, and the whole photo is passed as the original
    // in both cases. vqDoc() creates the unsaved document here if none has been read yet.
    auto page = VQUserClass::SaveFileDataWithFolder(vqFolder, pageData.empty() ? data : pageData, vqDoc(), data, true,
                                                    order);
    if (!page) {
        // The number goes back only if nobody has taken the next one. With order 5 and fileOrder
        // still 6 it returns to 5; if fileOrder is 7 another page already holds 6, and a gap at 5
        // is better than giving out 6 twice.
        if (fileOrder == order + 1) fileOrder = order;
        handPhotoFailed();
        return;
    }
    OriginFiles.push_back(page);
    // Once a batch holds a page the way back to single mode is hidden; closing the automatic sheet
    // with no pages kept shows it again. A thumbnail tap made while the photo was being saved is
    // carried out now, and its flag is cleared first so that one tap counts once.
    if (batchMode) {
        if (modeScrollView) modeScrollView->setHidden(true);
        if (singleBtn) singleBtn->setHidden(true);
        if (hadclickImage) {
            hadclickImage = false;
            imageAction();
        }
    } else {
        takeSinglePhoto();
    }
}

void VQCameraVC::handPhotoFailed() {
    // The photo that will never become a page: the counter, the taken flag
    // and the overlay go back, a waiting thumbnail tap goes on, and the user
    // hears of it.
    foundation::Log("The photo could not be saved as a page");
    // Only batch mode raised the counter for this photo, so only there is it lowered.
    if (batchMode) raiseCounter(-1);
    hadTake = false;
    // The thumbnail shows the last page kept, not the photo that was lost.
    if (imageView) {
        if (OriginFiles.empty()) {
            imageView->setContentMode(ContentMode::Center);
            imageView->setImage(Image::named("camera_photo"));
        } else if (auto last = OriginFiles.back()->filePlaceholderImage()) {
            showThumbnail(last);
        }
    }
    ProgressHUD::shared().dismiss();
    ProgressHUD::shared().showError(localizedText("alert_PhotoSaveFailed"));
    // The waiting tap is used up in either case. With no page kept there is nothing to hand on, so
    // it is simply dropped.
    if (hadclickImage) {
        hadclickImage = false;
        // The pages there are go on once the message has been read.
        if (!OriginFiles.empty()) {
            std::weak_ptr<VQCameraVC> weak = me();
            foundation::RunLoop::main().postDelayed(1.0, [weak] {
                if (auto m = weak.lock()) m->imageAction();
            });
        }
    }
}

void VQCameraVC::presentAutoSheet(const coreimage::ImagePtr& cut, const std::vector<std::uint8_t>& original) {
    // The page is written to the store before the user has decided. It enters OriginFiles only
    // when the sheet answers Save, so until then it is not part of any hand-off.
    const std::int64_t order = fileOrder++;
    std::shared_ptr<VqFile> page;
    if (cut) page = VQUserClass::SaveFileDataWithFolder(vqFolder, cut->pngData(), vqDoc(), original, true, order);
    if (!page) {
        if (fileOrder == order + 1) fileOrder = order;
        foundation::Log("The automatic photo could not be saved as a page");
        // No sheet will appear to end this attempt, so the reset normally done by its answer is
        // done here; without it detection would stay halted.
        hadAutoPhoto = false;
        times = 0;
        preBoundsRect.reset();
        removeMask();
        ProgressHUD::shared().showError(localizedText("alert_PhotoSaveFailed"));
        return;
    }
    // Remembered so that Close can give the number back for the next page.
    sheetOrder_ = order;
    if (next_) return;  // a hand-off started meanwhile: the page stays unlinked
    auto sheet = std::make_shared<VQAutoDetectionDetailsVC>(isPad() ? "VQAutoDetectionDetailsVC_iPad"
                                                                      : "VQAutoDetectionDetailsVC");
    sheet->file = page;
    sheet->fileImage = cut;
    sheet->delegate = std::static_pointer_cast<autoDetectionDetailsDelegate>(me());
    sheet->modalPresentationStyle = isPad() ? ModalPresentationStyle::FormSheet : ModalPresentationStyle::OverFullScreen;
    // In UIKit this stops a swipe from dismissing the sheet. An answer through the delegate is
    // needed, because that is what clears hadAutoPhoto and lets detection go on.
    sheet->modalInPresentation = true;
    const auto screen = DeviceProfile::current().screenSize;
    // A square 210 points smaller than the screen's shorter side: 558 on a screen of 768 x 1024.
    const double side = std::min(screen.width, screen.height) - 210;
    sheet->preferredContentSize = {side, side};
    present(sheet, false);
}

void VQCameraVC::autoDetectionDetailsActiontype(bool save, const coreimage::ImagePtr& image,
                                               const std::shared_ptr<VqFile>& file) {
    // Done for both answers: the count and the comparison outline start afresh, so the same page
    // must hold still again before another automatic photo.
    hadAutoPhoto = false;
    times = 0;
    preBoundsRect.reset();
    removeMask();
    if (save) {
        cloud::Analytics::logEvent("Autocrop", {{"value", "Save"}});
        isAutoPhoto = true;
        if (file) OriginFiles.push_back(file);
        sheetOrder_ = -1;
        if (batchMode) {
            raiseCounter(1);
            showThumbnail(image);
            showCheckPhotoHint();
        } else {
            ProgressHUD::shared().show();
            // Hands on the whole list, not just this page, so pages kept earlier go with it. If
            // there are several, handOffRoute picks the review.
            if (!OriginFiles.empty()) DealImages(OriginFiles);
        }
        return;
    }
    cloud::Analytics::logEvent("Autocrop", {{"value", "Close"}});
    // The dropped page gives its order back when no page took one since.
    if (sheetOrder_ >= 0 && fileOrder == sheetOrder_ + 1) fileOrder = sheetOrder_;
    // -1 means that no sheet holds a number, so the same order cannot be given back twice.
    sheetOrder_ = -1;
    if (OriginFiles.empty() && batchMode) {
        if (modeScrollView) modeScrollView->setHidden(false);
        if (singleBtn) singleBtn->setHidden(false);
    }
}

namespace {

// New pages get their keys and join the document (when there is one).
void joinDocument(const std::vector<std::shared_ptr<VqFile>>& files, const std::shared_ptr<VqDoc>& doc) {
    // Each page gets a fresh key, replacing one it may have had from cancelAlert. Nothing is saved
    // here: both callers save the store afterwards.
    for (auto& page : files) {
        page->setFilePk(VQUserClass::getUniqueUUID());
        if (doc) {
            page->setFileFk(doc->docPk());
            page->setFile_doc(doc);
        }
    }
}

}  // namespace

void VQCameraVC::photosViewController(ViewController&, const std::vector<coreimage::ImagePtr>& images,
                                      const std::vector<foundation::Dictionary>&) {
    ProgressHUD::shared().show();
    // The pictures are saved even when the camera is left meanwhile: its
    // pages then join the document without the hand-off.
    foundation::RunLoop::main().postDelayed(0.1, [m = me(), images] {
        // Pictures from the library did not come from the automatic shutter, so a single one goes
        // to the crop screen rather than straight to the filter.
        m->isAutoPhoto = false;
        // The delayed block holds the screen strongly, but the saving callback holds only the
        // document. A closed camera can thus be freed while its pictures still reach their
        // document.
        std::weak_ptr<VQCameraVC> weak = m;
        auto doc = m->vqDoc();
        m->saveFilesWithImage(images, m->vqFolder, doc, m->fileOrder, [weak, doc](std::vector<std::shared_ptr<VqFile>> rows) {
            if (auto mm = weak.lock()) return mm->DealImages(std::move(rows));
            joinDocument(rows, doc);
            DataManager::shareInstance()->save();
        });
    });
}

void VQCameraVC::openAlbum() {
    li = true;
    // At most 20 pictures, no videos, empty albums hidden; the answer comes
    // back to photosViewController.
    openPhotoPicker(*this);
}

void VQCameraVC::takeSinglePhoto() {
    if (!OriginFiles.empty()) DealImages(OriginFiles);
}

// ---- Hand-off ----

void VQCameraVC::DealImages(std::vector<std::shared_ptr<VqFile>> files) {
    // The code below uses files.front() without a further check, so an empty list must stop here,
    // before the next flag is raised.
    if (files.empty()) return;
    becomeTabBarRootIfStartedWithCamera();
    // The document is read again by its key, as it may have been deleted meanwhile. In that case
    // vqDoc_ becomes null and the vqDoc() call below finds or makes another.
    if (vqDoc_) {
        std::shared_ptr<VqDoc> found;
        VQUserClass::GetDocBydocPk(vqDoc_->docPk(), [&](std::shared_ptr<VqDoc> d) { found = std::move(d); });
        vqDoc_ = found;
    }
    auto doc = vqDoc();
    auto dm = DataManager::shareInstance();
    joinDocument(files, doc);
    dm->save();
    auto setting = VQUserClass::Setting();
    // The keys are appended to a comma-separated list that earlier hand-offs may have begun: "X"
    // with pages A and B becomes "X,A,B". This has to follow joinDocument, which assigns the keys.
    if (imgIsTake && setting && setting->saveOrigin()) {
        std::string list = VQUserDefaults::GetDataforKey("SaveOriginFileImagePK").asString();
        for (auto& page : files) list += (list.empty() ? "" : ",") + page->filePk();
        VQUserDefaults::SaveData(foundation::Value(list), "SaveOriginFileImagePK");
    }
    // Raised before the pages are rearranged and the next screen is built: from here on
    // captureOutput stops searching and automatic photos still on their way are dropped.
    setNextFlag(true);

    auto retake = retakeFilePk.empty() ? nullptr : VQUserClass::GetFileByFilePk(retakeFilePk);
    const std::int64_t n = std::int64_t(files.size());
    switch (toolsType) {
        case 1:
            // The new pages are numbered straight after the chosen one: behind order 3, two pages
            // get 4 and 5. If that page no longer exists, they keep the orders they were saved
            // with.
            for (std::int64_t i = 0; i < n && retake; ++i) {
                files[size_t(i)]->setFileOrder(retake->fileOrder() + i + 1);
                dm->save();
            }
            lastSaveFiles.insert(lastSaveFiles.end(), files.begin(), files.end());
            break;
        case 2:
            // The page to be replaced may be the document's cover, so the first new page takes
            // that role over.
            if (retake && retake->isCover()) {
                files.front()->setIsCover(true);
                dm->save();
            }
            // One page for one needs no renumbering. The old page is not deleted here; the next
            // screen receives its key in retakeFilePk.
            if (n == 1 || !retake) {
                lastSaveFiles.insert(lastSaveFiles.end(), files.begin(), files.end());
                break;
            }
            // Several pages replace one. For order 2 and three new pages, the new ones get 2, 3
            // and 4, and the old ones from index 2 on move up by n - 1 = 2, so 3 becomes 5. This
            // counts on a page's index in lastSaveFiles being equal to its order.
            for (std::int64_t i = 0; i < n; ++i) files[size_t(i)]->setFileOrder(retake->fileOrder() + i);
            for (size_t k = size_t(std::max<std::int64_t>(0, retake->fileOrder())); k < lastSaveFiles.size(); ++k) {
                lastSaveFiles[k]->setFileOrder(lastSaveFiles[k]->fileOrder() + n - 1);
                dm->save();
            }
            // The old page leaves the list before it is deleted from the store. The comparison is
            // by pointer, so the lookup by key must have returned the very object the list holds.
            lastSaveFiles.erase(std::remove(lastSaveFiles.begin(), lastSaveFiles.end(), retake), lastSaveFiles.end());
            VQUserClass::DeleteFile(retake);
            lastSaveFiles.insert(lastSaveFiles.end(), files.begin(), files.end());
            // The new pages were appended at the end, so the list is put back into page order
            // before the next screen shows it.
            std::stable_sort(lastSaveFiles.begin(), lastSaveFiles.end(),
                             [](const auto& a, const auto& b) { return a->fileOrder() < b->fileOrder(); });
            break;
        case 4:
            // Unlike case 2, the cover goes to the first page of the old page's own document and
            // not to the new page.
            if (retake && retake->isCover()) {
                if (auto owner = retake->file_doc()) {
                    auto pages = owner->files();
                    if (!pages.empty()) {
                        pages.front()->setIsCover(true);
                        dm->save();
                    }
                }
            }
            lastSaveFiles.insert(lastSaveFiles.end(), files.begin(), files.end());
            break;
        default:
            lastSaveFiles.insert(lastSaveFiles.end(), files.begin(), files.end());
            break;
    }

    // The route depends on the number of new pages, not on the length of lastSaveFiles, so one
    // page added to a long document still gets its own screen.
    auto route = handOffRoute(files.size(), isAutoPhoto, toolsType, isPad(), fromWhere);
    switch (route.screen) {
        case VQHandOffRoute::Screen::Filter: routeToFilter(files.front(), files, route.fromWhere); break;
        case VQHandOffRoute::Screen::Crop: routeToCrop(files.front(), files, route.animated); break;
        case VQHandOffRoute::Screen::Review: routeToReview(files); break;
    }
}

void VQCameraVC::pushOrDismiss(const ViewControllerPtr& vc, bool animated) {
    // The progress overlay covered the work of the hand-off, which is done
    // now; the next screen may clear another overlay than this one, and a
    // left-over overlay would hold off every touch.
    ProgressHUD::shared().dismiss();
    // Without a navigation controller there is no stack to push on, so the screen is presented
    // over the camera.
    if (auto* nav = navigationController()) nav->push(vc, animated);
    else present(vc, animated);
}

void VQCameraVC::routeToFilter(const std::shared_ptr<VqFile>& page, const std::vector<std::shared_ptr<VqFile>>& newPages,
                               const std::string& from) {
    ProgressHUD::shared().dismiss();
    auto filter = std::make_shared<VQFilterVC>(isPad() ? "VQFilterVC_iPad" : "VQFilterVC");
    filter->vqFile = page;
    filter->fromWhere = from;
    filter->toolsType = toolsType;
    filter->retakeFilePk = retakeFilePk;
    filter->OriginImage = page->fileImage();
    filter->dealFiles = lastSaveFiles;
    filter->retakeFileArray = newPages;
    filter->isAutoPhoto = true;
    // The filtered picture is only handed to the filter screen. What is stored as the crop image
    // is the unfiltered page, so another filter can start from clean pixels; routeToReview also
    // stores the filtered result.
    auto adjusted = filtered(filter->OriginImage, nullptr);
    VQUserClass::ChangeCropImageWithFile(page, page->fileImage());
    filter->AdjustImage = adjusted;
    pushOrDismiss(filter, true);
}

void VQCameraVC::routeToCrop(const std::shared_ptr<VqFile>& page, const std::vector<std::shared_ptr<VqFile>>& newPages,
                             bool animated) {
    auto crop = std::make_shared<VQCropVC>(isPad() ? "VQCropVC_iPad" : "VQCropVC");
    // The crop screen starts from the whole photo so that the corners can be pulled outwards; the
    // page image stands in if the original cannot be read.
    crop->OriginalImage = coreimage::Image::fromFile(page->fileOriginImagePath());
    if (!crop->OriginalImage) crop->OriginalImage = page->fileImage();
    // The crop screen's image box on the screen as it stands (turned or not).
    const double top = firstWindowInset(true), bottom = firstWindowInset(false);
    const double viewWidth = view()->bounds().width(), viewHeight = view()->bounds().height();
    // Room is left for the bars and the insets. A phone view of 390 x 844 with insets 47 and 34
    // gives (0, 47, 390, 669); a pad view of 768 x 1024 with a top inset of 20 gives (36, 36, 696,
    // 838).
    cv::Rect2d area = isPad() ? cv::Rect2d(36, top + 16, viewWidth - 72, viewHeight - 114 - 16 - top - 36)
                              : cv::Rect2d(0, top, viewWidth, viewHeight - 94 - bottom - top);
    if (crop->OriginalImage) {
        auto fit = contentSizeWithBounds(cv::Size2d(crop->OriginalImage->width(), crop->OriginalImage->height()), area);
        // The fitted box is relative to the area, so the area's origin is added to place it in the
        // screen's view.
        crop->imageViewContenSize = {fit.x + area.x, fit.y + area.y, fit.width, fit.height};
    }
    crop->vqFile = page;
    crop->fromWhere = "VQCameraVC";
    crop->toolsType = toolsType;
    // A plain scan deals with the new pages alone. For the other tool types the screen gets the
    // merged list plus the new pages separately, and the old page's key only for types 2 and 4.
    if (toolsType == 0) {
        crop->dealFiles = newPages;
    } else {
        crop->dealFiles = lastSaveFiles;
        crop->retakeFileArray = newPages;
        if (toolsType == 2 || toolsType == 4) crop->retakeFilePk = retakeFilePk;
    }
    pushOrDismiss(crop, animated);
}

void VQCameraVC::routeToReview(const std::vector<std::shared_ptr<VqFile>>& newPages) {
    // When pages are added to an existing set, the ones already there are left out, so the default
    // filter is not applied to them again.
    const auto list = toolsType == 0 ? lastSaveFiles : newPages;
    for (const auto& page : list) {
        auto image = page->fileImage();
        // The unfiltered image is stored as the crop image before the filtered one replaces the
        // page image. In the other order the unfiltered picture would be lost. If the filter
        // returns no data, the page image stays as it is.
        VQUserClass::ChangeCropImageWithFile(page, image);
        std::vector<std::uint8_t> data;
        auto result = filtered(image, &data);
        if (!data.empty()) VQUserClass::ChangeImageWithFile(page, &data, result);
    }
    if (toolsType != 0) ProgressHUD::shared().dismiss();
    pushOrDismiss(makeReview(true), true);
}

// Shows lastSaveFiles, so DealImages must have merged the new pages before this is called. Cancel
// asks for the short form, without fromWhere and retakeIndex.
ViewControllerPtr VQCameraVC::makeReview(bool full) {
    foundation::Array pages;
    for (auto& page : lastSaveFiles) pages.push_back(foundation::Value(page));
    VQScreenMakers::Args args{{"vqDoc", foundation::Value(vqDoc())}, {"imageArray", foundation::Value(pages)}};
    if (full) {
        args["fromWhere"] = fromWhere;
        args["retakeIndex"] = foundation::Value(static_cast<long long>(takeIndex));
    }
    auto review = VQCameraDetailsVC::fromArgs(args);
    review->hidesBottomBarWhenPushed = true;
    return review;
}

// ---- Closing ----

void VQCameraVC::CancelBtnAction() {
    if (autoDetectionBtn && autoDetectionBtn->isSelected()) {
        // Halts detection while the question is open, so no automatic photo is taken behind it;
        // answering no clears the flag again.
        hadAutoPhoto = true;
        if (boundsLayer) boundsLayer->removeFromSuperlayer();
    }
    // hadTake covers a batch photo that was taken but is still being saved and so is not yet in
    // OriginFiles.
    if (!OriginFiles.empty() || (batchMode && hadTake)) cancelAlert();
    else Cancel();
}

void VQCameraVC::cancelAlert() {
    auto doc = vqDoc();
    auto dm = DataManager::shareInstance();
    // These pages have not been through DealImages, so they have had no keys from joinDocument
    // yet. If the user decides to stay, the later hand-off gives them new ones.
    for (auto& page : OriginFiles) {
        if (doc) page->setFileFk(doc->docPk());
        page->setFilePk(VQUserClass::getUniqueUUID());
        if (doc) page->setFile_doc(doc);
        dm->save();
    }
    auto card = VQFileMoveView::initWithFrame({0, 0, 301, 276}, "VQFileMoveView");
    card->layer().cornerRadius = 10;
    card->setClipsToBounds(true);
    card->setIsDelete(true);
    std::vector<std::shared_ptr<foundation::Object>> items(OriginFiles.begin(), OriginFiles.end());
    card->setDataArray(items);
    // The counter is preferred to the list's size because in batch mode it includes photos still
    // being saved.
    const std::string shown = CountLbl ? CountLbl->text() : std::to_string(OriginFiles.size());
    const long n = std::atol(shown.c_str());
    if (card->titleLbl) card->titleLbl->setText(localizedText(n < 2 ? "alert_DeleteThisItem" : "alert_DeleteAllItem"));
    if (card->countLbl) card->countLbl->setText(localizedCountText("count_page", shown));
    if (auto single = card->singleImage.lock(); single && imageView) single->setImage(imageView->image());
    auto presenter = VQFileMoveView::show(card, true);
    std::weak_ptr<VQCameraVC> weak = me();
    std::weak_ptr<PopupPresenter> weakPresenter = presenter;
    // The card owns this callback, so it holds the screen and the presenter weakly and keeps
    // neither alive. The list is read when the user answers, which includes pages saved while the
    // question was open.
    card->fileMoveResult = [weak, weakPresenter](bool yes) {
        if (auto p = weakPresenter.lock()) p->dismiss();
        auto m = weak.lock();
        if (!m) return;
        if (yes) {
            for (auto& page : m->OriginFiles) VQUserClass::DeleteFile(page);
            m->Cancel();
        } else {
            m->hadAutoPhoto = false;
        }
    };
}

void VQCameraVC::Cancel() {
    auto* nav = navigationController();
    // For these two types the camera was opened on an existing set of pages, so cancelling leads
    // to the review with lastSaveFiles instead of discarding anything.
    if (toolsType == 1 || toolsType == 2) {
        pushOrDismiss(makeReview(false), true);
        return;
    }
    auto setting = VQUserClass::Setting();
    // Drops the keys DealImages collected, since this capture ends without those originals being
    // wanted.
    if (setting && setting->saveOrigin()) VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
    auto doc = vqDoc();
    // A saved document is left untouched and only the screen is closed; the clean-up further down
    // is for captures that were never saved.
    if (doc && doc->isSave()) {
        if (!nav || nav->viewControllers().size() == 1) {
            dismiss(true);
        } else if (isPad()) {
            nav->pop(true);
        } else {
            const auto& stack = nav->viewControllers();
            // Searched from the top of the stack, so the nearest details screen is the one
            // returned to. The loop must end right after popTo, because that changes the stack
            // being walked.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                const auto name = (*it)->className();
                if (name == "VQDocDetailsVC" || name == "VQPageDetailsVC") {
                    nav->popTo(it->get(), false);
                    break;
                }
            }
        }
        return;
    }
    becomeTabBarRootIfStartedWithCamera();
    auto dm = DataManager::shareInstance();
    // Goes through the whole table and removes all unsaved pages, not just those in OriginFiles.
    // This also catches a page left over from the automatic sheet that no list refers to.
    if (auto pages = dm->dataArrayFromTableName("VqFile")) {
        for (auto& row : *pages) {
            auto page = std::dynamic_pointer_cast<VqFile>(row);
            if (page && !page->isSave()) VQUserClass::DeleteFile(page);
        }
    }
    // The vqDoc() call above may itself have created an unsaved document; this sweep removes it
    // along with the others.
    if (auto docs = dm->dataArrayFromTableName("VqDoc")) {
        for (auto& row : *docs) {
            auto d = std::dynamic_pointer_cast<VqDoc>(row);
            if (d && !d->isSave()) VQUserClass::DeleteDoc(d);
        }
    }
    // The capture ended unsaved: no retake is pending any more.
    clearRetakeKeys();
    ProgressHUD::shared().dismiss();
    // On a pad a camera that is the sole screen of its navigation stack has nothing beneath it to
    // pop to, so the whole stack is dismissed.
    if (isPad() && nav && nav->viewControllers().size() == 1) dismiss(true);
    else if (nav) nav->pop(false);
    else dismiss(true);
}
