#include "sync/VQBackupArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "sync/VQBackupText.h"
#include "sync/ZipArchiveReader.h"
#include "sync/ZipArchiveWriter.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

constexpr const char* kTop = "Lumadoc";
// The trees an archive may carry, in the order a restore applies them.
constexpr const char* kTrees[] = {"Documents", "Folders", "Signature"};

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Lists a directory entry and everything below it (links are skipped), in
// name order.
// The largest file of the library a backup reads; a larger one fails it.
constexpr std::uint64_t kMaxLibraryFileBytes = 4ull << 30;

bool addTree(std::vector<ziparchive::WriteEntry>& out, const fs::path& dir, const std::string& entry,
             std::string* error) {
    out.push_back({entry + "/", {}, nullptr});
    std::error_code ec;
    std::vector<fs::directory_entry> children;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(*it);
    if (ec) return fail(error, "cannot list " + dir.string() + ": " + ec.message());
    std::sort(children.begin(), children.end());
    for (auto& child : children) {
        auto name = entry + "/" + child.path().filename().string();
        auto status = child.symlink_status(ec);
        if (ec || fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            if (!addTree(out, child.path(), name, error)) return false;
        } else if (fs::is_regular_file(status)) {
            out.push_back({name, child.path(), nullptr});
        }
    }
    return true;
}

fs::path documents() { return foundation::AppPaths::documents(); }
fs::path zipPathInDocuments() { return VQUserClass::lumadocZIPPath(); }

bool isSafeEntryName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    std::string_view rest = name;
    bool dir = rest.back() == '/';
    if (dir) rest.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        size_t at = rest.find('/', start);
        auto part = rest.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!files::isSafeComponent(part)) return false;
        parts.emplace_back(part);
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return !parts.empty() && parts.front() == kTop;
}

// Writes one entry's data to a new file, never following or replacing anything.
bool extractFile(const ziparchive::ZipArchiveReader& zip, const ziparchive::ReadEntry& entry, const fs::path& target,
                 const std::string& password, std::atomic<std::uint64_t>& budget, std::string* error) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(error, "cannot create " + target.filename().string());
    std::string sinkError;
    bool ok = zip.extract(
        entry, password,
        [&](const std::uint8_t* p, std::size_t n) {
            // The budget is shared by the extracting threads.
            std::uint64_t left = budget.load();
            bool taken = false;
            while (n <= left)
                if (budget.compare_exchange_weak(left, left - n)) {
                    taken = true;
                    break;
                }
            if (!taken) {
                sinkError = "an entry is larger than it says or than the free space";
                return false;
            }
            if (files::writeAll(fd, p, n)) return true;
            sinkError = "write error";
            return false;
        },
        error);
    if (!ok && !sinkError.empty()) fail(error, sinkError);
    if (::close(fd) != 0 && ok) ok = fail(error, "write error");
    return ok;
}

// The replaced trees and the archive are moved out of Documents into tmp/
// (emptied at every launch) and deleted there on a background queue: freeing
// a gigabyte of files can take seconds, and the restore is complete already.
void discardInBackground(const fs::path& staging, const fs::path& archive) {
    std::string pattern = (foundation::AppPaths::tmp() / ".restore-old-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    files::createDirectories(foundation::AppPaths::tmp());
    if (::mkdtemp(buf.data())) {
        fs::path trash = buf.data();
        if (files::renameNoReplace(staging, trash / "staging")) {
            files::renameNoReplace(archive, trash / "archive.zip");
            files::removeAll(archive);
            foundation::dispatch_async(foundation::globalQueue(), [trash] { files::removeAll(trash); });
            return;
        }
        files::removeAll(trash);
    }
    files::removeAll(staging);
    files::removeAll(archive);
}

bool moveAside(const fs::path& from, const fs::path& to) {
    if (!files::exists(from)) return true;
    return files::renameNoReplace(from, to);
}

}  // namespace

