/*
 * Drives the screen where a page gets a filter mode and four tunes. Loading shows the supplied
 * adjusted image at once, while background jobs make the other modes' results and hand them to the
 * main queue, which fills the cache that mode taps read first. show() swaps the picture and
 * records which mode it stands for, so a selection whose result is still pending can be told from
 * one already on screen. Slider releases recompute the picture from a base image held since the
 * tune tab opened. Going back to crop either pops to the screen below or first slips a new crop
 * screen in there.
 */
#include "editing/VQFilterVC.h"

#include <cmath>

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "Tools/Image/ImageCompression.h"
#include "editing/EditingScreens.h"
#include "editing/ImageFilters.h"
#include "editing/VQCropVC.h"
#include "editing/VQEditingHandOver.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "platform/uikit/Constraints.h"

using namespace uikit;

namespace {

bool isPhone() { return DeviceProfile::current().idiom == Idiom::Phone; }

// Before the application has a window, the device profile's insets stand in, so layout and the
// crop frame still get usable numbers.
EdgeInsets firstWindowInsets() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets();
    return DeviceProfile::current().safeAreaInsets;
}

// A small copy for a mode button (made off the main thread).
coreimage::ImagePtr buttonPreview(const coreimage::ImagePtr& image) {
    if (!image) return nullptr;
    const int side = 240;
    // The longer side becomes 240 and small images are never enlarged: 960x480 gives s = 0.25 and
    // a 240x120 copy, while 200x100 comes back as the same object.
    const double s = std::min(1.0, double(side) / std::max(image->width(), image->height()));
    if (s >= 1.0) return image;
    cv::Mat small;
    // Truncation could bring a thin strip down to 0, which cv::resize rejects: 4800x10 gives s =
    // 0.05 and a height of 0.5, cut to 0 and raised to 1.
    cv::resize(image->mat(), small, cv::Size(std::max(1, int(image->width() * s)), std::max(1, int(image->height() * s))),
               0, 0, cv::INTER_AREA);
    return coreimage::Image::fromMat(small);
}

ImagePtr toUI(const coreimage::ImagePtr& image) { return image ? Image::fromCoreImage(image) : nullptr; }

}  // namespace

// An empty layout name picks the phone or iPad layout from the current device; a given name is
// used as it stands.
VQFilterVC::VQFilterVC(std::string layoutName)
    : BaseViewController(layoutName.empty() ? (isPhone() ? "VQFilterVC" : "VQFilterVC_iPad") : std::move(layoutName)) {
    hidesBottomBarWhenPushed = true;
}

std::shared_ptr<ModelView> VQFilterVC::modeButton(int filter) const {
    auto content = outlet("contentView");
    if (!content) return nullptr;
    // Mode buttons carry tag 10 + filter, so filter 3 is the view tagged 13. The result is null
    // when the content view or the tag is absent, or the tagged view isn't a ModelView.
    return std::dynamic_pointer_cast<ModelView>(content->viewWithTag(10 + filter));
}

// The inverse of modeButton's tag rule. With nothing selected it also gives 0, so callers can't
// tell that case from mode 0.
int VQFilterVC::selectedMode() const { return selected_ ? selected_->tag - 10 : 0; }

std::shared_ptr<Button> VQFilterVC::tuneButtonForTag(int tag) const {
    auto tv = outlet("tuneView");
    return tv ? std::dynamic_pointer_cast<Button>(tv->viewWithTag(tag)) : nullptr;
}

// ---- Loading ----

void VQFilterVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The buttons belong to this screen's view, so a strong pointer in their handlers would form a
    // cycle and keep the screen alive; each handler locks the weak one for the length of the call.
    std::weak_ptr<VQFilterVC> weak = std::static_pointer_cast<VQFilterVC>(self());
    auto on = [&](const std::string& name, std::function<void(VQFilterVC&, Button&)> fn) {
        if (auto b = button(name))
            b->addAction(ControlEventTouchUpInside, [weak, fn](Control& c) {
                if (auto me = weak.lock()) fn(*me, static_cast<Button&>(c));
            });
    };
    on("saveBtn", [](VQFilterVC& me, Button&) { me.saveAction(); });
    on("cancelBtn", [](VQFilterVC& me, Button&) { me.cancelAction(); });
    on("stylebtn", [](VQFilterVC& me, Button& b) { me.topAction(b); });
    on("tuneBtn", [](VQFilterVC& me, Button& b) { me.topAction(b); });
    on("applyBtn", [](VQFilterVC& me, Button&) { me.applyBtnAction(); });
    for (auto name : {"brightBtn", "contrastBtn", "saturationBtn", "sharpenBtn"}) {
        for (auto suffix : {"", "_Lbl", "_Img"}) {
            // Label and icon taps are passed on as a tap on the main button, because tuneAction
            // compares its argument with activeTune_ and looks up its index, and both know only
            // the main buttons.
            on(std::string(name) + suffix, [name](VQFilterVC& me, Button&) {
                if (auto main = me.button(name)) me.tuneAction(*main);
            });
        }
    }
    if (auto b = button("stylebtn")) b->setTitle(localizedText("Button_Filter"));
    if (auto b = button("tuneBtn")) b->setTitle(localizedText("Button_Adjust"));
    if (auto b = button("saveBtn")) b->setTitle(localizedText("Button_Save"));

    // 1. The previews.
    startPreviews();
    // 2. The apply toggle.
    if (auto apply = button("applyBtn")) {
        apply->setTitle(localizedText("title_Apply"), ControlStateNormal);
        apply->setTitle(localizedText("title_Apply"), ControlStateSelected);
        VQButton::imagePositionStyle(*apply, 0, 3);
        // With fewer than two pages to deal with there is nothing else to apply the choice to, so
        // the toggle is hidden.
        apply->setHidden(dealFiles.size() < 2);
    }
    // 3. Brightness is the active tune button.
    for (auto name : {"brightBtn", "brightBtn_Img", "brightBtn_Lbl"})
        if (auto b = button(name)) b->setSelected(true);
    // Slots run brightness, contrast, saturation, sharpness, the order of every name and key table
    // below; reordering one means reordering them all.
    values_ = {0, 0, 0, 0};
    activeTune_ = button("brightBtn");
    setTuneTitles();
    // 4. The Crop button.
    if (auto b = button("cancelBtn")) b->setTitle(localizedText("Button_Crop"));
    // 5. The page with the default filter.
    show(AdjustImage, std::nullopt);
    if (auto c = constraintOutlet("bottomViewHeight")) c->setConstant(201);
    if (auto scroll = outletAs<ScrollView>("scrollView"))
        if (auto content = outlet("contentView")) scroll->setContentSize(content->bounds().size);
    // 6. The mode buttons.
    auto setting = VQUserClass::Setting();
    long long start = setting ? setting->defaultFilter() : 0;
    // A default of 6 stands for the mode used last, which ModelViewSelectViewIndex stores under
    // FilterLast; if none was stored, mode 0 is taken.
    if (start == 6) {
        auto last = VQUserDefaults::GetDataforKey("FilterLast");
        start = last.isNil() ? 0 : last.asInt();
    }
    if (auto content = outlet("contentView")) {
        for (auto& v : content->subviews()) {
            if (v->tag < 10 || v->tag > 16) continue;
            auto mode = std::dynamic_pointer_cast<ModelView>(v);
            if (!mode) continue;
            mode->delegate = std::static_pointer_cast<VQFilterVC>(self());
            if (mode->tag - 10 == start) {
                mode->setSelect(true);
                selected_ = mode;
            }
        }
    }
    // The default filter's image is what the selected mode shows.
    if (selected_) shownMode_ = selectedMode();
    // 7. The tab underline.
    lineView_ = std::make_shared<View>();
    lineView_->setBackgroundColor(VQColor::VQMainColor());
    if (auto top = outlet("topView")) top->addSubview(lineView_);
    placeLineUnder(button("stylebtn"));
}

