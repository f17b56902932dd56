// The share sheet on a seeded library, driven as a user would: options,
// sizes, and every delivery with what it leaves behind (the .eml, the lp
// call, the fax folder, the photo library, handoff.log), and the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>

#include "export/VQShareVC.h"
#include "platform/foundation/Files.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/render/ScriptDriver.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Pasteboard.h"
#include "export/VQCompressVC.h"
#include "export/VQShareCell.h"
#include "platform/web/URLOpener.h"
#include "scripts/tools/SeedLibrary.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQString.h"
#include "tests/shell/ShellTest.h"

namespace {

std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

class ShareSheet : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installExportScreens();
        mail::MailAccount::setCanSendMail(true);
        mail::MailComposeViewController::setOutbox(home.path() / "Outbox");
        web::URLOpener::setLaunchesDesktop(false);
        photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        cloud::Analytics::configure(home.path() / "analytics.log", "APP-1");
        VQShareVC::setFaxAppPresent(false);
        VQShareVC::setSaveFolder(home.path() / "Saved");
        ASSERT_TRUE(launch());
    }
    void TearDown() override {
        driver_.reset();
        // Closing the window can bring the sheet back on screen and start an
        // estimate; it must not outlive the test in the image codecs.
        if (sheet) sheet->estimate.sizer = [](const ShareEstimatePage&, double& m, double& s) { m = s = 0; };
        sheet.reset();
        VQScreenMakers::set("VQShareVC", nullptr);
        VQShareVC::setFaxAppPresent(std::nullopt);
        VQShareVC::setSaveFolder(std::nullopt);
        mail::MailComposeViewController::setOutbox({});
        if (oldPath) setenv("PATH", oldPath->c_str(), 1);
        ShellTest::TearDown();
    }

    // Seeds documents "NAME:PAGES" through the seed tool and answers them by name.
    std::map<std::string, std::shared_ptr<VqDoc>> seed(const std::vector<std::string>& docs) {
        std::vector<std::string> args{"--home", home.path().string()};
        for (auto& d : docs) args.insert(args.end(), {"--doc", d});
        std::string error;
        auto options = seedtool::parse(args, &error);
        EXPECT_TRUE(options) << error;
        std::ostringstream out;
        EXPECT_TRUE(seedtool::run(*options, out, out)) << out.str();
        std::map<std::string, std::shared_ptr<VqDoc>> byName;
        for (auto& o : dm()->dataArrayFromTableName(VqDoc::kEntityName).value_or(coredata::ObjectList{}))
            if (auto d = std::dynamic_pointer_cast<VqDoc>(o)) byName[d->name()] = d;
        return byName;
    }

    // Opens the sheet by its class name, as the document screen does.
    void open(std::vector<std::shared_ptr<coredata::ManagedObject>> items, bool email = false) {
        foundation::Array a;
        for (auto& i : items) a.push_back(foundation::Value(i));
        auto vc = VQScreenMakers::make("VQShareVC", {{"shareArray", foundation::Value(std::move(a))},
                                                     {"isEmail", foundation::Value(email)}});
        sheet = std::dynamic_pointer_cast<VQShareVC>(vc);
        ASSERT_TRUE(sheet);
        window().rootViewController()->present(sheet, false);
        idle();
    }

    render::ScriptDriver& driver() {
        if (!driver_) driver_ = std::make_unique<render::ScriptDriver>(delegate->window, 1);
        return *driver_;
    }
    void step(const std::string& line) {
        auto error = driver().step(line);
        EXPECT_FALSE(error) << line << ": " << error.value_or("");
        idle();
    }
    std::string hudText() {
        idle();
        auto label = uikit::ProgressHUD::shared().statusLabel();
        return label ? label->text() : "";
    }

    // A recording lp on PATH: each call appends its arguments, one a line, then "--end".
    std::filesystem::path recordingLp() {
        auto dir = home.path() / "bin";
        std::filesystem::create_directories(dir);
        auto record = home.path() / "lp-calls.txt";
        std::ofstream(dir / "lp") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << record.string()
                                  << "'; done\necho --end >> '" << record.string() << "'\n";
        std::filesystem::permissions(dir / "lp", std::filesystem::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + *oldPath).c_str(), 1);
        return record;
    }

    std::shared_ptr<VQShareVC> sheet;
    std::unique_ptr<render::ScriptDriver> driver_;
    std::optional<std::string> oldPath;
};