std::optional<std::string> VQBackupArchive::archivePassword() {
    auto v = foundation::Bundle::main().objectForInfoDictionaryKey("BackupArchivePassword");
    if (!v.isString() || v.string()->empty()) return std::nullopt;
    return *v.string();
}

bool VQBackupArchive::encryptionSupported() { return EVP_aes_256_ecb() != nullptr; }

VQBackupArchive::Limits& VQBackupArchive::limits() {
    static Limits l;
    return l;
}

bool VQBackupArchive::writeArchive(const fs::path& zipPath, const std::string& dataText, const fs::path& docs,
                                   const std::string& password, std::string* error,
                                   std::function<void(double)> progress) {
    if (!encryptionSupported()) return fail(error, "AES-256 is not available");
    auto tmp = zipPath;
    tmp += ".part";
    files::removeAll(tmp);
    const std::string top = kTop;
    std::vector<ziparchive::WriteEntry> entries{{top + "/", {}, nullptr}, {top + "/Data.txt", {}, &dataText}};
    for (const char* tree : {"Documents", "Folders"}) {
        auto dir = docs / tree;
        files::createDirectories(dir);
        if (!addTree(entries, dir, top + "/" + tree, error)) return false;
    }
    std::string why;
    if (!ziparchive::writeZip(tmp, entries, {password, 0, std::move(progress), kMaxLibraryFileBytes}, &why))
        return fail(error, "cannot write the archive: " + why);
    std::error_code ec;
    fs::rename(tmp, zipPath, ec);
    if (ec) {
        files::removeAll(tmp);
        return fail(error, "cannot move the archive into place: " + ec.message());
    }
    return true;
}

bool VQBackupArchive::backupData(const std::string& dataText, std::string* error) {
    auto password = archivePassword();
    if (!password) return fail(error, "the build config has no archive password");
    // The staging folder of older versions is not needed: the trees go into
    // the archive straight from the library.
    files::removeAll(VQUserClass::lumadocPath());
    return writeArchive(zipPathInDocuments(), dataText, documents(), *password, error);
}