void VQFilterVC::placeLineUnder(const std::shared_ptr<Button>& tab) {
    auto top = outlet("topView");
    if (!top || !tab || !lineView_) return;
    // The line is 94 wide and 2 high, centred on the tab along the bar's bottom edge: a tab with
    // its middle at 100 gets a line from 53 to 147.
    lineView_->setFrame({tab->frame().midX() - 47, top->bounds().height() - 2, 94, 2});
}

void VQFilterVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    if (auto b = button("stylebtn")) b->setSelected(true);
}

void VQFilterVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const auto insets = firstWindowInsets();
    const double W = view()->bounds().width(), H = view()->bounds().height();
    auto panel = outlet("bottomView");
    // The same 201 as the bottomViewHeight constant, plus the bottom inset. With H = 800 and
    // insets of 44 above and 34 below, the panel takes 235 and the image gets 800 - 235 - 44 - 44
    // = 477, starting at 88.
    const double panelH = 201 + insets.bottom;
    if (panel) panel->setFrame({0, H - panelH, W, panelH});
    if (auto bar = outlet("topBar")) bar->setFrame({0, insets.top, W, 44});
    if (auto iv = ImageView()) {
        Rect f{0, insets.top + 44, W, H - panelH - insets.top - 44};
        if (!(iv->frame() == f)) iv->setFrame(f);
    }
    layoutTunes(W);
    // The tabs keep to the middle when the screen turns; the line follows the chosen one.
    auto tune = button("tuneBtn");
    placeLineUnder(tune && tune->isSelected() ? tune : button("stylebtn"));
}

// Splits the width into four equal columns, each stacking value label, icon and name. At a width
// of 400 a column is 100 wide and its 32-point icon sits 34 in from the column's left edge.
void VQFilterVC::layoutTunes(double width) {
    const double q = width / 4;
    const char* names[] = {"brightBtn", "contrastBtn", "saturationBtn", "sharpenBtn"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = names[i];
        if (auto b = button(name + "_Lbl")) b->setFrame({q * i, 0, q, 20});
        if (auto b = button(name + "_Img")) b->setFrame({q * i + (q - 32) / 2, 22, 32, 32});
        if (auto b = button(name)) b->setFrame({q * i, 54, q, 18});
    }
    fitSlider(width, false);
}

// Keeps the slider's left margin and mirrors it on the right: at x = 20 in a width of 400 it
// becomes 360 wide. Differences under half a point are ignored, so repeated layout passes don't
// reload it for nothing.
void VQFilterVC::fitSlider(double width, bool redraw) {
    auto s = slider();
    if (!s) return;
    const Rect f = s->frame();
    const bool resized = std::abs(f.width() - (width - 2 * f.x())) >= 0.5;
    if (resized) s->setFrame({f.x(), f.y(), width - 2 * f.x(), 60});
    // It draws only once it has its delegate (when the screen shows).
    if ((resized || redraw) && s->delegate.lock()) s->ReloadView();
}

void VQFilterVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (auto s = slider()) {
        // The delegate must be set before fitSlider, which skips the reload without one; redraw is
        // forced because earlier layout passes may have sized the slider already.
        s->delegate = std::static_pointer_cast<VQFilterVC>(self());
        fitSlider(view()->bounds().width(), true);
    }
}

void VQFilterVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

// Tuned pictures go through here too, with the mode they were made from, so shownMode_ names the
// filter beneath any tunes. An empty mode means the picture isn't tied to one.
void VQFilterVC::show(const coreimage::ImagePtr& image, std::optional<int> mode) {
    shownImage_ = image;
    shownMode_ = mode;
    if (auto iv = ImageView()) iv->setImage(toUI(image));
}

// ---- Previews ----

