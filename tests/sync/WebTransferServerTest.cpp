// The transfer server's routes and refusals, through the route table and
// over a real socket on 127.0.0.1.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "sync/VQWebTransferServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Wait.h"
#include "tests/sync/SyncFixture.h"

namespace files = foundation::files;
namespace fs = std::filesystem;
using net::ServerRequest;
using net::ServerResponse;

namespace {
constexpr const char* kStarred = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";

ServerRequest get(const std::string& path, std::map<std::string, std::string> query = {}) {
    ServerRequest r;
    r.method = "GET";
    r.path = path;
    r.query = std::move(query);
    r.headers.emplace("host", "192.168.1.20:8080");
    return r;
}

// Every path below a directory.
std::set<std::string> entriesBelow(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.insert(it->path());
    return out;
}

ServerRequest post(const std::string& path, std::map<std::string, std::string> form) {
    ServerRequest r = get(path);
    r.method = "POST";
    r.form = std::move(form);
    return r;
}
}  // namespace

class WebTransferServerTest : public SyncFixture {
protected:
    WebTransferServerTest() {
        foundation::Bundle::setMainPath(LUMADOC_TEST_RESOURCES);
        server = std::make_shared<VQWebTransferServer>(VQUserClass::DocumentPath());
        server->setPorts({0});
        server->prologue = "<b>hello</b>";
        VQWebTransferServer::install(server);
        // Starred (first in the list), a folder and a document with a page.
        auto starred = std::dynamic_pointer_cast<VqFolder>(dm()->insertObjectByTableName("VqFolder"));
        starred->setFolderPk(kStarred);
        starred->setFolderFk("");
        starred->setName("Starred");
        dm()->save();
        work = folder("Work");
        report = doc("<img src=x onerror=alert(1)>");
        firstPage = page(report, 1);
    }
    ~WebTransferServerTest() override {
        server->stop();
        VQWebTransferServer::install(nullptr);
    }

    // An upload as the server hands it to the route: the file already streamed to a temporary file.
    ServerRequest upload(const std::string& name, const std::string& dir = "/", const std::string& bytes = "JPEG") {
        auto temp = fs::path(homes[0].path()) / ("upload-" + std::to_string(uploads++));
        files::atomicWrite(temp, bytes);
        ServerRequest r = post("/upload", {{"path", dir}});
        r.files.push_back({"files[]", name, "image/jpeg", temp, bytes.size()});
        return r;
    }

    // A client's call on a thread of its own while the main loop turns: it
    // answers "/list" and the store reads of the write routes.
    template <class Call>
    static auto whileMainLoopServes(Call call) {
        auto future = std::async(std::launch::async, std::move(call));
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            foundation::RunLoop::main().runUntilIdle();
        return future.get();
    }

    std::shared_ptr<VQWebTransferServer> server;
    std::shared_ptr<VqFolder> work;
    std::shared_ptr<VqDoc> report;
    std::shared_ptr<VqFile> firstPage;
    int uploads = 0;
};

TEST_F(WebTransferServerTest, ListsTheLibraryLevelByLevel) {
    auto root = nlohmann::json::parse(server->handle(get("/list")).body);
    ASSERT_GE(root.size(), 3u);
    EXPECT_EQ(root[0]["pk"], kStarred);
    EXPECT_EQ(root[0]["kindType"], "folder");
    EXPECT_EQ(root[1]["name"], "Work");
    EXPECT_EQ(root[2]["name"], "<img src=x onerror=alert(1)>");
    EXPECT_EQ(root[2]["kindType"], "doc");
    EXPECT_EQ(root[2]["count"], 1);

    auto pages = nlohmann::json::parse(server->handle(get("/list", {{"pk", report->docPk()}})).body);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]["path"], firstPage->fileImagePath());
    EXPECT_TRUE(pages[0]["size"].is_number_float());

    // A level asked again shows every change since, saved or not yet saved.
    report->setName("Renamed");
    EXPECT_EQ(nlohmann::json::parse(server->handle(get("/list")).body)[2]["name"], "Renamed");
    dm()->save();
    doc("Later");
    EXPECT_EQ(nlohmann::json::parse(server->handle(get("/list")).body).size(), root.size() + 1);

    // Names are shown as stored; bytes that are not UTF-8 become U+FFFD
    // instead of failing the list.
    report->setName("Bad \xC3\x28 \xFF name");
    auto bad = server->handle(get("/list"));
    EXPECT_EQ(bad.status, 200);
    EXPECT_EQ(nlohmann::json::parse(bad.body)[2]["name"], "Bad \xEF\xBF\xBD( \xEF\xBF\xBD name");

    auto unknown = server->handle(get("/list", {{"pk", "nope"}, {"path", "x"}}));
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.body, "Failed listing directory \"x\"");
    EXPECT_EQ(unknown.contentType, "text/plain; charset=utf-8");
}