TEST_F(ShareSheet, OpensOnADocumentWithOptionsAndSizes) {
    auto docs = seed({"Invoice:2"});
    open({docs["Invoice"]});
    EXPECT_EQ(sheet->selectArray.size(), 1u);  // no selection given: everything ticked
    EXPECT_EQ(sheet->selectCount->text(), "1 Doc");
    EXPECT_EQ(sheet->optionsValue->text(), "PDF/A4/Original");
    EXPECT_DOUBLE_EQ(sheet->saveBtn->alpha(), 0.4);  // PDF: no Save

    step("tap \"Options\"");
    ASSERT_TRUE(sheet->optionsOpen());
    ASSERT_TRUE(sheet->chipAt(1));
    EXPECT_TRUE(sheet->chipAt(1)->chosen());  // A4, the default page size
    step("tap \"JPEG\"");
    EXPECT_TRUE(sheet->chipCover->superview());
    for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(sheet->chipAt(i)->chosen()) << i;
    step("tap \"Small\"");
    step("tap \"Done\"");
    EXPECT_EQ(sheet->optionsValue->text(), "JPEG/Small");
    EXPECT_DOUBLE_EQ(sheet->saveBtn->alpha(), 1.0);
    step("wait 2");
    EXPECT_GT(sheet->originSize, 0);
    // The sheet draws (LUMADOC_TEST_SHOTS keeps the picture for a look).
    const char* shots = std::getenv("LUMADOC_TEST_SHOTS");
    driver().outputDirectory = shots ? std::filesystem::path(shots) : home.path();
    step("screenshot share_sheet.png");
    EXPECT_TRUE(std::filesystem::exists(driver().outputDirectory / "share_sheet.png"));
    EXPECT_NE(sheet->sizeRows[0]->currentTitle().find("Original ("), std::string::npos);
    EXPECT_NE(sheet->sizeRows[2]->currentTitle().find("Small ("), std::string::npos);

    // Cancel puts back what the choices were when the panel opened.
    sheet->optionsAction();
    sheet->formatAction(0);
    sheet->chooseChip(3);
    sheet->sizeAction(2001);
    sheet->optionsCancelAction();
    EXPECT_EQ(sheet->selectFormatStyle, 1u);
    EXPECT_EQ(sheet->selectPageStyle, 1u);
    EXPECT_EQ(sheet->selectSizeStyle, 2u);

    // Unticking the document dims every delivery and empties the summary.
    sheet->tileTapped(0);
    EXPECT_EQ(sheet->selectCount->text(), "");
    for (auto& b : {sheet->emailBtn, sheet->printBtn, sheet->faxBtn, sheet->moreBtn, sheet->saveBtn})
        EXPECT_DOUBLE_EQ(b->alpha(), 0.4);
}

TEST_F(ShareSheet, FolderTickedForcesZipAndMailsOneZip) {
    seed({});
    auto f = savedFolder("F1", "Work");
    dm()->save();
    auto docs = seed({"Letter:1"});
    const auto before = docs["Letter"]->files().at(0)->fileImagePath();
    docs["Letter"]->setDoc_folder(f);
    docs["Letter"]->setDocFk("F1");
    dm()->save();
    // The page file goes where the moved document keeps its pages.
    const auto after = docs["Letter"]->files().at(0)->fileImagePath();
    std::filesystem::create_directories(std::filesystem::path(after).parent_path());
    std::filesystem::rename(before, after);
    open({f});
    EXPECT_TRUE(sheet->compressSwitchBtn->isOn());
    EXPECT_FALSE(sheet->compressSwitchBtn->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(sheet->faxBtn->alpha(), 0.4);
    EXPECT_DOUBLE_EQ(sheet->printBtn->alpha(), 0.4);
    sheet->btnActions(1000);
    idle();
    auto composer = std::dynamic_pointer_cast<mail::MailComposeViewController>(sheet->presentedViewController());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "Lumadoc_share.zip");
    EXPECT_EQ(composer->message().attachments[0].mimeType, "application/zip");
}

TEST_F(ShareSheet, EmailWritesAnEmlWithThePdf) {
    auto docs = seed({"Invoice:2"});
    open({docs["Invoice"]});
    step("tap \"share_email\"");
    auto composer = std::dynamic_pointer_cast<mail::MailComposeViewController>(sheet->presentedViewController());
    ASSERT_TRUE(composer);
    const auto& m = composer->message();
    const std::string today = VQString::stringFromDate(foundation::Clock::now(), "yyyy/MM/dd");
    EXPECT_EQ(m.subject, "Lumadoc" + today + "-PDF");
    EXPECT_EQ(m.body, "Scanned with Lumadoc.");
    EXPECT_TRUE(m.to.empty());
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].mimeType, "application/pdf");
    ASSERT_GT(m.attachments[0].data.size(), 4u);
    EXPECT_EQ(std::string(m.attachments[0].data.begin(), m.attachments[0].data.begin() + 4), "%PDF");
    // Send does nothing while To names nobody; the composer opened on To.
    composer->send();
    idle();
    EXPECT_TRUE(filesIn(home.path() / "Outbox").empty());
    step("wait 1");
    step("type ann@example.com");
    composer->send();
    idle();
    auto sent = filesIn(home.path() / "Outbox");
    ASSERT_EQ(sent.size(), 1u);
    const auto eml = readText(sent[0]);
    if (const char* keep = std::getenv("LUMADOC_TEST_SHOTS"))
        std::filesystem::copy_file(sent[0], std::filesystem::path(keep) / "share_mail.eml",
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(eml.find("Subject: Lumadoc" + today + "-PDF"), std::string::npos);
    EXPECT_NE(eml.find("Content-Type: application/pdf"), std::string::npos);
    EXPECT_NE(eml.find(std::filesystem::path(sheet->staging.AttachmentPath[0]).filename().string()), std::string::npos);
    EXPECT_NE(eml.find("Scanned with Lumadoc."), std::string::npos);
    EXPECT_NE(eml.find("To: ann@example.com"), std::string::npos);
    // The mail is a hand-over like the others.
    EXPECT_NE(readText(home.path() / "handoff.log").find("mail " + sent[0].string() + "\n"), std::string::npos);
}

