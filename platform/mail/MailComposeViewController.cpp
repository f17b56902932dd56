/*
 * Runs the mail composer, from the app's message to an .eml file and one report of how it ended.
 * The controller keeps the message as the app set it; the screen's fields hold what the user makes
 * of it, and the two are compared to tell whether anything was edited. Setters may come before the
 * view is loaded: the fields are filled from the message at loading, and again by later setters of
 * what they show. Send, Save Draft and Cancel all end in finish(), which reports only the first
 * outcome.
 */
#include "platform/mail/MailComposeViewController.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Handoff.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SystemStrings.h"
#include "platform/mail/Addresses.h"
#include "platform/uikit/AlertController.h"

namespace mail {
namespace {

// Guards gOutbox, which the static setter and getter may reach from different threads.
std::mutex gOutboxMutex;
std::filesystem::path gOutbox;

// The To field's text for a list of recipients. refresh() shows it and isEdited() compares with
// it, so both must use this one form, or an untouched mail would look edited.
std::string joined(const std::vector<std::string>& list) {
    std::string s;
    for (const auto& a : list) s += (s.empty() ? "" : ", ") + a;
    return s;
}

const uikit::Color kLabelGrey = uikit::Color::rgb255(142, 142, 147);
const uikit::Color kRuleGrey = uikit::Color::rgb255(216, 216, 220);
constexpr double kRowHeight = 44, kMargin = 16;

}  // namespace

void MailComposeScreen::loadView() {
    auto v = std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds());
    v->setBackgroundColor(uikit::Color::white());
    setView(v);
}

void MailComposeScreen::viewDidLoad() {
    // The composer is the system's: its texts in the device's language.
    setTitle(foundation::systemText("Compose"));
    navigationItem().title = foundation::systemText("Compose");
    // Creates one labelled row and stores its views in the screen's members; they get their frames
    // in viewDidLayoutSubviews().
    auto makeRow = [&](const std::string& title, const std::string& id, std::shared_ptr<uikit::Label>& label,
                       std::shared_ptr<uikit::TextField>& field, std::shared_ptr<uikit::View>& rule) {
        label = std::make_shared<uikit::Label>();
        label->setText(title);
        label->setFont(uikit::Font::system(16));
        label->setTextColor(kLabelGrey);
        view()->addSubview(label);
        field = std::make_shared<uikit::TextField>();
        field->accessibilityIdentifier = id;
        field->font = uikit::Font::system(16);
        view()->addSubview(field);
        rule = std::make_shared<uikit::View>();
        rule->setBackgroundColor(kRuleGrey);
        view()->addSubview(rule);
    };
    makeRow(foundation::systemText("To:"), "mailTo", toLabel, toField, toRule);
    makeRow(foundation::systemText("Subject:"), "mailSubject", subjectLabel, subjectField, subjectRule);
    bodyView = std::make_shared<uikit::TextView>();
    bodyView->font = uikit::Font::system(16);
    bodyView->accessibilityIdentifier = "mailBody";
    view()->addSubview(bodyView);
    attachmentsRule = std::make_shared<uikit::View>();
    attachmentsRule->setBackgroundColor(kRuleGrey);
    view()->addSubview(attachmentsRule);
    attachmentsView = std::make_shared<uikit::ScrollView>();
    attachmentsView->accessibilityIdentifier = "mailAttachments";
    view()->addSubview(attachmentsView);
    attachmentsLabel = std::make_shared<uikit::Label>();
    attachmentsLabel->numberOfLines = 0;
    attachmentsLabel->setFont(uikit::Font::system(13));
    attachmentsLabel->setTextColor(uikit::Color::rgb255(120, 120, 120));
    attachmentsView->addSubview(attachmentsLabel);

    // The buttons and the To field belong to the screen and keep these closures, so a strong
    // pointer to the screen in them would be a cycle that never frees it.
    std::weak_ptr<MailComposeScreen> weak = std::static_pointer_cast<MailComposeScreen>(self());
    auto cancel = uikit::BarButtonItem::withTitle(foundation::systemText("Cancel"), [weak] {
        if (auto s = weak.lock())
            if (auto o = s->owner.lock()) o->cancel();
    });
    auto send = uikit::BarButtonItem::withTitle(foundation::systemText("Send"), [weak] {
        if (auto s = weak.lock())
            if (auto o = s->owner.lock()) o->send();
    });
    // Kept so that recipientsChanged() can switch the button on and off.
    sendItem = send;
    navigationItem().setLeftBarButtonItem(cancel);
    navigationItem().setRightBarButtonItem(send);
    toField->textDidChange = [weak](uikit::TextField&) {
        if (auto s = weak.lock()) s->recipientsChanged();
    };
    // Brings in what the app set before the view was loaded, when refresh() had no fields to fill.
    if (auto o = owner.lock()) o->refresh();
    // Sets the button's first state even when the owner is gone and refresh() did not run.
    recipientsChanged();
}

