// The outside services the launch reaches: sign-in return links, the iCloud
// container's availability (and that nothing is made in it while iCloud is
// off) and the analytics log.
#include "platform/foundation/Files.h"
#include "tests/shell/ShellTest.h"

namespace files = foundation::files;
using Kind = cloud::DropboxOAuthResult::Kind;

// The empty kind stands for a link that isn't ours at all, which differs from one of ours that
// failed. The token comes back through a separate out-parameter and not in the result.
TEST(DropboxRedirect, ReturnLinksAreReadAsSuccessCancelOrError) {
    struct Case {
        const char* url;
        std::optional<Kind> kind;
        const char* account;
        const char* token;
    };
    // In the first row "abc%2Fdef" must come back as "abc/def" and "dbid%3AAA" as "dbid:AA". The
    // second shows that the scheme ignores case, that parameters may follow "?" as well as "#",
    // and that uid serves when account_id is absent. Of the errors only access_denied counts as
    // Cancel; a link with neither token nor error is an Error.
    const Case cases[] = {
        {"db-key://1/connect#access_token=abc%2Fdef&token_type=bearer&account_id=dbid%3AAA", Kind::Success, "dbid:AA",
         "abc/def"},
        {"DB-KEY://1/connect?access_token=t&uid=42", Kind::Success, "42", "t"},
        {"db-key://1/connect#error=access_denied&error_description=The+user+cancelled", Kind::Cancel, "", ""},
        {"db-key://1/connect#error=server_error", Kind::Error, "", ""},
        {"db-key://1/connect#token_type=bearer", Kind::Error, "", ""},
        {"db-key://1/connect", Kind::Error, "", ""},
        {"db-other://1/connect#access_token=t", std::nullopt, "", ""},
        {"db-ke://x", std::nullopt, "", ""},
        {"", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string token;
        auto r = cloud::parseDropboxRedirect(c.url, "db-key", &token);
        // Has to be an ASSERT: past this point both sides hold a value or neither does, so c.kind
        // can be dereferenced once r is known to be set.
        ASSERT_EQ(r.has_value(), c.kind.has_value());
        if (!r) continue;
        EXPECT_EQ(r->kind, *c.kind);
        EXPECT_EQ(r->accountId, c.account);
        EXPECT_EQ(token, c.token);
    }
    // An empty scheme matches nothing, even when the link carries a token.
    EXPECT_FALSE(cloud::parseDropboxRedirect("db-key://1/connect#access_token=t", ""));
}

TEST_F(ShellTest, TheICloudContainerIsReachableOnlyWhileItsFolderIsThere) {
    VQiCloudContainerDrive drive;
    EXPECT_FALSE(drive.GetiCloudFileByName(""));

    testsupport::TempDir dir;
    auto container = dir.path() / "container";
    cloud::ICloudContainer::setContainerPath(container);
    EXPECT_FALSE(drive.GetiCloudFileByName(""));  // configured but not there
    ASSERT_TRUE(files::createDirectories(container));
    // An empty name yields the app's own folder in the container. The path is only computed here:
    // the listing further down still finds the container empty.
    EXPECT_EQ(drive.GetiCloudFileByName(""), (container / "Lumadoc").string());
    // While iCloud is off the container is only looked at: no folder is made in it.
    dm();  // the store installs the container's write rule
    VQUserDefaults::SaveData(foundation::Value("0"), "iCloudIsOn");
    EXPECT_FALSE(drive.GetiCloudFileByName("iCloudData.txt"));
    EXPECT_FALSE(drive.GetiCloudDocument());
    EXPECT_FALSE(drive.GetiCloudFolder());
    // The "?" fallback makes a listing that fails count as not empty, so an unreadable container
    // can't pass for an untouched one.
    EXPECT_TRUE(files::listDirectory(container).value_or(std::vector<std::string>{"?"}).empty());
    VQUserDefaults::SaveData(foundation::Value("1"), "iCloudIsOn");
    EXPECT_EQ(drive.GetiCloudFileByName("iCloudData.txt"), (container / "Lumadoc" / "iCloudData.txt").string());
    // Joined as it stands, this name would climb from container/Lumadoc to container/escape, so a
    // name that leaves the folder gets no path.
    EXPECT_FALSE(drive.GetiCloudFileByName("../escape"));
    // The mirror's roots, made on first use.
    EXPECT_EQ(drive.GetiCloudFolder(), (container / "Lumadoc" / "Folders").string());
    EXPECT_EQ(drive.GetiCloudDocument(), (container / "Lumadoc" / "Documents").string());
    EXPECT_TRUE(files::isDirectory(container / "Lumadoc" / "Documents"));
}

// The log's folder doesn't exist beforehand, so the logger has to make it. An event sent before
// configure is dropped, not queued, and a newline inside a name becomes a space so that one event
// stays one line. The equal timestamps rely on the fixture's clock standing still.
TEST_F(ShellTest, AnalyticsEventsAreLinesInTheLogFile) {
    testsupport::TempDir dir;
    auto file = dir.path() / "logs" / "analytics.log";
    cloud::Analytics::logEvent("Ignored");  // not configured yet
    cloud::Analytics::configure(file, "APP-1");
    cloud::Analytics::logEvent("Autocrop", {{"value", "Save"}});
    cloud::Analytics::logEvent("Two\nlines");
    auto text = files::readText(file, 1 << 30);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "1710495012.000 configure APP-1\n1710495012.000 event Autocrop value=Save\n"
                     "1710495012.000 event Two lines\n");
}
