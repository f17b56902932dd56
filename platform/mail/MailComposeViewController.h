#pragma once
// The mail composer screen: a navigation controller whose one screen, titled
// "Compose", shows the labelled To and Subject fields, the body as an
// editable text and the names of the attachments, with Cancel and Send in
// its bar. Send writes what the screen shows as an .eml into the Outbox
// folder (a recipient that is not a mail address is refused first, with a
// message); Cancel, once the user changed the mail, asks whether to delete
// it or save it as a draft (an .eml in the Drafts folder beside the
// Outbox); the delegate then hears how it ended.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mail/MailComposer.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextView.h"

namespace mail {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                                const std::string& error) = 0;
};

// The one screen inside the composer.
class MailComposeScreen : public uikit::ViewController {
public:
    std::string className() const override { return "MailComposeScreen"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Opens editing: the To field while it names nobody, else the body at
    // its start, before the lines the app put there.
    void viewDidAppear(bool animated) override;
    // Send is enabled while To names a recipient.
    void recipientsChanged();
    std::shared_ptr<uikit::Label> toLabel, subjectLabel;
    std::shared_ptr<uikit::TextField> toField, subjectField;
    // The body, edited from its start: the user's words go before the lines
    // the app puts there.
    std::shared_ptr<uikit::TextView> bodyView;
    // Every attachment's name, one a line; the list scrolls when long.
    std::shared_ptr<uikit::ScrollView> attachmentsView;
    std::shared_ptr<uikit::Label> attachmentsLabel;
    std::shared_ptr<uikit::View> toRule, subjectRule, attachmentsRule;
    std::shared_ptr<uikit::BarButtonItem> sendItem;
    std::weak_ptr<MailComposeViewController> owner;

private:
    bool opened_ = false;
};

class MailComposeViewController : public uikit::NavigationController {
public:
    // Use make(): the composer's screen holds a link back to it.
    static std::shared_ptr<MailComposeViewController> make();
    std::string className() const override { return "MFMailComposeViewController"; }

    static bool canSendMail() { return MailAccount::canSendMail(); }
    // Where Send writes (the app's Outbox/ unless set).
    static void setOutbox(std::filesystem::path folder);
    static std::filesystem::path outbox();
    // Where Save Draft writes: "Drafts" beside the outbox.
    static std::filesystem::path drafts();

    std::weak_ptr<MailComposeViewControllerDelegate> mailComposeDelegate;
    // Or, for callers without a delegate object.
    std::function<void(MailComposeViewController&, MailComposeResult, const std::string& error)> onFinish;

    void setToRecipients(std::vector<std::string> to);
    void setCcRecipients(std::vector<std::string> cc);
    void setBccRecipients(std::vector<std::string> bcc);
    void setSubject(const std::string& subject);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(std::vector<std::uint8_t> data, const std::string& mimeType, const std::string& fileName);
    const Message& message() const { return message_; }
    const std::shared_ptr<MailComposeScreen>& screen() const { return screen_; }

    // The bar buttons' actions (also for tests). Send takes the message from
    // the screen's fields; it does nothing while To names nobody, and a
    // recipient that is not a mail address is refused with an alert, the
    // composer staying open. Cancel ends at once while the mail is as the
    // app gave it; once the user changed it, it asks first: Delete Draft,
    // Save Draft, or Cancel (back to the mail).
    void cancel();
    void send();
    // Escape is Cancel.
    bool cancelKey() override;
    // Whether the fields differ from what the app set.
    bool isEdited() const;
    // The alert of the last refused Send, while it shows.
    std::weak_ptr<uikit::ViewController> refusal;
    // The question Cancel asked, while it shows.
    std::weak_ptr<uikit::ViewController> cancelQuestion;
    // The file the last Send wrote.
    const std::filesystem::path& sentFile() const { return sentFile_; }

private:
    MailComposeViewController();
    void finish(MailComposeResult result, const std::string& error);
    void refresh();
    void refuse(const std::string& recipient);
    // The message as the screen shows it.
    Message shownMessage() const;
    void saveDraft();
    friend class MailComposeScreen;
    Message message_;
    std::shared_ptr<MailComposeScreen> screen_;
    std::filesystem::path sentFile_;
    bool finished_ = false;
};

}  // namespace mail
