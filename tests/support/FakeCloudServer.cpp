/*
 * Runs an HTTP server on the loopback interface that answers the Dropbox and Google Drive calls
 * for sign-in, token refresh, upload and download, and keeps the files under a root directory. The
 * constructor restores the Drive index and the tokens from that root and installs the routes. Then
 * start() binds and serves on a thread of its own, or bind() and serve() do so on the caller's. A
 * request is first logged and may get an injected failure; otherwise its route answers from the
 * state in Impl, which one mutex guards against the control methods.
 */
#include "tests/support/FakeCloudServer.h"

#include <httplib.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/net/ServerThread.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace testsupport {
namespace {

// Encodes without "=" padding, as PKCE wants it. Three bytes give four characters, one byte left
// over gives two and two bytes give three: the single byte 0x4D becomes "TQ", and a 32-byte digest
// becomes 43 characters.
std::string base64url(const unsigned char* data, size_t size) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size is unsigned: size - 2 would wrap round to a huge number
    // for inputs shorter than two bytes.
    for (; i + 2 < size; i += 3) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += {t[(v >> 18) & 63], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (size - i == 1) {
        // The 8 bits left are moved to the top of the 24-bit group, so the second character
        // carries 2 of them... no, the low 2 bits, followed by four zero bits.
        unsigned v = data[i] << 16;
        out += {t[(v >> 18) & 63], t[(v >> 12) & 63]};
    } else if (size - i == 2) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out += {t[(v >> 18) & 63], t[(v >> 12) & 63], t[(v >> 6) & 63]};
    }
    return out;
}

// The S256 method of PKCE: the SHA-256 digest of the verifier is encoded as raw bytes, not as hex
// text. The result must equal, character for character, the challenge the client sent when it
// signed in.
std::string challengeOf(const std::string& verifier) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
    return base64url(d, sizeof d);
}

// A file that is missing or cannot be opened reads as an empty string. The loaders below rely on
// this for a root that has no index or tokens yet.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file and makes its parent directories first. An error in making them is not
// reported by itself, but shows as a failed open and so as false.
bool writeFile(const fs::path& p, const std::string& data) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
    return bool(out);
}

}  // namespace

// The helpers here read and change the shared state without locking. Callers hold m, apart from
// the constructor, which runs before anything is served. A helper that took the lock itself would
// hang its caller, as std::mutex is not recursive.
struct FakeCloudServer::Impl {
    fs::path root;
    httplib::Server server;
    // Declared after server, so it is destroyed first, while the server it was started with still
    // exists.
    net::ServerThread thread;
    int port = 0;
    mutable std::mutex m;
    std::vector<std::string> requests;
    // An entry is spent when count reaches 0. It then stays in the list and is passed over.
    struct Failure {
        std::string prefix;
        int status;
        int count;
    };
    std::vector<Failure> failures;
    bool deny = false;
    int refreshes = 0;
    int serial = 0;
    // code -> (challenge, redirect_uri); live access and refresh tokens by service.
    std::map<std::string, std::pair<std::string, std::string>> codes;
    std::map<std::string, std::string> accessTokens;  // token -> service
    std::map<std::string, std::string> refreshTokens;
    std::map<std::string, std::string> sessions;  // Dropbox upload session -> data so far
    json driveIndex = json::object();             // id -> metadata
    // Leads back to the public object for its settings, echo and the two e-mail addresses, which
    // are read while a request is handled.
    FakeCloudServer* owner = nullptr;

    // One counter serves all prefixes. On an empty root a first Dropbox sign-in gives code-1, then
    // dbx-at-2 and dbx-rt-3.
    std::string next(const char* prefix) { return std::string(prefix) + std::to_string(++serial); }