TEST_F(ShareSheet, EmailToMeAsksForAValidAddressAndStoresIt) {
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]}, true);
    EXPECT_EQ(sheet->emailSelectCount->text(), "1 Doc");
    step("tap \"sendBtn\"");
    advance(0.5);
    auto alert = sheet->emailAlert;
    ASSERT_TRUE(alert);
    auto field = alert->textFields().at(0);
    auto save = alert->actions().at(1);
    EXPECT_FALSE(save->enabled);
    step("type a@b");
    EXPECT_EQ(field->text(), "a@b");
    EXPECT_FALSE(save->enabled);
    step("type .c");
    EXPECT_EQ(field->text(), "a@b.c");
    EXPECT_TRUE(save->enabled);
    alert->performAction(save);
    advance(1);
    EXPECT_EQ(VQUserClass::Setting()->userEmail(), "a@b.c");
    auto composer = std::dynamic_pointer_cast<mail::MailComposeViewController>(sheet->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().to, std::vector<std::string>{"a@b.c"});
}

// Pages that cannot be read are named before anything is staged; the rest
// goes out only when the user chooses so, and without a stand-in picture.
TEST_F(ShareSheet, UnreadablePagesAreNamedAndLeftOutOnlyIfTheUserGoesOn) {
    auto docs = seed({"Mixed:4"});
    auto pages = docs["Mixed"]->files();
    ASSERT_EQ(pages.size(), 4u);
    std::ofstream(pages[1]->fileImagePath(), std::ios::trunc);                        // empty
    std::ofstream(pages[2]->fileImagePath(), std::ios::trunc) << "not a picture";      // not an image
    // A JPEG frame header claiming 65500 x 65500 pixels.
    std::ofstream(pages[3]->fileImagePath(), std::ios::binary | std::ios::trunc)
        << std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xDC\xFF\xDC\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23);
    open({docs["Mixed"]});
    sheet->formatAction(1);
    sheet->doneBtnAction();
    auto question = [&] { return std::dynamic_pointer_cast<uikit::AlertController>(sheet->presentedViewController()); };

    sheet->btnActions(1000);
    auto alert = question();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("alert_PagesUnreadable"));
    EXPECT_EQ(alert->message, "“Mixed” page 2\n“Mixed” page 3\n“Mixed” page 4");
    alert->performAction(alert->actions().at(0));  // Cancel
    advance(1);
    EXPECT_FALSE(sheet->presentedViewController());
    EXPECT_TRUE(sheet->staging.AttachmentPath.empty());

    sheet->btnActions(1000);
    alert = question();
    ASSERT_TRUE(alert);
    alert->performAction(alert->actions().at(1));  // Export the rest
    advance(0.5);
    advance(0.5);
    auto composer = std::dynamic_pointer_cast<mail::MailComposeViewController>(sheet->presentedViewController());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].data, *foundation::files::readBytes(pages[0]->fileImagePath(), 1 << 30));
}

// Page files gone from disk: the user is told; going on stages nothing, so
// no delivery starts.
TEST_F(ShareSheet, StagingFailureShowsAnErrorAndDeliversNothing) {
    auto record = recordingLp();
    auto docs = seed({"Gone:2"});
    for (auto& f : docs["Gone"]->files()) std::filesystem::remove(f->fileImagePath());
    open({docs["Gone"]});
    sheet->formatAction(1);
    sheet->doneBtnAction();
    auto goOn = [&](int tag) {
        sheet->btnActions(tag);
        auto alert = std::dynamic_pointer_cast<uikit::AlertController>(sheet->presentedViewController());
        ASSERT_TRUE(alert) << tag;
        alert->performAction(alert->actions().at(1));
        advance(1);  // the alert goes, then the delivery runs
    };
    goOn(1000);
    EXPECT_EQ(hudText(), localizedText("alert_ExportFailed"));
    EXPECT_FALSE(sheet->presentedViewController());
    goOn(1001);
    goOn(1003);
    idle();
    EXPECT_FALSE(sheet->presentedViewController());
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_TRUE(filesIn(home.path() / "Outbox").empty());
}