TEST_F(WebTransferServerTest, DownloadsOnlyFromThePageTrees) {
    auto ok = server->handle(get("/download", {{"path", firstPage->fileImagePath()}}));
    EXPECT_EQ(ok.status, 200);
    ASSERT_TRUE(ok.file);
    bool attachment = false;
    for (auto& [k, v] : ok.headers)
        if (k == "Content-Disposition") attachment = v.rfind("attachment; filename=\"", 0) == 0 && v.find("filename*=UTF-8''") != std::string::npos;
    EXPECT_TRUE(attachment);
    auto settings = (fs::path(VQUserClass::MainFilePath()) / "DefaultSet.plist").string();
    for (const std::string& path : {std::string("/etc/passwd"), settings,
                                    VQUserClass::DocumentPath() + "/../DefaultSet.plist", std::string("relative.jpg")}) {
        auto refused = server->handle(get("/download", {{"path", path}}));
        EXPECT_EQ(refused.status, 404) << path;
        EXPECT_EQ(refused.body, "\"" + path + "\" does not exist");
    }
    EXPECT_EQ(server->handle(get("/openfile", {{"path", VQUserClass::DocumentPath() + "/" + report->docPk()}})).status, 500);
    EXPECT_EQ(webContentDisposition("attachment", "a\r\nb\"ü.jpg"),
              "attachment; filename=\"ab___.jpg\"; filename*=UTF-8''ab%22%C3%BC.jpg");
}

TEST_F(WebTransferServerTest, UploadsGetFreeNamesAndSafeNames) {
    EXPECT_EQ(server->handle(upload("scan.jpg")).status, 200);
    auto second = upload("scan.jpg");
    second.headers.emplace("accept", "application/json");
    auto answer = server->handle(second);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_EQ(server->handle(upload("scan.jpg")).contentType, "text/plain; charset=utf-8");
    auto docs = fs::path(VQUserClass::DocumentPath());
    EXPECT_TRUE(files::isRegularFile(docs / "scan.jpg"));
    EXPECT_TRUE(files::isRegularFile(docs / "scan (1).jpg"));
    EXPECT_TRUE(files::isRegularFile(docs / "scan (2).jpg"));

    // Only the last component of a sent name counts.
    EXPECT_EQ(server->handle(upload("../../evil.jpg")).status, 200);
    EXPECT_TRUE(files::isRegularFile(docs / "evil.jpg"));
    EXPECT_FALSE(files::exists(docs.parent_path().parent_path() / "evil.jpg"));
    struct Refusal {
        std::string name, dir;
        int status;
    };
    for (const auto& r : std::vector<Refusal>{{".hidden", "/", 403},
                                              {"", "/", 403},
                                              {"dir/", "/", 403},
                                              {std::string("a\0b.jpg", 7), "/", 403},
                                              {"ok.jpg", "../..", 404},
                                              {"ok.jpg", "/missing", 404}}) {
        EXPECT_EQ(server->handle(upload(r.name, r.dir)).status, r.status) << r.name << " in " << r.dir;
    }
}