void VQFilterVC::startPreviews() {
    // Mode 0 is the unfiltered page, so its slot is filled at once and a tap on it never waits.
    filterImages_[0] = OriginImage;
    auto me = std::static_pointer_cast<VQFilterVC>(self());  // the jobs hold the screen
    auto original = OriginImage;
    // Jobs only compute in the background; buttons and filterImages_ are touched on the main queue
    // alone, which is why they need no lock.
    auto onMain = [](foundation::Task t) { foundation::dispatch_async(foundation::mainQueue(), std::move(t)); };
    foundation::dispatch_async(foundation::globalQueue(), [me, original, onMain] {
        auto small = buttonPreview(original);
        onMain([me, small] {
            if (auto b = me->modeButton(0)) b->setOriginImage(toUI(small));
        });
    });
    // Every preview is made from the image on the screen: the page's stored
    // thumbnail may show another picture (the page before this crop), and a
    // second result for the same button would race the first.
    for (int k = 1; k <= 5; ++k) {
        foundation::dispatch_async(foundation::globalQueue(), [me, original, k, onMain] {
            coreimage::ImagePtr result;
            // The local result is captured by reference and read on the next line, so this relies
            // on the callback running before imageFilterWithfilter returns. The other filter and
            // tune calls here depend on the same thing.
            imageFilterWithfilter(original, k, [&](std::vector<uint8_t>, coreimage::ImagePtr i) { result = i; });
            auto small = buttonPreview(result);
            onMain([me, small, result, k] {
                if (auto b = me->modeButton(k)) b->setOriginImage(toUI(small));
                // A tap on the mode may have computed and stored its result while this job ran;
                // that one is kept, so the cache goes on holding the image already shown.
                if ((k != 5 || result) && !me->filterImages_[k]) me->filterImages_[k] = result;
            });
        });
    }
}

// ---- Modes ----

void VQFilterVC::ModelViewSelectViewIndex(int i, ModelView& v) {
    if (i < 0 || i > 5) return;  // six modes have places
    VQUserDefaults::SaveData(foundation::Value(static_cast<std::int64_t>(i)), "FilterLast");
    // A cached result shows at once. Otherwise the old picture and its shownMode_ stay until the
    // job's main-queue block runs, which is after this method has moved selected_ to the new mode.
    if (filterImages_[i]) {
        show(filterImages_[i], i);
    } else {
        ProgressHUD::shared().show();
        auto me = std::static_pointer_cast<VQFilterVC>(self());
        auto original = OriginImage;
        foundation::dispatch_async(foundation::globalQueue(), [me, original, i] {
            coreimage::ImagePtr result;
            imageFilterWithfilter(original, i, [&](std::vector<uint8_t>, coreimage::ImagePtr r) { result = r; });
            foundation::dispatch_async(foundation::mainQueue(), [me, result, i] {
                ProgressHUD::shared().dismiss();
                me->filterImages_[i] = result;
                // A result of a mode the user has left since is kept, not shown.
                if (me->selectedMode() == i) me->show(result, i);
            });
        });
    }
    auto self_v = std::static_pointer_cast<ModelView>(v.self());
    // Unselecting the old button before selecting the new one also covers a tap on the selected
    // mode: it goes off, then on again, and ends selected.
    if (selected_) selected_->setSelect(!selected_->Select());
    v.setSelect(!v.Select());
    selected_ = self_v;
    values_ = {0, 0, 0, 0};
    setTuneTitles();
    if (auto s = slider()) s->setValue(0);
    // Repeated after setValue so the values end at zero even if the slider reports its move to the
    // delegate, which writes to values_.
    values_ = {0, 0, 0, 0};
}

void VQFilterVC::setTuneTitles() {
    const char* names[4] = {"brightBtn_Lbl", "contrastBtn_Lbl", "saturationBtn_Lbl", "sharpenBtn_Lbl"};
    for (int i = 0; i < 4; ++i) {
        if (auto b = button(names[i])) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", values_[i]);
            b->setTitle(buf, ControlStateNormal);
            b->setTitle(buf, ControlStateSelected);
        }
    }
}

// ---- Tabs and tune ----