void MailComposeScreen::recipientsChanged() {
    // Counts pieces, not valid addresses: "ann" enables Send and is refused only on sending, while
    // " , ; " leaves it disabled.
    const bool any = !splitRecipients(toField->text()).empty();
    // This runs at every change of the text, so the bar is updated only when the state really
    // changes.
    if (!sendItem || sendItem->enabled == any) return;
    sendItem->enabled = any;
    if (auto* nav = navigationController()) nav->updateNavigationBar();
}

void MailComposeScreen::viewDidAppear(bool animated) {
    uikit::ViewController::viewDidAppear(animated);
    // exchange returns the old value, so only the first appearance sets the focus; later ones
    // leave the caret where the user had it.
    if (std::exchange(opened_, true)) return;
    if (splitRecipients(toField->text()).empty()) {
        toField->becomeFirstResponder();
    } else if (bodyView->becomeFirstResponder()) {
        bodyView->setCaret(0);
    }
}

// Places everything from the outside in: the two rows from the top, the attachment list from the
// bottom, then the body in what is left. refresh() asks for a new layout because the list's height
// depends on the attachment names.
void MailComposeScreen::viewDidLayoutSubviews() {
    const uikit::Rect b = view()->bounds();
    const double w = b.width();
    const auto safe = view()->safeAreaInsets();
    double y = safe.top + 44;  // under the navigation bar
    // A row: its label as wide as its text, the field taking the rest.
    auto row = [&](uikit::Label& label, uikit::TextField& field, uikit::View& rule) {
        // Rounded up with a point to spare, so that the label's text is not cut. A text 23.4 wide
        // gives 25, so the field starts at 16 + 25 + 6 = 47 and on a screen 320 wide is 257 wide.
        const double labelWidth =
            std::ceil(uikit::boundingRect(label.text(), label.font(), {w, kRowHeight}, 1).width) + 1;
        label.setFrame({kMargin, y, labelWidth, kRowHeight});
        const double x = kMargin + labelWidth + 6;
        field.setFrame({x, y, std::max(0.0, w - kMargin - x), kRowHeight});
        rule.setFrame({kMargin, y + kRowHeight, w - kMargin, 0.5});
        y += kRowHeight + 1;
    };
    row(*toLabel, *toField, *toRule);
    row(*subjectLabel, *subjectField, *subjectRule);
    // The attachments at the bottom, all their names in view up to a third
    // of the screen; beyond that their list scrolls.
    const bool attached = !attachmentsLabel->text().empty();
    const double textWidth = w - 2 * kMargin;
    const double namesHeight =
        attached ? std::ceil(uikit::boundingRect(attachmentsLabel->text(), attachmentsLabel->font(), {textWidth, 0}).height) + 1
                 : 0;
    // The 16 is the space of 8 above and below the names. On a screen 568 high the limit is 189:
    // names 32 high give a list of 48, names 400 high give 189 and scroll through 416.
    const double listHeight = attached ? std::min(namesHeight + 16, std::floor(b.height() / 3)) : 0;
    // Without attachments the height is 0, so this is the bottom of the safe area and the body
    // reaches down to it.
    const double listTop = b.height() - safe.bottom - listHeight;
    attachmentsView->setHidden(!attached);
    attachmentsRule->setHidden(!attached);
    attachmentsView->setFrame({0, listTop, w, listHeight});
    attachmentsRule->setFrame({kMargin, listTop - 0.5, w - kMargin, 0.5});
    attachmentsLabel->setFrame({kMargin, 8, textWidth, namesHeight});
    attachmentsView->setContentSize({w, namesHeight + 16});
    // The body between them; its text lines up with the fields'.
    const double inset = bodyView->textContainerInset.left;
    // The frame starts left of the margin by the text's own inset: an inset of 5 puts it at 11 and
    // the text at 16. The 8 is a gap of 4 above and below; a screen too short for a body gives
    // height 0, not a negative one.
    bodyView->setFrame({kMargin - inset, y + 4, w - 2 * (kMargin - inset), std::max(0.0, listTop - y - 8)});
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make() {
    // The constructor is private, so make_shared cannot reach it. The screen's link back needs a
    // finished shared pointer and is therefore set here; it is weak because the controller owns
    // the screen.
    std::shared_ptr<MailComposeViewController> c(new MailComposeViewController());
    c->screen_->owner = c;
    return c;
}

MailComposeViewController::MailComposeViewController()
    : uikit::NavigationController(std::make_shared<MailComposeScreen>()) {
    // The base class is built before the members, so the screen is created for it and then fetched
    // back from its stack.
    screen_ = std::static_pointer_cast<MailComposeScreen>(viewControllers().front());
}

void MailComposeViewController::setOutbox(std::filesystem::path folder) {
    std::lock_guard lock(gOutboxMutex);
    gOutbox = std::move(folder);
}

std::filesystem::path MailComposeViewController::outbox() {
    std::lock_guard lock(gOutboxMutex);
    // Returns a copy made under the lock. Setting an empty path brings back the app's own folder.
    return gOutbox.empty() ? foundation::AppPaths::outbox() : gOutbox;
}

void MailComposeViewController::setToRecipients(std::vector<std::string> to) { message_.to = std::move(to); refresh(); }
// Cc and Bcc have no field on the screen, so there is nothing to refresh; they go out from
// message_ as set.
void MailComposeViewController::setCcRecipients(std::vector<std::string> cc) { message_.cc = std::move(cc); }
void MailComposeViewController::setBccRecipients(std::vector<std::string> bcc) { message_.bcc = std::move(bcc); }
void MailComposeViewController::setSubject(const std::string& subject) { message_.subject = subject; refresh(); }
void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    message_.body = body;
    message_.bodyIsHTML = isHTML;
    refresh();
}
void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, const std::string& mimeType,
                                                  const std::string& fileName) {
    message_.attachments.push_back({std::move(data), mimeType, fileName});
    refresh();
}

