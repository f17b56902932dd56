// The lifecycle: tracking permission, the Wi-Fi server, the background
// clean-up, returning to the foreground, sign-in return links, orientations.
#include <thread>

#include <opencv2/core.hpp>

#include "platform/cloud/GoogleSignIn.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/AlertController.h"
#include "export/VQPublicPDF.h"
#include "shell/AppMain.h"
#include "tests/shell/ShellTest.h"

namespace files = foundation::files;
using foundation::Value;
using Status = cloud::TrackingManager::Status;

namespace {

// A Dropbox client whose answers the test chooses; completions may come from another thread.
struct FakeDropbox : cloud::DropboxClientsManager {
    // The back pointer is raw because the owner holds this client in a shared_ptr, and a
    // shared_ptr back would keep both alive for good. A client must therefore not be used after
    // its FakeDropbox is gone.
    struct Client : cloud::DropboxUserClient {
        FakeDropbox* owner;
        explicit Client(FakeDropbox* o) : owner(o) {}
        // Answers before it returns, on the caller's thread. The count goes up before the outcome
        // is chosen, so failed fetches are counted as well.
        void getCurrentAccount(AccountBlock block) override {
            ++owner->accountFetches;
            if (owner->accountFails) block(std::nullopt, "network down");
            else block(cloud::DropboxAccount{"dbid:1", "ann@example.com"}, "");
        }
    };
    void setupWithAppKey(const std::string& key) override { appKey = key; }
    std::string returnScheme() const override { return "db-" + appKey; }
    // A link the parser does not accept returns false without running the completion. Otherwise
    // the completion has run once by the time true is returned. The client is made before that, so
    // a completion that asks for authorizedClient() on success already finds one.
    bool handleRedirectURL(const std::string& url, OAuthBlock completion) override {
        auto result = cloud::parseDropboxRedirect(url, returnScheme());
        if (!result) return false;
        if (result->kind == cloud::DropboxOAuthResult::Kind::Success) client = std::make_shared<Client>(this);
        // The join holds the caller until the completion has finished on the other thread, so the
        // test stays deterministic. Work the completion queues for the main loop still waits for
        // idle().
        if (fromOtherThread) std::thread([completion, r = *result] { completion(r); }).join();
        else completion(*result);
        return true;
    }
    std::shared_ptr<cloud::DropboxUserClient> authorizedClient() override { return client; }
    void unlinkAndResetClients() override { client.reset(); }

    std::string appKey;
    std::shared_ptr<cloud::DropboxUserClient> client;
    bool accountFails = false, fromOtherThread = false;
    int accountFetches = 0;
};

void touch(const std::string& path, const std::string& text = "x") {
    files::createDirectories(std::filesystem::path(path).parent_path());
    files::atomicWrite(path, text);
}

}  // namespace

TEST_F(ShellTest, TrackingPermissionIsAskedAgainEverySecondInOneChainUntilAnswered) {
    // SetUp answers Denied, which would end the asking at the first request, so the undecided
    // state has to be set before the launch.
    cloud::TrackingManager::setAnswer(Status::NotDetermined);
    ASSERT_TRUE(launch());
    delegate->applicationDidBecomeActive();
    idle();
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 1);
    advance(1);
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 2);

    // Activations while a chain runs start no second chain.
    delegate->applicationDidBecomeActive();
    delegate->applicationDidBecomeActive();
    idle();
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 2);
    advance(1);
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 3);
    // Half a period passes without a request. The next advance(0.5) completes that second and
    // brings the fourth request, which meets the Denied answer set in between.
    advance(0.5);
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 3);

    // An answer ends the chain; the next activation asks once.
    cloud::TrackingManager::setAnswer(Status::Denied);
    advance(0.5);
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 4);
    advance(5);
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 4);
    delegate->applicationDidBecomeActive();
    // Five seconds would hold several periods, so a count of 5 rather than more shows that an
    // answered request is not repeated.
    advance(5);
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 5);
}

