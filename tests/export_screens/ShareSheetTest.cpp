// The share sheet on a seeded library, driven as a user would: options,
// sizes, and every delivery with what it leaves behind (the .eml, the lp
// call, the fax folder, the photo library, handoff.log), and the failures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>

#include "export/VQShareVC.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/render/ScriptDriver.h"
#include "platform/uikit/AlertController.h"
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
        EXPECT_TRUE(seedtool::run(*options, out)) << out.str();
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
    step("tap \"JPEG\"");
    EXPECT_TRUE(sheet->chipCover->superview());
    for (auto& c : sheet->chips) EXPECT_FALSE(c->isSelected());
    step("tap \"size_title_Small\"");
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
    docs["Letter"]->setDoc_folder(f);
    docs["Letter"]->setDocFk("F1");
    dm()->save();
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
}

TEST_F(ShareSheet, EmailToMeAsksForAValidAddressAndStoresIt) {
    auto docs = seed({"Invoice:1"});
    open({docs["Invoice"]}, true);
    EXPECT_EQ(sheet->emailSelectCount->text(), "1 Doc");
    sheet->sendBtnAction();
    idle();
    auto alert = sheet->emailAlert;
    ASSERT_TRUE(alert);
    auto field = alert->textFields().at(0);
    auto save = alert->actions().at(1);
    EXPECT_FALSE(save->enabled);
    field->setText("a@b");
    field->textDidChange(*field);
    EXPECT_FALSE(save->enabled);
    field->setText("a@b.c");  // one letter after the dot: the address check wants 2 to 4
    field->textDidChange(*field);
    EXPECT_FALSE(save->enabled);
    field->setText("a@b.co");
    field->textDidChange(*field);
    EXPECT_TRUE(save->enabled);
    alert->performAction(save);
    advance(1);
    EXPECT_EQ(VQUserClass::Setting()->userEmail(), "a@b.co");
    auto composer = std::dynamic_pointer_cast<mail::MailComposeViewController>(sheet->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().to, std::vector<std::string>{"a@b.co"});
}

// Page files gone from disk: nothing can be staged, so no delivery starts.
TEST_F(ShareSheet, StagingFailureShowsAnErrorAndDeliversNothing) {
    auto record = recordingLp();
    auto docs = seed({"Gone:2"});
    for (auto& f : docs["Gone"]->files()) std::filesystem::remove(f->fileImagePath());
    open({docs["Gone"]});
    sheet->formatAction(1);
    sheet->doneBtnAction();
    sheet->btnActions(1000);
    EXPECT_EQ(hudText(), localizedText("alert_ExportFailed"));
    EXPECT_FALSE(sheet->presentedViewController());
    sheet->btnActions(1001);
    sheet->btnActions(1003);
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

TEST_F(ShareSheet, PrintWithoutPrinterDoesNothing) {
    auto docs = seed({"A:1"});
    open({docs["A"]});
    oldPath = std::getenv("PATH");
    setenv("PATH", (home.path() / "nothing").c_str(), 1);
    sheet->printAction();
    idle();
    EXPECT_EQ(readText(home.path() / "handoff.log").find("print"), std::string::npos);
}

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
    EXPECT_EQ(VQShareVC::pasteboardText(), "file://" + staged + "\n");
}

// Pages land in the photo library in document order, shown pages only.
TEST_F(ShareSheet, SaveToPhotosInPageOrder) {
    auto docs = seed({"Two:2", "Three:3"});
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
    std::sort(photosSaved.begin(), photosSaved.end(), [](auto& a, auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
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
// zip hint; with the options panel open it waits for Done.
TEST_F(ShareSheet, LargeMailHintAtTheThreshold) {
    for (double total : {9999999.0, 10000000.0}) {
        SCOPED_TRACE(total);
        uikit::ProgressHUD::shared().resetForTests();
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
        const bool shown = hudText() == localizedText("title_Compressed");
        EXPECT_EQ(shown, total >= 10000000.0);
        sheet->dismiss(false);
        idle();
        for (auto& o : dm()->dataArrayFromTableName(VqDoc::kEntityName).value_or(coredata::ObjectList{}))
            dm()->deleteManageObject(o);
        dm()->save();
    }
    // Options open while the estimate ends: the hint waits until Done.
    uikit::ProgressHUD::shared().resetForTests();
    auto docs = seed({"Huge:1"});
    docs["Huge"]->files()[0]->setFileSize(20000000);
    dm()->save();
    open({docs["Huge"]}, true);  // its first estimate shows the hint at once
    uikit::ProgressHUD::shared().resetForTests();
    sheet->estimate.sizer = [](const ShareEstimatePage&, double& m, double& s) { m = s = 1; };
    sheet->optionsAction();
    sheet->CalculateSize();
    idle();
    EXPECT_TRUE(sheet->shouldShowCompress);
    EXPECT_NE(hudText(), localizedText("title_Compressed"));
    sheet->doneBtnAction();
    EXPECT_EQ(hudText(), localizedText("title_Compressed"));
    EXPECT_FALSE(sheet->shouldShowCompress);
}

}  // namespace