// A name that fits keeps fitting once numbered: the base gives up whole
// characters at its end, the extension stays.
TEST_F(WebTransferServerTest, ANumberedNameIsShortenedToFit) {
    const std::string n251(251, 'n'), zh83 = [] {
        std::string s;
        for (int i = 0; i < 83; ++i) s += "合";
        return s;
    }();
    struct Case {
        std::vector<std::string> taken;
        std::string asked, given;
    } cases[] = {
        {{"a.jpg"}, "a.jpg", "a (1).jpg"},
        {{n251 + ".txt"}, n251 + ".txt", std::string(247, 'n') + " (1).txt"},
        {{n251 + ".txt", std::string(247, 'n') + " (1).txt"}, n251 + ".txt", std::string(247, 'n') + " (2).txt"},
        {{zh83 + ".txt"}, zh83 + ".txt", zh83.substr(0, 82 * 3) + " (1).txt"},  // 247 bytes would split a character
        {{"." + std::string(254, 'h')}, "." + std::string(254, 'h'), "." + std::string(250, 'h') + " (1)"},
    };
    auto make = [](const fs::path& path) {
        std::ofstream out(path);
        out << "x";
        out.close();
        return !out.fail();
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        for (const auto& name : c.taken) ASSERT_TRUE(make(dir.path() / name)) << name.size();
        auto given = webUniquePath((dir.path() / c.asked).string());
        EXPECT_EQ(fs::path(given).filename().string(), c.given) << c.asked.size() << " bytes";
        EXPECT_TRUE(make(given)) << given;
    }

    // Through the route: the same name uploaded twice is stored twice.
    auto docs = fs::path(VQUserClass::DocumentPath());
    const std::string name = std::string(250, 'u') + ".jpg";
    EXPECT_EQ(server->handle(upload(name)).status, 200);
    auto second = server->handle(upload(name));
    EXPECT_EQ(second.status, 200);
    EXPECT_TRUE(files::isRegularFile(docs / (std::string(247, 'u') + " (1).jpg")));
}

TEST_F(WebTransferServerTest, MovesDeletesAndCreatesStayInside) {
    server->handle(upload("a.jpg"));
    auto docs = fs::path(VQUserClass::DocumentPath());
    EXPECT_EQ(server->handle(post("/create", {{"path", "/Inbox"}})).status, 200);
    EXPECT_EQ(server->handle(post("/create", {{"path", "/no/such"}})).status, 500);
    EXPECT_EQ(server->handle(post("/move", {{"oldPath", "/a.jpg"}, {"newPath", "/Inbox/a.jpg"}})).status, 200);
    EXPECT_TRUE(files::isRegularFile(docs / "Inbox" / "a.jpg"));
    // Moving onto a taken name picks the next free one.
    server->handle(upload("a.jpg"));
    EXPECT_EQ(server->handle(post("/move", {{"oldPath", "/a.jpg"}, {"newPath", "/Inbox/a.jpg"}})).status, 200);
    EXPECT_TRUE(files::isRegularFile(docs / "Inbox" / "a (1).jpg"));

    struct Case {
        std::string route;
        std::map<std::string, std::string> form;
        int status;
    };
    for (const auto& c : std::vector<Case>{
             {"/delete", {{"path", ""}}, 403},  // the documents folder itself
             {"/delete", {{"path", "/"}}, 403},
             {"/delete", {{"path", "/../Folders"}}, 404},
             {"/move", {{"oldPath", ""}, {"newPath", "/x"}}, 403},
             {"/move", {{"oldPath", "/Inbox"}, {"newPath", "/../../outside"}}, 404},
             {"/move", {{"oldPath", "/Inbox/a.jpg"}, {"newPath", "/.hidden"}}, 403},
             {"/create", {{"path", "/../x"}}, 404},
         }) {
        EXPECT_EQ(server->handle(post(c.route, c.form)).status, c.status) << c.route << " " << c.form.begin()->second;
    }
    EXPECT_TRUE(files::isDirectory(docs));
    EXPECT_EQ(server->handle(post("/delete", {{"path", "/Inbox"}})).status, 200);
    EXPECT_FALSE(files::exists(docs / "Inbox"));
}

