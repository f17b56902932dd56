// The Dropbox and Google Drive clients against the fake cloud on 127.0.0.1:
// sign-in through the browser hand-over and the loopback return, the token
// file, uploads (plain and in sessions), downloads, token refresh, refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/Wait.h"
#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/DropboxClient.h"
#include "platform/cloud/GoogleDrive.h"
#include "platform/cloud/GoogleSignIn.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/FakeCloudServer.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using Kind = cloud::DropboxOAuthResult::Kind;

// Gives each test its own home, cloud folder and server on the loopback address, with both clients
// pointed at that server through the environment. Sign-ins come back as links to one handler,
// which offers them to Google first and passes on to Dropbox what Google does not take. Results
// arrive through callbacks, so the tests store them in optionals and wait until these are filled.
class CloudClientsTest : public ::testing::Test {
protected:
    CloudClientsTest() : fake(cloudRoot.path()) {
        // The test's thread becomes the main run loop, so work queued for the main loop can run
        // while the test waits.
        foundation::RunLoop::main().bindToCurrentThread();
        EXPECT_TRUE(fake.start());
        // Set once the server is running, so that the address is the one it really listens on, and
        // before any request is made.
        setenv("LUMADOC_CLOUD_BASE", fake.baseURL().c_str(), 1);
        dropbox = std::make_shared<cloud::HttpDropboxClients>();
        dropbox->setupWithAppKey("testkey");
        cloud::GoogleSignIn::shared().setClientID("client-1");
        cloud::GoogleSignIn::shared().setReturnScheme("app.test.google");
        // The handler captures the fixture, so it must not outlive it; the destructor takes it out
        // again.
        cloud::setReturnLinkHandler([this](const std::string& url) {
            returnLinks.push_back(url);
            if (cloud::GoogleSignIn::shared().handleURL(url)) return;
            dropbox->handleRedirectURL(url, [this](const cloud::DropboxOAuthResult& r) { dropboxResult = r; });
        });
    }
    // The order matters. Queued work is drained first, while the handler, the clients and the
    // server are still there to serve it. Then the shared state that would reach the next test is
    // cleared: the handler, the Google sign-in, the environment variable and the run loop.
    ~CloudClientsTest() override {
        foundation::drainForTests(30);
        cloud::setReturnLinkHandler(nullptr);
        cloud::GoogleSignIn::shared().resetForTests();
        unsetenv("LUMADOC_CLOUD_BASE");
        fake.stop();
        foundation::RunLoop::main().reset();
    }


    // True means only that an answer came, be it success, cancel or error, so callers look at
    // dropboxResult->kind as well. The reset makes sure that an answer from an earlier sign-in
    // does not end the wait.
    bool signInDropbox() {
        dropboxResult.reset();
        if (!dropbox->startAuthorization()) return false;
        return testsupport::waitFor([&] { return dropboxResult.has_value(); });
    }

    // Repeatable content that begins 7, 138, 18 and repeats only after 251 bytes. Since 251 does
    // not divide the chunk size of 700, chunks swapped or sent twice change the result and are
    // noticed.
    static std::string bytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) % 251);
        return s;
    }

    // Compares the whole "METHOD path" text, so a path that merely begins the same way is not
    // counted.
    int count(const std::string& request) {
        int n = 0;
        for (auto& r : fake.requests()) n += r == request;
        return n;
    }

    testsupport::TempHome home;
    // Has to stay above the server: members are built in the order of declaration, and the server
    // takes this folder's path in its constructor.
    testsupport::TempDir cloudRoot;
    testsupport::FakeCloudServer fake;
    // Captures from before the test body starts, so the check for secrets covers the sign-in too.
    foundation::LogCapture log;
    std::shared_ptr<cloud::HttpDropboxClients> dropbox;
    std::optional<cloud::DropboxOAuthResult> dropboxResult;
    std::vector<std::string> returnLinks;
};