TEST_F(ShareSheet, NoMailAccountShowsTheLoginError) {
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]});
    mail::MailAccount::setCanSendMail(false);
    sheet->SendMail();
    idle();
    EXPECT_FALSE(sheet->presentedViewController());
    EXPECT_EQ(hudText(), localizedText("title_LoginEmail"));
    mail::MailAccount::setCanSendMail(true);
}

TEST_F(ShareSheet, PrintIsOneTwoSidedJob) {
    auto record = recordingLp();
    auto docs = seed({"A:1", "B:2"});
    open({docs["A"], docs["B"]});
    step("tap \"share_print\"");
    const auto calls = readText(record);
    ASSERT_EQ(sheet->staging.AttachmentPath.size(), 2u);
    std::string expected = "-t\nLumadoc.pdf\n-o\nsides=two-sided-short-edge\n--\n" + sheet->staging.AttachmentPath[0] +
                           "\n" + sheet->staging.AttachmentPath[1] + "\n--end\n";
    EXPECT_EQ(calls, expected);
    EXPECT_NE(readText(home.path() / "handoff.log").find("print -t Lumadoc.pdf"), std::string::npos);
}

// A delivery that cannot hand its files over says so, as a failed staging
// does, and notes no hand-over that did not happen.
enum class Blocked { PrintCommandMissing, PrintCommandFails, PrintCommandCannotRun, Outbox, FaxFolder, SaveFolder, PhotoAccess };
struct DeliveryFailure {
    const char* name;
    Blocked blocked;
    const char* message;        // the key of the error shown
    bool staged;                // the files were prepared before the delivery failed
    const char* notHandedOver;  // a handoff.log text that must not appear (none: not checked)
};
const DeliveryFailure kDeliveryFailures[] = {
    {"PrintWithoutAPrintCommand", Blocked::PrintCommandMissing, "alert_PrintUnavailable", false, "print"},
    {"PrintWithAFailingPrintCommand", Blocked::PrintCommandFails, "alert_PrintFailed", true, nullptr},
    {"PrintWithAPrintCommandThatCannotRun", Blocked::PrintCommandCannotRun, "alert_PrintFailed", true, nullptr},
    {"MailThatCannotBeWritten", Blocked::Outbox, "alert_MailFailed", true, "mail"},
    {"FaxWhoseFolderCannotBeMade", Blocked::FaxFolder, "alert_ExportFailed", true, "TelvoraShare://"},
    {"SaveToAFolderThatCannotBeMade", Blocked::SaveFolder, "alert_CopyFailed", true, nullptr},
    {"SaveToPhotosWithoutAccess", Blocked::PhotoAccess, "alert_SavePhotosFailed", false, nullptr},
};

void PrintTo(const DeliveryFailure& c, std::ostream* os) { *os << c.name; }

class ShareSheetFailure : public ShareSheet, public testing::WithParamInterface<DeliveryFailure> {};

TEST_P(ShareSheetFailure, ADeliveryThatCannotDeliverSaysSo) {
    const auto& c = GetParam();
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]});
    // A file standing where a delivery's folder should be.
    const auto blocked = home.path() / "blocked";
    std::ofstream(blocked) << "not a folder";
    switch (c.blocked) {
    case Blocked::PrintCommandMissing:
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (home.path() / "nothing").c_str(), 1);
        step("tap \"share_print\"");
        break;
    case Blocked::PrintCommandFails: {
        // As CUPS's lp answers with no printer set up.
        recordingLp();
        std::ofstream(home.path() / "bin" / "lp")
            << "#!/bin/sh\necho 'lp: Error - no default destination available.' >&2\nexit 1\n";
        step("tap \"share_print\"");
        EXPECT_TRUE(log.contains("exit status 1): lp: Error - no default destination available.")) << testing::PrintToString(log.lines());
        break;
    }
    case Blocked::PrintCommandCannotRun: {
        // Executable, but its interpreter is nowhere.
        recordingLp();
        std::ofstream(home.path() / "bin" / "lp") << "#!" << (home.path() / "no-such-shell").string() << "\n";
        step("tap \"share_print\"");
        EXPECT_TRUE(log.contains("failed (cannot be run: No such file or directory)")) << testing::PrintToString(log.lines());
        break;
    }
    case Blocked::Outbox: {
        mail::MailComposeViewController::setOutbox(blocked / "Outbox");
        step("tap \"share_email\"");
        auto composer = std::dynamic_pointer_cast<mail::MailComposeViewController>(sheet->presentedViewController());
        ASSERT_TRUE(composer);
        step("wait 1");
        step("type ann@example.com");
        composer->send();
        EXPECT_TRUE(filesIn(home.path() / "Outbox").empty());
        break;
    }
    case Blocked::FaxFolder:
        VQShareVC::setFaxAppPresent(true);
        std::filesystem::create_directories(VQShareVC::faxFolder().parent_path());
        std::ofstream(VQShareVC::faxFolder()) << "not a folder";
        step("tap \"share_fax\"");
        break;
    case Blocked::SaveFolder:
        VQShareVC::setSaveFolder(blocked / "Saved");
        step("tap \"share_more\"");
        step("tap \"Save to Folder\"");
        advance(1);  // the panel goes, then its action runs
        EXPECT_NE(readText(home.path() / "handoff.log").find("save-to-folder " + (blocked / "Saved").string()),
                  std::string::npos);
        break;
    case Blocked::PhotoAccess:
        photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Denied);
        sheet->formatAction(1);
        sheet->doneBtnAction();
        step("tap \"share_save\"");
        ASSERT_TRUE(foundation::drainForTests());
        EXPECT_TRUE(filesIn(home.path() / "Photos").empty());
        break;
    }
    EXPECT_EQ(hudText(), localizedText(c.message));
    EXPECT_EQ(sheet->staging.AttachmentPath.empty(), !c.staged);
    const auto handoffLog = readText(home.path() / "handoff.log");
    if (c.notHandedOver) {
        EXPECT_EQ(handoffLog.find(c.notHandedOver), std::string::npos) << handoffLog;
    }
}

