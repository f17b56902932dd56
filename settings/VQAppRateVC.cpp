/*
 * Decides whether the rating prompt is due and runs it as a white card over the current screen.
 * loadView builds the card invisible, viewDidLoad wires the buttons, and viewDidAppear fades the
 * card in and fills in the texts, which triggers a second layout with the real titles. Both the
 * rate and the feedback path end in cancelAction, which fades the card out and then dismisses the
 * controller.
 */
#include "settings/VQAppRateVC.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Window.h"
#include "platform/web/URLOpener.h"
#include "settings/SettingsCommon.h"
#include "settings/VQFeedbackMail.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"
#include "store/VQUserDefaults.h"

using uikit::Color;

// The count must be exactly 2: at 1 or 3 nothing is shown. "rateisEnd" is tested for presence, not
// for its value, and is stored before presenting, so a later call returns false.
bool VQAppRateVC::presentIfDue() {
    if (VQUserDefaults::GetDataforKey("NewDocsCount").asInt() != 2) return false;
    if (VQUserDefaults::HasDataforkey("rateisEnd")) return false;
    VQUserDefaults::SaveData(foundation::Value(true), "rateisEnd");
    auto* window = uikit::Application::shared().keyWindow();
    if (!window || !window->rootViewController()) return false;
    auto prompt = std::make_shared<VQAppRateVC>();
    // This style keeps the screen below in place, visible through the clear and later dimmed
    // background. Presenting is not animated because the prompt does its own fade.
    prompt->modalPresentationStyle = uikit::ModalPresentationStyle::OverFullScreen;
    window->rootViewController()->present(prompt, false);
    return true;
}

void VQAppRateVC::loadView() {
    const auto bounds = uikit::DeviceProfile::current().screenBounds();
    auto v = std::make_shared<uikit::View>(bounds);
    contentView = std::make_shared<uikit::View>(uikit::Rect{0, 0, contentWidth, 260});
    contentView->setBackgroundColor(Color::white());
    contentView->layer().cornerRadius = 12;
    // Starts invisible; viewDidAppear animates it to 1.
    contentView->setAlpha(0);
    titleLbl = std::make_shared<uikit::Label>();
    titleLbl->setFont(uikit::Font::boldSystem(20));
    titleLbl->textAlignment = uikit::TextAlignment::Center;
    subtitleLbl = std::make_shared<uikit::Label>();
    subtitleLbl->setFont(uikit::Font::system(15));
    subtitleLbl->numberOfLines = 0;
    subtitleLbl->textAlignment = uikit::TextAlignment::Center;
    subtitleLbl->setTextColor(Color::rgb255(102, 102, 102));
    cancelBtn = std::make_shared<uikit::Button>();
    cancelBtn->setImage(uikit::Image::named("rate_close"));
    cancelBtn->accessibilityIdentifier = "cancelBtn";
    feedbackBtn = std::make_shared<uikit::Button>();
    feedbackBtn->setTitleColor(VQColor::VQMainColor());
    rateBtn = std::make_shared<uikit::Button>();
    rateBtn->setBackgroundColor(VQColor::VQMainColor());
    rateBtn->setTitleColor(Color::white());
    for (auto view : std::initializer_list<uikit::ViewPtr>{titleLbl, subtitleLbl, cancelBtn, feedbackBtn, rateBtn})
        contentView->addSubview(view);
    v->addSubview(contentView);
    setView(v);
}

void VQAppRateVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::clear());
    std::weak_ptr<VQAppRateVC> weak = std::static_pointer_cast<VQAppRateVC>(self());
    cancelBtn->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control&) {
        if (auto s = weak.lock()) s->cancelAction();
    });
    feedbackBtn->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control&) {
        if (auto s = weak.lock()) s->feedbackAction();
    });
    rateBtn->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control&) {
        if (auto s = weak.lock()) s->rateAction();
    });
    keyControls = {cancelBtn, rateBtn};
}

