// The platform pieces the settings stand on: .eml files, the web view, the URL
// opener and the biometric check.
#include <httplib.h>

#include <thread>

#include "platform/mail/Addresses.h"
#include "platform/net/ServerThread.h"
#include "tests/support/Wait.h"
#include "platform/web/URLOpener.h"
#include "settings/VQFeedbackMail.h"
#include "platform/web/WebView.h"
#include "tests/settings/SettingsTest.h"

TEST(MailFiles, HeadersCannotBeInjectedAndAttachmentsGoInAMultipart) {
    mail::Message m;
    // The line breaks in the recipient and the subject would each start a new header if copied as
    // they are. The checks look for a line break right before the header name, so the words
    // themselves may remain inside a value.
    m.to = {"a@b.co\r\nBcc: evil@x.org"};
    m.subject = "Scans\r\nX-Injected: yes";
    m.body = "Hello";
    m.attachments.push_back({{'%', 'P', 'D', 'F'}, "application/pdf", "Scan 1.pdf"});
    auto eml = mail::renderEml(m);
    EXPECT_EQ(eml.find("\r\nX-Injected:"), std::string::npos) << eml;
    EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Message-Id: <"), std::string::npos);
    EXPECT_NE(eml.find("multipart/mixed"), std::string::npos);
    EXPECT_NE(eml.find("application/pdf"), std::string::npos);
    // The four bytes of "%PDF" make one full group of three and one byte over, which is why the
    // base64 text ends in two padding signs.
    EXPECT_NE(eml.find("JVBERg=="), std::string::npos) << "the attachment in base64";
    EXPECT_NE(eml.find("Scan 1.pdf"), std::string::npos);

    testsupport::TempDir dir;
    // The test does not create Outbox itself, so writeEml has to do it before the file can be
    // written.
    auto first = mail::writeEml(m, dir.path() / "Outbox");
    auto second = mail::writeEml(m, dir.path() / "Outbox");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "a second mail never overwrites the first";
}

// What the composer's To field holds: split into recipients outside quotes
// and angle brackets, each an address or refused.
TEST(MailFiles, RecipientsAreSplitAndOnlyMailAddressesPass) {
    // Comma and semicolon both separate. The comma inside the quoted name does not, the blanks
    // around each piece are trimmed, and the empty piece between the two semicolons is dropped.
    EXPECT_EQ(mail::splitRecipients(" a@b.co, \"Lee, Ann\" <ann@x.org>; ;c@d.io "),
              (std::vector<std::string>{"a@b.co", "\"Lee, Ann\" <ann@x.org>", "c@d.io"}));
    const struct {
        const char* recipient;
        bool address;
    } cases[] = {
        {"feedback@lumadoc.app", true},
        {"first.last+scans@mail.example.co.uk", true},
        {"Ann Lee <ann@x.org>", true},
        {"\"Lee, Ann\" <ann@x.org>", true},
        {"li@\xE4\xBE\x8B\xE5\xAD\x90.\xE4\xB8\xAD\xE5\x9B\xBD", true},  // a Chinese domain
        {"bob", false},
        {"bob@localhost", false},
        {"Hello feedback@lumadoc.app", false},
        {"@x.org", false},
        {"a@@x.org", false},
        {".a@x.org", false},
        {"a..b@x.org", false},
        {"a@-x.org", false},
        {"a@x..org", false},
        {"a@10.0.0.1", false},
        {"Ann <ann@x.org", false},
        {"Ann <bob> <ann@x.org>", false},
        {"a@x.org\r\nBcc: evil@y.org", false},
    };
    // Each case is a single recipient, as splitRecipients would hand it over. A display name
    // passes only with a complete pair of angle brackets around the address, and a domain needs a
    // dot but may not be a numeric address.
    for (const auto& c : cases) EXPECT_EQ(mail::isMailAddress(c.recipient), c.address) << c.recipient;
}