INSTANTIATE_TEST_SUITE_P(Deliveries, ShareSheetFailure, testing::ValuesIn(kDeliveryFailures),
                         [](const testing::TestParamInfo<DeliveryFailure>& info) { return std::string(info.param.name); });

TEST_F(ShareSheet, FaxWithoutTheAppOpensTheStorePage) {
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]});
    step("tap \"share_fax\"");
    const auto analytics = readText(home.path() / "analytics.log");
    EXPECT_NE(analytics.find("A_Fax"), std::string::npos);
    EXPECT_NE(analytics.find("value"), std::string::npos);
    EXPECT_NE(analytics.find("0"), std::string::npos);
    const auto handoffLog = readText(home.path() / "handoff.log");
    EXPECT_NE(handoffLog.find("open-url https://apps.telvora.example/fax"), std::string::npos);
    EXPECT_EQ(handoffLog.find("TelvoraShare://"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(VQShareVC::faxFolder()));
}

// The second fax of a day has the same file name as the first: it replaces it.
TEST_F(ShareSheet, FaxReplacesAnEarlierCopyOfTheSameName) {
    VQShareVC::setFaxAppPresent(true);
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]});
    std::filesystem::create_directories(VQShareVC::faxFolder());
    const std::string name = "Invoice_" + VQString::stringFromDate(foundation::Clock::now(), "yyyyMMdd") + ".pdf";
    std::ofstream(VQShareVC::faxFolder() / name) << "yesterday's pages";
    sheet->faxAction();
    idle();
    ASSERT_EQ(sheet->staging.AttachmentPath.size(), 1u);
    ASSERT_EQ(std::filesystem::path(sheet->staging.AttachmentPath[0]).filename(), name);
    EXPECT_EQ(readText(VQShareVC::faxFolder() / name), readText(sheet->staging.AttachmentPath[0]));
    EXPECT_EQ(filesIn(VQShareVC::faxFolder()).size(), 1u);  // no temporary left behind
    EXPECT_NE(readText(home.path() / "handoff.log").find("open-url TelvoraShare://"), std::string::npos);
    EXPECT_NE(readText(home.path() / "analytics.log").find("A_Fax"), std::string::npos);
}

TEST_F(ShareSheet, MorePanelOpensSavesAndCopies) {
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]});
    step("tap \"share_more\"");
    ASSERT_TRUE(sheet->sharePanel);
    const auto staged = sheet->staging.AttachmentPath.at(0);
    sheet->openWithDesktop();
    sheet->saveToFolder();
    sheet->copyToPasteboard();
    idle();
    const auto log = readText(home.path() / "handoff.log");
    EXPECT_NE(log.find("open-url file://" + staged), std::string::npos);
    EXPECT_NE(log.find("save-to-folder"), std::string::npos);
    EXPECT_NE(log.find("copy 1 file(s)"), std::string::npos);
    EXPECT_EQ(readText(home.path() / "Saved" / std::filesystem::path(staged).filename()), readText(staged));
    EXPECT_EQ(uikit::Pasteboard::general().string(), "file://" + staged + "\n");
}

