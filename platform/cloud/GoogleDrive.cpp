/*
 * Turns each Drive operation into one HTTP request, sends it through the shared GoogleSignIn,
 * which adds the access token, and waits for the answer. Listing and creating read a JSON answer,
 * while updating and downloading stream between the connection and a local file. Failures come
 * back as an empty optional or false, with a text in `error` when the caller passed one. The
 * service keeps no state of its own.
 */
#include "platform/cloud/GoogleDrive.h"

#include <nlohmann/json.hpp>

#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/GoogleSignIn.h"
#include "platform/foundation/Files.h"
#include "platform/net/HttpClient.h"

using nlohmann::json;

namespace cloud {
namespace {

// True means failure, so callers can leave at once. A transport error text wins over the status;
// with none, a status of 404 gives "HTTP 404".
bool failed(const net::HttpResponse& r, std::string* error) {
    if (r.ok()) return false;
    if (error) *error = r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error;
    return true;
}

std::string api() { return CloudEndpoints::current().googleAPI; }

}  // namespace

std::optional<std::vector<DriveFile>> GoogleDriveService::listFiles(const std::string& query, int pageSize,
                                                                    const std::string& fields, std::string* error) {
    net::HttpRequest req;
    req.url = api() + "/drive/v3/files?" +
              net::formEncode({{"q", query}, {"pageSize", std::to_string(pageSize)}, {"fields", fields}});
    auto r = GoogleSignIn::shared().authorizedPerform(req);
    if (failed(r, error)) return std::nullopt;
    // With exceptions off, malformed JSON becomes a discarded value, which is not an object and so
    // ends in the same branch as an answer of the wrong shape.
    auto j = json::parse(r.body, nullptr, false);
    if (!j.is_object()) {
        if (error) *error = "unreadable answer";
        return std::nullopt;
    }
    std::vector<DriveFile> out;
    // An answer without a "files" array counts as an empty list, not as an error.
    if (j.contains("files") && j["files"].is_array())
        for (auto& f : j["files"]) {
            if (!f.is_object()) continue;
            // A key missing from the answer takes its default, so a `fields` mask that leaves out
            // "trashed" reads as not trashed.
            out.push_back({f.value("id", ""), f.value("name", ""), f.value("mimeType", ""), f.value("modifiedTime", ""),
                           f.value("trashed", false), f.value("explicitlyTrashed", false)});
        }
    return out;
}

std::optional<std::string> GoogleDriveService::createFile(const std::string& name, const std::string& mimeType,
                                                          const std::vector<std::string>& parents,
                                                          const std::string& fields, std::string* error) {
    json meta{{"name", name}, {"mimeType", mimeType}};
    if (!parents.empty()) meta["parents"] = parents;
    net::HttpRequest req;
    req.method = "POST";
    req.url = api() + "/drive/v3/files?" + net::formEncode({{"fields", fields}});
    req.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    req.body = meta.dump();
    auto r = GoogleSignIn::shared().authorizedPerform(req);
    if (failed(r, error)) return std::nullopt;
    auto j = json::parse(r.body, nullptr, false);
    // Drive sends only what `fields` asks for, so the caller's mask must include "id".
    if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) {
        if (error) *error = "the new file has no id";
        return std::nullopt;
    }
    return j["id"].get<std::string>();
}

bool GoogleDriveService::updateContent(const std::string& fileId, const std::filesystem::path& local,
                                       const std::string& mimeType, const std::string& fields, Progress progress,
                                       std::string* error) {
    net::HttpRequest req;
    req.method = "PATCH";
    req.url = api() + "/upload/drive/v3/files/" + net::urlEncode(fileId) + "?" +
              net::formEncode({{"uploadType", "media"}, {"fields", fields}});
    req.headers = {{"Content-Type", mimeType}};
    req.bodyFile = local;
    req.uploadProgress = std::move(progress);
    auto r = GoogleSignIn::shared().authorizedPerform(req);
    return !failed(r, error);
}

bool GoogleDriveService::download(const std::string& fileId, const std::filesystem::path& local, std::string* error) {
    // The body goes to a sibling first ("a.zip" to "a.zip.download"), so a broken transfer leaves
    // an existing `local` untouched. Staying in the same folder keeps the rename within one file
    // system.
    auto part = local;
    part += ".download";
    net::HttpRequest req;
    req.url = api() + "/drive/v3/files/" + net::urlEncode(fileId) + "?alt=media";
    req.responseFile = part;
    auto r = GoogleSignIn::shared().authorizedPerform(req);
    if (failed(r, error)) {
        foundation::files::removeAll(part);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(part, local, ec);
    if (ec) {
        foundation::files::removeAll(part);
        if (error) *error = ec.message();
        return false;
    }
    return true;
}

}  // namespace cloud
