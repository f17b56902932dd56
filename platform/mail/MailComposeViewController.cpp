#include "platform/mail/MailComposeViewController.h"

#include <mutex>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Handoff.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SystemStrings.h"

namespace mail {
namespace {

std::mutex gOutboxMutex;
std::filesystem::path gOutbox;

std::string joined(const std::vector<std::string>& list) {
    std::string s;
    for (const auto& a : list) s += (s.empty() ? "" : ", ") + a;
    return s;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        auto b = cur.find_first_not_of(" \t");
        auto e = cur.find_last_not_of(" \t");
        if (b != std::string::npos) out.push_back(cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';') flush();
        else cur += c;
    }
    flush();
    return out;
}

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
    auto makeField = [&](const std::string& placeholder, const std::string& id) {
        auto f = std::make_shared<uikit::TextField>();
        f->placeholder = placeholder;
        f->accessibilityIdentifier = id;
        f->font = uikit::Font::system(16);
        view()->addSubview(f);
        return f;
    };
    toField = makeField(foundation::systemText("To:"), "mailTo");
    subjectField = makeField(foundation::systemText("Subject:"), "mailSubject");
    bodyLabel = std::make_shared<uikit::Label>();
    bodyLabel->numberOfLines = 0;
    bodyLabel->setFont(uikit::Font::system(15));
    bodyLabel->accessibilityIdentifier = "mailBody";
    view()->addSubview(bodyLabel);
    attachmentsLabel = std::make_shared<uikit::Label>();
    attachmentsLabel->numberOfLines = 0;
    attachmentsLabel->setFont(uikit::Font::system(13));
    attachmentsLabel->setTextColor(uikit::Color::rgb255(120, 120, 120));
    view()->addSubview(attachmentsLabel);

    std::weak_ptr<MailComposeScreen> weak = std::static_pointer_cast<MailComposeScreen>(self());
    auto cancel = uikit::BarButtonItem::withTitle(foundation::systemText("Cancel"), [weak] {
        if (auto s = weak.lock())
            if (auto o = s->owner.lock()) o->cancel();
    });
    auto send = uikit::BarButtonItem::withTitle(foundation::systemText("Send"), [weak] {
        if (auto s = weak.lock())
            if (auto o = s->owner.lock()) o->send();
    });
    navigationItem().setLeftBarButtonItem(cancel);
    navigationItem().setRightBarButtonItem(send);
    if (auto o = owner.lock()) o->refresh();
}

void MailComposeScreen::viewDidLayoutSubviews() {
    const double w = view()->bounds().width();
    const double top = uikit::DeviceProfile::current().safeAreaInsets.top + 44 + 8;
    toField->setFrame({16, top, w - 32, 36});
    subjectField->setFrame({16, top + 44, w - 32, 36});
    bodyLabel->setFrame({16, top + 96, w - 32, 200});
    attachmentsLabel->setFrame({16, top + 304, w - 32, 60});
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make() {
    std::shared_ptr<MailComposeViewController> c(new MailComposeViewController());
    c->screen_->owner = c;
    return c;
}

MailComposeViewController::MailComposeViewController()
    : uikit::NavigationController(std::make_shared<MailComposeScreen>()) {
    screen_ = std::static_pointer_cast<MailComposeScreen>(viewControllers().front());
}

void MailComposeViewController::setOutbox(std::filesystem::path folder) {
    std::lock_guard lock(gOutboxMutex);
    gOutbox = std::move(folder);
}

std::filesystem::path MailComposeViewController::outbox() {
    std::lock_guard lock(gOutboxMutex);
    return gOutbox.empty() ? foundation::AppPaths::outbox() : gOutbox;
}

void MailComposeViewController::setToRecipients(std::vector<std::string> to) { message_.to = std::move(to); refresh(); }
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

void MailComposeViewController::refresh() {
    if (!screen_ || !screen_->isViewLoaded() || !screen_->toField) return;
    screen_->toField->setText(joined(message_.to));
    screen_->subjectField->setText(message_.subject);
    screen_->bodyLabel->setUserText(message_.body);  // the message the user sends
    std::string names;
    for (const auto& a : message_.attachments) names += (names.empty() ? "" : "\n") + a.fileName;
    screen_->attachmentsLabel->setText(names);
}

void MailComposeViewController::cancel() { finish(MailComposeResult::Cancelled, ""); }

void MailComposeViewController::send() {
    if (finished_) return;
    // What the user typed into the fields is what goes out.
    if (screen_ && screen_->toField) {
        message_.to = split(screen_->toField->text());
        message_.subject = screen_->subjectField->text();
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
    sentFile_ = *path;
    foundation::noteHandoff("mail " + sentFile_.string());
    finish(MailComposeResult::Sent, "");
}

void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
    if (finished_) return;
    finished_ = true;
    auto keep = std::static_pointer_cast<MailComposeViewController>(self());
    if (auto d = mailComposeDelegate.lock()) d->mailComposeControllerDidFinish(*this, result, error);
    if (onFinish) onFinish(*this, result, error);
}

}  // namespace mail
