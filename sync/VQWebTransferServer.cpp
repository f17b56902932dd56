/*
 * Runs the Wi-Fi transfer page's HTTP server: it serves the bundle's web files, lists the library
 * as JSON, sends files out, and carries out uploads, moves, deletions and new folders. The
 * handlers judge names and paths on the thread that calls them, then hand store reads and disk
 * changes to the main loop, through onMainLoop or, for lists, through a queue in which requests
 * for one level share a read. Waiting requests and main-loop tasks meet in waits_, whose mutex
 * guards the stopping flag, the queued reads and the done marks. start lowers that flag before the
 * server takes requests, and stop raises it before the server ends.
 */
#include "sync/VQWebTransferServer.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <functional>
#include <future>
#include <unordered_map>

#include <unistd.h>

#include "library/model/VQPublicLists.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf8.h"
#include "platform/net/NetworkInterfaces.h"
#include "store/DataManager.h"
#include "store/KeyForm.h"
#include "store/Localization.h"
#include "store/VQPublic.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace fs = std::filesystem;
namespace files = foundation::files;
using coredata::Predicate;
using net::ServerRequest;
using net::ServerResponse;

namespace {

// The folderPk by which buildListJSON finds the Starred folder's row, and by which it leaves that
// row out of the ordinary folders, so that the top level shows Starred once.
constexpr const char* kStarredKey = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";
// The bundle's index page is read at most this large.
constexpr std::uintmax_t kMaxPageBytes = 4u << 20;

// Holds the shared server in a function-local static, built on first use. It is returned by
// reference because webServer fills it while it is empty and install replaces it.
std::shared_ptr<VQWebTransferServer>& installed() {
    static std::shared_ptr<VQWebTransferServer> s;
    return s;
}

// Each byte is taken as unsigned char: std::tolower is undefined for negative values other than
// EOF, and the bytes of a UTF-8 name can be negative as plain char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The body of a successful change. uploadFile passes another content type when the client did not
// ask for JSON.
ServerResponse emptyObject(const std::string& contentType = "application/json") {
    return ServerResponse::json("{}", contentType);
}

// The host part of a Host or Origin value: "[::1]:80" gives "::1", "a:80" gives "a".
std::string hostOf(const std::string& authority) {
    // The length is end - 1 because the opening bracket is left out: in "[::1]:80" the "]" is at
    // 4, so three characters from 1 give "::1". Without a closing bracket the text comes back
    // whole, and both address tests then refuse it for its "[".
    if (!authority.empty() && authority[0] == '[') {
        auto end = authority.find(']');
        return end == std::string::npos ? authority : authority.substr(1, end - 1);
    }
    auto colon = authority.rfind(':');
    return colon == std::string::npos ? authority : authority.substr(0, colon);
}

bool isIPv4Literal(const std::string& host) {
    int parts = 0, digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

bool isIPv6Literal(const std::string& host) {
    if (host.find(':') == std::string::npos) return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
}

// Paths on the page are absolute, whatever form the home was given in.
std::string absolutePath(const std::string& path) {
    // An empty path means that there is none, and stays empty so that a row without a path does
    // not turn into some directory.
    if (path.empty()) return path;
    std::error_code ec;
    auto out = fs::absolute(path, ec);
    // The normal form is worked out on the text alone, so the path need not exist; symbolic links
    // stay as named. When the absolute path cannot be found, the input is returned unchanged.
    return ec ? path : out.lexically_normal().string();
}

// Goes by the last extension in lower case, so "Scan.PDF" gives application/pdf. A name without an
// extension, or with one not listed here, is sent as plain bytes.
std::string contentTypeFor(const std::string& name) {
    auto ext = lower(fs::path(name).extension().string());
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".json") return "application/json";
    if (ext == ".ico") return "image/x-icon";
    return "application/octet-stream";
}

// Types a browser may show inline from a user's file without running it.
bool isInlineSafe(const std::string& type) {
    // Plain text is matched by its beginning because contentTypeFor adds a charset to it. HTML and
    // SVG are left out on purpose of the rule: both can carry script.
    return type == "image/jpeg" || type == "image/png" || type == "image/gif" || type == "application/pdf" ||
           type.rfind("text/plain", 0) == 0;
}

// Splits a relative form path into components, dropping empty ones and ".".
std::vector<std::string> components(const std::string& relative) {
    // The added "/" flushes the last part, so the loop needs no extra step after it: "a//./b\c"
    // gives "a", "b", "c". A ".." is kept as a part; resolveInside normalises it and then tests
    // the result, and bundleFile passes it to checkedJoin.
    std::vector<std::string> out;
    std::string part;
    for (char c : relative + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".") out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return out;
}

// Where a path below root leads once the links on its way that exist are
// followed, named from root as the library names its own paths. The path as
// it is when it cannot be resolved; the real path when it leads out of root.
std::string whereItLeads(const std::string& root, const std::string& path) {
    // Both paths are resolved, since root may itself lie behind a link. With root "/var/docs"
    // really at "/private/var/docs", a path that resolves to "/private/var/docs/K/a" comes back as
    // "/var/docs/K/a", which can be compared with the library's own paths. weakly_canonical
    // accepts a tail that does not exist yet, as a new upload's name does not.
    std::error_code ec1, ec2;
    auto realRoot = fs::weakly_canonical(root, ec1), real = fs::weakly_canonical(path, ec2);
    if (ec1 || ec2) return path;
    if (real == realRoot) return root;
    if (!files::isInside(realRoot, real)) return real.string();
    return (fs::path(root) / real.lexically_relative(realRoot)).string();
}

// A rule about what the library keeps holds for a path when it holds for the
// path as named or for where it leads: a symbolic link below the root (put
// there by hand, or a folder's link) is judged as its target.
bool asNamedOrWhereItLeads(const std::string& root, const std::string& path,
                           const std::function<bool(const std::string&)>& rule) {
    // The name as given is judged first, which spares the disk lookup when the rule already holds.
    // The rule runs a second time only when the path leads somewhere else.
    if (rule(path)) return true;
    auto target = whereItLeads(root, path);
    return target != path && rule(target);
}

// Whether a path below the documents tree lies at or below a name kept for
// a document's directory (isDocumentDirectoryName: the key form, or a key a
// document row holds): the library's own, where the launch sweep removes
// what its store recorded as going and keeps aside what nobody names. What
// the page puts in must stay where it is put, so it goes anywhere else, never
// there. Main thread: it reads the store.
bool underDocumentDirectoryName(const std::string& root, const std::string& path) {
    return asNamedOrWhereItLeads(root, path, [&root](const std::string& p) {
        // The separator is part of the comparison, so for root "/docs" neither the root itself nor
        // a neighbour such as "/docs2/x" counts as below it.
        if (p.size() <= root.size() + 1 || p.compare(0, root.size() + 1, root + "/") != 0) return false;
        // Only the first component below root decides: "/docs/K1/p.jpg" is judged by "K1", however
        // deep the path goes. The row lookup does not filter on isDelete, so the key of a document
        // marked deleted is still kept.
        std::string_view top = std::string_view(p).substr(root.size() + 1);
        return isDocumentDirectoryName(top.substr(0, top.find('/')), [](std::string_view key) {
            return DataManager::shareInstance()->objectFromTableName(
                       "VqDoc", Predicate::withFormat("docPk = %@", {std::string(key)})) != nullptr;
        });
    });
}

bool insideOrSame(const fs::path& root, const fs::path& path) {
    // A normal path keeps a closing slash, so "/docs/" and "/docs" differ as paths. The second
    // comparison makes them count as the same directory.
    auto r = root.lexically_normal(), p = path.lexically_normal();
    if (p == r || p.string() == r.string() + "/") return true;
    return files::isInside(r, p);
}

// Both lexically and after following links that exist.
bool insideStore(const fs::path& root, const fs::path& path) {
    // The test on the text stops paths that climb out with "..", and the one on resolved paths
    // stops links that lead out. If either side cannot be resolved, the path counts as outside.
    if (!insideOrSame(root, path)) return false;
    std::error_code ec1, ec2;
    auto cr = fs::weakly_canonical(root, ec1), cp = fs::weakly_canonical(path, ec2);
    if (ec1 || ec2) return false;
    return insideOrSame(cr, cp);
}

// The count adds documents and subfolders: three documents and two subfolders show as 5.
nlohmann::json folderItem(const std::shared_ptr<VqFolder>& folder) {
    return {{"path", absolutePath(folder->folderPath())},
            {"name", folder->name()},
            {"pk", folder->folderPk()},
            {"count", folder->folder_doc().size() + folder->sub_folder().size()},
            {"kindType", "folder"}};
}

// Pages shown per document ("count"): the saved live pages, counted for every
// document at once rather than fetched document by document.
std::unordered_map<const coredata::ManagedObject*, size_t> shownPageCounts() {
    // Keyed by the address of the document object, so the map is good only while the same objects
    // are in use; buildListJSON uses it within one pass. A document without shown pages has no
    // entry, which the caller must read as 0.
    std::unordered_map<const coredata::ManagedObject*, size_t> counts;
    auto pages = DataManager::shareInstance()->dataArrayFromTableName(
        "VqFile", Predicate::withFormat("isSave = %@ && isDelete != %@", {true, "1"}));
    if (!pages) return counts;
    for (auto& row : *pages)
        if (auto page = std::dynamic_pointer_cast<VqFile>(row))
            if (auto doc = page->file_doc()) ++counts[doc.get()];
    return counts;
}

// Names come from the store as they were saved: bytes that are not UTF-8
// are written as U+FFFD rather than failing the whole list.
std::string listText(const nlohmann::json& items) {
    // The arguments ask for one line without indentation and leave UTF-8 unescaped. With the
    // default strict handler, dump would throw on the first bad byte.
    return items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The list for a level, or nothing when the level is unknown or reading it failed.
std::optional<std::string> guardedList(const std::string& pk) {
    // Nothing thrown may leave this function: in listDirectory it runs inside a posted task, which
    // would then never mark its result done, and the requests sharing it would sit out their time
    // limit.
    try {
        return VQWebTransferServer::listJSON(pk);
    } catch (const std::exception& e) {
        foundation::Log(std::string("Wi-Fi transfer list failed: ") + e.what());
    } catch (...) {
        foundation::Log("Wi-Fi transfer list failed");
    }
    return std::nullopt;
}

// The KEY of a "text:KEY%" at pos (letters, digits and "_"), else nothing.
std::optional<std::string> textKeyAt(const std::string& t, size_t pos) {
    constexpr std::string_view prefix = "text:";
    // The caller passes the position after a "%", which may be the end of the text; compare
    // accepts that and simply does not match.
    if (t.compare(pos, prefix.size(), prefix) != 0) return std::nullopt;
    size_t start = pos + prefix.size(), end = start;
    while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '_')) ++end;
    // The key must have at least one character and be closed by "%": "text:Button_Starred%" gives
    // "Button_Starred", while "text:%" and "text:a b%" give nothing, and indexPage then copies
    // their "%" as ordinary text.
    if (end == start || end >= t.size() || t[end] != '%') return std::nullopt;
    return t.substr(start, end - start);
}

}  // namespace