void VQFilterVC::topAction(Button& sender) {
    auto style = button("stylebtn"), tune = button("tuneBtn");
    auto scroll = outlet("scrollView"), tuneView = outlet("tuneView");
    auto name = outletAs<Label>("tuneNameLbl");
    // A tap on the tab already open matches neither branch and changes nothing; in particular it
    // doesn't take a new tuning base.
    if (style.get() == &sender && !sender.isSelected()) {
        style->setSelected(true);
        if (tune) tune->setSelected(false);
        placeLineUnder(style);
        if (scroll) scroll->setHidden(false);
        if (tuneView) tuneView->setHidden(true);
        if (name) name->setHidden(true);
    } else if (tune.get() == &sender && !sender.isSelected()) {
        // The picture on screen becomes the base that applyTunes and the slider work from, so this
        // must happen before any tune is drawn.
        tuneImage_ = shownImage_;
        tune->setSelected(true);
        if (style) style->setSelected(false);
        placeLineUnder(tune);
        if (tuneView) tuneView->setHidden(false);
        if (name) name->setHidden(false);
        if (scroll) scroll->setHidden(true);
        if (name && activeTune_) name->setText(localizedText(tuneNameKey(*activeTune_)));
    }
}

int VQFilterVC::tuneIndex(const Button& b) const {
    for (int i = 0; i < 4; ++i) {
        const char* names[4] = {"brightBtn", "contrastBtn", "saturationBtn", "sharpenBtn"};
        if (button(names[i]).get() == &b) return i;
    }
    // Reached for a button outside the four main ones, such as a label or icon; tuneNameKey turns
    // it into an empty key and tuneAction then leaves the slider alone.
    return -1;
}

std::string VQFilterVC::tuneNameKey(const Button& b) const {
    const char* keys[4] = {"title_Brightness", "title_Contrast", "title_Saturation", "title_Sharpness"};
    int i = tuneIndex(b);
    return i < 0 ? "" : keys[i];
}

void VQFilterVC::applyTunes() {
    // With all four values at zero the base itself is shown, sparing a tuning pass.
    if (values_ == std::array<double, 4>{0, 0, 0, 0}) {
        show(tuneImage_, shownMode_);
        return;
    }
    coreimage::ImagePtr out;
    ImageTunesChange(tuneImage_, values_, [&](std::vector<uint8_t>, coreimage::ImagePtr i) { out = i; });
    show(out, shownMode_);
}

// A tap on the active tune resets it to zero and redraws; a tap on another makes that one active
// and brings back its stored value.
void VQFilterVC::tuneAction(Button& b) {
    auto pb = std::static_pointer_cast<Button>(b.self());
    if (pb == activeTune_) {
        const char* names[4] = {"brightBtn", "contrastBtn", "saturationBtn", "sharpenBtn"};
        for (int i = 0; i < 4; ++i)
            if (auto t = button(names[i]); t && t->isSelected()) values_[i] = 0;
        if (auto s = slider()) s->setValue(0);
        applyTunes();
        return;
    }
    auto flip = [&](const std::shared_ptr<Button>& t) {
        if (!t) return;
        bool on = !t->isSelected();
        t->setSelected(on);
        // Each tune's three buttons have consecutive tags, main, label, icon, so tag + 1 and tag +
        // 2 carry the selection along with the main button.
        if (auto l = tuneButtonForTag(t->tag + 1)) l->setSelected(on);
        if (auto i = tuneButtonForTag(t->tag + 2)) i->setSelected(on);
    };
    // The two differ here, since the equal case returned above, so one goes on and the other off.
    // Exactly one tune must stay selected, because the slider writes its value to whichever main
    // buttons are selected.
    flip(pb);
    flip(activeTune_);
    activeTune_ = pb;
    if (auto name = outletAs<Label>("tuneNameLbl")) name->setText(localizedText(tuneNameKey(b)));
    int i = tuneIndex(b);
    // Comes after the switch of active tune, so if the slider reports this move the value lands in
    // the new tune's slot.
    if (auto s = slider(); s && i >= 0) s->setValue(values_[i]);
}

// During a drag only the value label and the stored number follow; the costlier redraw waits for
// MJSliderValueChangedEnd.
void VQFilterVC::MJSliderValueHaveChange(double x, MJSlider&) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    if (activeTune_)
        if (auto l = tuneButtonForTag(activeTune_->tag + 1)) {
            l->setTitle(buf, ControlStateNormal);
            l->setTitle(buf, ControlStateSelected);
        }
    const char* names[4] = {"brightBtn", "contrastBtn", "saturationBtn", "sharpenBtn"};
    for (int i = 0; i < 4; ++i)
        if (auto t = button(names[i]); t && t->isSelected()) values_[i] = x;
}

