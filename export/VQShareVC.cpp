#include "export/VQShareVC.h"

#include <algorithm>

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/HUD.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQPageSize.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "store/Setting.h"

using uikit::Button;
using uikit::Color;
using uikit::Label;
using uikit::Rect;
using uikit::View;

namespace {

int gSystemMajor = 16;

std::shared_ptr<Button> makeButton(const std::string& title, const std::string& id) {
    auto b = std::make_shared<Button>(uikit::ButtonType::Custom);
    b->setTitle(title);
    b->setTitleColor(VQColor::VQTextColor());
    b->accessibilityIdentifier = id;
    return b;
}

std::shared_ptr<Label> makeLabel(const std::string& text = "") {
    auto l = std::make_shared<Label>();
    l->setText(text);
    return l;
}

void dim(const std::shared_ptr<View>& v, bool enabled) {
    if (!v) return;
    v->setUserInteractionEnabled(enabled);
    v->setAlpha(enabled ? 1 : 0.4);
}

const char* kSizeKeys[] = {"title_Original", "title_Medium", "title_Small"};

}  // namespace

void VQShareVC::setSystemMajorVersion(int v) { gSystemMajor = v; }

VQShareVC::VQShareVC(std::string layout) : layoutName_(std::move(layout)) {}

bool VQShareVC::isTicked(const std::shared_ptr<coredata::ManagedObject>& item) const {
    return std::find(selectArray.begin(), selectArray.end(), item) != selectArray.end();
}

void VQShareVC::loadView() {
    auto root = std::make_shared<View>(Rect{0, 0, 375, 667});
    root->setBackgroundColor(Color{0.2, 0.2, 0.2, 0.3});
    setView(root);
    auto weak = std::weak_ptr<VQShareVC>(std::static_pointer_cast<VQShareVC>(self()));
    auto on = [weak](std::function<void(VQShareVC&)> f) {
        return [weak, f](uikit::Control&) {
            if (auto s = weak.lock()) f(*s);
        };
    };

    // Main panel.
    containView = std::make_shared<View>();
    containView->setBackgroundColor(Color::white());
    selectCount = makeLabel();
    selectCount->accessibilityIdentifier = "selectCount";
    optionsValue = makeLabel();
    optionsValue->accessibilityIdentifier = "optionsValue";
    compressSwitchBtn = std::make_shared<uikit::Switch>();
    compressSwitchBtn->accessibilityIdentifier = "compressSwitchBtn";
    compressSwitchBtn->addAction(uikit::ControlEventValueChanged, on([](VQShareVC& s) { s.compressSwitchBtnAction(); }));
    auto options = makeButton(localizedText("title_Options"), "optionsBtn");
    options->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.optionsAction(); }));
    auto cancel = makeButton(localizedText("Button_Cancel"), "cancelBtn");
    cancel->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.cancelAction(); }));
    emailBtn = makeButton(localizedText("title_Email"), "share_email");
    printBtn = makeButton(localizedText("title_Print"), "share_print");
    faxBtn = makeButton(localizedText("title_Fax"), "share_fax");
    moreBtn = makeButton(localizedText("Button_More"), "share_more");
    saveBtn = makeButton(localizedText("title_Save"), "share_save");
    int tag = 1000;
    for (auto& b : {emailBtn, printBtn, faxBtn, moreBtn, saveBtn}) {
        b->tag = tag++;
        b->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control& c) {
            if (auto s = weak.lock()) s->btnActions(c.tag);
        });
        containView->addSubview(b);
    }
    for (auto& v : std::vector<std::shared_ptr<View>>{selectCount, optionsValue, compressSwitchBtn, options, cancel})
        containView->addSubview(v);
    auto zipTitle = makeLabel(localizedText("title_Compression"));
    zipTitle->tag = 1;
    containView->addSubview(zipTitle);

    // E-mail panel.
    emailView = std::make_shared<View>();
    emailView->setBackgroundColor(Color::white());
    auto emailTitle = makeLabel(localizedText("Alert_Emailme"));
    emailTitle->tag = 1;
    emailSelectCount = makeLabel();
    emailSelectCount->accessibilityIdentifier = "emailSelectCount";
    emailoptionsValue = makeLabel();
    emailoptionsValue->accessibilityIdentifier = "emailoptionsValue";
    emailcompressSwitchBtn = std::make_shared<uikit::Switch>();
    emailcompressSwitchBtn->accessibilityIdentifier = "emailcompressSwitchBtn";
    emailcompressSwitchBtn->addAction(uikit::ControlEventValueChanged, on([](VQShareVC& s) { s.compressSwitchBtnAction(); }));
    auto emailOptions = makeButton(localizedText("title_Options"), "emailOptionsBtn");
    emailOptions->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.optionsAction(); }));
    auto emailCancel = makeButton(localizedText("Button_Cancel"), "emailCancelBtn");
    emailCancel->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.cancelAction(); }));
    sendBtn = makeButton(localizedText("Button_Send"), "sendBtn");
    sendBtn->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.sendBtnAction(); }));
    for (auto& v : std::vector<std::shared_ptr<View>>{emailTitle, emailSelectCount, emailoptionsValue,
                                                      emailcompressSwitchBtn, emailOptions, emailCancel, sendBtn})
        emailView->addSubview(v);

    // Options panel.
    optionsView = std::make_shared<View>();
    optionsView->setBackgroundColor(Color::white());
    pdfBtn = makeButton("PDF", "PDF");
    pdfBtn->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.formatAction(0); }));
    jpegBtn = makeButton("JPEG", "JPEG");
    jpegBtn->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.formatAction(1); }));
    auto done = makeButton(localizedText("Button_Done"), "optionsDoneBtn");
    done->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.doneBtnAction(); }));
    auto optCancel = makeButton(localizedText("Button_Cancel"), "optionsCancelBtn");
    optCancel->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.optionsCancelAction(); }));
    for (auto& v : std::vector<std::shared_ptr<View>>{pdfBtn, jpegBtn, done, optCancel}) optionsView->addSubview(v);
    for (std::uint64_t i = 0; i < 6; ++i) {
        const auto& size = VQPageSizeTable()[i];
        auto chip = makeButton(std::string(size.name) + " " + VQPageSizeCentimetreText(size), std::string("chip_") + size.name);
        chip->addAction(uikit::ControlEventTouchUpInside, [weak, i](uikit::Control&) {
            if (auto s = weak.lock()) s->chooseChip(i);
        });
        chips.push_back(chip);
        optionsView->addSubview(chip);
    }
    chipCover = std::make_shared<View>();
    chipCover->tag = 5000;
    chipCover->setBackgroundColor(Color::white(1, 0.7));
    for (int i = 0; i < 3; ++i) {
        auto row = makeButton(localizedText(kSizeKeys[i]), std::string("size_") + kSizeKeys[i]);
        row->tag = 2000 + i;
        row->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control& c) {
            if (auto s = weak.lock()) s->sizeAction(c.tag);
        });
        sizeRows.push_back(row);
        optionsView->addSubview(row);
    }
}

void VQShareVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    hadChangeSelect = false;
    if (auto setting = VQUserClass::Setting()) {
        auto p = setting->defaultPdfSize();
        selectPageStyle = (p >= 0 && p < 6) ? static_cast<std::uint64_t>(p) : 1;
    }
    selectSizeStyle = 0;
    selectFormatStyle = 0;
    doneBtnAction();
    if (selectArray.empty()) selectArray = shareArray;
    view()->addSubview(isEmail ? emailView : containView);
    refreshTiles();
    setUpButtonType();
}

void VQShareVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    CalculateSize();
}

void VQShareVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    estimate.stop();
}

void VQShareVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const Rect b = view()->bounds();
    const double w = b.size.width;
    auto panel = isEmail ? emailView : containView;
    const double h = isEmail ? (isPage ? 444 : 413) : (isPage ? 470 : 446);
    panel->setFrame({0, b.size.height - h, w, h});
    // Rows of the panels, top to bottom.
    double y = 10;
    auto row = [&](const std::shared_ptr<View>& v, double x, double rw, double rh) { v->setFrame({x, y, rw, rh}); };
    const auto& sub = panel->subviews();
    (void)sub;
    if (!isEmail) {
        row(selectCount, 16, w - 100, 24);
        y += 30;
        double x = 8;
        for (auto& t : tiles) { t->setFrame({x, y, isPage ? 114.0 : 90.0, isPage ? 147.0 : 120.0}); x += (isPage ? 120 : 96); }
        y += isPage ? 155 : 128;
        for (auto& v : containView->subviews())
            if (auto opt = std::dynamic_pointer_cast<Button>(v); opt && opt->accessibilityIdentifier == "optionsBtn") row(opt, 16, 100, 30);
        row(optionsValue, 120, w - 136, 30);
        y += 36;
        if (auto zt = containView->viewWithTag(1)) row(zt, 16, w - 100, 30);
        row(compressSwitchBtn, w - 70, 51, 31);
        y += 40;
        double bx = 0;
        for (auto& bt : {emailBtn, printBtn, faxBtn, moreBtn, saveBtn}) { bt->setFrame({bx, y, 75, 60}); bx += 75; }
        y += 70;
        for (auto& v : containView->subviews())
            if (auto c = std::dynamic_pointer_cast<Button>(v); c && c->accessibilityIdentifier == "cancelBtn") row(c, 0, w, 44);
    } else {
        if (auto t = emailView->viewWithTag(1)) row(t, 16, w - 32, 24);
        y += 30;
        row(emailSelectCount, 16, w - 32, 24);
        y += 30;
        double x = 8;
        for (auto& t : emailTiles) { t->setFrame({x, y, 90, 120}); x += 96; }
        y += 128;
        for (auto& v : emailView->subviews())
            if (auto opt = std::dynamic_pointer_cast<Button>(v); opt && opt->accessibilityIdentifier == "emailOptionsBtn") row(opt, 16, 100, 30);
        row(emailoptionsValue, 120, w - 136, 30);
        y += 36;
        row(emailcompressSwitchBtn, w - 70, 51, 31);
        y += 40;
        row(sendBtn, 16, w - 32, 44);
        y += 50;
        for (auto& v : emailView->subviews())
            if (auto c = std::dynamic_pointer_cast<Button>(v); c && c->accessibilityIdentifier == "emailCancelBtn") row(c, 0, w, 44);
    }
    // Options panel.
    optionsView->setFrame({0, optionsOpen_ ? b.size.height - 487 : b.size.height, w, 487});
    y = 16;
    row(pdfBtn, 16, (w - 48) / 2, 40);
    jpegBtn->setFrame({32 + (w - 48) / 2, y, (w - 48) / 2, 40});
    y += 50;
    const double cw = (w - 48) / 2;
    for (size_t i = 0; i < chips.size(); ++i) chips[i]->setFrame({13 + (i % 2) * (cw + 22), y + (i / 2) * 38, cw, 30});
    chipCover->setFrame({0, y, w, 3 * 38});
    y += 3 * 38 + 10;
    for (auto& r : sizeRows) { row(r, 16, w - 32, 40); y += 44; }
    y += 10;
    for (auto& v : optionsView->subviews())
        if (auto c = std::dynamic_pointer_cast<Button>(v)) {
            if (c->accessibilityIdentifier == "optionsDoneBtn") c->setFrame({w / 2, y, w / 2, 44});
            if (c->accessibilityIdentifier == "optionsCancelBtn") c->setFrame({0, y, w / 2, 44});
        }
}