// Page files leave only through the library's own delete: from the browser,
// a document's page directory and anything in it are neither deleted nor
// moved, while what was uploaded beside them is. Nothing goes into or onto a
// name kept for a document's directory either (an upload, a new directory, a
// move; a name in the key form in either case, or a key a row holds in any
// form): there the launch sweep keeps aside what no row names, and what the
// page puts in stays where it is put.
TEST_F(WebTransferServerTest, WhatTheLibraryKeepsIsNeitherDeletedNorMoved) {
    auto docs = fs::path(VQUserClass::DocumentPath());
    auto pageDir = fs::path(report->docAbsolutePath());
    ASSERT_TRUE(files::isInside(docs, pageDir)) << pageDir;
    auto relativeDir = "/" + pageDir.filename().string();
    auto pageFile = relativeDir + "/" + fs::path(firstPage->fileImagePath()).filename().string();
    // A deleted document keyed otherwise than this app keys them (from a backup).
    auto legacy = doc("Legacy");
    legacy->setDocPk("legacy-key");
    legacy->setIsDelete("1");
    dm()->save();
    const std::string key = "0A1B2C3D-0000-4000-8000-00000000000F";
    // Links below the documents folder are judged by where they lead: to the
    // page directory, to the documents folder itself, from a user's folder.
    std::error_code ec;
    fs::create_directory_symlink(pageDir, docs / "linked", ec);
    fs::create_directory_symlink(docs, docs / "top", ec);
    ASSERT_TRUE(files::createDirectories(docs / "Inbox"));
    fs::create_directory_symlink(pageDir, docs / "Inbox" / "deep", ec);
    ASSERT_FALSE(ec) << ec.message();
    const auto pageName = fs::path(firstPage->fileImagePath()).filename().string();
    struct Upload {
        std::string name, dir;
    };
    for (const auto& u : std::vector<Upload>{{"mine.jpg", relativeDir},
                                             {report->docPk(), "/"},
                                             {key, "/"},
                                             {"0a1b2c3d-0000-4000-8000-00000000000f", "/"},
                                             {"legacy-key", "/"},
                                             {"a.jpg", "/legacy-key"},
                                             {"mine.jpg", "/linked"},
                                             {"mine.jpg", "/top" + relativeDir},
                                             {"mine.jpg", "/Inbox/deep"},
                                             {report->docPk(), "/top"}}) {
        if (!files::isDirectory(docs / u.dir.substr(1))) {
            ASSERT_TRUE(files::createDirectories(docs / u.dir.substr(1)));
        }
        auto before = entriesBelow(docs);
        EXPECT_EQ(server->handle(upload(u.name, u.dir)).status, 403) << u.name << " in " << u.dir;
        EXPECT_EQ(entriesBelow(docs), before) << u.name << " in " << u.dir;
    }
    ASSERT_TRUE(files::atomicWrite(pageDir / "mine.jpg", std::string_view("x")));  // there from before
    server->handle(upload("loose.jpg"));

    struct Case {
        std::string route;
        std::map<std::string, std::string> form;
        int status;
    };
    for (const auto& c : std::vector<Case>{
             {"/delete", {{"path", relativeDir}}, 403},
             {"/delete", {{"path", pageFile}}, 403},
             {"/delete", {{"path", relativeDir + "/mine.jpg"}}, 403},  // inside a page directory
             {"/move", {{"oldPath", relativeDir}, {"newPath", "/elsewhere"}}, 403},
             {"/move", {{"oldPath", pageFile}, {"newPath", "/taken.jpg"}}, 403},
             {"/create", {{"path", relativeDir + "/sub"}}, 403},
             {"/create", {{"path", "/0A1B2C3D-0000-4000-8000-00000000000F"}}, 403},
             {"/move", {{"oldPath", "/loose.jpg"}, {"newPath", relativeDir + "/loose.jpg"}}, 403},
             {"/move", {{"oldPath", "/loose.jpg"}, {"newPath", "/0A1B2C3D-0000-4000-8000-00000000000F"}}, 403},
             {"/create", {{"path", "/0a1b2c3d-0000-4000-8000-00000000000f"}}, 403},
             {"/create", {{"path", "/legacy-key"}}, 403},
             {"/move", {{"oldPath", "/loose.jpg"}, {"newPath", "/legacy-key"}}, 403},
             {"/move", {{"oldPath", "/loose.jpg"}, {"newPath", "/" + report->docPk()}}, 403},
             {"/delete", {{"path", "/linked/" + pageName}}, 403},
             {"/delete", {{"path", "/top" + pageFile}}, 403},
             {"/delete", {{"path", "/Inbox/deep/" + pageName}}, 403},
             {"/delete", {{"path", "/linked"}}, 403},
             {"/move", {{"oldPath", "/linked/" + pageName}, {"newPath", "/taken.jpg"}}, 403},
             {"/move", {{"oldPath", "/linked"}, {"newPath", "/elsewhere"}}, 403},
             {"/create", {{"path", "/linked/sub"}}, 403},
             {"/create", {{"path", "/Inbox/deep/sub"}}, 403},
             {"/move", {{"oldPath", "/loose.jpg"}, {"newPath", "/linked/loose.jpg"}}, 403},
             {"/move", {{"oldPath", "/loose.jpg"}, {"newPath", "/top" + relativeDir + "/loose.jpg"}}, 403},
         }) {
        EXPECT_EQ(server->handle(post(c.route, c.form)).status, c.status) << c.route << " " << c.form.begin()->second;
    }
    EXPECT_TRUE(files::isRegularFile(firstPage->fileImagePath()));
    EXPECT_TRUE(files::isRegularFile(pageDir / "mine.jpg"));
    EXPECT_FALSE(files::exists(pageDir / "loose.jpg"));
    EXPECT_TRUE(fs::is_symlink(docs / "linked"));
    // Uploads beside the library still go, also through a link to a folder of the user's.
    fs::create_directory_symlink(docs / "Inbox", docs / "toInbox", ec);
    EXPECT_EQ(server->handle(upload("via-link.jpg", "/toInbox")).status, 200);
    EXPECT_TRUE(files::isRegularFile(docs / "Inbox" / "via-link.jpg"));
    EXPECT_EQ(server->handle(post("/move", {{"oldPath", "/loose.jpg"}, {"newPath", "/moved.jpg"}})).status, 200);
    EXPECT_EQ(server->handle(post("/delete", {{"path", "/moved.jpg"}})).status, 200);
    EXPECT_FALSE(files::exists(docs / "moved.jpg"));
}