TEST(WebPages, HeadingsParagraphsAndLinksResolvedAgainstThePage) {
    // The last argument is the page's own address, against which links are resolved. "/more"
    // replaces the whole path, while "other.html" replaces only the last part and stays under
    // /dir/.
    auto doc = web::parseHTML(
        "<html><head><title>T</title><style>p{}</style><script>alert(1)</script></head><body>"
        "<h1>Privacy</h1><p>First   line\n of text with <a href='/more'>a link</a>.</p>"
        "<ul><li><a href='other.html'>Other page</a></li></ul><h3>End</h3></body></html>",
        "http://127.0.0.1:9/dir/page.html");
    EXPECT_EQ(doc.title, "T");
    using K = web::HTMLBlock::Kind;
    // The blocks are the heading, the paragraph, the link inside that paragraph, the list's link
    // and the last heading. Title, style and script give no block.
    ASSERT_EQ(doc.blocks.size(), 5u);
    EXPECT_EQ(doc.blocks[0].kind, K::Heading);
    EXPECT_EQ(doc.blocks[0].level, 1);
    // The link's words stay in the paragraph's text although the link also has a block of its own.
    // Runs of blanks and the line break become one blank.
    EXPECT_EQ(doc.blocks[1].text, "First line of text with a link.");
    EXPECT_EQ(doc.blocks[2].kind, K::Link);
    EXPECT_EQ(doc.blocks[2].href, "http://127.0.0.1:9/more");
    EXPECT_EQ(doc.blocks[3].href, "http://127.0.0.1:9/dir/other.html");
    EXPECT_EQ(doc.blocks[4].level, 3);
}

class WebViewTest : public SettingsTest {};