void VQShareVC::refreshTiles() {
    auto& list = isEmail ? emailTiles : tiles;
    auto panel = isEmail ? emailView : containView;
    for (auto& t : list) t->removeFromSuperview();
    list.clear();
    auto weak = std::weak_ptr<VQShareVC>(std::static_pointer_cast<VQShareVC>(self()));
    for (size_t i = 0; i < shareArray.size(); ++i) {
        const auto& item = shareArray[i];
        std::string name;
        uikit::ImagePtr picture;
        if (auto d = std::dynamic_pointer_cast<VqDoc>(item)) {
            name = d->name();
            picture = uikit::Image::fromCoreImage(d->docImage());
        } else if (auto f = std::dynamic_pointer_cast<VqFolder>(item)) {
            name = f->name();
            const bool full = !f->sub_folder().empty() || !f->folder_doc().empty();
            picture = uikit::Image::named(full ? "folder_normal" : "folder_nothing");
        } else if (auto p = std::dynamic_pointer_cast<VqFile>(item)) {
            picture = uikit::Image::fromCoreImage(p->fileImage());
        }
        auto tile = makeButton(isPage ? "" : name, "tile_" + std::to_string(i));
        if (picture) tile->setBackgroundImage(picture);
        tile->layer().borderWidth = isPage ? 0.5 : 0.6;
        tile->layer().borderColor = Color::rgb255(isPage ? 208 : 194, isPage ? 208 : 194, isPage ? 208 : 194);
        tile->setSelected(isTicked(item));
        tile->setImage(uikit::Image::named(isTicked(item) ? "page_checkbox_seleted" : "page_checkbox"));
        tile->addAction(uikit::ControlEventTouchUpInside, [weak, i](uikit::Control&) {
            if (auto s = weak.lock()) s->tileTapped(i);
        });
        list.push_back(tile);
        panel->addSubview(tile);
    }
    view()->setNeedsLayout();
}