TEST_F(WebTransferServerTest, ForeignHostsAndOriginsAreRefused) {
    auto rebound = get("/list");
    rebound.headers = {{"host", "attacker.example:8080"}};
    EXPECT_EQ(server->handle(rebound).status, 403);
    auto local = get("/list");
    local.headers = {{"host", "localhost:8080"}};
    EXPECT_EQ(server->handle(local).status, 200);
    auto crossSite = post("/delete", {{"path", "/x"}});
    crossSite.headers.emplace("origin", "http://attacker.example");
    EXPECT_EQ(server->handle(crossSite).status, 403);
    auto sameSite = post("/create", {{"path", "/fine"}});
    sameSite.headers.emplace("origin", "http://192.168.1.20:8080");
    EXPECT_EQ(server->handle(sameSite).status, 200);
}

TEST_F(WebTransferServerTest, ThePageEscapesItsVariables) {
    auto page = server->handle(get("/"));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("&lt;b&gt;hello&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>hello"), std::string::npos);
    EXPECT_EQ(page.body.find("%title%"), std::string::npos);
    EXPECT_EQ(server->handle(get("/web.js")).status, 200);
    EXPECT_EQ(server->handle(get("/../BuildConfig.json")).status, 404);
    EXPECT_EQ(server->handle(get("/BuildConfig.json")).status, 404);  // only the web folder is served
}

// Every text of the page is the app's own, in the app's language, and the
// page says which language that is.
TEST_F(WebTransferServerTest, ThePageSpeaksTheAppsLanguage) {
    struct Case {
        const char* preferred;
        const char* lang;
        const char* upload;
    } cases[] = {{"en-US", "en", "Upload"}, {"zh-Hans-CN", "zh-Hans", "上传"}, {"fr-FR", "en", "Upload"}};
    for (const auto& c : cases) {
        foundation::Environment::setPreferredLanguages({c.preferred});
        auto body = server->handle(get("/")).body;
        foundation::Environment::reset();
        EXPECT_NE(body.find(std::string("<html lang=\"") + c.lang + "\">"), std::string::npos) << c.preferred;
        EXPECT_NE(body.find(std::string(">") + c.upload + "</button>"), std::string::npos) << c.preferred;
        // Every key the page names has a text in the table.
        EXPECT_EQ(body.find("%text:"), std::string::npos) << c.preferred;
        EXPECT_EQ(body.find("Web_"), std::string::npos) << c.preferred;
    }
}