void VQFilterVC::MJSliderValueChangedEnd(double, MJSlider&) {
    // Covers a release with no base taken yet; later releases keep the same base, so moving from
    // 0.20 to 0.30 gives 0.30 and not both added up.
    if (!tuneImage_) tuneImage_ = shownImage_;
    coreimage::ImagePtr out;
    ImageTunesChange(tuneImage_, values_, [&](std::vector<uint8_t>, coreimage::ImagePtr i) { out = i; });
    show(out, shownMode_);
}

void VQFilterVC::applyBtnAction() {
    if (auto b = button("applyBtn")) b->setSelected(!b->isSelected());
}

// Gives the picture on screen, tunes included, when it belongs to the selected mode. Otherwise it
// takes the cached result or filters on the calling thread, so it may block for as long as the
// filter takes.
coreimage::ImagePtr VQFilterVC::imageOfSelectedMode() {
    if (shownMode_ && *shownMode_ == selectedMode() && shownImage_) return shownImage_;
    // The selected mode's result has not arrived: make it now.
    const int mode = selectedMode();
    coreimage::ImagePtr image = filterImages_[mode];
    if (!image) imageFilterWithfilter(OriginImage, mode, [&](std::vector<uint8_t>, coreimage::ImagePtr i) { image = i; });
    auto style = button("stylebtn");
    // Tunes are added only while the filter tab isn't the selected one; a missing image skips
    // them.
    if (image && style && !style->isSelected()) {
        ImageTunesChange(image, values_, [&](std::vector<uint8_t>, coreimage::ImagePtr i) { image = i; });
    }
    return image;
}

// ---- Crop ----

void VQFilterVC::cancelAction() {
    auto* nav = navigationController();
    if (isAutoPhoto && vqFile) {
        // Cropping starts again from the page's stored original, not the picture being filtered.
        // If the file can't be loaded no frame is set, and the crop screen's zero width makes it
        // fit the editor itself.
        auto photo = coreimage::Image::fromFile(vqFile->fileOriginImagePath());
        auto crop = std::make_shared<VQCropVC>(isPhone() ? "VQCropVC" : "VQCropVC_iPad");
        crop->OriginalImage = photo;
        const auto in = firstWindowInsets();
        const double W = view()->bounds().width(), H = DeviceProfile::current().screenBounds().height();
        // The room the crop screen leaves for the picture. On a phone of height 800 with insets 44
        // and 34 it is 800 - 94 - 34 - 44 = 628 high; on iPad, 72 less width with an offset of 36
        // leaves equal side margins.
        cv::Rect2d box = isPhone() ? cv::Rect2d(0, 0, W, H - 94 - in.bottom - in.top)
                                   : cv::Rect2d(0, 0, W - 72, H - 114 - 16 - in.top - 36);
        const cv::Point2d offset = isPhone() ? cv::Point2d(0, in.top) : cv::Point2d(36, in.top + 16);
        if (photo) {
            cv::Rect2d r = contentSizeWithBounds(cv::Size2d(photo->width(), photo->height()), box);
            crop->setImageViewContenSize({r.x + offset.x, r.y + offset.y, r.width, r.height});
        }
        crop->vqFile = vqFile;
        crop->dealFiles = dealFiles;
        crop->fromWhere = "VQCameraVC";
        crop->toolsType = toolsType;
        // A retake stays a retake when it goes back to the crop screen.
        crop->retakeFilePk = retakeFilePk;
        crop->retakeFileArray = retakeFileArray;
        if (nav) {
            auto stack = nav->viewControllers();
            auto it = std::find(stack.begin(), stack.end(), self());
            // Inserted just below this screen, so the pop that follows slides back onto it:
            // camera, filter becomes camera, crop, filter, then camera, crop. Setting the stack
            // without animation keeps the pop as the one visible move.
            stack.insert(it, crop);
            nav->setViewControllers(stack, false);
        }
    }
    if (nav) nav->pop(true);
}
