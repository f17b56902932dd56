// The HTTP module: the libcurl transfers behind the table of
// platform/net/HttpModule.h. No exception leaves the module.
#include "platform/net/HttpModule.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/foundation/Plugin.h"

namespace net {
namespace {

void globalInit() {
    // call_once also holds back other threads until the first has finished, so no handle is made
    // before curl is set up.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer shares with its curl callbacks, which get it as their user pointer. It can
// live on the stack of transfer() because curl_easy_perform blocks and the callbacks run inside
// that call.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    CURL* curl = nullptr;
    // Upload from memory or a file.
    std::string_view memory;
    std::size_t memoryAt = 0;
    std::FILE* in = nullptr;
    // Bytes of the file still to send; this ends the body at the chosen range even when the file
    // goes on.
    std::uint64_t remaining = 0;
    // Download into a file, once the answer is known to be a success.
    std::FILE* out = nullptr;
    // Set at the first piece of the body, so that the choice between file and memory is made once
    // and holds for the rest.
    bool decided = false;
    bool toFile = false;
    bool writeFailed = false;
};

// An answer streams into "<file>.part", which becomes the file once whole:
// a transfer cut short leaves nothing under the file's own name.
std::filesystem::path partOf(const std::filesystem::path& file) {
    // The suffix goes after the whole name and replaces no extension: "book.pdf" becomes
    // "book.pdf.part".
    auto part = file;
    part += ".part";
    return part;
}

// Set when the program ends: transfers under way stop, later ones fail at once.
std::atomic<bool> gStopped{false};

void stopAll() { gStopped = true; }

std::size_t readBody(char* buffer, std::size_t size, std::size_t items, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t room = size * items;
    if (t->in) {
        // With 1000 bytes remaining and room for 65536, 1000 are read; the next call wants 0 and
        // returns 0, which tells curl that the body has ended.
        std::size_t want = std::size_t(std::min<std::uint64_t>(room, t->remaining));
        std::size_t n = want ? std::fread(buffer, 1, want, t->in) : 0;
        // Returning 0 here would look like a normal end of the body, so a read error aborts the
        // transfer instead.
        if (n < want && std::ferror(t->in)) return CURL_READFUNC_ABORT;
        t->remaining -= n;
        return n;
    }
    std::size_t n = std::min(room, t->memory.size() - t->memoryAt);
    std::copy_n(t->memory.data() + t->memoryAt, n, buffer);
    t->memoryAt += n;
    return n;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t items, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * items;
    // The status is known once body bytes arrive. Only a 2xx answer goes to the file; the text of
    // an error answer is kept in response->body, where the caller can read it.
    if (!t->decided) {
        t->decided = true;
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (t->request->responseFile && status >= 200 && status < 300) {
            t->out = std::fopen(partOf(*t->request->responseFile).c_str(), "wb");
            if (!t->out) {
                // Taking fewer bytes than offered makes curl end the transfer; the flag lets
                // transfer() give the real reason in place of curl's general one.
                t->writeFailed = true;
                return 0;
            }
            t->toFile = true;
        }
    }
    if (t->toFile) {
        if (std::fwrite(data, 1, n, t->out) != n) {
            t->writeFailed = true;
            return 0;
        }
        return n;
    }
    t->response->body.append(data, n);
    return n;
}

// curl calls this for each header line. "Content-Type: text/html" is stored as "content-type" with
// "text/html", while a status line such as "HTTP/1.1 200 OK" has no colon and is passed over. A
// repeated name keeps its last value.
std::size_t writeHeader(char* data, std::size_t size, std::size_t items, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * items);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
        t->response->headers[name] = value;
    }
    return size * items;
}

// curl calls this even while no data moves, so a stalled transfer notices gStopped too. A total of
// 0 means that the size is not known, and then nothing is reported.
int progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    if (gStopped) return 1;  // curl ends the transfer
    if (t->request->uploadProgress && ulTotal > 0) t->request->uploadProgress(std::uint64_t(ulNow), std::uint64_t(ulTotal));
    if (t->request->downloadProgress && dlTotal > 0)
        t->request->downloadProgress(std::uint64_t(dlNow), std::uint64_t(dlTotal));
    return 0;
}

std::atomic<void (*)(const char*)> gConnectCheck{nullptr};

void setConnectCheck(void (*check)(const char* address)) { gConnectCheck = check; }