void VQShareVC::tileTapped(size_t index) {
    if (index >= shareArray.size()) return;
    const auto& item = shareArray[index];
    auto it = std::find(selectArray.begin(), selectArray.end(), item);
    if (it != selectArray.end()) selectArray.erase(it);
    else selectArray.push_back(item);
    auto& list = isEmail ? emailTiles : tiles;
    if (index < list.size()) {
        list[index]->setSelected(isTicked(item));
        list[index]->setImage(uikit::Image::named(isTicked(item) ? "page_checkbox_seleted" : "page_checkbox"));
    }
    hadChangeSelect = true;
    setUpButtonType();
}

void VQShareVC::setUpButtonType() {
    ShareRuleInput in;
    for (auto& item : selectArray) {
        if (std::dynamic_pointer_cast<VqFile>(item)) ++in.pages;
        else if (std::dynamic_pointer_cast<VqDoc>(item)) ++in.docs;
        else if (std::dynamic_pointer_cast<VqFolder>(item)) ++in.folders;
    }
    in.zipOn = compressSwitchBtn && compressSwitchBtn->isOn();
    in.isEmail = isEmail;
    in.isPage = isPage;
    in.format = selectFormatStyle;
    in.systemMajorVersion = gSystemMajor;
    // The zip switch is forced first so that the delivery rules see it on.
    if (in.folders > 0 && !isEmail && compressSwitchBtn) {
        compressSwitchBtn->setOn(true);
        in.zipOn = true;
    }
    auto s = shareButtonRules(in);
    dim(emailBtn, s.email);
    dim(printBtn, s.print);
    dim(faxBtn, s.fax);
    dim(moreBtn, s.more);
    dim(saveBtn, s.save);
    if (isEmail) dim(sendBtn, s.send);
    (isEmail ? emailSelectCount : selectCount)->setText(shareSummary(in.pages, in.docs, in.folders));
    auto zip = isEmail ? emailcompressSwitchBtn : compressSwitchBtn;
    if (s.zipForcedOn) zip->setOn(true);
    dim(zip, s.zipEnabled);
}

void VQShareVC::compressSwitchBtnAction() { setUpButtonType(); }

void VQShareVC::showSizes(const std::string& origin, const std::string& medium, const std::string& small) {
    const std::string texts[] = {origin, medium, small};
    for (int i = 0; i < 3 && i < static_cast<int>(sizeRows.size()); ++i)
        sizeRows[i]->setTitle(texts[i].empty() ? localizedText(kSizeKeys[i])
                                               : localizedText(kSizeKeys[i]) + " (" + texts[i] + ")");
}

void VQShareVC::CalculateSize() {
    shouldShowCompress = false;
    estimateFinished_ = false;
    auto weak = std::weak_ptr<VQShareVC>(std::static_pointer_cast<VQShareVC>(self()));
    estimate.start(VQShareEstimate::snapshot(selectArray), [weak](const ShareEstimateSums& sums) {
        auto s = weak.lock();
        if (!s) return;
        s->originSize = sums.originSize;
        s->mediumSize = sums.mediumSize;
        s->smallSize = sums.smallSize;
        s->estimateFinished_ = true;
        s->showSizes(VQString::sizeFormat(sums.originSize), VQString::sizeFormat(sums.mediumSize),
                     VQString::sizeFormat(sums.smallSize));
        s->showHintIfDue(false);
    });
}

void VQShareVC::showHintIfDue(bool fromPanelClose) {
    if (!isEmail || !estimateFinished_ || originSize < 10000000 || !emailcompressSwitchBtn->isUserInteractionEnabled())
        return;
    if (fromPanelClose) {
        if (!shouldShowCompress) return;
        shouldShowCompress = false;
    } else if (optionsOpen_) {
        shouldShowCompress = true;
        return;
    }
    uikit::ProgressHUD::shared().showInfo(localizedText("title_Compressed"));
    uikit::ProgressHUD::shared().dismissWithDelay(3);
}