TEST_F(CloudClientsTest, DropboxSignsInUploadsDownloadsAndRefreshesItsToken) {
    ASSERT_TRUE(signInDropbox());
    ASSERT_EQ(dropboxResult->kind, Kind::Success) << dropboxResult->errorDescription;
    ASSERT_EQ(returnLinks.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(returnLinks[0].rfind("db-testkey://1/connect?code=", 0), 0u);
    auto client = dropbox->authorizedClient();
    ASSERT_TRUE(client);

    // The tokens sit in a file only the user can read, outside Documents.
    auto tokenFile = cloud::TokenStore::path();
    struct stat st {};
    ASSERT_EQ(stat(tokenFile.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(files::isInside(home.documents(), tokenFile));

    std::optional<cloud::DropboxAccount> account;
    // A failed call stores a placeholder account instead of nothing. The wait then ends at once
    // and the email check below fails with a clear value, rather than the test running into the
    // timeout.
    client->getCurrentAccount([&](auto a, const std::string&) { account = a.value_or(cloud::DropboxAccount{"", "none"}); });
    ASSERT_TRUE(testsupport::waitFor([&] { return account.has_value(); }));
    EXPECT_EQ(account->email, fake.dropboxEmail);

    auto local = home.path() / "tmp" / "a.zip";
    auto data = bytes(5000);
    ASSERT_TRUE(files::atomicWrite(local, data));
    std::optional<bool> ok;
    std::uint64_t lastSent = 0, lastTotal = 0;
    client->uploadFile(local, "/Lumadoc.zip",
                       [&](std::uint64_t s, std::uint64_t t) { lastSent = s, lastTotal = t; },
                       [&](bool r, const std::string&) { ok = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_EQ(files::readText(cloudRoot.path() / "dropbox" / "Lumadoc.zip", 1 << 30), data);
    // The last progress report must reach the full size; a client that stops reporting before the
    // end would leave the progress display unfinished.
    EXPECT_EQ(lastSent, 5000u);
    EXPECT_EQ(lastTotal, 5000u);

    // A stale access token is refreshed once and the call goes through.
    fake.expireTokens();
    // Without this reset the next wait would see the upload's answer and return before the
    // download is done.
    ok.reset();
    auto back = home.path() / "tmp" / "b.zip";
    client->downloadFile("/Lumadoc.zip", back, [&](bool r, const std::string&) { ok = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_EQ(fake.refreshCount(), 1);
    EXPECT_EQ(files::readText(back, 1 << 30), data);

    // A missing file fails and leaves nothing.
    ok.reset();
    auto none = home.path() / "tmp" / "none.zip";
    client->downloadFile("/Nothing.zip", none, [&](bool r, const std::string&) { ok = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_FALSE(files::exists(none));

    // The sign-in survives a restart and goes with unlinking.
    auto again = std::make_shared<cloud::HttpDropboxClients>();
    // A second client object with the same key holds nothing in memory, so whatever it knows about
    // the sign-in was read from the token file.
    again->setupWithAppKey("testkey");
    EXPECT_TRUE(again->authorizedClient());
    again->unlinkAndResetClients();
    EXPECT_FALSE(cloud::TokenStore::read("dropbox"));

    // Nothing secret reached the log.
    for (auto& line : log.lines()) {
        EXPECT_EQ(line.find("code-"), std::string::npos) << line;
        EXPECT_EQ(line.find("-at-"), std::string::npos) << line;
        EXPECT_EQ(line.find("-rt-"), std::string::npos) << line;
    }
}

TEST_F(CloudClientsTest, LargeDropboxUploadsGoInSessions) {
    // The accessors return references to values shared by the whole process. These copies keep the
    // normal values, so that they can be put back for the tests that follow.
    auto threshold = cloud::HttpDropboxClients::uploadSessionThreshold();
    auto chunk = cloud::HttpDropboxClients::chunkSize();
    // Tiny limits bring an upload of 2500 bytes over the threshold without the need for a huge
    // file.
    cloud::HttpDropboxClients::uploadSessionThreshold() = 1000;
    cloud::HttpDropboxClients::chunkSize() = 700;
    ASSERT_TRUE(signInDropbox());
    auto local = home.path() / "tmp" / "big.zip";
    auto data = bytes(2500);
    ASSERT_TRUE(files::atomicWrite(local, data));
    std::optional<bool> ok;
    std::uint64_t lastSent = 0;
    dropbox->authorizedClient()->uploadFile(local, "/Lumadoc.zip", [&](std::uint64_t s, std::uint64_t) { lastSent = s; },
                                            [&](bool r, const std::string&) { ok = r; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }));
    // Put back before the results are checked, since nothing below depends on the small limits.
    cloud::HttpDropboxClients::uploadSessionThreshold() = threshold;
    cloud::HttpDropboxClients::chunkSize() = chunk;
    EXPECT_TRUE(*ok);
    EXPECT_EQ(count("POST /2/files/upload_session/start"), 1);
    // 2500 bytes in chunks of 700 make four pieces, 700 + 700 + 700 + 400, which the client
    // spreads over one start, three appends and one finish.
    EXPECT_EQ(count("POST /2/files/upload_session/append_v2"), 3);
    EXPECT_EQ(count("POST /2/files/upload_session/finish"), 1);
    // The plain upload path must stay unused, as the file is over the threshold.
    EXPECT_EQ(count("POST /2/files/upload"), 0);
    EXPECT_EQ(lastSent, 2500u);
    EXPECT_EQ(files::readText(cloudRoot.path() / "dropbox" / "Lumadoc.zip", 1 << 30), data);
}

TEST_F(CloudClientsTest, RefusedAndForeignSignInReturnsSignNobodyIn) {
    // Refusing still sends the browser back with an answer, so signInDropbox() returns true and
    // the kind tells the cancel apart from a success.
    fake.setDeny(true);
    ASSERT_TRUE(signInDropbox());
    EXPECT_EQ(dropboxResult->kind, Kind::Cancel);
    EXPECT_FALSE(dropbox->authorizedClient());

    // A return link that answers no sign-in of ours is refused without a token request.
    fake.setDeny(false);
    std::optional<cloud::DropboxOAuthResult> r;
    // The state matches no sign-in that is waiting. The answer comes within the call itself, which
    // is why r is checked without a wait.
    dropbox->handleRedirectURL("db-testkey://1/connect?code=code-1&state=forged", [&](auto res) { r = res; });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::Error);
    // The count runs from the start of the test, so it also shows that the cancelled sign-in asked
    // for no token.
    EXPECT_EQ(count("POST /oauth2/token"), 0);
    EXPECT_FALSE(dropbox->authorizedClient());

    // A failing server answer is a failure.
    ASSERT_TRUE(signInDropbox());
    // Armed after the sign-in and for the upload path alone, so that only the upload meets the
    // 500.
    fake.failNext("/2/files/upload", 500);
    auto local = home.path() / "tmp" / "a.zip";
    ASSERT_TRUE(files::atomicWrite(local, std::string("zip")));
    std::optional<bool> ok;
    dropbox->authorizedClient()->uploadFile(local, "/Lumadoc.zip", nullptr, [&](bool v, const std::string&) { ok = v; });
    ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_FALSE(files::exists(cloudRoot.path() / "dropbox" / "Lumadoc.zip"));
}

TEST_F(CloudClientsTest, GoogleSignsInAndDriveCreatesUpdatesListsAndDownloads) {
    auto& google = cloud::GoogleSignIn::shared();
    // Two levels of optional: the outer one says that an answer came, the inner one whether it
    // holds a user. A cancelled sign-in therefore ends the wait too, and the check on *answer then
    // fails.
    std::optional<std::optional<cloud::GoogleUser>> answer;
    ASSERT_TRUE(google.signIn("https://www.googleapis.com/auth/drive.file",
                              [&](auto user, const std::string&) { answer = user; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->email, fake.googleEmail);
    ASSERT_TRUE(google.currentUser());

    std::optional<bool> done;
    std::string folderId, fileId, error;
    const std::string fields = "files(id,name,mimeType,modifiedTime,trashed,explicitlyTrashed),nextPageToken";
    auto local = home.path() / "tmp" / "z.zip";
    ASSERT_TRUE(files::atomicWrite(local, bytes(3000)));
    // The Drive calls return their results directly and so block until the server answers. They
    // run on a background queue while the main thread waits. Each step is joined to ok, so one
    // failure carries through to the end, and done is set last, when all the other results are in
    // place.
    foundation::dispatch_async(foundation::globalQueue(), [&] {
        cloud::GoogleDriveService drive;
        bool ok = true;
        auto folders = drive.listFiles("mimeType = 'application/vnd.google-apps.folder'", 1000, fields, &error);
        // A new cloud folder has no files yet, so the list must succeed and be empty; a failed
        // list gives no value and is told apart from that.
        ok = ok && folders && folders->empty();
        auto f = drive.createFile("Lumadoc", "application/vnd.google-apps.folder", {}, "id,name,modifiedTime,mimeType", &error);
        ok = ok && f;
        if (f) folderId = *f;
        // Creates only the entry in its folder; the content follows through updateContent with the
        // id returned here.
        auto z = drive.createFile("Lumadoc_backup.zip", "file/Lumadoc", {folderId}, "id,name,modifiedTime,mimeType", &error);
        ok = ok && z;
        if (z) fileId = *z;
        ok = ok && drive.updateContent(fileId, local, "file/Lumadoc", "id,name,modifiedTime,mimeType", nullptr, &error);
        // The next list call finds its access token stale and has to renew it. The download after
        // it uses the new token, hence exactly one refresh in the check below.
        fake.expireTokens();
        auto zips = drive.listFiles("mimeType = 'file/Lumadoc'", 100, fields, &error);
        ok = ok && zips && zips->size() == 1 && (*zips)[0].id == fileId && (*zips)[0].name == "Lumadoc_backup.zip";
        ok = ok && drive.download(fileId, home.path() / "tmp" / "back.zip", &error);
        // An unknown id must fail. It gets no error string, so this expected failure does not
        // replace a message from a step that really went wrong.
        ok = ok && !drive.download("file-999", home.path() / "tmp" / "none.zip", nullptr);
        done = ok;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return done.has_value(); }));
    EXPECT_TRUE(*done) << error;
    EXPECT_EQ(files::readText(home.path() / "tmp" / "back.zip", 1 << 30), bytes(3000));
    EXPECT_EQ(fake.refreshCount(), 1);

    // The sign-in comes back from the token file, and goes with sign-out.
    google.resetForTests();
    // Only the user in memory is gone; the token file remains, which is what hasPreviousSignIn()
    // reports next.
    EXPECT_FALSE(google.currentUser());
    ASSERT_TRUE(google.hasPreviousSignIn());
    google.restorePreviousSignIn([](auto, const std::string&) {});
    // The user is there as soon as the restore call returns, with no wait in between, so a launch
    // can rely on it at once.
    ASSERT_TRUE(google.currentUser());
    EXPECT_EQ(google.currentUser()->email, fake.googleEmail);
    google.signOut();
    EXPECT_FALSE(google.hasPreviousSignIn());
    EXPECT_FALSE(cloud::TokenStore::read("google"));
}

// The cloud started again on the same files keeps the sign-ins it granted: a
// later launch's call goes through with the stored token, and once that is
// stale, with one refresh.
TEST_F(CloudClientsTest, ASignInOutlivesARestartOfTheCloud) {
    // Signs in with the fixture's server, whose grants must then be found in the cloud folder by
    // the servers started below.
    ASSERT_TRUE(signInDropbox());
    ASSERT_EQ(dropboxResult->kind, Kind::Success) << dropboxResult->errorDescription;
    // Puts the file straight into the server's storage, as the upload itself is not under test
    // here.
    ASSERT_TRUE(files::atomicWrite(cloudRoot.path() / "dropbox" / "Lumadoc.zip", bytes(4000)));
    fake.stop();
    for (bool stale : {false, true}) {
        // A new server object on the same folder knows nothing in memory, so accepting the old
        // token proves that the grant was written to disk.
        testsupport::FakeCloudServer again(cloudRoot.path());
        ASSERT_TRUE(again.start());
        // The new server has its own address, so the variable is set again before the client of
        // this round is made.
        setenv("LUMADOC_CLOUD_BASE", again.baseURL().c_str(), 1);
        if (stale) again.expireTokens();
        auto client = std::make_shared<cloud::HttpDropboxClients>();  // a later launch, from the token file
        client->setupWithAppKey("testkey");
        ASSERT_TRUE(client->authorizedClient());
        std::optional<bool> ok;
        std::string error;
        // Each round writes to its own file; otherwise the second could pass by reading what the
        // first had downloaded.
        auto back = home.path() / "tmp" / (stale ? "stale.zip" : "kept.zip");
        client->authorizedClient()->downloadFile("/Lumadoc.zip", back, [&](bool r, const std::string& e) { ok = r, error = e; });
        ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }));
        EXPECT_TRUE(*ok) << (stale ? "stale: " : "kept: ") << error;
        EXPECT_EQ(files::readText(back, 1 << 30), bytes(4000));
        // The count belongs to this round's server. The stored token is accepted as it is in the
        // first round and renewed once in the second.
        EXPECT_EQ(again.refreshCount(), stale ? 1 : 0);
        again.stop();
    }
}

TEST_F(CloudClientsTest, ADeclinedGoogleSignInAnswersCancelled) {
    fake.setDeny(true);
    std::optional<std::string> error;
    // Both outcomes fill the string, so the wait ends either way, and a sign-in that wrongly
    // succeeds shows up as "signed in".
    ASSERT_TRUE(cloud::GoogleSignIn::shared().signIn("drive.file", [&](auto user, const std::string& e) {
        error = user ? "signed in" : e;
    }));
    ASSERT_TRUE(testsupport::waitFor([&] { return error.has_value(); }));
    EXPECT_EQ(*error, "cancelled");
    EXPECT_FALSE(cloud::GoogleSignIn::shared().currentUser());
}

// A call whose access token the cloud refuses asks the token endpoint for a
// new one. Only a refusal of the refresh token (or none to offer) ends the
// sign-in, tokens and all; no answer or a failure there keeps it, and the
// next call goes through. The same for both services.
TEST_F(CloudClientsTest, OnlyARefusedRefreshTokenEndsTheSignIn) {
    // Brings both services to the same shape, so that one table of failures can run against each.
    // The key is the name in the token store, and tokenPath is the endpoint at which a row makes
    // the refresh fail.
    struct Service {
        std::string key, tokenPath;
        // signIn starts a new sign-in and is true on success, call makes one request that needs a
        // token, and signedIn reports what the client holds in memory.
        std::function<bool()> signIn, call, signedIn;
    };
    auto& google = cloud::GoogleSignIn::shared();
    ASSERT_TRUE(files::atomicWrite(cloudRoot.path() / "dropbox" / "Lumadoc.zip", std::string("zip")));
    const Service services[] = {
        {"dropbox", "/oauth2/token",
         [&] { return signInDropbox() && dropbox->authorizedClient(); },
         [&] {
             auto client = dropbox->authorizedClient();
             if (!client) return false;
             std::optional<bool> ok;
             client->downloadFile("/Lumadoc.zip", home.path() / "tmp" / "back.zip", [&](bool r, const std::string&) { ok = r; });
             return testsupport::waitFor([&] { return ok.has_value(); }) && *ok;
         },
         [&] { return dropbox->authorizedClient() != nullptr; }},
        {"google", "/token",
         [&] {
             // Drops a sign-in kept by the row before, so that each row starts with newly granted
             // tokens.
             google.signOut();
             std::optional<bool> answered;
             return google.signIn("drive.file", [&](auto user, const std::string&) { answered = user.has_value(); }) &&
                    testsupport::waitFor([&] { return answered.has_value(); }) && *answered;
         },
         [] { return cloud::GoogleDriveService().listFiles("mimeType = 'file/Lumadoc'", 100, "files(id)").has_value(); },
         [&] { return google.currentUser() && google.hasPreviousSignIn(); }},
    };
    struct Row {
        const char* name;
        // Changes the server's behaviour for this row. A plain function pointer is enough because
        // the lambdas in the table capture nothing.
        void (*cloud)(testsupport::FakeCloudServer&, const std::string& tokenPath);
        // The three flags in the table's order: the token file is stripped of its refresh token,
        // the address leads nowhere, and the sign-in is expected to end.
        bool holdsNoRefreshToken, unreachable, ends;
    };
    // The first row and "400 of another error" share the status but not the outcome, so the client
    // has to read the error in the answer; the status alone does not decide.
    const Row rows[] = {
        {"refresh token revoked (400 invalid_grant)", [](auto& f, auto&) { f.revokeTokens(); }, false, false, true},
        {"401 from the token endpoint", [](auto& f, auto& p) { f.expireTokens(), f.failNext(p, 401); }, false, false, true},
        {"no refresh token held", [](auto& f, auto&) { f.expireTokens(); }, true, false, true},
        {"503 from the token endpoint", [](auto& f, auto& p) { f.expireTokens(), f.failNext(p, 503); }, false, false, false},
        {"400 of another error", [](auto& f, auto& p) { f.expireTokens(), f.failNext(p, 400); }, false, false, false},
        {"cloud unreachable", [](auto& f, auto&) { f.expireTokens(); }, false, true, false},
    };
    // Each service goes through each row, and the trace names the pair, since a failed check would
    // otherwise not say which combination it came from.
    for (const auto& service : services) {
        for (const auto& row : rows) {
            SCOPED_TRACE(service.key + ": " + row.name);
            ASSERT_TRUE(service.signIn());
            if (row.holdsNoRefreshToken) {
                // Takes the refresh token out of the stored tokens and leaves the rest, then loads
                // them again, because the running client still has the old one in memory.
                auto tokens = cloud::TokenStore::read(service.key);
                ASSERT_TRUE(tokens);
                (*tokens)["refresh_token"] = "";
                ASSERT_TRUE(cloud::TokenStore::write(service.key, *tokens));
                // A later launch, from the token file.
                if (service.key == "dropbox") dropbox->setupWithAppKey("testkey");
                else google.resetForTests(), google.restorePreviousSignIn(nullptr);
            }
            // Comes after the sign-in, which needs the token endpoint itself and would otherwise
            // use up the prepared failure.
            row.cloud(fake, service.tokenPath);
            // Nothing is expected to answer at this address, so the refresh ends without any
            // reply, as it does when the network is down.
            if (row.unreachable) setenv("LUMADOC_CLOUD_BASE", "http://127.0.0.1:1", 1);
            EXPECT_FALSE(service.call());
            // Brings the real server back before the second call. The clients are not rebuilt, so
            // they have to pick up the changed address by themselves.
            setenv("LUMADOC_CLOUD_BASE", fake.baseURL().c_str(), 1);
            // The client's memory and the token file must agree. Tokens left in the file would
            // bring back an ended sign-in at the next launch, and tokens missing there would lose
            // a kept one.
            EXPECT_EQ(service.signedIn(), !row.ends);
            // A later launch finds the sign-in only in the token file.
            EXPECT_EQ(cloud::TokenStore::read(service.key).has_value(), !row.ends);
            if (!row.ends) {
                // The prepared failure was used up by the first call, so the same refresh token
                // now gets a new access token without the user signing in again.
                EXPECT_TRUE(service.call()) << "the kept sign-in renews its token";
            }
        }
    }
}