// Every connection curl opens, redirects included, is shown to the check first.
curl_socket_t openSocket(void*, curlsocktype, struct curl_sockaddr* address) {
    // Loaded once, so the pointer tested is the one called even if another thread changes it in
    // between. The check returns no verdict: the socket is opened whenever it returns.
    if (auto check = gConnectCheck.load()) {
        char text[INET6_ADDRSTRLEN] = "";
        if (address->family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
        else if (address->family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
        check(text);
    }
    return socket(address->family, address->socktype, address->protocol);
}

void checkConnections(CURL* curl) { curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket); }

// Failures to carry out the transfer are told in response.error. An HTTP status such as 404 is not
// one of them: error stays empty and the caller has to look at status. There is no limit on the
// total time, just on connecting and on stalling.
HttpResponse transfer(const HttpRequest& request) {
    HttpResponse response;
    if (gStopped) {
        response.error = "the program is ending";
        return response;
    }
    globalInit();
    Transfer t;
    t.request = &request;
    t.response = &response;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "curl could not start";
        return response;
    }
    t.curl = curl;
    checkConnections(curl);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for its timeouts, which would affect the whole process when
    // several threads transfer at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // curl leaves the progress callback uncalled by default, and without it gStopped could not end
    // a running transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Stalled transfers end: less than 1 byte/s for a minute.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);

    // These methods count as having a body even when it is empty, so that a length of 0 is
    // announced.
    bool hasBody = request.bodyFile || !request.body.empty() || request.method == "POST" ||
                   request.method == "PUT" || request.method == "PATCH";
    if (request.bodyFile) {
        t.in = std::fopen(request.bodyFile->c_str(), "rb");
        if (!t.in) {
            curl_easy_cleanup(curl);
            response.error = "cannot read the file to send";
            return response;
        }
        std::fseek(t.in, 0, SEEK_END);
        std::uint64_t size = std::uint64_t(std::ftell(t.in));
        // Capping the offset at the size keeps the subtraction below from wrapping. For a file of
        // 1000 bytes, offset 900 and length 300 leave 100 to send; offset 1500 becomes 1000 and
        // leaves 0.
        std::uint64_t from = std::min(request.bodyOffset, size);
        t.remaining = request.bodyLength ? std::min(*request.bodyLength, size - from) : size - from;
        std::fseek(t.in, long(from), SEEK_SET);
    } else {
        // A view, not a copy: request.body must stay unchanged until the transfer ends.
        t.memory = request.body;
    }
    std::uint64_t bodySize = request.bodyFile ? t.remaining : request.body.size();
    if (hasBody) {
        // UPLOAD makes curl send a PUT whose body comes from readBody. For POST and PATCH,
        // CUSTOMREQUEST below changes just the method's word and the body takes the same path.
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(bodySize));
    }
    if (request.method != "GET" && request.method != "PUT")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    struct curl_slist* headers = nullptr;
    // An empty value removes the "Expect: 100-continue" header, with which curl could wait for the
    // server's consent before sending a body.
    headers = curl_slist_append(headers, "Expect:");
    for (auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // curl keeps the pointer and does not copy the list, so the list is freed only after the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(curl);
    // Read after a failure as well: a transfer cut short after its headers has both a status and
    // an error.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (rc != CURLE_OK) response.error = curl_easy_strerror(rc);
    if (t.writeFailed) response.error = "cannot write the answer to the file";
    // fclose writes out what is still buffered, so a full disk may show only here, and it must
    // come before the rename. The test for an earlier error stands last so that the file is closed
    // in any case.
    if (t.out && std::fclose(t.out) != 0 && response.error.empty()) response.error = "cannot write the answer to the file";
    if (t.in) std::fclose(t.in);
    if (t.toFile) {
        std::error_code ec;
        // The rename replaces an older file of that name. After any error, a failed rename
        // included, the part file is removed and the older file is left as it was.
        if (response.error.empty()) std::filesystem::rename(partOf(*request.responseFile), *request.responseFile, ec);
        if (ec) response.error = "cannot write the answer to the file";
        if (!response.error.empty()) std::filesystem::remove(partOf(*request.responseFile), ec);
    }
    // A success with an empty body still creates the file it was to fill.
    if (response.error.empty() && request.responseFile && response.status >= 200 && response.status < 300 && !t.toFile) {
        // With no body bytes writeBody never ran, so there is no part file to rename. Opening with
        // "wb" also empties a file already there.
        if (auto* f = std::fopen(request.responseFile->c_str(), "wb")) std::fclose(f);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}


struct Page {
    const PageRequest* request = nullptr;
    std::string* body = nullptr;
};

std::size_t onPageData(char* data, std::size_t size, std::size_t items, void* user) {
    auto* p = static_cast<Page*>(user);
    std::size_t n = size * items;
    if (p->request->cancelled && p->request->cancelled()) return 0;
    // A piece that would pass the limit is refused whole: with maxBytes 1000 and 900 held, 200
    // more end the transfer and body stays at 900. Text the caller left in body counts too.
    if (p->body->size() + n > p->request->maxBytes) return 0;
    p->body->append(data, n);
    return n;
}

// Asks about cancelling here as well, because onPageData runs only when data arrives.
int onPageProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* p = static_cast<Page*>(user);
    if (p->request->cancelled && p->request->cancelled()) return 1;
    if (p->request->progress && dlTotal > 0) p->request->progress(std::uint64_t(dlNow), std::uint64_t(dlTotal));
    return 0;
}

// Fetches a page into body, which is appended to and not cleared, so after a failure it may hold a
// part of the page. Unlike transfer(), it limits the total time, to 60 seconds.
bool fetchPage(const PageRequest& request, std::string& body, std::string& error) {
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no HTTP client";
        return false;
    }
    Page page{&request, &body};
    checkConnections(curl);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A file address is accepted only as the starting point; a redirect cannot lead to one.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onPageData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onPageProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &page);
    // Turns a status of 400 or more into a curl error, so the caller gets false and a message
    // instead of the server's error page.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return false;
    }
    return true;
}

// Turns a standard exception, such as one for lack of memory, into an error in a new response;
// whatever had been received is dropped.
HttpResponse performGuarded(const HttpRequest& request) {
    try {
        return transfer(request);
    } catch (const std::exception& e) {
        HttpResponse response;
        response.error = e.what();
        return response;
    }
}

bool fetchPageGuarded(const PageRequest& request, std::string& body, std::string& error) {
    try {
        return fetchPage(request, body, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// Filled by position, so the order must match the members of HttpTable. The guarded functions
// stand here, not transfer() and fetchPage() themselves.
const HttpTable kTable{performGuarded, fetchPageGuarded, setConnectCheck, stopAll};

}  // namespace
}  // namespace net

LUMADOC_PLUGIN_ENTRY(http, net::kTable)