// ---- helpers ----

std::string webUploadFileName(const std::string& sent) {
    // Reduces a sent name to its last component, whichever slash the client uses: "C:\scans\a.pdf"
    // becomes "a.pdf". An empty result means that the name is refused, which also covers names
    // ending in a slash; uploadFile answers it with 403.
    if (sent.find('\0') != std::string::npos) return {};
    auto cut = sent.find_last_of("/\\");
    std::string name = cut == std::string::npos ? sent : sent.substr(cut + 1);
    if (name.empty() || name == "." || name == ".." || !files::isSafeComponent(name)) return {};
    return name;
}

// Finds the first free name at this moment: with "a.pdf" and "a (1).pdf" taken it gives "a
// (2).pdf". Nothing reserves the name, so a caller must still create it in a way that fails when
// somebody else was quicker.
std::string webUniquePath(const std::string& path) {
    std::error_code ec;
    // The link itself is tested as well, so that a symbolic link whose target is gone still counts
    // as a taken name.
    if (!files::exists(path) && !fs::is_symlink(fs::path(path), ec)) return path;
    fs::path p(path);
    auto dir = p.parent_path();
    auto ext = p.extension().string();
    auto base = p.stem().string();
    if (p.filename().string().rfind('.', 0) == 0 && ext == p.filename().string()) {  // ".name"
        base = ext;
        ext.clear();
    }
    // A name that fits the directory stays fitting with its number: the base
    // gives up whole characters at its end, the extension stays.
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when it fails or when there is no fixed limit; 255 bytes is used then.
    const std::size_t maxName = limit > 0 ? std::size_t(limit) : 255;
    for (int i = 1;; ++i) {
        const std::string tail = " (" + std::to_string(i) + ")" + ext;
        std::string kept = base;
        // The limit counts bytes. With a limit of 255 and a base of 251 bytes, the tail " (1).pdf"
        // takes 8, so at most 247 bytes of the base remain, fewer if the cut would split a
        // character. If the tail alone fills the limit or nothing of the base would be left, the
        // base stays whole and the file system has to refuse the name.
        if (kept.size() + tail.size() > maxName && tail.size() < maxName) {
            auto cut = foundation::utf8Prefix(base, maxName - tail.size());
            if (!cut.empty()) kept = cut;
        }
        auto candidate = dir / (kept + tail);
        if (!files::exists(candidate) && !fs::is_symlink(candidate, ec)) return candidate.string();
    }
}