    void saveIndex() { writeFile(root / "google" / "index.json", driveIndex.dump(2)); }
    void loadIndex() {
        auto text = readFile(root / "google" / "index.json");
        // With exceptions turned off, bad or empty text parses to a discarded value, which is not
        // an object. The index then stays the empty object it began as.
        auto j = json::parse(text, nullptr, false);
        if (j.is_object()) driveIndex = j;
    }

    // The sign-ins a service grants outlive its restarts, as its stored
    // files do: the tokens (and the serial that names new ones) are kept
    // beside them in root/tokens.json, outside the served trees.
    void saveTokens() {
        json j{{"serial", serial}, {"access", accessTokens}, {"refresh", refreshTokens}};
        writeFile(root / "tokens.json", j.dump(2));
    }
    // Every sign-in granted ends, as when the user withdraws the app's access.
    void revoke() {
        accessTokens.clear();
        refreshTokens.clear();
        saveTokens();
    }
    void loadTokens() {
        auto j = json::parse(readFile(root / "tokens.json"), nullptr, false);
        if (!j.is_object()) return;
        // Takes over the entries whose value is a string and skips the rest, so a damaged part of
        // the file costs only that part and does not throw.
        auto table = [&j](const char* name, std::map<std::string, std::string>& into) {
            if (!j.contains(name) || !j[name].is_object()) return;
            for (auto& [token, service] : j[name].items())
                if (service.is_string()) into[token] = service.get<std::string>();
        };
        table("access", accessTokens);
        table("refresh", refreshTokens);
        if (j.contains("serial") && j["serial"].is_number_integer()) serial = j["serial"].get<int>();
    }

    // True only for a live token granted for this very service, so a Google token is refused on a
    // Dropbox route. On false the 401 answer is already filled in, and the caller must return
    // without touching it.
    bool authorized(const httplib::Request& req, const std::string& service, httplib::Response& res) {
        auto h = req.get_header_value("Authorization");
        const std::string bearer = "Bearer ";
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        if (h.rfind(bearer, 0) == 0) {
            auto it = accessTokens.find(h.substr(bearer.size()));
            if (it != accessTokens.end() && it->second == service) return true;
        }
        res.status = 401;
        // Each service words its errors in its own form, so the client's own parsing of an expired
        // sign-in is exercised.
        if (service == "dropbox")
            res.set_content(R"({"error_summary":"expired_access_token/","error":{".tag":"expired_access_token"}})",
                            "application/json");
        else
            res.set_content(R"({"error":{"code":401,"message":"Invalid Credentials"}})", "application/json");
        return false;
    }

    // Plays the consent page without a user: a valid request is redirected at once, with a code or
    // with a refusal. A bad redirect or a lack of PKCE is answered here with 400 and not sent on
    // to the redirect target.
    void authorize(const httplib::Request& req, httplib::Response& res) {
        auto redirect = req.get_param_value("redirect_uri");
        auto state = req.get_param_value("state");
        if (redirect.rfind("http://127.0.0.1:", 0) != 0 && redirect.rfind("http://localhost:", 0) != 0) {
            res.status = 400;
            res.set_content("redirect_uri must be a loopback address", "text/plain");
            return;
        }
        if (req.get_param_value("code_challenge_method") != "S256" || req.get_param_value("code_challenge").empty()) {
            res.status = 400;
            res.set_content("PKCE required", "text/plain");
            return;
        }
        std::string target;
        if (deny) {
            // The state goes back to the client unchanged in value, encoded because it may hold
            // characters that have a meaning in a query.
            target = redirect + "?error=access_denied&state=" + httplib::detail::encode_query_param(state);
        } else {
            auto code = next("code-");
            // Both values are kept for token(), which gives tokens for the code only to a request
            // with the matching verifier and the same redirect.
            codes[code] = {req.get_param_value("code_challenge"), redirect};
            target = redirect + "?code=" + code + "&state=" + httplib::detail::encode_query_param(state);
        }
        res.set_redirect(target);
    }