TEST_F(ShellTest, TheWiFiServerRunsWhileActiveWhenSwitchedOn) {
    ASSERT_TRUE(launch());
    delegate->applicationDidBecomeActive();
    // With nothing stored under WiFiDrive, becoming active leaves the server off. The setting is
    // written next and the app activated again to pick it up.
    EXPECT_FALSE(VQWebTransferServer::webServer()->isRunning());

    set("WiFiDrive", Value("1"));
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(VQWebTransferServer::webServer()->isRunning());
    EXPECT_EQ(VQWebTransferServer::webServer()->uploadDirectory(), VQUserClass::DocumentPath());
    delegate->applicationDidEnterBackground();
    EXPECT_FALSE(VQWebTransferServer::webServer()->isRunning());
}

// Going to the background removes what the app staged, and nothing else: a
// page's PDF written in its document's directory goes, while files whose names
// merely hold ".pdf" stay, whoever put them there (the transfer page's
// uploads in a directory named like a document, a file in the document's own
// directory, a directory whose name holds ".pdf").
TEST_F(ShellTest, GoingToTheBackgroundRemovesStagingExportsAndTemporaryFiles) {
    ASSERT_TRUE(launch());
    auto folder = savedFolder("F-1", "Work");
    auto doc = savedDoc("D-1", "Trip", folder);
    // A document named like the directory that holds a folder's subfolders,
    // beside a subfolder whose name holds ".pdf".
    auto subfolder = savedFolder("F-2", "Invoices.pdf");
    subfolder->setFolderFk("F-1");
    subfolder->setFather_folder(folder);
    auto oddlyNamed = savedDoc("D-2", "sub_Folder", folder);
    auto inSubfolder = savedDoc("D-3", "March", subfolder);
    auto topDoc = savedDoc("D-4", "March", nullptr);
    ASSERT_TRUE(dm()->save());
    // Guards the set-up: the subfolder must lie inside the directory D-2 is named after. Without
    // this overlap, a clean-up that swept that directory for names holding ".pdf" would go
    // unnoticed.
    ASSERT_EQ(subfolder->folderPath(), oddlyNamed->docPath() + "/Invoices.pdf");
    const auto keyDir = doc->docAbsolutePath(), nameDir = doc->docPath();
    const auto uploads = VQUserClass::DocumentPath() + "/March";  // made through the transfer page
    // The top-level document's name gives the same path as the upload directory, so the uploads
    // below sit exactly where a clean-up by document name would look.
    ASSERT_EQ(topDoc->docPath(), uploads);
    // Building the cases array already writes PDFs for both documents, so their directories are
    // made first.
    ASSERT_TRUE(files::createDirectories(keyDir) && files::createDirectories(topDoc->docAbsolutePath()));
    // cv::Mat takes rows before columns, so this page is 30 wide and 40 high, in a flat dark grey.
    const VQPublicPDF::PageImage image{{}, coreimage::Image::fromMat(cv::Mat(40, 30, CV_8UC3, cv::Scalar(9, 9, 9)))};
    // The field what labels a failure message, and goes says whether the file must be gone after
    // the background entry.
    struct Case {
        const char* what;
        std::string path;
        bool goes;
    };
    // A braced list is evaluated from left to right, so the first PDF is already on disk when the
    // second call with the same arguments picks its name.
    const Case cases[] = {
        {"a page's PDF the app staged", VQPublicPDF::ReturnPdfpagebyImage(image, "Trip", doc, 1), true},
        {"a second one under the next name", VQPublicPDF::ReturnPdfpagebyImage(image, "Trip", doc, 1), true},
        {"a staged PDF of another document", VQPublicPDF::ReturnPdfpagebyImage(image, "p", topDoc, 1), true},
        {"an upload named like a PDF beside a document's name", uploads + "/march.pdf", false},
        {"an upload whose name holds .pdf", uploads + "/notes.pdf.txt", false},
        {"a PDF in the document's directory the app did not stage", keyDir + "/Invoice.pdf", false},
        {"a PDF in the directory older versions gave the document", nameDir + "/Trip (1).pdf", false},
        {"a page file", keyDir + "/20240315093012100.jpg", false},
        {"a page in a directory whose name holds .pdf", keyDir + "/Old.pdf/20240315093012300.jpg", false},
        {"a page of a subfolder named like a PDF", inSubfolder->docAbsolutePath() + "/20240315093012200.jpg", false},
    };
    // An empty path would mean that no PDF was written. Files not there yet are created, so a case
    // that expects removal cannot pass merely because its file never existed.
    for (const auto& c : cases) {
        ASSERT_FALSE(c.path.empty()) << c.what;
        if (!files::exists(c.path)) touch(c.path);
    }
    touch(VQUserClass::shareFolderPath() + "/page.jpg");
    touch(VQUserClass::shareZIPPath());
    // A nested file, so that the check for an empty temporary directory also covers the removal of
    // subdirectories.
    touch((foundation::AppPaths::tmp() / "scratch" / "a.bin").string());
    set("iCloudIsOn", Value("1"));

    delegate->applicationDidEnterBackground();
    idle();

    for (const auto& c : cases) EXPECT_EQ(files::exists(c.path), !c.goes) << c.what;
    EXPECT_FALSE(files::exists(VQUserClass::shareZIPPath()));
    EXPECT_FALSE(files::exists(VQUserClass::shareFolderPath() + "/page.jpg"));
    auto tmp = files::listDirectory(foundation::AppPaths::tmp());
    ASSERT_TRUE(tmp);
    EXPECT_TRUE(tmp->empty());
    // The count covers the launch too: the switch was turned on after it, and the one copy comes
    // from entering the background.
    EXPECT_EQ(sync->count("copy"), 1);
    EXPECT_EQ(log.lines().back(), "(null)");

    // What was staged is forgotten once removed: a file the user puts at the
    // same path later stays.
    touch(cases[0].path);
    // The path is the one staged earlier, but the file is now written by touch() and not by
    // ReturnPdfpagebyImage. A clean-up that kept its list of staged paths would delete it here.
    delegate->applicationDidEnterBackground();
    idle();
    EXPECT_TRUE(files::exists(cases[0].path));
}