void VQShareVC::applyChoicesToViews() {
    for (int i = 0; i < 3 && i < static_cast<int>(sizeRows.size()); ++i) {
        sizeRows[i]->setSelected(static_cast<std::uint64_t>(i) == selectSizeStyle);
        sizeRows[i]->setTitleColor(static_cast<std::uint64_t>(i) == selectSizeStyle ? VQColor::VQMainColor()
                                                                                   : VQColor::VQTextColor());
    }
    pdfBtn->setSelected(selectFormatStyle == 0);
    jpegBtn->setSelected(selectFormatStyle == 1);
    pdfBtn->setTitleColor(selectFormatStyle == 0 ? VQColor::VQMainColor() : VQColor::VQTextColor());
    jpegBtn->setTitleColor(selectFormatStyle == 1 ? VQColor::VQMainColor() : VQColor::VQTextColor());
    for (size_t i = 0; i < chips.size(); ++i) {
        const bool on = selectFormatStyle == 0 && i == selectPageStyle;
        chips[i]->setSelected(on);
        chips[i]->setBackgroundColor(on ? VQColor::VQMainColor() : Color::clear());
        chips[i]->setTitleColor(on ? Color::white() : Color::black());
    }
    if (selectFormatStyle == 1) {
        if (!chipCover->superview()) optionsView->addSubview(chipCover);
    } else {
        chipCover->removeFromSuperview();
    }
}

void VQShareVC::optionsAction() {
    if (hadChangeSelect) {
        CalculateSize();
        hadChangeSelect = false;
    }
    savedFormat_ = selectFormatStyle;
    savedPage_ = selectPageStyle;
    savedSize_ = selectSizeStyle;
    optionsOpen_ = true;
    view()->addSubview(optionsView);
    applyChoicesToViews();
    view()->setNeedsLayout();
}

void VQShareVC::formatAction(std::uint64_t format) {
    selectFormatStyle = format;
    applyChoicesToViews();
}

void VQShareVC::sizeAction(int tag) {
    const auto size = static_cast<std::uint64_t>(tag - 2000);
    if (size > 2 || size == selectSizeStyle) return;
    selectSizeStyle = size;
    applyChoicesToViews();
}

void VQShareVC::chooseChip(std::uint64_t index) {
    if (index > 5 || selectFormatStyle != 0 || index == selectPageStyle) return;
    selectPageStyle = index;
    applyChoicesToViews();
}

void VQShareVC::doneBtnAction() {
    (isEmail ? emailoptionsValue : optionsValue)->setText(shareOptionsLine(selectFormatStyle, selectPageStyle, selectSizeStyle));
    optionsOpen_ = false;
    optionsView->removeFromSuperview();
    showHintIfDue(true);
    setUpButtonType();
}

void VQShareVC::optionsCancelAction() {
    selectFormatStyle = savedFormat_;
    selectPageStyle = savedPage_;
    selectSizeStyle = savedSize_;
    optionsOpen_ = false;
    optionsView->removeFromSuperview();
    showHintIfDue(true);
}

void VQShareVC::cancelAction() {
    if (optionsOpen_) {
        optionsCancelAction();
        return;
    }
    std::error_code ec;
    std::filesystem::remove(VQUserClass::shareZIPPath(), ec);
    estimate.stop();
    dismiss(false);
}

std::string VQShareVC::mailSubject() const {
    return localizedText("app_Name") + VQString::stringFromDate(foundation::Clock::now(), "yyyy/MM/dd") +
           (selectFormatStyle == 1 ? "-JPEG" : "-PDF");
}

namespace {

uikit::ViewControllerPtr makeShare(const VQScreenMakers::Args& args) {
    auto get = [&](const char* key) {
        auto it = args.find(key);
        return it == args.end() ? foundation::Value() : it->second;
    };
    auto items = [](const foundation::Value& v) {
        std::vector<std::shared_ptr<coredata::ManagedObject>> out;
        for (auto& item : v.array())
            if (auto o = std::dynamic_pointer_cast<coredata::ManagedObject>(item.object())) out.push_back(o);
        return out;
    };
    auto layout = get("layout").asString();
    auto vc = std::make_shared<VQShareVC>(layout.empty() ? "VQShareVC" : layout);
    vc->shareArray = items(get("shareArray"));
    vc->selectArray = items(get("selectArray"));
    vc->isEmail = get("isEmail").asBool();
    vc->isPage = get("isPage").asBool();
    if (get("currentIndex").isNumber()) vc->currentIndex = get("currentIndex").asInt();
    return vc;
}

}  // namespace

void installExportScreens() { VQScreenMakers::set("VQShareVC", makeShare); }