    // Serves both grants for both services. A code is exchanged for an access and a refresh token;
    // a refresh token gives a new access token only, so the client has to keep the refresh token
    // it has.
    void token(const httplib::Request& req, httplib::Response& res, const std::string& service) {
        auto grant = req.get_param_value("grant_type");
        // The name is taken before the grant is checked, but the token becomes live only when it
        // is stored at the end. A refused request uses up a number and grants nothing.
        std::string access = next(service == "dropbox" ? "dbx-at-" : "g-at-");
        // The lifetime is only told to the client. No clock runs here: an access token stays valid
        // until the tokens are expired or revoked.
        json answer{{"access_token", access}, {"token_type", "bearer"}, {"expires_in", 14400}};
        if (grant == "authorization_code") {
            auto it = codes.find(req.get_param_value("code"));
            // The test for a known code must come first, as the others read the entry it found.
            if (it == codes.end() || challengeOf(req.get_param_value("code_verifier")) != it->second.first ||
                req.get_param_value("redirect_uri") != it->second.second) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            // A code works once. It is removed only after all checks pass, so a failed attempt
            // leaves it in place.
            codes.erase(it);
            auto refresh = next(service == "dropbox" ? "dbx-rt-" : "g-rt-");
            refreshTokens[refresh] = service;
            answer["refresh_token"] = refresh;
            if (service == "dropbox") answer["account_id"] = "dbid:fake-account";
        } else if (grant == "refresh_token") {
            auto it = refreshTokens.find(req.get_param_value("refresh_token"));
            if (it == refreshTokens.end() || it->second != service) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            // Counts only refreshes that were granted, since the refused ones have returned above.
            ++refreshes;
        } else {
            res.status = 400;
            res.set_content(R"({"error":"unsupported_grant_type"})", "application/json");
            return;
        }
        accessTokens[access] = service;
        saveTokens();
        res.set_content(answer.dump(), "application/json");
    }

    fs::path dropboxPath(const std::string& p) {
        // Only plain absolute Dropbox paths; nothing may leave the root.
        if (p.empty() || p[0] != '/' || p.find("..") != std::string::npos) return {};
        return root / "dropbox" / p.substr(1);
    }

    // Dropbox passes the arguments of its content calls in a header, as the body holds the file's
    // bytes. A missing or malformed header becomes an empty object, so the callers' lookups fall
    // back to their defaults.
    json dropboxArg(const httplib::Request& req) {
        auto j = json::parse(req.get_header_value("Dropbox-API-Arg"), nullptr, false);
        return j.is_object() ? j : json::object();
    }

    // The last step of both the single upload and the finished session. An empty path and a failed
    // write get the same 409 answer; otherwise the metadata of the stored file is returned.
    void dropboxCommit(const json& commit, const std::string& data, httplib::Response& res) {
        auto path = dropboxPath(commit.value("path", ""));
        if (path.empty() || !writeFile(path, data)) {
            res.status = 409;
            res.set_content(R"({"error_summary":"path/malformed_path/"})", "application/json");
            return;
        }
        json meta{{"name", path.filename().string()},
                  {"path_display", commit.value("path", "")},
                  {"id", "id:" + path.filename().string()},
                  {"size", data.size()}};
        res.set_content(meta.dump(), "application/json");
    }