TEST_F(WebViewTest, LoadsOverHttpWithProgressAndShowsTheText) {
    httplib::Server server;
    // One word without a blank, so the wrapping checked further down has to break inside it.
    std::string big(200000, 'x');
    server.Get("/p.html", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<h2>Hello</h2><p>" + big + "</p><p><a href='p.html'>again</a></p>", "text/html");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    int port = server.bind_to_any_port("127.0.0.1");
    // Declared after the server, so it is destroyed first, while the server it was started with
    // still exists.
    net::ServerThread listening;
    ASSERT_TRUE(listening.start(server));

    auto view = std::make_shared<web::WebView>(uikit::Rect{0, 0, 390, 700});
    std::vector<double> progress;
    bool finished = false, ok = false;
    view->onProgress = [&](double p) { progress.push_back(p); };
    view->onFinish = [&](bool success, const std::string&) {
        finished = true;
        ok = success;
    };
    view->loadRequest("http://127.0.0.1:" + std::to_string(port) + "/p.html");
    // The loop is drained inside the wait because this thread also plays the main thread: work
    // queued for the main loop runs only when the test lets it.
    ASSERT_TRUE(testsupport::waitFor([&] {
        foundation::drainForTests();
        return finished;
    }));
    EXPECT_TRUE(ok);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.1);
    EXPECT_EQ(progress.back(), 1.0);
    // Progress may repeat a value but never goes back. It starts at 0.1 before ending at 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_EQ(view->blockLabels().size(), 3u);
    EXPECT_EQ(view->blockLabels()[0]->text(), "Hello");
    // The label frames are set by layout, so the height is read only after it.
    view->layoutIfNeeded();
    EXPECT_GT(view->blockLabels()[1]->frame().height(), 100) << "the long paragraph wraps";

    // A failed load keeps the last progress and the page shown.
    finished = false;
    view->loadRequest("http://127.0.0.1:" + std::to_string(port) + "/missing");
    // A 404 is an answered request, yet it must end as a failure through the same onFinish.
    ASSERT_TRUE(testsupport::waitFor([&] {
        foundation::drainForTests();
        return finished;
    }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(view->blockLabels().size(), 3u);
    // Other schemes are not fetched.
    finished = false;
    // A refused scheme still calls onFinish, so a caller waiting for the end of the load is not
    // left hanging.
    view->loadRequest("ftp://127.0.0.1/x");
    ASSERT_TRUE(testsupport::waitFor([&] {
        foundation::drainForTests();
        return finished;
    }));
    EXPECT_FALSE(ok);
}

TEST_F(WebViewTest, UrlOpenerRecordsEachHandOverOnOneLine) {
    // Keeps the test from starting a real browser. The hand-over is then seen in handoff.log.
    web::URLOpener::setLaunchesDesktop(false);
    std::vector<bool> answers;
    web::URLOpener::open("https://example.org/a", [&](bool ok) { answers.push_back(ok); });
    web::URLOpener::open(web::URLOpener::settingsURL(), [&](bool ok) { answers.push_back(ok); });
    // With its line break kept, this address would add a second, forged entry to the log. It is
    // answered false and leaves no line.
    web::URLOpener::open("https://x.org/\nopen-url evil", [&](bool ok) { answers.push_back(ok); });
    idle();
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(read(home.path() / "handoff.log"), "open-url https://example.org/a\nopen-url app-settings:\n");
}

TEST(Biometrics, EvaluationAnswersOnAWorkerWithTheConfiguredCode) {
    // The callback asks whether it is on the main thread, which has a meaning only once this
    // thread is bound as the main one.
    foundation::RunLoop::main().bindToCurrentThread();
    // The device holds the sensor, whether a user is enrolled, a refusal code and the outcome of
    // an evaluation. An enrolled device without an outcome answers as a user's cancel, and a
    // refusal wins over an outcome of 0, as in the last row.
    const struct {
        auth::BiometricDevice device;
        bool success;
        int code;
    } cases[] = {
        {{auth::BiometryType::None, false, {}, {}}, false, auth::LAErrorBiometryNotAvailable},
        {{auth::BiometryType::FaceID, false, {}, {}}, false, auth::LAErrorBiometryNotEnrolled},
        {{auth::BiometryType::FaceID, true, {}, {}}, false, auth::LAErrorUserCancel},
        {{auth::BiometryType::FaceID, true, {}, 0}, true, 0},
        {{auth::BiometryType::TouchID, true, auth::LAErrorSystemCancel, 0}, false, auth::LAErrorSystemCancel},
    };
    for (const auto& c : cases) {
        auth::BiometricDevice::setCurrent(c.device);
        // The callback runs on a worker and sets done last. Reading done first therefore makes the
        // plain success and code below readable without a race.
        std::atomic<bool> done{false}, onMain{true};
        // Starts as the opposite of the expected answer, and code starts at 99, so a callback that
        // never set them would fail the checks.
        bool success = !c.success;
        int code = 99;
        auth::Context().evaluatePolicy("why", [&](bool s, int e) {
            onMain = foundation::RunLoop::main().isMainThread();
            success = s;
            code = e;
            done = true;
        });
        foundation::drainForTests();
        ASSERT_TRUE(done);
        EXPECT_FALSE(onMain);
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(code, c.code);
    }
    // The current device is shared by the whole process and would otherwise carry over into later
    // tests.
    auth::BiometricDevice::resetFromEnvironment();
}

TEST(FeedbackMail, ModelNamesComeFromTheBundleAndFallBackToTheIdentifier) {
    EXPECT_EQ(feedback::currentModel("x86_64"), "PC (x86-64)");
    EXPECT_EQ(feedback::currentModel("Unknown Box 9"), "Unknown Box 9");
    EXPECT_FALSE(feedback::machineIdentifier().empty());
    auto body = feedback::body();
    // A result of 0 means the body begins with this text. The line breaks are plain newlines here
    // and become CRLF in the written mail.
    EXPECT_EQ(body.rfind("\n\n\nModel : ", 0), 0u);
    EXPECT_NE(body.find("\nRelease : "), std::string::npos);
}