// Copies message_ into the fields, replacing whatever is typed there, so the app should set the
// mail up before the user starts editing.
void MailComposeViewController::refresh() {
    // The view exists from loadView() on, but its fields only from viewDidLoad(), so both are
    // tested.
    if (!screen_ || !screen_->isViewLoaded() || !screen_->toField) return;
    screen_->toField->setText(joined(message_.to));
    screen_->subjectField->setText(message_.subject);
    // The message the user sends: typing starts before what the app wrote.
    screen_->bodyView->setText(message_.body);
    screen_->bodyView->setCaret(0);
    std::string names;
    for (const auto& a : message_.attachments) names += (names.empty() ? "" : "\n") + a.fileName;
    screen_->attachmentsLabel->setUserText(names);
    screen_->recipientsChanged();
    screen_->view()->setNeedsLayout();
}

// Follows setOutbox(): an outbox of "/data/Outbox" gives "/data/Drafts".
std::filesystem::path MailComposeViewController::drafts() { return outbox().parent_path() / "Drafts"; }

Message MailComposeViewController::shownMessage() const {
    // Starts from the app's message, so that Cc, Bcc, the attachments and the HTML flag, which the
    // screen does not edit, are kept.
    Message m = message_;
    if (screen_ && screen_->isViewLoaded() && screen_->toField) {
        m.to = splitRecipients(screen_->toField->text());
        m.subject = screen_->subjectField->text();
        m.body = screen_->bodyView->text();
    }
    return m;
}

bool MailComposeViewController::isEdited() const {
    // Without fields the user cannot have changed anything, so Cancel ends at once.
    if (!screen_ || !screen_->isViewLoaded() || !screen_->toField) return false;
    // Compares exact text, so even an added space in the To field counts as an edit.
    return screen_->toField->text() != joined(message_.to) || screen_->subjectField->text() != message_.subject ||
           screen_->bodyView->text() != message_.body;
}