    // Must run before the server listens. The server library handles requests on several threads,
    // so each route holds m for its whole body, and requests are in effect worked through one at a
    // time.
    void install() {
        // The port is this server's alone: the library's default shares it
        // (SO_REUSEPORT) with any other listener of the same user, and the
        // two would split the requests. Reusing an address that has only
        // closed connections left is still allowed.
        server.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        auto& s = server;
        // The largest limit there is, so that size alone does not get an upload refused.
        s.set_payload_max_length(std::numeric_limits<size_t>::max());
        // Sees every request before its route does. The lock is released on return, which it must
        // be, since the route takes it again.
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            // Recorded before the failures are looked at, so requests() also lists the calls that
            // were made to fail.
            requests.push_back(req.method + " " + req.path);
            if (owner->echo) {
                std::printf("%s %s\n", req.method.c_str(), req.path.c_str());
                // Shows each line at once, also when the output goes to a pipe or a file.
                std::fflush(stdout);
            }
            // The control routes are exempt from injected failures, so a failure set for "/"
            // cannot lock a test out of them.
            if (req.path.rfind("/_fake/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
            for (auto& f : failures) {
                // The first matching entry with a count left is used, and one request takes one
                // from it. With the prefix "/2/files/", status 503 and count 2, the next two such
                // calls get 503 and the third is served.
                if (f.count > 0 && req.path.rfind(f.prefix, 0) == 0) {
                    --f.count;
                    res.status = f.status;
                    res.set_content(R"({"error_summary":"injected failure"})", "application/json");
                    // Handled ends the request here: its route does not run, so no token is
                    // checked and nothing is stored.
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Without a count the failure applies once. The status is the number the client will
        // receive.
        auto fail = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            int count = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : 1;
            failures.push_back({req.get_param_value("path"), std::atoi(req.get_param_value("status").c_str()), count});
            res.set_content("ok\n", "text/plain");
        };
        // Ends the access tokens but keeps the refresh tokens, so the client's next call gets 401
        // and a refresh succeeds. After a revoke the refresh is refused as well.
        auto expire = [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m);
            accessTokens.clear();
            saveTokens();
            res.set_content("ok\n", "text/plain");
        };
        auto revokeRoute = [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m);
            revoke();
            res.set_content("ok\n", "text/plain");
        };
        auto denyRoute = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            // Any value other than "1", or none, lets sign-ins through again.
            deny = req.get_param_value("on") == "1";
            res.set_content("ok\n", "text/plain");
        };
        // GET too, as a POST without a body is refused by the server library.
        s.Post("/_fake/fail", fail).Get("/_fake/fail", fail);
        s.Post("/_fake/expire", expire).Get("/_fake/expire", expire);
        s.Post("/_fake/revoke", revokeRoute).Get("/_fake/revoke", revokeRoute);
        s.Post("/_fake/deny", denyRoute).Get("/_fake/deny", denyRoute);

        // ---- Dropbox ----
        s.Get("/oauth2/authorize", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            authorize(req, res);
        });
        s.Post("/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            token(req, res, "dropbox");
        });
        s.Post("/2/users/get_current_account", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "dropbox", res)) return;
            json a{{"account_id", "dbid:fake-account"}, {"email", owner->dropboxEmail}, {"name", {{"display_name", "Reviewer"}}}};
            res.set_content(a.dump(), "application/json");
        });
        s.Post("/2/files/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "dropbox", res)) return;
            dropboxCommit(dropboxArg(req), req.body, res);
        });
        s.Post("/2/files/upload_session/start", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "dropbox", res)) return;
            auto id = next("session-");
            // The first chunk may come with the start call, so its length already counts towards
            // the offset of the next call.
            sessions[id] = req.body;
            res.set_content(json{{"session_id", id}}.dump(), "application/json");
        });
        s.Post("/2/files/upload_session/append_v2", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "dropbox", res)) return;
            auto arg = dropboxArg(req);
            auto cursor = arg.value("cursor", json::object());
            auto it = sessions.find(cursor.value("session_id", ""));
            // The offset must equal the bytes held so far. After a start with 4 bytes an append
            // must say 4; sent again once it was accepted, it gets 409, so a retry cannot add the
            // same chunk twice.
            if (it == sessions.end() || cursor.value("offset", 0ull) != it->second.size()) {
                res.status = 409;
                res.set_content(R"({"error_summary":"incorrect_offset/"})", "application/json");
                return;
            }
            it->second += req.body;
            res.set_content("null", "application/json");
        });
        s.Post("/2/files/upload_session/finish", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "dropbox", res)) return;
            auto arg = dropboxArg(req);
            auto cursor = arg.value("cursor", json::object());
            auto it = sessions.find(cursor.value("session_id", ""));
            if (it == sessions.end() || cursor.value("offset", 0ull) != it->second.size()) {
                res.status = 409;
                res.set_content(R"({"error_summary":"incorrect_offset/"})", "application/json");
                return;
            }
            // The finish call may carry the last chunk. The session is closed before the commit,
            // so if the commit is refused, the client has to begin a new session.
            auto data = it->second + req.body;
            sessions.erase(it);
            dropboxCommit(arg.value("commit", json::object()), data, res);
        });
        s.Post("/2/files/download", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "dropbox", res)) return;
            auto path = dropboxPath(dropboxArg(req).value("path", ""));
            std::error_code ec;
            // A directory counts as not found, like a path that was refused. The overload with an
            // error code keeps a file system error from throwing.
            if (path.empty() || !fs::is_regular_file(path, ec)) {
                res.status = 409;
                res.set_content(R"({"error_summary":"path/not_found/"})", "application/json");
                return;
            }
            res.set_content(readFile(path), "application/octet-stream");
        });

        // ---- Google ----
        s.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            authorize(req, res);
        });
        s.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            token(req, res, "google");
        });
        s.Get("/oauth2/v3/userinfo", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "google", res)) return;
            res.set_content(json{{"sub", "1234567890"}, {"email", owner->googleEmail}}.dump(), "application/json");
        });
        // Of the query only a mimeType clause is applied; other clauses do not narrow the list.
        // Without one all files are returned, in a single answer with no page token.
        s.Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "google", res)) return;
            std::smatch match;
            std::string q = req.get_param_value("q");
            std::string mime;
            // From "mimeType = 'application/pdf' and trashed = false" this takes application/pdf.
            // It is static so that the pattern is compiled only once.
            static const std::regex mimeQuery(R"(mimeType\s*=\s*'([^']*)')");
            if (std::regex_search(q, match, mimeQuery)) mime = match[1];
            json files = json::array();
            for (auto& [id, meta] : driveIndex.items())
                if (mime.empty() || meta.value("mimeType", "") == mime) files.push_back(meta);
            res.set_content(json{{"files", files}}.dump(), "application/json");
        });
        // Creates the metadata alone; the bytes follow in a PATCH to the upload route. Until then
        // a download of the file gives an empty body.
        s.Post("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "google", res)) return;
            auto meta = json::parse(req.body, nullptr, false);
            if (!meta.is_object() || !meta.contains("name")) {
                res.status = 400;
                res.set_content(R"({"error":{"code":400,"message":"bad metadata"}})", "application/json");
                return;
            }
            auto id = next("file-");
            // The modified time is fixed and lies a day before the one an upload sets, so a file
            // with content is newer than one just created, and runs give the same answers.
            json stored{{"id", id},
                        {"name", meta["name"]},
                        {"mimeType", meta.value("mimeType", "application/octet-stream")},
                        {"parents", meta.value("parents", json::array())},
                        {"modifiedTime", "2026-01-01T00:00:00.000Z"},
                        {"trashed", false},
                        {"explicitlyTrashed", false}};
            driveIndex[id] = stored;
            saveIndex();
            res.set_content(stored.dump(), "application/json");
        });
        s.Patch(R"(/upload/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "google", res)) return;
            std::string id = req.matches[1];
            // The id must be known before it is used below: it becomes a file name, and indexing a
            // JSON object with an unknown key would add an empty entry.
            if (!driveIndex.contains(id) || req.get_param_value("uploadType") != "media") {
                res.status = 404;
                res.set_content(R"({"error":{"code":404,"message":"File not found"}})", "application/json");
                return;
            }
            writeFile(root / "google" / id, req.body);
            // Sent as a string, the way the Drive API writes its 64-bit numbers.
            driveIndex[id]["size"] = std::to_string(req.body.size());
            driveIndex[id]["modifiedTime"] = "2026-01-02T00:00:00.000Z";
            saveIndex();
            res.set_content(driveIndex[id].dump(), "application/json");
        });
        s.Get(R"(/drive/v3/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (!authorized(req, "google", res)) return;
            std::string id = req.matches[1];
            std::error_code ec;
            if (!driveIndex.contains(id)) {
                res.status = 404;
                res.set_content(R"({"error":{"code":404,"message":"File not found"}})", "application/json");
                return;
            }
            // The same address gives the bytes with alt=media and the metadata without it.
            if (req.get_param_value("alt") == "media") {
                res.set_content(readFile(root / "google" / id), "application/octet-stream");
            } else {
                res.set_content(driveIndex[id].dump(), "application/json");
            }
        });
    }
};