TEST_F(ShellTest, ReturningToTheForegroundOnIPhonePostsTheFixedDictionary) {
    ASSERT_TRUE(launch());
    // Made after the launch, so posts from the launch do not enter the count.
    EventCounter docs("VQNotiDocHadChanged");
    delegate->applicationWillEnterForeground();
    ASSERT_EQ(docs.count(), 1);
    EXPECT_EQ(docs.objects[0], Value(foundation::Dictionary{{"HadEnter", Value("")}}));
    EXPECT_EQ(sync->count("restore"), 1);  // the launch's; the foreground does not reload
}

TEST_F(ShellTest, ReturningToTheForegroundOnIPadPostsTheDocumentOfTheShownList) {
    // Set before the launch, so that the launch already builds the shell for an iPad.
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(launch());
    auto registry = VQControllerClass::instance();
    auto recent = insert<VqDoc>();
    recent->setName("Recent doc");
    auto other = insert<VqDoc>();
    other->setName("All scans doc");

    EventCounter docs("VQNotiDocHadChanged");
    delegate->applicationWillEnterForeground();
    // Without a chosen document there is no post at all, rather than a post with an empty object.
    EXPECT_EQ(docs.count(), 0);  // nothing selected

    registry->recentsDoc = recent;
    registry->allScansDoc = other;
    // Both documents are set, so the list number alone decides: 0 posts recentsDoc, and 1 further
    // down posts allScansDoc.
    registry->leftContentType = 0;
    delegate->applicationWillEnterForeground();
    ASSERT_EQ(docs.count(), 1);
    EXPECT_EQ(docs.objects[0].objectAs<VqDoc>(), recent);

    registry->leftContentType = 1;
    delegate->applicationWillEnterForeground();
    ASSERT_EQ(docs.count(), 2);
    EXPECT_EQ(docs.objects[1].objectAs<VqDoc>(), other);
}