TEST_F(WebTransferServerTest, OverASocket) {
    server->setMaxBodyBytes(64 * 1024);
    ASSERT_TRUE(server->start());
    ASSERT_GT(server->port(), 0);
    auto fetch = [&](std::function<httplib::Result(httplib::Client&)> call) {
        return whileMainLoopServes([&, call] {
            httplib::Client client("127.0.0.1", server->port());
            auto r = call(client);
            return r ? std::make_pair(r->status, r->body) : std::make_pair(-1, std::string());
        });
    };
    auto list = fetch([](httplib::Client& c) { return c.Get("/list"); });
    EXPECT_EQ(list.first, 200);
    EXPECT_EQ(nlohmann::json::parse(list.second)[0]["pk"], kStarred);

    httplib::MultipartFormDataItems small = {{"files[]", "hello", "scan.jpg", "image/jpeg"}, {"path", "/", "", ""}};
    EXPECT_EQ(fetch([&](httplib::Client& c) { return c.Post("/upload", small); }).first, 200);
    EXPECT_TRUE(files::isRegularFile(fs::path(VQUserClass::DocumentPath()) / "scan.jpg"));
    httplib::MultipartFormDataItems big = {{"files[]", std::string(100 * 1024, 'x'), "big.jpg", "image/jpeg"}};
    EXPECT_EQ(fetch([&](httplib::Client& c) { return c.Post("/upload", big); }).first, 413);
    EXPECT_FALSE(files::exists(fs::path(VQUserClass::DocumentPath()) / "big.jpg"));
    auto down = fetch([&](httplib::Client& c) {
        return c.Get("/download?path=" + httplib::detail::encode_query_param(firstPage->fileImagePath()));
    });
    EXPECT_EQ(down.first, 200);
    EXPECT_EQ(down.second.size(), *files::fileSize(firstPage->fileImagePath()));

    // A "/list" waiting for a busy main loop is answered 503 by stop, not left hanging.
    foundation::RunLoop::main().runUntilIdle();
    auto waiting = std::async(std::launch::async, [&] {
        httplib::Client client("127.0.0.1", server->port());
        auto r = client.Get("/list");
        return r ? r->status : -1;
    });
    // Until the request waits on the main loop (which does not turn meanwhile).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!foundation::RunLoop::main().hasPendingTasks() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(foundation::RunLoop::main().hasPendingTasks());
    server->stop();
    EXPECT_EQ(waiting.get(), 503);
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->port(), 0);
}

// Upload names as clients send them over the wire: the escapes browsers
// write come back as the characters they stand for; a name longer than the
// file system takes fails with the reason the page words for the user, and
// leaves no temporary file behind.
TEST_F(WebTransferServerTest, UploadNamesAsSentOverTheWire) {
    ASSERT_TRUE(server->start());
    auto temporaries = [] {
        int n = 0;
        for (const auto& name : files::listDirectory(foundation::AppPaths::tmp()).value_or(std::vector<std::string>{}))
            n += name.rfind("upload-", 0) == 0;
        return n;
    };
    struct Case {
        std::string sent;
        std::string stored;  // "" for a failure
    } cases[] = {
        {"a %22q%22.txt", "a \"q\".txt"},
        {"a %22q%22.txt", "a \"q\" (1).txt"},  // the name the page is told is the one saved
        {"two%0Alines.txt", "two\nlines.txt"},
        {"100%25.txt", "100%25.txt"},
        {std::string(296, 'n') + ".jpg", ""},
        {std::string(3996, 'n') + ".jpg", ""},
    };
    auto docs = fs::path(VQUserClass::DocumentPath());
    for (const auto& c : cases) {
        httplib::MultipartFormDataItems items = {{"files[]", "JPEG", c.sent, "image/jpeg"}, {"path", "/", "", ""}};
        auto r = whileMainLoopServes([&] { return httplib::Client("127.0.0.1", server->port()).Post("/upload", items); });
        ASSERT_TRUE(r) << c.sent;
        if (c.stored.empty()) {
            EXPECT_EQ(r->status, 500) << c.sent.size();
            EXPECT_EQ(r->body.rfind("Failed moving uploaded file to \"/\"", 0), 0u) << r->body;
            EXPECT_EQ(r->get_header_value("X-Failure-Reason"), "name-too-long") << c.sent.size();
        } else {
            EXPECT_EQ(r->status, 200) << c.sent;
            EXPECT_TRUE(files::isRegularFile(docs / c.stored)) << c.stored;
            // Sent percent-encoded; this client hands header values back decoded.
            EXPECT_EQ(r->get_header_value("X-Saved-Name"), c.stored);
        }
        EXPECT_EQ(temporaries(), 0) << c.sent.size();
    }
    // The server still takes an ordinary upload.
    httplib::MultipartFormDataItems items = {{"files[]", "JPEG", "after.jpg", "image/jpeg"}, {"path", "/", "", ""}};
    auto r = whileMainLoopServes([&] { return httplib::Client("127.0.0.1", server->port()).Post("/upload", items); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(WebTransferServerTest, AStopRightAfterTheStartEndsTheServer) {
    // The listen loop may not have begun when the stop comes; the stop must
    // still end it (the join would otherwise wait for ever).
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(server->start());
        ASSERT_GT(server->port(), 0);
        server->stop();
        ASSERT_FALSE(server->isRunning());
    }
    // A request reaches a server that was just started.
    ASSERT_TRUE(server->start());
    httplib::Client client("127.0.0.1", server->port());
    auto page = client.Get("/web.js");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

namespace {

// Lowers the process's soft file limit for a test and puts it back after.
struct FileLimit {
    rlimit old{};
    bool set = false;
    explicit FileLimit(rlim_t soft) {
        if (::getrlimit(RLIMIT_NOFILE, &old) != 0 || old.rlim_max < soft) return;
        rlimit low{soft, old.rlim_max};
        set = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~FileLimit() {
        if (set) ::setrlimit(RLIMIT_NOFILE, &old);
    }
};

// The process's open descriptors below `below`.
int openDescriptors(int below) {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        if (std::atoi(it->path().filename().c_str()) < below) ++n;
    return n;
}

// Sockets for a flood, numbered from 4,000 up: sockets made before the
// file limit is lowered stay usable above it, while the server's own
// descriptors must stay below it.
std::vector<int> socketsAboveTheLimit(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 4000);
        ::close(fd);
        if (high < 0) break;
        out.push_back(high);
    }
    return out;
}

// Connects each socket and sends the head of a POST whose body never comes.
int sendHeads(const std::vector<int>& sockets, int port) {
    static const std::string head =
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
        "Content-Length: 100000\r\n\r\n";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sent = 0;
    for (int fd : sockets)
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size()))
            ++sent;
    return sent;
}

}  // namespace