// The order matters: both loaders build their paths from root, so it is set first. The routes come
// last, and nothing is served until start() or serve().
FakeCloudServer::FakeCloudServer(fs::path root) : impl_(std::make_unique<Impl>()) {
    impl_->root = std::move(root);
    impl_->owner = this;
    impl_->loadIndex();
    impl_->loadTokens();
    impl_->install();
}

FakeCloudServer::~FakeCloudServer() { stop(); }

// Port 0 lets the system pick a free one, which port() then reports. False means that the port
// could not be bound or the thread did not start.
bool FakeCloudServer::start(int port) {
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
        if (impl_->port <= 0) return false;
    } else {
        if (!impl_->server.bind_to_port("127.0.0.1", port)) return false;
        impl_->port = port;
    }
    makeStores();
    return impl_->thread.start(impl_->server);
}

// The first half of running on the caller's own thread. As it returns before serving begins, the
// caller can still announce the address. Picking a free port is left to start().
bool FakeCloudServer::bind(int port) {
    if (!impl_->server.bind_to_port("127.0.0.1", port)) return false;
    impl_->port = port;
    makeStores();
    return true;
}

// Directories that exist already are no error, so a root from an earlier run keeps its files.
void FakeCloudServer::makeStores() {
    std::error_code ec;
    fs::create_directories(impl_->root / "dropbox", ec);
    fs::create_directories(impl_->root / "google", ec);
}