void VQAppRateVC::viewDidLayoutSubviews() {
    // The card's width is settled at the first layout only. A phone leaves 32 points on each side,
    // so a 375-point screen gives 311; a pad keeps the default of 311.
    if (!laidOut_) {
        laidOut_ = true;
        if (!settings::isPad()) contentWidth = view()->bounds().width() - 64;
    }
    const auto b = view()->bounds();
    // The 48 points are two 16-point margins and a 16-point gap. With w = 311, half is 131.5, so a
    // title may be at most 107.5 points wide once the 24 points of padding are counted.
    const double w = contentWidth, half = (w - 48) / 2;
    // The two buttons sit side by side when both titles fit with room to
    // spare inside their rounded borders; else they stack and the card grows.
    auto fits = [half](const std::shared_ptr<uikit::Button>& btn) {
        return uikit::boundingRect(btn->currentTitle(), btn->titleLabel()->font(), {0, 0}, 1).width + 24 <= half;
    };
    const bool sideBySide = fits(feedbackBtn) && fits(rateBtn);
    // The extra 44 points are one 36-point button and an 8-point gap, so the space under the
    // lowest button is 28 points either way: 260 - 232 or 304 - 276.
    const double h = sideBySide ? 260 : 304;
    contentView->setFrame({(b.width() - w) / 2, (b.height() - h) / 2, w, h});
    cancelBtn->setFrame({w - 40, 8, 32, 32});
    titleLbl->setFrame({16, 40, w - 32, 28});
    subtitleLbl->setFrame({16, 76, w - 32, 60});
    if (sideBySide) {
        feedbackBtn->setFrame({16, 196, half, 36});
        // 32 + half is the left margin, the first button and the gap: at w = 311 it starts at
        // 163.5 and ends at 295, leaving 16 on the right.
        rateBtn->setFrame({32 + half, 196, half, 36});
    } else {
        rateBtn->setFrame({16, 196, w - 32, 36});
        feedbackBtn->setFrame({16, 240, w - 32, 36});
    }
}

void VQAppRateVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    feedbackBtn->layer().cornerRadius = 18;
    feedbackBtn->setClipsToBounds(true);
    feedbackBtn->layer().borderWidth = 1;
    feedbackBtn->layer().borderColor = VQColor::VQMainColor();
    rateBtn->layer().cornerRadius = 18;
    rateBtn->setClipsToBounds(true);
    uikit::View::animate(0.3, [&] {
        view()->setBackgroundColor(Color::black().withAlpha(0.2));
        contentView->setAlpha(1);
    });
    // The titles arrive only now, after a layout that measured empty buttons. The setNeedsLayout
    // below makes viewDidLayoutSubviews choose again between one row and two.
    titleLbl->setText(localizedText("rate_Title"));
    subtitleLbl->setText(localizedText("rate_Des"));
    feedbackBtn->setTitle(localizedText("rate_Feedback"));
    rateBtn->setTitle(localizedText("rate_Now"));
    view()->setNeedsLayout();
}

// The dismissal waits for the fade to end and is not animated itself, since nothing of the card is
// visible by then.
void VQAppRateVC::cancelAction() {
    std::weak_ptr<VQAppRateVC> weak = std::static_pointer_cast<VQAppRateVC>(self());
    uikit::View::animate(0.3, [&] {
        view()->setBackgroundColor(Color::clear());
        contentView->setAlpha(0);
    }, [weak](bool) {
        if (auto s = weak.lock()) s->dismiss(false);
    });
}

void VQAppRateVC::rateAction() {
    auto url = foundation::Bundle::main().objectForInfoDictionaryKey("AppReviewURL").asString();
    std::weak_ptr<VQAppRateVC> weak = std::static_pointer_cast<VQAppRateVC>(self());
    // The result of opening the page is ignored: the prompt closes either way. The flag is stored
    // outside the weak check, so it is written even if the prompt is already gone.
    web::URLOpener::open(url, [weak](bool) {
        if (auto s = weak.lock()) s->cancelAction();
        VQUserDefaults::SaveData(foundation::Value(true), "rateisEnd");
    });
}

void VQAppRateVC::feedbackAction() {
    std::weak_ptr<VQAppRateVC> weak = std::static_pointer_cast<VQAppRateVC>(self());
    // When the composer can't be shown, present returns false and the callback won't run, so the
    // prompt is closed directly. Otherwise it stays up behind the composer until that has been
    // dismissed.
    if (!feedback::present(*this, [weak](mail::MailComposeResult) {
            if (auto s = weak.lock()) s->cancelAction();
        }))
        cancelAction();
}