// 1,500 connections that each send a POST head and no body, at a file limit
// of 1,024 (a usual desktop's): the server holds a bounded number of them
// (well under the limit), refuses the rest at once, and the app goes on
// saving a capture's page and its settings meanwhile; once the flood ends
// "/list" is answered.
TEST_F(WebTransferServerTest, AConnectionFloodLeavesTheAppWorking) {
    rlimit hard{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &hard), 0);
    if (hard.rlim_max < 6000) GTEST_SKIP() << "the hard file limit is below 6,000";
    auto flood = socketsAboveTheLimit(1500);
    ASSERT_EQ(flood.size(), 1500u);
    FileLimit limit(1024);
    ASSERT_TRUE(limit.set);
    ASSERT_TRUE(server->start());
    const int port = server->port();
    EXPECT_EQ(sendHeads(flood, port), 1500);
    // Every connection has been taken in or turned away.
    ASSERT_TRUE(testsupport::waitFor([&] {
        auto c = server->connectionCounts();
        return c.accepted + c.refused >= 1500;
    }));
    const auto counts = server->connectionCounts();
    EXPECT_LE(counts.limit, 256);
    EXPECT_LE(counts.open, counts.limit);
    EXPECT_GE(counts.refused, 1500 - 2 * counts.limit);  // some taken in are turned away at the queue
    EXPECT_EQ(counts.acceptFailures, 0);
    EXPECT_LT(openDescriptors(4000), 1024 - 512);

    // The app meanwhile: a capture's page saved with its placeholder, the settings written.
    auto scanned = doc("During the flood");
    auto saved = page(scanned, 1);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(files::isRegularFile(saved->fileImagePath()));
    EXPECT_TRUE(files::isRegularFile(saved->filePlaceholderImagePath()));
    VQUserDefaults::SaveData(foundation::Value(std::string("1")), "floodCheck");
    auto settings = files::readText(fs::path(VQUserClass::MainFilePath()) / "DefaultSet.plist", 1 << 20);
    ASSERT_TRUE(settings);
    EXPECT_NE(settings->find("floodCheck"), std::string::npos);

    // The flood ends: the listing is answered (on the main loop, which turns meanwhile).
    for (int fd : flood) ::close(fd);
    int answered = -1;
    ASSERT_TRUE(testsupport::waitFor([&] {
        auto future = std::async(std::launch::async, [&] {
            httplib::Client client("127.0.0.1", port);
            auto r = client.Get("/list");
            return r ? r->status : -1;
        });
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            foundation::RunLoop::main().runUntilIdle();
        answered = future.get();
        return answered == 200;
    })) << "last answer " << answered;
}
