#pragma once
// A small blocking HTTP client over libcurl for the cloud clients: one
// request at a time per call, bodies from memory or streamed from a file
// (a byte range of it), answers to memory or streamed into a file, and
// transfer progress. Call it from a background queue.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Streamed instead of `body` when set: `length` bytes from `offset`
    // (the rest of the file when length is nullopt).
    std::optional<std::filesystem::path> bodyFile;
    std::uint64_t bodyOffset = 0;
    std::optional<std::uint64_t> bodyLength;
    // A 2xx answer is written here instead of into `body` of the response.
    std::optional<std::filesystem::path> responseFile;
    // Bytes so far and in total, sent and received.
    std::function<void(std::uint64_t now, std::uint64_t total)> uploadProgress, downloadProgress;
    long connectTimeoutSeconds = 15;
    bool followRedirects = false;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string error;                           // transport error; empty when an answer came
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

// A 2xx answer for `responseFile` streams into "<file>.part", renamed to the
// file once whole; a transfer that fails or is stopped leaves neither.
HttpResponse perform(const HttpRequest& request);

// The program ends: transfers under way stop soon and fail, later ones fail at once.
void stopTransfers();

std::string urlEncode(std::string_view text);
std::string urlDecode(std::string_view text);
// "a=1&b=2" from pairs, each part encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The parameters of a query or fragment text ("a=1&b=2").
std::map<std::string, std::string> parseQuery(std::string_view text);
// A URL fit for the log: the query and fragment are dropped, as they may
// carry codes and tokens.
std::string redactedURL(std::string_view url);

}  // namespace net