// Pages land in the photo library in document order, shown pages only, with
// names that sort in that order, also when a page was moved.
TEST_F(ShareSheet, SaveToPhotosInPageOrder) {
    auto docs = seed({"Two:2", "Three:3"});
    // "Three"'s first page moved to its end.
    docs["Three"]->files().front()->setFileOrder(4);
    // An unsaved page row of "Two" is not one of its pages.
    auto stray = insert<VqFile>();
    stray->setFile_doc(docs["Two"]);
    stray->setIsSave(false);
    dm()->save();
    open({docs["Two"], docs["Three"]});
    sheet->formatAction(1);
    sheet->doneBtnAction();
    step("tap \"share_save\"");
    ASSERT_TRUE(foundation::drainForTests());
    idle();
    auto photosSaved = filesIn(home.path() / "Photos");
    ASSERT_EQ(photosSaved.size(), 5u);
    EXPECT_EQ(hudText(), "Saved to Photos");
    std::sort(photosSaved.begin(), photosSaved.end());
    std::vector<std::shared_ptr<VqFile>> pages = docs["Two"]->files();
    for (auto& p : docs["Three"]->files()) pages.push_back(p);
    ASSERT_EQ(pages.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        auto photo = coreimage::Image::fromFile(photosSaved[i]);
        ASSERT_TRUE(photo);
        size_t best = 99;
        double bestDiff = 1e18;
        for (size_t j = 0; j < pages.size(); ++j) {
            auto page = pages[j]->fileImage();
            if (!page || page->mat().size() != photo->mat().size()) continue;
            const double diff = cv::norm(page->mat(), photo->mat(), cv::NORM_L1);
            if (diff < bestDiff) bestDiff = diff, best = j;
        }
        EXPECT_EQ(best, i) << "photo " << i;
    }
}

}  // namespace

namespace {

// In e-mail mode a finished estimate of 10,000,000 bytes or more shows the
// zip hint pop-over under the e-mail zip switch for 3 s; with the options
// panel open it waits for Done.
TEST_F(ShareSheet, LargeMailHintAtTheThreshold) {
    auto hint = [&] { return std::dynamic_pointer_cast<VQCompressVC>(sheet->presentedViewController()); };
    for (double total : {9999999.0, 10000000.0}) {
        SCOPED_TRACE(total);
        auto docs = seed({"Big:2"});
        auto pages = docs["Big"]->files();
        ASSERT_EQ(pages.size(), 2u);
        pages[0]->setFileSize(total - 1000);
        pages[1]->setFileSize(1000);
        dm()->save();
        foundation::Array a{foundation::Value(docs["Big"])};
        sheet = std::dynamic_pointer_cast<VQShareVC>(
            VQScreenMakers::make("VQShareVC", {{"shareArray", foundation::Value(a)}, {"isEmail", foundation::Value(true)}}));
        sheet->estimate.sizer = [](const ShareEstimatePage&, double& m, double& s) { m = s = 1; };
        window().rootViewController()->present(sheet, false);
        idle();
        EXPECT_EQ(bool(hint()), total >= 10000000.0);
        if (auto h = hint()) {
            EXPECT_EQ(h->textLbl->text(), localizedText("title_Compressed"));
            EXPECT_EQ(h->popoverSourceView.lock(), sheet->emailcompressSwitchBtn);
            EXPECT_EQ(h->popoverArrowDirection(), unsigned(uikit::PopoverArrowDirectionUp));
            // The e-mail panel keeps taking touches under the hint.
            const bool zip = sheet->emailcompressSwitchBtn->isOn();
            step("tap \"emailcompressSwitchBtn\"");
            EXPECT_NE(sheet->emailcompressSwitchBtn->isOn(), zip);
            EXPECT_TRUE(hint());
            advance(3.5);
            EXPECT_FALSE(hint());
        }
        sheet->dismiss(false);
        idle();
        for (auto& o : dm()->dataArrayFromTableName(VqDoc::kEntityName).value_or(coredata::ObjectList{}))
            dm()->deleteManageObject(o);
        dm()->save();
    }
    // Options open while the estimate ends: the hint waits until Done.
    auto docs = seed({"Huge:1"});
    docs["Huge"]->files()[0]->setFileSize(20000000);
    dm()->save();
    open({docs["Huge"]}, true);  // its first estimate shows the hint at once
    EXPECT_TRUE(hint());
    advance(3.5);
    sheet->estimate.sizer = [](const ShareEstimatePage&, double& m, double& s) { m = s = 1; };
    sheet->optionsAction();
    sheet->CalculateSize();
    idle();
    EXPECT_TRUE(sheet->shouldShowCompress);
    EXPECT_FALSE(hint());
    sheet->doneBtnAction();
    idle();
    EXPECT_TRUE(hint());
    EXPECT_FALSE(sheet->shouldShowCompress);
}

}  // namespace