TEST_F(ShellTest, ReturningToTheForegroundRepeatsTheICloudCheck) {
    ASSERT_TRUE(launch());
    set("iCloudIsOn", Value("1"));
    // SetUp gives the app no iCloud container, so the check fails, turns the switch back to "0"
    // and presents an alert. The counter is made after the switch is written, so it sees just what
    // the foreground entry posts.
    EventCounter settingsChanged("VQNotiSettingHasChanged");
    delegate->applicationWillEnterForeground();
    idle();
    EXPECT_EQ(setting("iCloudIsOn").asString(), "0");
    EXPECT_EQ(settingsChanged.count(), 1);
    // One restore from the launch and one from this return. With the switch off, the iPhone test
    // above stays at one.
    EXPECT_EQ(sync->count("restore"), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<uikit::AlertController>(window().rootViewController()->presentedViewController()));
}

TEST_F(ShellTest, ADropboxSignInReturnRecordsTheAccountAndReportsSuccess) {
    auto dropbox = std::make_shared<FakeDropbox>();
    dropbox->fromOtherThread = true;
    // Installed before the launch so that the app's setup reaches this fake: returnScheme() is
    // built from the key it is given, and links match by that scheme.
    cloud::DropboxClientsManager::install(dropbox);
    ASSERT_TRUE(launch());
    std::vector<bool> reports;
    delegate->dropboxLogin = [&](bool ok) { reports.push_back(ok); };

    // False although Dropbox takes the link: the return value does not tell whether a Dropbox
    // sign-in was handled, so the outcome is read from the reports.
    EXPECT_FALSE(delegate->openURL("db-lumadoc7q2k9x://1/connect#access_token=tok&account_id=dbid%3A1"));
    idle();
    ASSERT_EQ(reports, std::vector<bool>{true});
    auto row = VQUserClass::Setting();
    EXPECT_EQ(row->backupType(), "dropbox");
    EXPECT_EQ(row->dropboxEmail(), "ann@example.com");
    // Dropping the shared instance makes the next Setting() come from the store and not from the
    // object still in memory.
    DataManager::resetSharedInstance();  // it was saved
    EXPECT_EQ(VQUserClass::Setting()->dropboxEmail(), "ann@example.com");
    // The token in the link must not reach the log. The search is for three letters, so any log
    // line that happens to contain them fails too.
    EXPECT_FALSE(log.contains("tok"));
}