// Needs a successful bind() first, and does not return until the server is stopped.
bool FakeCloudServer::serve() { return impl_->server.listen_after_bind(); }

// Covers both ways of running. The destructor calls it too, so it also has to work after an
// earlier stop.
void FakeCloudServer::stop() {
    impl_->thread.stop();
    impl_->server.stop();  // a listen on the caller's thread (the tool)
}

int FakeCloudServer::port() const { return impl_->port; }
// Of use only once a port is bound; before that the port in it is 0.
std::string FakeCloudServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Returns a copy made under the lock, so the caller can go through it while further requests come
// in.
std::vector<std::string> FakeCloudServer::requests() const {
    std::lock_guard lock(impl_->m);
    return impl_->requests;
}

// Adds to the same list as the /_fake/fail route. An earlier entry that matches the same path is
// used up before this one.
void FakeCloudServer::failNext(const std::string& pathPrefix, int status, int count) {
    std::lock_guard lock(impl_->m);
    impl_->failures.push_back({pathPrefix, status, count});
}

void FakeCloudServer::expireTokens() {
    std::lock_guard lock(impl_->m);
    impl_->accessTokens.clear();
    impl_->saveTokens();
}

void FakeCloudServer::revokeTokens() {
    std::lock_guard lock(impl_->m);
    impl_->revoke();
}

void FakeCloudServer::setDeny(bool deny) {
    std::lock_guard lock(impl_->m);
    impl_->deny = deny;
}

// Lets a test check that an expired token led to one refresh and not to several.
int FakeCloudServer::refreshCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->refreshes;
}

}  // namespace testsupport