namespace {

// On a phone the panel slides up from below the screen while the background
// dims; the options panel slides over it; Cancel closes the options first,
// then slides everything out, deletes the staged zip and dismisses the sheet.
TEST_F(ShareSheet, PhonePanelsSlideInAndOut) {
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]});
    const double H = 844, inset = 34;
    EXPECT_EQ(sheet->layoutName(), "VQShareVC");
    EXPECT_EQ(sheet->modalPresentationStyle, uikit::ModalPresentationStyle::OverFullScreen);
    EXPECT_DOUBLE_EQ(sheet->containView->frame().maxY(), H);
    EXPECT_DOUBLE_EQ(sheet->containView->frame().height(), 446 + inset);
    EXPECT_DOUBLE_EQ(sheet->containView->frame().width(), 390);
    EXPECT_NEAR(sheet->view()->backgroundColor().a, 0.3, 1e-9);
    EXPECT_FALSE(sheet->emailView->superview());

    step("tap \"Options\"");
    // At the screen's bottom, at least as tall as its layout (the chip rows
    // may make it taller).
    EXPECT_DOUBLE_EQ(sheet->optionsView->frame().maxY(), H);
    EXPECT_GE(sheet->optionsView->frame().height(), 487 + inset);
    sheet->cancelAction();  // acts as the options panel's Cancel
    EXPECT_FALSE(sheet->optionsOpen());
    advance(0.4);
    EXPECT_FALSE(sheet->optionsView->superview());
    ASSERT_EQ(window().rootViewController()->presentedViewController(), sheet);

    std::ofstream(VQUserClass::shareZIPPath()) << "zip";
    step("tap \"Cancel\"");
    EXPECT_FALSE(std::filesystem::exists(VQUserClass::shareZIPPath()));
    EXPECT_DOUBLE_EQ(sheet->containView->frame().minY(), H);
    advance(0.4);
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
}

// Tiles: a starred document shows its star; the stacked-pages background
// shows from two pages on; page mode centres the current page's tile.
TEST_F(ShareSheet, TilesAndPageStrip) {
    auto docs = seed({"One:1:star", "Three:3"});
    open({docs["One"], docs["Three"]});
    auto one = sheet->tileAt(0), three = sheet->tileAt(1);
    ASSERT_TRUE(one && three);
    EXPECT_FALSE(one->starImageView->isHidden());
    EXPECT_TRUE(one->bgImageView->isHidden());
    EXPECT_TRUE(three->starImageView->isHidden());
    EXPECT_FALSE(three->bgImageView->isHidden());
    EXPECT_EQ(three->nameLbl->text(), "Three");
    EXPECT_TRUE(one->ticked());
    step("tap \"tile_0\"");
    EXPECT_FALSE(sheet->tileAt(0)->ticked());
    EXPECT_EQ(sheet->selectCount->text(), "1 Doc");
    sheet->dismiss(false);
    idle();

    auto pages = seed({"Long:9"})["Long"]->files();
    foundation::Array all;
    for (auto& p : pages) all.push_back(foundation::Value(p));
    sheet = std::dynamic_pointer_cast<VQShareVC>(VQScreenMakers::make(
        "VQShareVC", {{"shareArray", foundation::Value(all)},
                      {"selectArray", foundation::Value(foundation::Array{foundation::Value(pages[6])})},
                      {"isPage", foundation::Value(true)},
                      {"currentIndex", foundation::Value(std::int64_t(6))}}));
    window().rootViewController()->present(sheet, false);
    idle();
    EXPECT_DOUBLE_EQ(sheet->containView->frame().height(), 470 + 34);
    EXPECT_EQ(sheet->selectCount->text(), "1 Page");
    advance(0.5);
    auto strip = sheet->collectionView;
    const auto tile = strip->frameForItem(uikit::IndexPath::forItem(6, 0));
    EXPECT_DOUBLE_EQ(tile.width(), 114);
    EXPECT_DOUBLE_EQ(tile.height(), 147);
    EXPECT_NEAR(tile.midX() - strip->contentOffset().x, strip->bounds().width() / 2, 1);
    EXPECT_TRUE(sheet->tileAt(6)->ticked());
    EXPECT_FALSE(sheet->tileAt(5)->ticked());
}