TEST_F(ShellTest, ACancelledOrFailedDropboxSignInReportsNoAndFetchesNoAccount) {
    auto dropbox = std::make_shared<FakeDropbox>();
    cloud::DropboxClientsManager::install(dropbox);
    ASSERT_TRUE(launch());
    // A client signed in earlier is there: the return must not read its account.
    dropbox->client = std::make_shared<FakeDropbox::Client>(dropbox.get());
    std::vector<bool> reports;
    delegate->dropboxLogin = [&](bool ok) { reports.push_back(ok); };

    // Both a refusal by the user and a server error give a plain false; the callback cannot tell
    // them apart.
    delegate->openURL("db-lumadoc7q2k9x://1/connect#error=access_denied");
    delegate->openURL("db-lumadoc7q2k9x://1/connect#error=server_error&error_description=down");
    idle();
    EXPECT_EQ(reports, (std::vector<bool>{false, false}));
    EXPECT_EQ(dropbox->accountFetches, 0);

    // A failed account fetch is a failure too.
    dropbox->accountFails = true;
    delegate->openURL("db-lumadoc7q2k9x://1/connect#access_token=tok&account_id=a");
    idle();
    EXPECT_EQ(reports, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(dropbox->accountFetches, 1);
    EXPECT_TRUE(VQUserClass::Setting()->backupType().empty());

    // Another app's link is not Dropbox's: no report at all.
    delegate->openURL("otherapp://x");
    // The parser gives no result for this scheme, so the completion does not run and the count
    // stays at three.
    idle();
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ShellTest, TheBuiltInDropboxClientRefusesReturnsOfASignInItDidNotStart) {
    ASSERT_TRUE(launch());
    std::vector<bool> reports;
    delegate->dropboxLogin = [&](bool ok) { reports.push_back(ok); };
    // No fake is installed here. The link looks like a complete success, token included, yet it is
    // reported as false because this run began no sign-in.
    delegate->openURL("db-lumadoc7q2k9x://1/connect#access_token=tok&account_id=a");
    delegate->openURL("db-lumadoc7q2k9x://1/connect#error=access_denied");
    idle();
    EXPECT_EQ(reports, (std::vector<bool>{false, false}));
    EXPECT_TRUE(VQUserClass::Setting()->backupType().empty());
}

TEST_F(ShellTest, OpenedURLsAnswerWithGoogleSignIn) {
    ASSERT_TRUE(launch());
    // The launch must have passed the bundle's client ID on to the sign-in object before any link
    // is opened.
    EXPECT_EQ(cloud::GoogleSignIn::shared().clientID(),
              foundation::Bundle::main().objectForInfoDictionaryKey("GIDClientID").asString());
    EXPECT_TRUE(delegate->openURL("app.lumadoc.scanner.google:/oauth2redirect?code=1"));
    EXPECT_FALSE(delegate->openURL("https://example.com/"));
}

TEST_F(ShellTest, OrientationMasksByDeviceAndRotationFlag) {
    struct Case {
        uikit::DeviceProfile device;
        std::int64_t allowRotate;
        unsigned mask;
    };
    // The masks are bit sets: 30 is 2 + 4 + 8 + 16, so the iPad's holds both iPhone values and
    // does not change with the flag.
    const Case cases[] = {{uikit::DeviceProfile::iphone(), 0, 2},
                          {uikit::DeviceProfile::iphone(), 1, 16},
                          {uikit::DeviceProfile::iphoneSE(), 1, 16},
                          {uikit::DeviceProfile::ipad(), 0, 30},
                          {uikit::DeviceProfile::ipad(), 1, 30}};
    // Neither method needs a launch: the current device and allowRotate decide, and the window may
    // be null.
    AppDelegate d;
    for (const auto& c : cases) {
        uikit::DeviceProfile::setCurrent(c.device);
        d.allowRotate = c.allowRotate;
        EXPECT_EQ(d.supportedInterfaceOrientationsForWindow(nullptr), c.mask) << c.device.name << " " << c.allowRotate;
        // Follows the flag alone. An iPad with the flag at 0 has the wide mask and still answers
        // false.
        EXPECT_EQ(d.shouldAutorotate(), c.allowRotate != 0);
    }
}

TEST_F(ShellTest, AppMainRunsTheLaunchHandsTheWindowOverAndGoesToTheBackgroundAtTheEnd) {
    AppOptions options;
    std::string error;
    // Covers a value given as its own argument and one joined with "=". Arguments the parser does
    // not know are kept in rest in their order.
    ASSERT_TRUE(parseAppOptions({"--home", home.path().string(), "--device=ipad", "--tracking", "authorized", "--script",
                                 "x.txt"},
                                options, error));
    EXPECT_EQ(options.device, "ipad");
    EXPECT_EQ(options.tracking, Status::Authorized);
    EXPECT_EQ(options.rest, (std::vector<std::string>{"--script", "x.txt"}));
    // An unknown device and an option without its value are both refused. The same options object
    // is used for AppMain below, so these refusals must not spoil what was parsed before.
    EXPECT_FALSE(parseAppOptions({"--device", "watch"}, options, error));
    EXPECT_FALSE(parseAppOptions({"--tracking"}, options, error));

    // Serves as a marker: still there inside the callback, gone after AppMain returns, which
    // places the background clean-up after the callback.
    touch(VQUserClass::shareZIPPath());
    std::string rootClass;
    int rc = AppMain(options, [&](const std::shared_ptr<uikit::Window>& w) {
        rootClass = w->rootViewController()->className();
        EXPECT_TRUE(files::exists(VQUserClass::shareZIPPath()));
        return 7;
    });
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(rootClass, "NavigationController_iPad");
    EXPECT_EQ(cloud::TrackingManager::requestCount(), 1);  // it became active
    EXPECT_FALSE(files::exists(VQUserClass::shareZIPPath()));  // and went to the background
    // AppMain made its own delegate. Taking it into the fixture lets TearDown empty its window and
    // release it like one made by launch().
    delegate = AppDelegate::shared();
}
