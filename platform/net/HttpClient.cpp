/*
 * Passes HTTP requests to a module that is loaded on demand, and holds the URL and form text
 * helpers. perform and stopTransfers share two atomics, the stop flag and the loaded table, so
 * that a stop reaches transfers even when it comes during loading. Once set, the flag is not
 * cleared here, and later requests fail before the module is asked for.
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/Plugin.h"
#include "platform/net/HttpModule.h"

#include <atomic>
#include <cctype>
#include <cstdio>

namespace net {

namespace {
// The module once a transfer has loaded it; stopping needs no module before.
std::atomic<const HttpTable*> gLoaded{nullptr};
std::atomic<bool> gStopped{false};
}  // namespace

HttpResponse perform(const HttpRequest& request) {
    foundation::Confinement::checkURL(request.url, "an HTTP request");
    HttpResponse response;
    if (gStopped) {
        response.error = "the program is ending";
        return response;
    }
    std::string error;
    auto* table = httpTable(&error);
    if (!table) {
        response.error = "no HTTP client: " + error;
        return response;
    }
    // The table is stored before the flag is read again, while stopTransfers sets the flag before
    // it reads the table. Whichever order the threads run in, at least one of them sees the
    // other's write and calls stopAll.
    gLoaded = table;
    // A stop that came while the module loaded reaches it too.
    if (gStopped) table->stopAll();
    return table->perform(request);
}

void stopTransfers() {
    gStopped = true;
    if (auto* table = gLoaded.load()) table->stopAll();
}

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 valid for isalnum and as an index into hex: byte
    // 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string urlDecode(std::string_view s) {
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "%2F" gives 2 * 16 + 15 = 47, a slash. A percent sign without two hex digits after it,
        // as in "100%", is kept as it stands.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += urlEncode(k) + "=" + urlEncode(v);
    }
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    // Pairs are split before they are decoded, so an encoded "%26" stays inside its value.
    // "a=1&&b" gives a = "1" and an empty b, "a=b=c" gives a = "b=c", and a repeated name keeps
    // its last value. After the last pair start is size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        auto pair = text.substr(start, end - start);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            if (eq == std::string_view::npos) out[urlDecode(pair)] = "";
            else out[urlDecode(pair.substr(0, eq))] = urlDecode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return out;
}

std::string redactedURL(std::string_view url) {
    // Without either mark cut is npos, and substr returns the whole URL.
    auto cut = url.find_first_of("?#");
    return std::string(url.substr(0, cut));
}

}  // namespace net