// Each page-size chip holds its lines inside its border with room to spare,
// in the real fonts of either language, on both phones and the iPad: the
// chip grows where the Chinese lines are taller, and its rows and the panel
// grow with it so that every row and the sizes under them still show.
TEST_F(ShareSheet, PageSizeChipsHoldTheirLinesInsideTheirBorder) {
    struct Case {
        const char* device;
        uikit::DeviceProfile profile;
    } devices[] = {{"iphone", uikit::DeviceProfile::iphone()},
                   {"iphone-se", uikit::DeviceProfile::iphoneSE()},
                   {"ipad", uikit::DeviceProfile::ipad()}};
    seed({"Invoice:1"});
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    for (const auto& d : devices)
        for (const char* language : {"en-US", "zh-Hans"}) {
            SCOPED_TRACE(std::string(d.device) + " " + language);
            driver_.reset();
            sheet.reset();
            useDevice(d.profile);
            foundation::Environment::setPreferredLanguages({language});
            ASSERT_TRUE(relaunch());
            std::shared_ptr<VqDoc> doc;
            for (auto& o : dm()->dataArrayFromTableName(VqDoc::kEntityName).value_or(coredata::ObjectList{}))
                doc = std::dynamic_pointer_cast<VqDoc>(o);
            ASSERT_TRUE(doc);
            open({doc});
            step("tap \"optionsBtn\"");
            advance(1);
            const auto rows = sheet->chipCollectionView->bounds();
            for (size_t i = 0; i < 6; ++i) {
                auto chip = sheet->chipAt(i);
                ASSERT_TRUE(chip) << i;
                const auto box = chip->bgView->bounds();
                const double edge = chip->bgView->layer().borderWidth + 2;
                for (const auto& label : {chip->nameLbl, chip->sizeLbl}) {
                    // Where the label draws its line: centred on its frame,
                    // from its top down when the line is the taller.
                    const auto f = label->frame();
                    const double line = uikit::boundingRect(label->text(), label->font(), {0, 0}, 1).height;
                    const double top = f.minY() + std::max(0.0, (f.height() - line) / 2);
                    EXPECT_GE(top, box.minY() + edge) << label->text();
                    EXPECT_LE(top + line, box.maxY() - edge) << label->text();
                }
                const auto inRows = chip->convertRect(chip->bounds(), sheet->chipCollectionView.get());
                EXPECT_LE(inRows.maxY() - rows.minY(), rows.height() + 0.5) << i;
            }
            // The last size row stays inside the panel, above the screen's bottom.
            const auto last = sheet->sizeRows.back()->convertRect(sheet->sizeRows.back()->bounds(), nullptr);
            const auto panel = sheet->optionsView->convertRect(sheet->optionsView->bounds(), nullptr);
            EXPECT_LE(last.maxY(), panel.maxY() + 0.5);
            EXPECT_LE(last.maxY(), window().bounds().height() - window().windowSafeAreaInsets().bottom + 0.5);
            EXPECT_GE(sheet->chipCollectionView->convertRect(rows, nullptr).minY(), panel.minY());
            step("tap \"optionsDoneBtn\"");
            advance(1);
        }
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makeFixed());
}

// The options line names the chosen size as its chip does, in the app's
// language, with the size style as its row names it.
TEST_F(ShareSheet, OptionsLineNamesEveryChipsSizeAsTheChipDoes) {
    const char* const english[] = {"A3", "A4", "B5", "Letter", "Legal", "Business Card"};
    const char* const chinese[] = {"A3", "A4", "B5", "信纸", "法律文书", "名片"};
    struct Language {
        const char* code;
        const char* const* names;
        const char* original;
        const char* small;
    } languages[] = {{"en-US", english, "Original", "Small"}, {"zh-Hans", chinese, "原始大小", "较小"}};
    seed({"Invoice:1"});
    for (const auto& l : languages) {
        SCOPED_TRACE(l.code);
        driver_.reset();
        sheet.reset();
        foundation::Environment::setPreferredLanguages({l.code});
        ASSERT_TRUE(relaunch());
        std::shared_ptr<VqDoc> doc;
        for (auto& o : dm()->dataArrayFromTableName(VqDoc::kEntityName).value_or(coredata::ObjectList{}))
            doc = std::dynamic_pointer_cast<VqDoc>(o);
        ASSERT_TRUE(doc);
        open({doc});
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(l.names[i]);
            step("tap \"optionsBtn\"");
            advance(1);
            auto chip = sheet->chipAt(i);
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip->nameLbl->text(), l.names[i]);
            step("tap \"" + chip->accessibilityIdentifier + "\"");
            step("tap \"optionsDoneBtn\"");
            advance(1);
            EXPECT_EQ(sheet->optionsValue->text(), std::string("PDF/") + l.names[i] + "/" + l.original);
        }
        EXPECT_EQ(shareOptionsLine(0, 4, 2), std::string("PDF/") + l.names[4] + "/" + l.small);
        EXPECT_EQ(shareOptionsLine(1, 4, 2), std::string("JPEG/") + l.small);
    }
}

// On iPad the sheet is a form sheet from its own layout, its panel fills it,
// and the options panel replaces the panel in place.
TEST_F(ShareSheet, IPadFormSheet) {
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(relaunch());
    driver_.reset();
    auto docs = seed({"Invoice:2"});
    open({docs["Invoice"]});
    EXPECT_EQ(sheet->layoutName(), "VQShareVC_iPad");
    EXPECT_EQ(sheet->modalPresentationStyle, uikit::ModalPresentationStyle::FormSheet);
    EXPECT_NEAR(sheet->preferredContentSize.width, 0.5212962962962963 * 1366, 1e-6);
    EXPECT_DOUBLE_EQ(sheet->preferredContentSize.height, 500);
    const auto bounds = sheet->view()->bounds();
    EXPECT_EQ(sheet->containView->frame(), bounds);
    EXPECT_EQ(sheet->selectCount->text(), "1 Doc");
    step("tap \"Options\"");
    EXPECT_EQ(sheet->optionsView->frame(), bounds);
    step("tap \"Done\"");
    EXPECT_FALSE(sheet->optionsView->superview());
    ASSERT_TRUE(sheet->chipAt(0));
    EXPECT_DOUBLE_EQ(sheet->chipAt(0)->frame().width(), 180);
    step("tap \"Cancel\"");
    advance(0.5);
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
}

}  // namespace