bool VQBackupArchive::extractChecked(const fs::path& zipPath, const fs::path& destination, const std::string& password,
                                     std::string* error) {
    ziparchive::ZipArchiveReader zip;
    std::string why;
    if (!zip.open(zipPath, &why)) return fail(error, why);
    const auto& lim = limits();
    const auto& all = zip.entries();
    if (all.size() > lim.maxEntries) return fail(error, "too many entries");

    struct Entry {
        const ziparchive::ReadEntry* entry;
        std::vector<std::string> parts;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    bool hasText = false;
    for (const auto& z : all) {
        Entry e{&z, {}};
        const bool dir = z.directory();
        if (!isSafeEntryName(z.name, e.parts)) return fail(error, "unsafe entry name: " + z.name);
        if (z.madeBy == 3) {  // Unix: the file type is in the high bits
            auto type = (z.externalAttributes >> 16) & S_IFMT;
            if (type == S_IFLNK) return fail(error, "link entry: " + z.name);
            if (type != 0 && type != S_IFREG && type != S_IFDIR) return fail(error, "special entry: " + z.name);
        }
        if (e.parts.size() == 1) continue;  // the top folder itself
        const auto& first = e.parts[1];
        if (first == "Data.txt" && e.parts.size() == 2) {
            if (dir) return fail(error, "Data.txt is a folder");
            if (z.size > lim.maxTextBytes) return fail(error, "Data.txt is too large");
            hasText = true;
        } else if (!(first == "Documents" || first == "Folders" || first == "Signature") || e.parts.size() < 2) {
            continue;  // nothing a restore uses
        }
        if (!dir && z.size > (1u << 20) &&
            double(z.size) > lim.maxRatio * double(std::max<std::uint64_t>(z.compressedSize, 1)))
            return fail(error, "an entry expands too much: " + z.name);
        total += dir ? 0 : z.size;
        entries.push_back(std::move(e));
    }
    if (!hasText) return fail(error, "the archive has no Data.txt");

    std::error_code ec;
    auto parent = destination.parent_path();
    auto space = fs::space(parent, ec);
    if (ec) return fail(error, "cannot read the free space");
    if (space.available < lim.reserveBytes || total > space.available - lim.reserveBytes)
        return fail(error, "not enough free space");
    std::atomic<std::uint64_t> budget{total};

    if (!fs::create_directory(destination, ec) || ec) return fail(error, "cannot create the staging folder");
    // Folders first, then the files, spread over a few threads that share the
    // archive (decrypting and inflating is the slow part).
    std::vector<std::pair<const ziparchive::ReadEntry*, fs::path>> work;
    for (auto& e : entries) {
        fs::path target = destination;
        for (auto& p : e.parts) target /= p;
        if (!files::isInside(destination, target)) return fail(error, "unsafe entry");
        if (e.entry->directory()) {
            if (!files::createDirectories(target) || !files::isDirectory(target))
                return fail(error, "cannot create a folder");
            continue;
        }
        if (!files::createDirectories(target.parent_path())) return fail(error, "cannot create a folder");
        work.emplace_back(e.entry, std::move(target));
    }
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = unsigned(std::min<std::size_t>(threads, std::max<std::size_t>(work.size(), 1)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string firstError;
    auto worker = [&] {
        std::string why;
        bool ok = true;
        while (ok && !failed) {
            std::size_t i = next++;
            if (i >= work.size()) break;
            ok = extractFile(zip, *work[i].first, work[i].second, password, budget, &why);
        }
        if (!ok && !failed.exchange(true)) {
            std::lock_guard lock(errorMutex);
            firstError = why;
        }
    };
    foundation::workOnThreads(threads, worker);
    if (failed) return fail(error, firstError);
    return true;
}

bool VQBackupArchive::restoreData(std::string* error) {
    auto zipPath = zipPathInDocuments();
    auto docs = documents();
    auto password = archivePassword();
    if (!password) {
        files::removeAll(zipPath);
        return fail(error, "the build config has no archive password");
    }
    // A fresh staging folder on the same file system as the library.
    std::string pattern = (docs / ".restore-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        files::removeAll(zipPath);
        return fail(error, "cannot create the staging folder");
    }
    fs::path work = buf.data();
    auto cleanup = [&] {
        files::removeAll(work);
        files::removeAll(zipPath);
    };
    auto staged = work / "new";
    std::string why;
    if (!extractChecked(zipPath, staged, *password, &why)) {
        cleanup();
        foundation::Log("restore refused: " + why);
        return fail(error, why);
    }
    auto top = staged / kTop;
    auto text = files::readText(top / "Data.txt", backuptext::kMaxTextBytes);
    if (!text || !backuptext::parse(*text, backuptext::Kind::Data, &why)) {
        cleanup();
        foundation::Log("restore refused: " + (text ? why : std::string("Data.txt unreadable")));
        return fail(error, text ? why : "Data.txt unreadable");
    }

    // Swap the trees in, the old ones kept aside until the records are in.
    auto old = work / "old";
    files::createDirectories(old);
    std::vector<std::string> swapped;
    auto undo = [&] {
        for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
            files::removeAll(docs / *it);
            moveAside(old / *it, docs / *it);
        }
    };
    for (const char* tree : kTrees) {
        if (!files::isDirectory(top / tree)) continue;
        if (!moveAside(docs / tree, old / tree) || !files::renameNoReplace(top / tree, docs / tree)) {
            moveAside(old / tree, docs / tree);
            undo();
            cleanup();
            return fail(error, std::string("cannot put the ") + tree + " tree in place");
        }
        swapped.push_back(tree);
    }
    if (!VQBackupText::applyText(*text, backuptext::Kind::Data, &why)) {
        undo();
        cleanup();
        foundation::Log("restore failed: " + why);
        return fail(error, why);
    }
    discardInBackground(work, zipPath);
    files::removeAll(VQUserClass::lumadocPath());
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    return true;
}
