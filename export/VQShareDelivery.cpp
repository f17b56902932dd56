// The share sheet's deliveries: mail, print, the fax app, the share panel
// ("More") and Save to Photos.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "export/JpegPages.h"
#include "export/UnreadablePages.h"
#include "export/VQShareVC.h"
#include "platform/cloud/Analytics.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Handoff.h"
#include "platform/foundation/Confinement.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/web/URLOpener.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"
#include "store/DataManager.h"
#include "store/Setting.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

#ifndef LUMADOC_FAX_STORE_URL
// A build may define its own address beforehand. faxAction opens this one when no app answers for
// the fax scheme.
#define LUMADOC_FAX_STORE_URL "https://apps.telvora.example/fax"
#endif

namespace {

// The same scheme faxAppPresent asks about, written there in lower case because URL schemes ignore
// case. Change both together, or the check and the opening would concern different apps.
constexpr const char* kFaxURL = "TelvoraShare://";
// The largest staged file handed over whole (mail attachments, print jobs):
// far above any export, below what a machine can hold.
constexpr std::uintmax_t kMaxStagedFileBytes = std::uintmax_t(4) << 30;
// Three states: unset asks the system on each call, while true or false is given back as it
// stands.
std::optional<bool> gFaxPresent;
// Unset means the "Saved" folder under the app's home, chosen in saveToFolder.
std::optional<std::filesystem::path> gSaveFolder;

// What a program run for a delivery did: its output (standard error too
// when asked for) and how it ended, in words for the log.
struct ProgramRun {
    bool succeeded = false;  // started and exited 0
    std::string output;
    std::string ending;  // "exit status 1", "killed by signal 9", "cannot be run: ..."
};

// Compared before a chunk is added, so the text can pass the limit by less than one 4096-byte
// read: with 65,535 bytes held, a full chunk still goes in and makes 69,631.
constexpr size_t kMaxProgramOutput = 64 * 1024;

// Runs the program with these arguments (no shell) and waits.
ProgramRun run(const std::vector<std::string>& argv, bool withErrors = false) {
    ProgramRun result;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile. A stray copy of
    // the write end would hold the pipe open, and the read below would go on waiting after our
    // program had ended.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.ending = std::string("cannot be run: ") + std::strerror(errno);
        return result;
    }
    // -1 in the last place means the program's error output is not collected. A pid of zero or
    // less is treated as a failed start.
    const int pid = foundation::startProgram(argv, fds[1], withErrors ? fds[1] : -1);
    // Kept now because the closes below may change errno before the message is built. Our own
    // write end has to be closed before reading, or end of file would never come.
    const int startError = errno;
    ::close(fds[1]);
    if (pid > 0) {
        char buf[4096];
        ssize_t n;
        // Read to the end, keeping the first 64 KB: a program never waits on a full pipe.
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            if (result.output.size() < kMaxProgramOutput) result.output.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // With nothing started there is no child to wait for, so this returns before waitpid.
    if (pid <= 0) {
        result.ending = std::string("cannot be run: ") + std::strerror(startError);
        return result;
    }
    // Waiting comes after the output has been drained. The other order could hang: a child blocked
    // on a full pipe never exits. The wait also collects the child, so no zombie process is left.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code can be read only when the program ended by itself; after a signal the status
    // holds the signal number instead. Exit code 0 is the one ending that counts as success.
    if (WIFEXITED(status)) {
        result.succeeded = WEXITSTATUS(status) == 0;
        result.ending = "exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        result.ending = "killed by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return result;
}

// Copies src to dir/name through a temporary name in dir and a rename, so a
// file of the same name is replaced whole. The error text, or "".
std::string replaceInto(const std::filesystem::path& src, const std::filesystem::path& dir) {
    std::error_code ec;
    const auto name = src.filename();
    std::random_device rd;
    // The temporary file sits in the target folder so that the rename stays within one file system
    // and swaps the file in one step. The random number keeps two copies of the same name apart:
    // "scan.pdf" might pass through ".scan.pdf.tmp12345".
    const auto tmp = dir / ("." + name.string() + ".tmp" + std::to_string(rd()));
    std::filesystem::copy_file(src, tmp, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return ec.message();
    std::filesystem::rename(tmp, dir / name, ec);
    if (ec) {
        // The removal overwrites ec, so the text returned is made from the file name; ec.message()
        // would describe the removal, not the rename.
        std::filesystem::remove(tmp, ec);
        return "rename failed: " + name.string();
    }
    return "";
}

}  // namespace

// Passing nullopt goes back to asking the system.
void VQShareVC::setFaxAppPresent(std::optional<bool> present) { gFaxPresent = present; }

// Looks for a default handler of the fax scheme. xdg-mime prints the handler's desktop entry, or
// nothing when there is none, so output of blanks alone counts as absent, as does a missing or
// failing xdg-mime. The answer is not kept: without a preset value each call runs the program and
// waits for it.
bool VQShareVC::faxAppPresent() {
    if (gFaxPresent) return *gFaxPresent;
    auto xdgMime = foundation::findOnPath("xdg-mime");
    if (!xdgMime) return false;
    auto query = run({*xdgMime, "query", "default", "x-scheme-handler/telvorashare"});
    return query.succeeded && query.output.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Gives the path only; faxAction creates the folder before copying into it.
std::filesystem::path VQShareVC::faxFolder() { return foundation::AppPaths::shared() / "TelvoraTemp"; }

void VQShareVC::setSaveFolder(std::optional<std::filesystem::path> folder) { gSaveFolder = std::move(folder); }

// Stages the ticked items with the sheet's choices; on failure shows the
// error status and answers false, and the caller delivers nothing.
bool VQShareVC::stageOrFail() {
    // The choices are copied afresh for each delivery, so a change made on the sheet after an
    // earlier one takes effect.
    staging.selectArray = selectArray;
    staging.selectFormatStyle = selectFormatStyle;
    staging.selectPageStyle = selectPageStyle;
    staging.selectSizeStyle = selectSizeStyle;
    // A switch that does not exist counts as off.
    staging.compressSwitchOn = compressSwitchBtn && compressSwitchBtn->isOn();
    staging.emailcompressSwitchOn = emailcompressSwitchBtn && emailcompressSwitchBtn->isOn();
    // Success also requires at least one staged path, so callers can go through AttachmentPath
    // without testing for an empty list.
    if (staging.dealSelectArray() && !staging.AttachmentPath.empty()) return true;
    uikit::ProgressHUD::shared().showError(localizedText("alert_ExportFailed"));
    return false;
}

// The gate in front of btnActions and sendBtnAction. With every page readable, deliver runs before
// this returns; otherwise it runs later from the alert's second button, or not at all after
// Cancel. Callers must therefore put whatever follows inside deliver.
void VQShareVC::whenPagesReadable(std::function<void(VQShareVC&)> deliver) {
    const auto unreadable = unreadablePages(selectArray);
    if (unreadable.empty()) {
        deliver(*this);
        return;
    }
    const std::string pages = describeUnreadablePages(unreadable);
    foundation::Log("Export: pages that cannot be read: " + pages);
    auto alert = std::make_shared<uikit::AlertController>(localizedText("alert_PagesUnreadable"), pages,
                                                          uikit::AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Cancel);
    // The alert's handler holds the sheet weakly: if the sheet is gone when the button is pressed,
    // nothing is delivered.
    auto weak = weakSelf();
    alert->addAction(localizedText("Button_ExportTheRest"), uikit::AlertAction::Style::Default,
                     [weak, deliver](uikit::AlertAction&) {
                         if (auto s = weak.lock()) deliver(*s);
                     });
    present(alert, true);
}

void VQShareVC::btnActions(int tag) {
    whenPagesReadable([tag](VQShareVC& s) { s.deliver(tag); });
}

// Reached from btnActions once whenPagesReadable has let the export go on. A tag outside 1000 to
// 1004 does nothing.
void VQShareVC::deliver(int tag) {
    switch (tag) {
    case 1000: SendMail(); break;
    case 1001: printAction(); break;
    case 1002: faxAction(); break;
    case 1003: openinAction(); break;
    case 1004: saveAction(); break;
    default: break;
    }
}

void VQShareVC::SendMail() {
    // The hint pop-over goes first, or the composer would wait behind it.
    dismissCompressHint();
    // Asked before staging, so no files are prepared for a mail that cannot be written.
    if (!mail::MailComposeViewController::canSendMail()) {
        uikit::ProgressHUD::shared().showError(localizedText("title_LoginEmail"));
        return;
    }
    if (!stageOrFail()) return;
    auto composer = mail::MailComposeViewController::make();
    // The sheet is told of the outcome in mailComposeControllerDidFinish, which also closes the
    // composer.
    composer->mailComposeDelegate = std::static_pointer_cast<VQShareVC>(self());
    composer->setSubject(mailSubject());
    // The user's stored address is filled in only in this mode; otherwise, or without a settings
    // record, the recipients are left to the user.
    if (isEmail)
        if (auto setting = VQUserClass::Setting()) composer->setToRecipients({setting->userEmail()});
    // One type serves all attachments, and either switch outranks the format: format 1 with a
    // switch on is sent as application/zip, with both off as image/jpeg. Any other format without
    // zip is a PDF.
    const bool zip = (compressSwitchBtn && compressSwitchBtn->isOn()) || (emailcompressSwitchBtn && emailcompressSwitchBtn->isOn());
    const std::string type = zip ? "application/zip" : selectFormatStyle == 1 ? "image/jpeg" : "application/pdf";
    for (auto& path : staging.AttachmentPath)
        if (auto data = foundation::files::readBytes(path, kMaxStagedFileBytes))
            composer->addAttachmentData(std::move(*data), type, std::filesystem::path(path).filename().string());
    composer->setMessageBody(localizedText("app_Create"), false);
    present(composer, true);
}

void VQShareVC::mailComposeControllerDidFinish(mail::MailComposeViewController& controller,
                                               mail::MailComposeResult result, const std::string& error) {
    foundation::Log(std::to_string(static_cast<long>(result)) + " " + (error.empty() ? "(null)" : error));
    controller.dismiss(true);
    // Other results close the composer without a message; the log line above records their number.
    if (result == mail::MailComposeResult::Failed)
        uikit::ProgressHUD::shared().showError(localizedText("alert_MailFailed"));
}

void VQShareVC::sendBtnAction() {
    whenPagesReadable([](VQShareVC& s) { s.sendToMyAddress(); });
}

// With an address stored this goes straight to SendMail. Otherwise it asks for one, and SendMail
// follows from the Save button.
void VQShareVC::sendToMyAddress() {
    auto setting = VQUserClass::Setting();
    if (setting && !setting->userEmail().empty()) {
        SendMail();
        return;
    }
    auto alert = std::make_shared<uikit::AlertController>(localizedText("Setting_Emailtome"), "",
                                                          uikit::AlertController::Style::Alert);
    auto cancel = alert->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Cancel);
    cancel->titleColor = uikit::Color{0.2, 0.2, 0.2, 1};
    // The alert owns its actions and they own their handlers, so a strong pointer to the alert in
    // a handler would form a cycle and keep it alive. The sheet is held weakly too, and the
    // handler gives up if either is gone.
    auto weak = std::weak_ptr<VQShareVC>(std::static_pointer_cast<VQShareVC>(self()));
    std::weak_ptr<uikit::AlertController> weakAlert = alert;
    auto save = alert->addAction(localizedText("Button_Save"), uikit::AlertAction::Style::Default,
                                 [weak, weakAlert](uikit::AlertAction&) {
                                     auto s = weak.lock();
                                     auto a = weakAlert.lock();
                                     if (!s || !a || a->textFields().empty()) return;
                                     const std::string text = a->textFields()[0]->text();
                                     // Checked again although the button is enabled only for a
                                     // valid address, so that nothing invalid is stored however
                                     // the handler is reached.
                                     if (text.empty() || !VQString::isValidateEmail(text)) return;
                                     if (auto setting = VQUserClass::Setting()) {
                                         // Stored before SendMail runs, because SendMail reads the
                                         // recipient from the settings and not from this field.
                                         setting->setUserEmail(text);
                                         DataManager::shareInstance()->save();
                                     }
                                     s->SendMail();
                                 });
    // Off at first, since no address has been typed yet. From then on each change to the text sets
    // both the state and the colour.
    save->enabled = false;
    save->titleColor = uikit::Color::gray();
    std::weak_ptr<uikit::AlertAction> weakSave = save;
    alert->addTextField([weakSave, weakAlert](uikit::TextField& field) {
        field.placeholder = localizedText("Setting_EnterEmail");
        field.textDidChange = [weakSave, weakAlert](uikit::TextField& f) {
            auto action = weakSave.lock();
            if (!action) return;
            const bool valid = VQString::isValidateEmail(f.text());
            action->enabled = valid;
            action->titleColor = valid ? VQColor::VQMainColor() : uikit::Color::gray();
            if (auto a = weakAlert.lock()) a->actionDidChange(*action);
        };
    });
    emailAlert = alert;
    // The address field takes the typing at once, as a system alert's does.
    present(alert, true);
    if (!alert->textFields().empty()) alert->textFields()[0]->becomeFirstResponder();
}

void VQShareVC::printAction() {
    // Without a print command nothing can print: said before anything is prepared.
    auto lp = foundation::findOnPath("lp");
    if (!lp) {
        uikit::ProgressHUD::shared().showError(localizedText("alert_PrintUnavailable"));
        return;
    }
    if (!stageOrFail()) return;
    // Gets one entry per staged path, empty ones included, so its positions match AttachmentPath;
    // printable holds just the paths with content.
    staging.AttachmentData.clear();
    std::vector<std::string> printable;
    for (auto& path : staging.AttachmentPath) {
        // A file that gives no bytes at all is treated like an empty one and kept out of the job.
        auto data = foundation::files::readBytes(path, kMaxStagedFileBytes).value_or(std::vector<std::uint8_t>{});
        // Empty items would make an empty job; they are left out.
        if (!data.empty()) printable.push_back(path);
        staging.AttachmentData.push_back(std::move(data));
    }
    if (printable.empty()) {
        uikit::ProgressHUD::shared().showError(localizedText("alert_ExportFailed"));
        return;
    }
    // "--" ends the options, so a path beginning with a dash is still taken as a file. The sides
    // option prints on both sides of the paper, turned along the short edge.
    std::vector<std::string> argv{*lp, "-t", "Lumadoc.pdf", "-o", "sides=two-sided-short-edge", "--"};
    argv.insert(argv.end(), printable.begin(), printable.end());
    std::string line = "print";
    // Starts at 1 to leave out the path of lp, so the note reads the same wherever the command is
    // installed.
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    foundation::noteHandoff(line);
    // Standard error is collected too, since its text goes into the log below. This waits for lp
    // to exit; success means the job was accepted, not that paper has come out.
    auto job = run(argv, true);
    if (job.succeeded) return;
    // The print command's own words, for whoever looks into why.
    std::string said = job.output;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    foundation::Log("Print: " + *lp + " failed (" + job.ending + ")" + (said.empty() ? "" : ": " + said));
    uikit::ProgressHUD::shared().showError(localizedText("alert_PrintFailed"));
}

// The presence check comes before staging, so without the app no export is prepared and the store
// address opens instead.
void VQShareVC::faxAction() {
    staging.AttachmentData.clear();
    if (!faxAppPresent()) {
        cloud::Analytics::logEvent("A_Fax", {{"value", "0"}});
        web::URLOpener::open(LUMADOC_FAX_STORE_URL);
        return;
    }
    cloud::Analytics::logEvent("A_Fax", {{"value", "1"}});
    const auto folder = faxFolder();
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, the copies below fail and
    // report it.
    std::filesystem::create_directories(folder, ec);
    if (!stageOrFail()) return;
    std::string lastError;
    // Goes on after a failure and keeps the latest error; a single one is enough to stop the app
    // from being opened. Copying through replaceInto means the fax app never finds a half-written
    // file under its final name.
    for (auto& path : staging.AttachmentPath)
        if (auto e = replaceInto(path, folder); !e.empty()) lastError = e;
    foundation::Log(lastError.empty() ? "success" : lastError);
    // The fax app would open on files that are not there.
    if (!lastError.empty()) {
        uikit::ProgressHUD::shared().showError(localizedText("alert_ExportFailed"));
        return;
    }
    web::URLOpener::open(kFaxURL);
}

// Stages once, before the panel appears. The three choices then work on the same staged paths and
// do not stage again.
void VQShareVC::openinAction() {
    if (!stageOrFail()) return;
    auto panel = std::make_shared<uikit::AlertController>("", "", uikit::AlertController::Style::ActionSheet);
    // A choice made after the sheet is gone does nothing.
    auto weak = std::weak_ptr<VQShareVC>(std::static_pointer_cast<VQShareVC>(self()));
    panel->addAction(localizedText("share_OpenWith"), uikit::AlertAction::Style::Default, [weak](uikit::AlertAction&) {
        if (auto s = weak.lock()) s->openWithDesktop();
    });
    panel->addAction(localizedText("share_SaveToFolder"), uikit::AlertAction::Style::Default, [weak](uikit::AlertAction&) {
        if (auto s = weak.lock()) s->saveToFolder();
    });
    panel->addAction(localizedText("share_Copy"), uikit::AlertAction::Style::Default, [weak](uikit::AlertAction&) {
        if (auto s = weak.lock()) s->copyToPasteboard();
    });
    panel->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Cancel);
    panel->dismissOnTapOutside = true;
    sharePanel = panel;
    present(panel, true);
}

void VQShareVC::openWithDesktop() {
    for (auto& path : staging.AttachmentPath) web::URLOpener::open("file://" + path);
}

void VQShareVC::saveToFolder() {
    const auto folder = gSaveFolder.value_or(foundation::AppPaths::home() / "Saved");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool failed = false;
    for (auto& path : staging.AttachmentPath) {
        const auto e = replaceInto(path, folder);
        // One failure does not stop the other files. Each gets its own note, and the user sees a
        // single error at the end however many failed.
        failed = failed || !e.empty();
        foundation::noteHandoff("save-to-folder " + (folder / std::filesystem::path(path).filename()).string() + (e.empty() ? "" : " failed"));
    }
    if (failed) uikit::ProgressHUD::shared().showError(localizedText("alert_CopyFailed"));
}

void VQShareVC::copyToPasteboard() {
    std::string text;
    // One file URL per line, each line closed by a newline, the last included.
    for (auto& path : staging.AttachmentPath) text += "file://" + path + "\n";
    uikit::Pasteboard::general().setString(text);
    foundation::noteHandoff("copy " + std::to_string(staging.AttachmentPath.size()) + " file(s)");
}

// Works from the pages' own image files and does not stage, so the sheet's format, page size and
// compression choices play no part.
void VQShareVC::saveAction() {
    // The shown pages of each ticked document in page order, then ticked pages.
    std::vector<std::shared_ptr<VqFile>> pages;
    for (auto& item : selectArray) {
        // Pages that cannot be read were named to the user, who went on without them.
        if (auto d = std::dynamic_pointer_cast<VqDoc>(item)) {
            for (auto& f : d->files())
                if (isPageReadable(*f)) pages.push_back(f);
        } else if (auto f = std::dynamic_pointer_cast<VqFile>(item)) {
            if (isPageReadable(*f)) pages.push_back(f);
        }
    }
    // Each picture's name ends in its place, so the library's names sort as the pages run.
    std::vector<std::pair<std::string, std::string>> images;  // page file, place
    // Paths and places are copied out as plain strings here, so the background task below touches
    // no page records.
    for (auto& page : jpegPages(pages)) images.emplace_back(page.file->fileImagePath(), page.place);
    uikit::ProgressHUD::shared().show();
    // Decoding and encoding run off the main thread to keep the sheet responsive while the
    // progress sign shows.
    foundation::dispatch_async(foundation::globalQueue(), [images] {
        bool ok = true;
        for (auto& [path, place] : images) {
            auto image = coreimage::Image::fromFile(path);
            if (!image) {
                // A picture that does not load marks the whole save as failed, yet the remaining
                // ones are still written.
                ok = false;
                continue;
            }
            std::string error;
            // The place becomes the end of the name: place "2" gives "_2". 0.9 is the JPEG
            // quality.
            if (!photos::PhotoSaver::writeJPEG(image->jpegData(0.9), &error, "_" + place)) ok = false;
        }
        // The progress sign belongs to the interface, so it is changed on the main queue. The one
        // message covers all pictures, and success needs every one of them saved.
        foundation::dispatch_async(foundation::mainQueue(), [ok] {
            uikit::ProgressHUD::shared().dismiss();
            if (ok) uikit::ProgressHUD::shared().showSuccess(localizedText("alert_SavePhotos"));
            else uikit::ProgressHUD::shared().showError(localizedText("alert_SavePhotosFailed"));
        });
    });
}