// Quotes are escaped too, so a value can stand inside an attribute of the page as well as in its
// text. One pass over the input means that the "&" of an entity just written is not escaped again.
std::string webEscapeHTML(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Works byte by byte, so "é" (C3 A9 in UTF-8) becomes "%C3%A9" and a space "%20". The characters
// left alone are those an extended header parameter may carry as they are; "%", "'" and "*" are
// not among them, since they have a meaning there.
std::string webPercentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(char(c)) != std::string_view::npos) {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

// Gives the name twice: in ASCII for clients that know only filename, and in full in filename*.
// "é.pdf" becomes "__.pdf" in the first, one underscore for each byte, and "%C3%A9.pdf" in the
// second.
std::string webContentDisposition(const std::string& kind, const std::string& fileName) {
    std::string kept, ascii;
    for (unsigned char c : fileName) {
        // Line breaks would end the header early and let the rest of the name be read as another
        // header, so they are dropped from both forms, and NUL with them.
        if (c == '\r' || c == '\n' || c == 0) continue;
        kept += char(c);
        ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? char(c) : '_';
    }
    return kind + "; filename=\"" + ascii + "\"; filename*=UTF-8''" + webPercentEncoded(kept);
}

// ---- the server ----

VQWebTransferServer::VQWebTransferServer(std::string uploadDirectory) {
    // Kept absolute, normal and without a closing slash, because resolveInside compares whole
    // strings with it and underDocumentDirectoryName adds its own "/". The loop stops at one
    // character, so a root of "/" survives.
    uploadDirectory_ = absolutePath(uploadDirectory);
    while (uploadDirectory_.size() > 1 && uploadDirectory_.back() == '/') uploadDirectory_.pop_back();
    auto config = foundation::Bundle::main().objectForInfoDictionaryKey("WebServerPort");
    int configured = config.isNil() ? 80 : int(config.asInt());
    ports_ = {configured};
    // The list runs from the preferred port to the last resort: 80, 8080, 0 without a setting, or
    // 8080, 0 when 8080 is set. Port 0 lets the system choose a free one, so the port in use must
    // be read from port() and not from this list.
    if (configured != 8080) ports_.push_back(8080);
    ports_.push_back(0);

    net::HttpServer::Options options;
    auto cap = foundation::Bundle::main().objectForInfoDictionaryKey("WebServerMaxBodyBytes");
    // A missing, zero or negative setting leaves the default limit of the server options in place.
    if (!cap.isNil() && cap.asInt() > 0) options.maxBodyBytes = std::size_t(cap.asInt());
    options.uploadTempDirectory = foundation::AppPaths::tmp();
    makeServer(options);
}

void VQWebTransferServer::makeServer(net::HttpServer::Options options) {
    // The gate and the routes hold a plain pointer to this object, so server_ must not answer
    // requests after it is gone. Assigning server_ below destroys the former server, which is why
    // setMaxBodyBytes stops a running one first.
    options.gate = [this](const ServerRequest& r) { return gate(r); };
    server_ = std::make_unique<net::HttpServer>(options);
    // The bundle's web files for every other GET; the exact routes win.
    server_->fallback([this](const ServerRequest& r) { return bundleFile(r); });
    server_->route("GET", "/", [this](const ServerRequest& r) { return indexPage(r); });
    server_->route("GET", "/list", [this](const ServerRequest& r) { return listDirectory(r); });
    server_->route("GET", "/download", [this](const ServerRequest& r) { return downloadFile(r); });
    server_->route("GET", "/openfile", [this](const ServerRequest& r) { return openFile(r); });
    // Routes that change something must stay POST: gate compares the origin for that method only,
    // so a change reachable by GET would escape the cross-origin check.
    server_->route("POST", "/upload", [this](const ServerRequest& r) { return uploadFile(r); });
    server_->route("POST", "/move", [this](const ServerRequest& r) { return moveItem(r); });
    server_->route("POST", "/delete", [this](const ServerRequest& r) { return deleteItem(r); });
    server_->route("POST", "/create", [this](const ServerRequest& r) { return createDirectory(r); });
}

// Stopping comes first, while the members used by the handlers still exist.
VQWebTransferServer::~VQWebTransferServer() { stop(); }

// The new server starts again from the first entry of ports_, so it may end up on another port
// than before. As start does the work, a failure there is found in lastStartError_.
void VQWebTransferServer::setMaxBodyBytes(std::size_t bytes) {
    // The options are fixed per server object; make a new one with the new cap.
    bool wasRunning = isRunning();
    if (wasRunning) stop();
    net::HttpServer::Options options;
    options.maxBodyBytes = bytes;
    options.uploadTempDirectory = foundation::AppPaths::tmp();
    makeServer(options);
    if (wasRunning) start();
}

std::shared_ptr<VQWebTransferServer> VQWebTransferServer::webServer() {
    auto& s = installed();
    if (!s) {
        s = std::make_shared<VQWebTransferServer>(VQUserClass::DocumentPath());
        // These texts are set, not left unset, so indexPage does not go to the bundle for a title,
        // prologue, epilogue or footer. The header stays unset and repeats the title.
        s->title = localizedText("app_Name");
        s->prologue = localizedText("title_WifiDown");
        s->epilogue = "";
        s->footer = "";
    }
    return s;
}

// The former server stops in its destructor once nobody else holds it. After a null pointer, the
// next call of webServer builds a fresh one.
void VQWebTransferServer::install(std::shared_ptr<VQWebTransferServer> server) { installed() = std::move(server); }

void VQWebTransferServer::clearPartialUploads() {
    // Sweeps the directory that both the constructor and setMaxBodyBytes give the server for
    // uploads in progress.
    if (int removed = net::HttpServer::removeLeftUploadFiles(foundation::AppPaths::tmp()))
        foundation::Log("Removed " + std::to_string(removed) + " partial uploads");
}

bool VQWebTransferServer::start() {
    {
        std::lock_guard lock(waits_->mutex);
        // Were the flag still up from an earlier stop, requests that need the main loop would be
        // answered 503 without waiting.
        waits_->stopping = false;
        // A task posted in the earlier run may still come due. It owns its result and erases only
        // an entry that is still its own, so it cannot remove one made after this point.
        waits_->queued.clear();  // reads of an earlier run that never began
    }
    std::string error;
    // The reason for a failure stays in lastStartError_ until a later start succeeds.
    if (!server_->start(ports_, &error)) {
        lastStartError_ = error;
        foundation::Tell("Wi-Fi transfer server failed to start: " + error);
        return false;
    }
    lastStartError_.clear();
    // The address the Wi-Fi screen shows, for the user at the terminal.
    const std::string port = std::to_string(server_->port());
    const auto address = net::wifiAddress();
    foundation::Tell("Wi-Fi transfer server listening on port " + port +
                     (address ? ": http://" + address->ipv4 + ":" + port + "/" : std::string()));
    return true;
}

// Raises the flag before stopping the server, so that requests waiting in listDirectory or
// onMainLoop wake up instead of sitting out their time limit. The flag is set under the mutex
// because a request between testing its condition and falling asleep would otherwise miss the
// notice.
void VQWebTransferServer::stop() {
    {
        std::lock_guard lock(waits_->mutex);
        waits_->stopping = true;
    }
    waits_->changed.notify_all();
    if (server_) server_->stop();
}

bool VQWebTransferServer::isRunning() const { return server_ && server_->isRunning(); }

int VQWebTransferServer::port() const { return server_ ? server_->port() : 0; }

net::ConnectionCounts VQWebTransferServer::connectionCounts() const {
    return server_ ? server_->connectionCounts() : net::ConnectionCounts{};
}

ServerResponse VQWebTransferServer::handle(const ServerRequest& request) const { return server_->dispatch(request); }

// Decides before a handler runs: a response ends the request, and nothing lets it through.
std::optional<ServerResponse> VQWebTransferServer::gate(const ServerRequest& request) const {
    auto host = request.header("Host");
    if (!host.empty()) {
        // A web page whose host name has been made to point at this device counts for the browser
        // as being of the same origin as this server. Its requests still carry that name in Host,
        // so only "localhost" and literal addresses are accepted.
        auto name = lower(hostOf(host));
        if (!(name == "localhost" || isIPv4Literal(name) || isIPv6Literal(name)))
            return ServerResponse::text(403, "Requests must name this device by its address");
    }
    if (request.method == "POST") {
        auto origin = request.header("Origin");
        if (!origin.empty()) {
            auto scheme = origin.find("://");
            auto authority = scheme == std::string::npos ? origin : origin.substr(scheme + 3);
            if (auto slash = authority.find('/'); slash != std::string::npos) authority.resize(slash);
            if (lower(authority) != lower(host)) return ServerResponse::text(403, "Cross-origin requests are refused");
        }
    }
    return std::nullopt;
}

// Turns a path from a form into an absolute one below the documents root, or nothing when it leads
// out. A leading slash does no harm, since components drops the empty part before it: "/a/../b"
// becomes "b" below the root, and "../x" is refused.
std::optional<std::string> VQWebTransferServer::resolveInside(const std::string& relative, bool allowRoot) const {
    if (relative.find('\0') != std::string::npos) return std::nullopt;
    fs::path p(uploadDirectory_);
    for (const auto& c : components(relative)) p /= c;
    p = p.lexically_normal();
    // Normalising "/docs/a/.." leaves "/docs/", so closing slashes are removed before the
    // comparison with the root.
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // Uploads may go straight into the root. A move's source and a deletion also let it through
    // here, but only to refuse it with a 403 of their own.
    if (text == uploadDirectory_) return allowRoot ? std::optional<std::string>(text) : std::nullopt;
    if (!insideStore(uploadDirectory_, text)) return std::nullopt;
    return text;
}

// The set must hold extensions in lower case without the dot, since "A.PDF" is looked up as "pdf".
// No set means that every name passes; with a set, a name without an extension passes only if the
// set has an empty entry.
bool VQWebTransferServer::checkFileExtension(const std::string& name) const {
    if (!allowedFileExtensions) return true;
    auto ext = lower(fs::path(name).extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    return allowedFileExtensions->count(ext) > 0;
}

// Judges one name, not a path; the handlers pass the last component.
bool VQWebTransferServer::isHidden(const std::string& name) const {
    return !allowHiddenItems && !name.empty() && name[0] == '.';
}

// ---- routes ----

namespace {

// What the active store holds right now, as far as a "/list" answer goes:
// its file, the commits of this process's connection and of any other
// (data_version). Empty while the context has unsaved changes, which the
// list would show but the store does not hold yet.
std::string storeState() {
    // The store in use depends on the iCloud setting. Its file path goes into the result, so
    // switching stores changes the state even if the counters happen to agree.
    auto dm = DataManager::shareInstance();
    bool cloud = dm->iCloudIsOn();
    auto store = cloud ? dm->privatePersistentStore() : dm->persistentStoreCoordinator();
    auto context = cloud ? dm->context() : dm->localcontext();
    if (!store || !store->handle() || !context || context->hasChanges()) return {};
    sqlite3_stmt* statement = nullptr;
    sqlite3_int64 dataVersion = -1;
    if (sqlite3_prepare_v2(store->handle(), "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        dataVersion = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (dataVersion < 0) return {};
    return store->path().string() + "|" + std::to_string(sqlite3_total_changes64(store->handle())) + "|" +
           std::to_string(dataVersion);
}

// Whether the library keeps something at or below path (below root), as
// named or where it leads: a document's page directory or anything in it, or
// a library folder's directory. Page files leave only through the library's
// own delete, which records them as going first; the browser may move or
// delete what was uploaded, never these. Main thread: it reads the store.
bool libraryKeeps(const std::string& root, const std::string& path) {
    auto dm = DataManager::shareInstance();
    return asNamedOrWhereItLeads(root, path, [&dm](const std::string& named) {
        fs::path item(named);
        // Looks both ways: with "/docs/K1" kept, "/docs/K1/p.jpg" is refused because it lies
        // inside, and a folder above "/docs/K1" because removing it would take K1 along.
        auto keeps = [&](const std::string& kept) {
            // A row without a path protects nothing; an empty path must not reach the comparisons.
            if (kept.empty()) return false;
            fs::path p(absolutePath(kept));
            return files::isInside(item, p) || files::isInside(p, item) ||
                   p.lexically_normal() == item.lexically_normal();
        };
        if (auto docs = dm->dataArrayFromTableName("VqDoc"))
            for (auto& row : *docs)
                if (auto doc = std::dynamic_pointer_cast<VqDoc>(row);
                    doc && (keeps(doc->docAbsolutePath()) || keeps(doc->docPath())))  // by key, or by name before 2.1
                    return true;
        if (auto folders = dm->dataArrayFromTableName("VqFolder"))
            for (auto& row : *folders)
                if (auto folder = std::dynamic_pointer_cast<VqFolder>(row); folder && keeps(folder->folderPath()))
                    return true;
        return false;
    });
}

}  // namespace

// Runs work on the main loop and waits for its answer, for handlers that read the store and change
// files. work must not call back into code that needs waits_->mutex for long; it runs without that
// lock, so other requests can queue meanwhile.
ServerResponse VQWebTransferServer::onMainLoop(const std::function<ServerResponse()>& work) const {
    auto& loop = foundation::RunLoop::main();
    // Posting and then waiting here would block the very loop that has to run the task.
    if (loop.isMainThread()) return work();
    // The task runs the work only while this request still waits for it, so
    // the work may refer to the caller's locals.
    struct State {
        // Read and written under waits->mutex, which settles the race between a request giving up
        // and its task beginning.
        bool started = false, cancelled = false, done = false;
    };
    auto state = std::make_shared<State>();
    auto waits = waits_;
    std::optional<ServerResponse> answer;
    loop.post([state, waits, &work, &answer] {
        {
            std::lock_guard begin(waits->mutex);
            // The request has already answered, so work and answer refer to locals that no longer
            // exist. This test and the mark below share one lock, so the request cannot give up
            // between them.
            if (state->cancelled) return;
            state->started = true;
        }
        answer = work();
        std::lock_guard end(waits->mutex);
        state->done = true;
        waits->changed.notify_all();
    });
    std::unique_lock lock(waits->mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(listTimeout_);
    waits->changed.wait_until(lock, deadline, [&] { return waits->stopping || state->done; });
    // Once begun, work uses this caller's locals and may have changed files, so neither the time
    // limit nor a stop ends the wait: the client gets the real outcome.
    if (state->started) waits->changed.wait(lock, [&] { return state->done; });
    // The lock is still held, so the task has either finished or not begun. If it has not, it
    // finds this mark later and returns without touching anything.
    state->cancelled = !state->done;
    if (!state->done) return ServerResponse::text(503, "The library is busy; try again");
    return std::move(*answer);
}

std::optional<std::string> VQWebTransferServer::listJSON(const std::string& pk) {
    // Many browsers and reloads ask for the same level: an answer is reused
    // while the store is exactly as it was when the answer was built.
    struct Kept {
        // The answer can also be nothing: an unknown level is remembered like any other while the
        // state stays the same.
        std::string state;
        std::optional<std::string> json;
    };
    static std::map<std::string, Kept> kept;  // main thread only
    // Taken before the build and compared again after it. If a write changed the state meanwhile,
    // the answer is returned but not kept, and the next call builds anew.
    auto state = storeState();
    if (!state.empty())
        if (auto it = kept.find(pk); it != kept.end() && it->second.state == state) return it->second.json;
    auto answer = buildListJSON(pk);
    // Building may have written (the library re-creates a missing Starred folder).
    if (!state.empty() && storeState() == state) {
        // Bounds the memory simply: once 65 levels are held, the next answer to be kept empties
        // the map first.
        if (kept.size() > 64) kept.clear();
        kept[pk] = {state, answer};
    }
    return answer;
}

// The key selects the kind of list: an empty one gives the top level, a folder's key that folder,
// and a document's key its pages. A key that fits none gives nothing, which listDirectory reports
// as a failure.
std::optional<std::string> VQWebTransferServer::buildListJSON(const std::string& pk) {
    auto dm = DataManager::shareInstance();
    nlohmann::json items = nlohmann::json::array();
    auto addLevel = [&](const std::shared_ptr<VqFolder>& folder) {
        // The top level begins with Starred, even when its folder row is missing; the path is
        // empty then. Its count is the number of starred documents not marked deleted, not what
        // the folder row holds.
        if (!folder) {
            auto starred = dm->dataArrayFromTableName("VqDoc", Predicate::withFormat("isStar = %d && isDelete != '1'", {1}));
            auto row = std::dynamic_pointer_cast<VqFolder>(
                dm->objectFromTableName("VqFolder", Predicate::withFormat("folderPk = %@", {kStarredKey})));
            items.push_back({{"path", row ? absolutePath(row->folderPath()) : std::string()},
                             {"name", localizedText("Button_Starred")},
                             {"pk", kStarredKey},
                             {"count", starred ? starred->size() : 0},
                             {"kindType", "folder"}});
        }
        VQListItems level;
        // The callback must run before the call returns, since level is read right after it.
        VQPublicLists::GetFolderByFolder(folder, "", [&](auto&, auto&, VQListItems& all, const std::string&) { level = all; });
        // A document's path is its folder's path (or the documents root)
        // followed by its name, as docPath gives it; the base is worked out
        // once per folder.
        std::string documents = absolutePath(VQUserClass::DocumentPath());
        std::unordered_map<const VqFolder*, std::string> folderPaths;
        // Filled at the first document, so a level that has only folders never runs the page
        // query.
        std::optional<std::unordered_map<const coredata::ManagedObject*, size_t>> pageCounts;
        for (auto& row : level) {
            if (auto sub = std::dynamic_pointer_cast<VqFolder>(row)) {
                if (sub->folderPk() != kStarredKey) items.push_back(folderItem(sub));
            } else if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) {
                if (!pageCounts) pageCounts = shownPageCounts();
                const std::string* base = &documents;
                if (auto in = doc->doc_folder()) {
                    auto it = folderPaths.find(in.get());
                    if (it == folderPaths.end()) it = folderPaths.emplace(in.get(), absolutePath(in->folderPath())).first;
                    base = &it->second;
                }
                auto name = doc->name();
                auto counted = pageCounts->find(doc.get());
                // A document whose folder has no path, or whose name cannot stand as a single
                // component, gets an empty path instead of one that points elsewhere.
                bool joinable = !base->empty() && files::isSafeComponent(name);
                items.push_back({{"path", joinable ? *base + "/" + name : std::string()},
                                 {"name", doc->name()},
                                 {"pk", doc->docPk()},
                                 {"count", counted == pageCounts->end() ? 0 : counted->second},
                                 {"kindType", "doc"}});
            }
        }
    };
    if (pk.empty()) {
        addLevel(nullptr);
        return listText(items);
    }
    if (auto folder = std::dynamic_pointer_cast<VqFolder>(
            dm->objectFromTableName("VqFolder", Predicate::withFormat("folderPk = %@ && isDelete != '1'", {pk})))) {
        addLevel(folder);
        return listText(items);
    }
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(
            dm->objectFromTableName("VqDoc", Predicate::withFormat("docPk = %@", {pk})))) {
        // Page entries carry a size, but no pk, count or kindType, unlike folders and documents.
        for (auto& file : doc->files())
            items.push_back({{"path", absolutePath(file->fileImagePath())}, {"name", file->name()}, {"size", file->fileSize()}});
        return listText(items);
    }
    return std::nullopt;
}

ServerResponse VQWebTransferServer::listDirectory(const ServerRequest& request) const {
    auto pk = request.queryValue("pk");
    auto failed = [&] { return ServerResponse::text(500, "Failed listing directory " + inQuotes(request.queryValue("path"))); };
    auto& loop = foundation::RunLoop::main();
    // On the main thread the list is built directly, since waiting for a posted task there would
    // never end before the time limit.
    if (loop.isMainThread()) {
        auto json = guardedList(pk);
        return json ? ServerResponse::json(*json) : failed();
    }
    // The store belongs to the main loop: read there, wait here, give up on
    // stop or after the timeout.
    auto waits = waits_;
    std::unique_lock lock(waits->mutex);
    // Requests for the same key share one entry until its read begins: ten browsers asking
    // together cause one posted task, and all ten wait for its result.
    auto& slot = waits->queued[pk];
    auto result = slot;
    if (!result) {
        // A read that begins after this request arrived, so its answer is current.
        result = slot = std::make_shared<ListResult>();
        loop.post([result, pk, waits] {
            {
                // The entry is removed before the store is read, so a request arriving during the
                // read gets a read of its own and cannot be given older content. The comparison
                // protects an entry made after a restart.
                std::lock_guard begin(waits->mutex);
                if (auto it = waits->queued.find(pk); it != waits->queued.end() && it->second == result)
                    waits->queued.erase(it);
            }
            // Read without the lock, so that other requests can queue and stop can raise its flag
            // meanwhile.
            auto json = guardedList(pk);
            std::lock_guard end(waits->mutex);
            result->json = std::move(json);
            result->done = true;
            waits->changed.notify_all();
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(listTimeout_);
    waits->changed.wait_until(lock, deadline, [&] { return waits->stopping || result->done; });
    // The posted read is not cancelled, unlike in onMainLoop: it owns everything it uses, and
    // another request may still be waiting for the same result.
    if (!result->done) return ServerResponse::text(503, "The library is busy; try again");
    return result->json ? ServerResponse::json(*result->json) : failed();
}

// Takes an absolute path, as the lists give it, unlike the form paths that resolveInside joins to
// the root. The path is normalised before it is tested, so ".." cannot hide where it points.
ServerResponse VQWebTransferServer::fileAnswer(const ServerRequest& request, bool attachment) const {
    auto path = request.queryValue("path");
    auto missing = ServerResponse::text(404, inQuotes(path) + " does not exist");
    if (path.empty() || path.find('\0') != std::string::npos || path[0] != '/') return missing;
    auto normal = fs::path(path).lexically_normal();
    bool inside = insideStore(absolutePath(VQUserClass::DocumentPath()), normal) ||
                  insideStore(absolutePath(VQUserClass::FolderPath()), normal);
    // A path outside both stores gets the same answer as a missing file, so the reply does not
    // tell whether something exists there.
    if (!inside || !files::exists(normal)) return missing;
    if (!files::isRegularFile(normal)) return ServerResponse::text(500, "Internal Server Error");
    ServerResponse r;
    r.file = normal;
    auto name = normal.filename().string();
    r.contentType = contentTypeFor(name);
    if (attachment) {
        r.headers.emplace_back("Content-Disposition", webContentDisposition("attachment", name));
    } else {
        // A type outside the inline list goes out as plain bytes, so an uploaded HTML page is not
        // shown as a page of this server. The sandbox policy also keeps script from running in
        // what is shown.
        if (!isInlineSafe(r.contentType)) r.contentType = "application/octet-stream";
        r.headers.emplace_back("Content-Disposition", webContentDisposition("inline", name));
        r.headers.emplace_back("Content-Security-Policy", "sandbox");
    }
    return r;
}

ServerResponse VQWebTransferServer::downloadFile(const ServerRequest& request) const { return fileAnswer(request, true); }

ServerResponse VQWebTransferServer::openFile(const ServerRequest& request) const { return fileAnswer(request, false); }

ServerResponse VQWebTransferServer::uploadFile(const ServerRequest& request) const {
    auto accept = lower(request.header("Accept"));
    std::string type = accept.find("application/json") != std::string::npos ? "application/json"
                                                                              : "text/plain; charset=utf-8";
    // One file is stored per request: the first part whose field is "files[]".
    const net::UploadedFile* file = nullptr;
    for (const auto& f : request.files)
        if (f.field == "files[]") {
            file = &f;
            break;
        }
    auto relative = request.formValue("path");
    if (!file) return ServerResponse::text(404, inQuotes(relative) + " does not exist");
    auto name = webUploadFileName(file->fileName);
    if (name.empty() || isHidden(name) || !checkFileExtension(name))
        return ServerResponse::text(403, "Uploaded file name " + inQuotes(file->fileName) + " is not allowed");
    auto dir = resolveInside(relative, true);
    if (!dir || !files::isDirectory(*dir)) return ServerResponse::text(404, inQuotes(relative) + " does not exist");
    // The path before any number is added; the attempts below each start from it.
    const auto asked = (fs::path(*dir) / name).string();
    // Moved exclusively: a name taken meanwhile gets the next number. Never
    // into or onto a name kept for a document's directory, asked or given.
    return onMainLoop([&] {
        // These tests need the store, which is why they wait for the main loop. Directory, asked
        // name and final name are judged separately, because adding a number or following a link
        // can change the verdict.
        if (underDocumentDirectoryName(uploadDirectory_, *dir))
            return ServerResponse::text(403, "Uploading into " + inQuotes(relative) + " is not allowed");
        auto refusedName = ServerResponse::text(403, "Uploaded file name " + inQuotes(file->fileName) + " is not allowed");
        if (underDocumentDirectoryName(uploadDirectory_, asked)) return refusedName;
        int error = 0;
        // Each round looks for a free name and tries to take it. If someone took it in between,
        // the next round finds the following number; the limit keeps constant competition from
        // holding up the main loop.
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto target = webUniquePath(asked);
            if (underDocumentDirectoryName(uploadDirectory_, target)) return refusedName;
            if (files::renameNoReplace(file->temporaryPath, target)) {
                // The name it was saved under (another when the sent one was taken), for the page to say.
                auto saved = emptyObject(type);
                saved.headers.emplace_back("X-Saved-Name", webPercentEncoded(fs::path(target).filename().string()));
                return saved;
            }
            // Read at once, before the next file call can overwrite errno. If the target still
            // does not exist, the name was not the obstacle, and trying again would fail in the
            // same way.
            error = errno;
            if (!files::exists(target)) break;
        }
        auto failed = ServerResponse::text(500, "Failed moving uploaded file to " + inQuotes(relative) +
                                                    (error ? ": " + std::string(std::strerror(error)) : std::string()));
        // The page words this one for the user: the name, not the place, is at fault.
        if (error == ENAMETOOLONG) failed.headers.emplace_back("X-Failure-Reason", "name-too-long");
        return failed;
    });
}

ServerResponse VQWebTransferServer::moveItem(const ServerRequest& request) const {
    auto oldPath = request.formValue("oldPath"), newPath = request.formValue("newPath");
    auto source = resolveInside(oldPath, true);
    if (!source || !files::exists(*source)) return ServerResponse::text(404, inQuotes(oldPath) + " does not exist");
    // The documents folder itself cannot be moved. resolveInside was told to accept it so that the
    // answer is a refusal and not "does not exist".
    if (*source == uploadDirectory_)
        return ServerResponse::text(403, "Moving to item name " + inQuotes(fs::path(newPath).filename().string()) + " is not allowed");
    auto dest = resolveInside(newPath, false);
    if (!dest) return ServerResponse::text(404, inQuotes(newPath) + " does not exist");
    auto target = webUniquePath(*dest);
    if (!files::isInside(uploadDirectory_, target)) return ServerResponse::text(404, inQuotes(newPath) + " does not exist");
    // The final name is judged, after any number was added. The extension rule applies to regular
    // files only, so folders pass without one.
    auto name = fs::path(target).filename().string();
    if (isHidden(name) || (files::isRegularFile(*source) && !checkFileExtension(name)))
        return ServerResponse::text(403, "Moving to item name " + inQuotes(name) + " is not allowed");
    // A folder cannot go below itself: moving "a" to "a/b" stops here before the disk is touched.
    if (files::isInside(*source, target))  // into itself
        return ServerResponse::text(500, "Failed moving " + inQuotes(oldPath) + " to " + inQuotes(newPath));
    auto failed = ServerResponse::text(500, "Failed moving " + inQuotes(oldPath) + " to " + inQuotes(newPath));
    return onMainLoop([&] {
        if (libraryKeeps(uploadDirectory_, *source) || underDocumentDirectoryName(uploadDirectory_, *dest) ||
            underDocumentDirectoryName(uploadDirectory_, target))
            return ServerResponse::text(403, "Moving to item name " + inQuotes(name) + " is not allowed");
        // The name was found free before the wait for the main loop. If it has been taken since,
        // the rename fails and nothing is overwritten.
        return files::renameNoReplace(*source, target) ? emptyObject() : failed;
    });
}

ServerResponse VQWebTransferServer::deleteItem(const ServerRequest& request) const {
    auto relative = request.formValue("path");
    auto item = resolveInside(relative, true);
    if (!item || !files::exists(*item)) return ServerResponse::text(404, inQuotes(relative) + " does not exist");
    auto name = fs::path(*item).filename().string();
    // The documents folder itself is never deleted.
    if (*item == uploadDirectory_ || isHidden(name) || (files::isRegularFile(*item) && !checkFileExtension(name)))
        return ServerResponse::text(403, "Deleting item name " + inQuotes(*item == uploadDirectory_ ? relative : name) +
                                           " is not allowed");
    auto refused = ServerResponse::text(403, "Deleting item name " + inQuotes(name) + " is not allowed");
    return onMainLoop([&] {
        // The check and the removal share one main-loop task, so no other task of that loop can
        // give the library something in this place between them. For a folder, the removal takes
        // its whole contents.
        if (libraryKeeps(uploadDirectory_, *item)) return refused;
        if (!files::removeAll(*item)) return ServerResponse::text(500, "Failed deleting " + inQuotes(relative));
        return emptyObject();
    });
}

// Makes one level only: "a/b" fails when "a" does not exist. A taken name gets a number, so asking
// for "a" twice leaves "a" and "a (1)".
ServerResponse VQWebTransferServer::createDirectory(const ServerRequest& request) const {
    auto relative = request.formValue("path");
    auto dir = resolveInside(relative, false);
    if (!dir) return ServerResponse::text(404, inQuotes(relative) + " does not exist");
    auto target = webUniquePath(*dir);
    auto name = fs::path(target).filename().string();
    if (isHidden(name)) return ServerResponse::text(403, "Creating directory name " + inQuotes(name) + " is not allowed");
    return onMainLoop([&] {
        if (underDocumentDirectoryName(uploadDirectory_, *dir) || underDocumentDirectoryName(uploadDirectory_, target))
            return ServerResponse::text(403, "Creating directory name " + inQuotes(name) + " is not allowed");
        std::error_code ec;
        // create_directory returns false without an error when the directory already exists, so
        // both results are tested; a directory made by someone else meanwhile is not reported as
        // created here.
        if (!fs::create_directory(target, ec) || ec)
            return ServerResponse::text(500, "Failed creating directory " + inQuotes(relative) +
                                                (ec ? ": " + ec.message() : ""));
        return emptyObject();
    });
}

ServerResponse VQWebTransferServer::indexPage(const ServerRequest&) const {
    auto page = foundation::Bundle::main().pathForResource("index", "html", "web");
    auto text = page ? files::readText(*page, kMaxPageBytes) : std::nullopt;
    if (!text) return ServerResponse::text(404, "Not Found");
    auto& bundle = foundation::Bundle::main();
    auto displayName = bundle.objectForInfoDictionaryKey("CFBundleDisplayName").asString();
    if (displayName.empty()) displayName = bundle.objectForInfoDictionaryKey("CFBundleName").asString();
    std::string titleText = title ? *title : displayName;
    std::string footerText = footer ? *footer : bundleLocalizedString("FOOTER_FORMAT", "%@ %@");
    // The format's first "%@" takes the app's name and the next one its version: "%@ %@" with
    // "App" and "2.0" gives "App 2.0". A footer that was set is used as it is.
    if (!footer) {
        for (const auto& v : {displayName, bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").asString()})
            if (auto at = footerText.find("%@"); at != std::string::npos) footerText.replace(at, 2, v);
    }
    const std::pair<std::string, std::string> variables[] = {
        {"lang", VQPublic::twoLettersLanguageTitleWithValue(VQPublic::appLanguage()).value_or("en")},
        {"device", localizedText("Home_All_Scan")},
        {"title", titleText},
        {"header", header ? *header : titleText},
        {"prologue", prologue ? *prologue : bundleLocalizedString("PROLOGUE", "")},
        {"epilogue", epilogue ? *epilogue : bundleLocalizedString("EPILOGUE", "")},
        {"footer", footerText},
    };
    std::string out;
    out.reserve(text->size());
    const std::string& t = *text;
    for (size_t i = 0; i < t.size();) {
        bool replaced = false;
        if (t[i] == '%') {
            for (const auto& [name, value] : variables) {
                // The closing "%" is part of the comparison, so "%titles%" is not taken for
                // "%title%". The position moves past both signs, by 7 for "%title%", and the
                // inserted value is not scanned again.
                if (t.compare(i + 1, name.size() + 1, name + "%") == 0) {
                    out += webEscapeHTML(value);
                    i += name.size() + 2;
                    replaced = true;
                    break;
                }
            }
            // "%text:KEY%": the app's own text for KEY, in the app's language.
            if (auto key = textKeyAt(t, i + 1); !replaced && key) {
                out += webEscapeHTML(localizedText(*key));
                // "%text:%" stands for the 7 fixed characters around the key: with
                // "Button_Starred" (14) the position moves by 21.
                i += std::strlen("%text:%") + key->size();
                replaced = true;
            }
        }
        // A "%" that begins no known variable is copied like any other character, so a width of
        // "50%" survives.
        if (!replaced) out += t[i++];
    }
    ServerResponse r = ServerResponse::json(std::move(out), "text/html; charset=utf-8");
    // Under this policy the browser refuses inline scripts and styles, so the page's own must be
    // separate files in the bundle's web directory, which bundleFile serves.
    r.headers.emplace_back("Content-Security-Policy", "default-src 'self'; img-src 'self' data:; object-src 'none'");
    return r;
}

ServerResponse VQWebTransferServer::bundleFile(const ServerRequest& request) const {
    auto root = foundation::Bundle::main().resourcePath() / "web";
    fs::path p = root;
    auto parts = components(request.path);
    for (const auto& c : parts) {
        // Joined one component at a time, so a part that checkedJoin refuses ends the request
        // before a path with it is formed.
        auto next = files::checkedJoin(p, c);
        if (!next) return ServerResponse::text(404, "Not Found");
        p = *next;
    }
    // Directories get 404 and no listing. insideStore comes after the joins because only it
    // follows links that might lead out of the web directory.
    if (parts.empty() || !files::isRegularFile(p) || !insideStore(root, p)) return ServerResponse::text(404, "Not Found");
    ServerResponse r;
    r.file = p;
    r.contentType = contentTypeFor(p.filename().string());
    // A browser may use its copy for an hour, so a changed script or style can take that long to
    // show. The index page gets no such header here.
    r.headers.emplace_back("Cache-Control", "max-age=3600");
    return r;
}