void MailComposeViewController::cancel() {
    // While the question is still up, a second Cancel or Escape does not put another on top of it.
    if (finished_ || !cancelQuestion.expired()) return;
    if (!isEdited()) return finish(MailComposeResult::Cancelled, "");
    // What the user wrote is not thrown away on one tap.
    auto sheet = std::make_shared<uikit::AlertController>("", "", uikit::AlertController::Style::ActionSheet);
    // Held weakly, so that an open question does not keep the composer alive; a button pressed
    // after the composer is gone does nothing.
    std::weak_ptr<MailComposeViewController> weak = std::static_pointer_cast<MailComposeViewController>(self());
    sheet->addAction(foundation::systemText("Mail_DeleteDraft"), uikit::AlertAction::Style::Destructive,
                     [weak](uikit::AlertAction&) {
                         if (auto me = weak.lock()) me->finish(MailComposeResult::Cancelled, "");
                     });
    sheet->addAction(foundation::systemText("Mail_SaveDraft"), uikit::AlertAction::Style::Default,
                     [weak](uikit::AlertAction&) {
                         if (auto me = weak.lock()) me->saveDraft();
                     });
    // Has no handler: the sheet closes and the mail stays as typed.
    sheet->addAction(foundation::systemText("Cancel"), uikit::AlertAction::Style::Cancel);
    // A sheet above the keyboard on every device: a menu hanging from the
    // Cancel button would cover the field being typed into.
    cancelQuestion = sheet;
    present(sheet, true);
}

bool MailComposeViewController::cancelKey() {
    cancel();
    // True even when cancel() did nothing because a question is open or the composer has finished.
    return true;
}

void MailComposeViewController::saveDraft() {
    if (finished_) return;
    std::string error;
    // Recipients are not checked here, unlike in send(): a draft may hold an unfinished address.
    auto path = writeEml(shownMessage(), drafts(), &error);
    if (!path) {
        foundation::Log("Draft could not be written: " + error);
        finish(MailComposeResult::Failed, error);
        return;
    }
    finish(MailComposeResult::Saved, "");
}

// Checks come before any change: recipients first, then the account, then the file is written. A
// refused recipient leaves the composer open; a missing account or a failed write ends it as
// Failed.
void MailComposeViewController::send() {
    if (finished_) return;
    // What the screen shows is what goes out.
    if (screen_ && screen_->toField) {
        auto to = splitRecipients(screen_->toField->text());
        // The disabled button does not stop a direct call, so the empty list is tested here too.
        if (to.empty()) return;  // Send is disabled: nobody to send to
        for (const auto& r : to)
            if (!isMailAddress(r)) return refuse(r);
        // Replaced only after every recipient has passed. Taken earlier, a refused Send would make
        // the typed text the new starting point, and Cancel would then drop it without asking.
        message_ = shownMessage();
    }
    if (!MailAccount::canSendMail()) {
        finish(MailComposeResult::Failed, "no mail account");
        return;
    }
    std::string error;
    auto path = writeEml(message_, outbox(), &error);
    if (!path) {
        foundation::Log("Mail could not be written: " + error);
        finish(MailComposeResult::Failed, error);
        return;
    }
    // Stored before finish(), so that the delegate can already read sentFile() when it hears of
    // the result.
    sentFile_ = *path;
    foundation::noteHandoff("mail " + sentFile_.string());
    finish(MailComposeResult::Sent, "");
}

void MailComposeViewController::refuse(const std::string& recipient) {
    std::string message = foundation::systemText("Mail_InvalidAddress");
    // The translated text marks the place of the address with "%@"; a text without the mark is
    // shown as it is.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, recipient);
    auto alert = std::make_shared<uikit::AlertController>(foundation::systemText("Mail_InvalidAddressTitle"), message,
                                                          uikit::AlertController::Style::Alert);
    alert->messageUserParts = {recipient};
    alert->addAction(foundation::systemText("OK"), uikit::AlertAction::Style::Cancel);
    refusal = alert;
    // finished_ stays false, so the user can correct the address and send again. The screen must
    // exist, which send() has tested before calling.
    screen_->present(alert, true);
}

void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
    if (finished_) return;
    // Set before the callbacks, so that a cancel() or send() called from one of them does nothing.
    finished_ = true;
    // A callback may release the last pointer to the composer; this one keeps it alive until both
    // have returned.
    auto keep = std::static_pointer_cast<MailComposeViewController>(self());
    if (auto d = mailComposeDelegate.lock()) d->mailComposeControllerDidFinish(*this, result, error);
    // With both set, both are told, the delegate first. Closing the composer is left to them, as
    // nothing here dismisses it.
    if (onFinish) onFinish(*this, result, error);
}

}  // namespace mail
