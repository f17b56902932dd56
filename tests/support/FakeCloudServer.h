#pragma once
// A stand-in for the Dropbox and Google Drive services on 127.0.0.1, for the
// cloud clients' tests and for reviewers (scripts/tools/fake-cloud). It
// serves the routes the clients use under one base URL:
//   Dropbox: /oauth2/authorize, /oauth2/token, /2/users/get_current_account,
//            /2/files/upload, /2/files/upload_session/{start,append_v2,finish},
//            /2/files/download
//   Google:  /o/oauth2/v2/auth, /token, /oauth2/v3/userinfo, /drive/v3/files
//            (list, create), /upload/drive/v3/files/ID (media), /drive/v3/files/ID?alt=media
// The authorise pages redirect at once (with the code, or access_denied when
// told to refuse). Stored files live under the root folder: Dropbox paths
// under root/dropbox, Drive files as root/google/ID with root/google/index.json;
// the tokens it granted in root/tokens.json, so a server started again on the
// same root keeps its sign-ins, as the real services do.
//
// Control routes for tests and reviewers (GET or POST): /_fake/fail?path=P&status=S
// [&count=N] makes the next N requests whose path starts with P answer S;
// /_fake/expire makes every access token stale (the next call gets 401);
// /_fake/revoke ends every sign-in it granted (stale access tokens, refresh
// tokens answered 400 "invalid_grant");
// /_fake/deny?on=1 makes the authorise pages refuse.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeCloudServer {
public:
    explicit FakeCloudServer(std::filesystem::path root);
    ~FakeCloudServer();
    FakeCloudServer(const FakeCloudServer&) = delete;
    FakeCloudServer& operator=(const FakeCloudServer&) = delete;

    // Nothing is written under the root until the port is taken: a server
    // that cannot listen leaves the root as it was.
    // Starts on 127.0.0.1 (port 0: any free port); false when it cannot listen.
    bool start(int port = 0);
    // The tool: takes the port (false when another listener holds it), then
    // serves on the calling thread until stopped.
    bool bind(int port);
    bool serve();
    void stop();
    int port() const;
    std::string baseURL() const;

    // Every request as "METHOD /path" (no query), in order.
    std::vector<std::string> requests() const;
    void failNext(const std::string& pathPrefix, int status, int count = 1);
    void expireTokens();
    void revokeTokens();
    void setDeny(bool deny);
    // How many token refreshes each service answered.
    int refreshCount() const;

    // Prints every request as "METHOD /path" (never its query or body).
    bool echo = false;
    std::string dropboxEmail = "reviewer@example.org";
    std::string googleEmail = "reviewer@example.com";

private:
    // The stores' folders under the root, once the port is taken.
    void makeStores();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
