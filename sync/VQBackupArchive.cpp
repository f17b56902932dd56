#include "sync/VQBackupArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "sync/VQBackupText.h"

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

struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string zipError(zip_t* z) { return z ? zip_strerror(z) : "zip error"; }

// Adds a directory entry and everything below it (links are skipped).
bool addTree(zip_t* z, const fs::path& dir, const std::string& entry, std::string* error) {
    if (zip_dir_add(z, (entry + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0) return fail(error, zipError(z));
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
            if (!addTree(z, child.path(), name, error)) return false;
        } else if (fs::is_regular_file(status)) {
            auto* src = zip_source_file(z, child.path().c_str(), 0, -1);
            if (!src) return fail(error, zipError(z));
            zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(src);
                return fail(error, zipError(z));
            }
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
bool extractFile(zip_t* z, zip_uint64_t index, const fs::path& target, zip_uint64_t declared,
                 std::atomic<std::uint64_t>& budget, std::string* error) {
    zip_file_t* zf = zip_fopen_index(z, index, 0);
    if (!zf) {
        auto* ze = zip_get_error(z);
        if (zip_error_code_zip(ze) == ZIP_ER_WRONGPASSWD || zip_error_code_zip(ze) == ZIP_ER_NOPASSWD)
            return fail(error, "wrong password");
        return fail(error, std::string("cannot open an entry: ") + zip_error_strerror(ze));
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        zip_fclose(zf);
        return fail(error, "cannot create " + target.filename().string());
    }
    std::vector<char> buf(1 << 20);
    zip_uint64_t written = 0;
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        if (n < 0) {
            ok = fail(error, std::string("damaged entry or wrong password: ") + zip_file_strerror(zf));
            break;
        }
        if (n == 0) break;
        written += zip_uint64_t(n);
        // The budget is shared by the extracting threads.
        std::uint64_t left = budget.load();
        bool taken = false;
        while (written <= declared && zip_uint64_t(n) <= left)
            if (budget.compare_exchange_weak(left, left - zip_uint64_t(n))) {
                taken = true;
                break;
            }
        if (!taken) {
            ok = fail(error, "an entry is larger than it says or than the free space");
            break;
        }
        for (zip_int64_t off = 0; off < n;) {
            ssize_t w = ::write(fd, buf.data() + off, size_t(n - off));
            if (w < 0) {
                ok = fail(error, "write error");
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    if (zip_fclose(zf) != 0 && ok) ok = fail(error, "damaged entry or wrong password");
    if (::close(fd) != 0 && ok) ok = fail(error, "write error");
    return ok;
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

bool VQBackupArchive::encryptionSupported() { return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0; }

VQBackupArchive::Limits& VQBackupArchive::limits() {
    static Limits l;
    return l;
}

bool VQBackupArchive::writeArchive(const fs::path& zipPath, const std::string& dataText, const fs::path& docs,
                                   const std::string& password, std::string* error,
                                   std::function<void(double)> progress) {
    if (!encryptionSupported()) return fail(error, "AES-256 is not supported by this libzip");
    auto tmp = zipPath;
    tmp += ".part";
    files::removeAll(tmp);
    int zerr = 0;
    ZipPtr z(zip_open(tmp.c_str(), ZIP_CREATE | ZIP_EXCL, &zerr));
    if (!z) return fail(error, "cannot create the archive");
    const std::string top = kTop;
    if (zip_dir_add(z.get(), (top + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0) return fail(error, zipError(z.get()));
    auto* text = zip_source_buffer(z.get(), dataText.data(), dataText.size(), 0);
    if (!text || zip_file_add(z.get(), (top + "/Data.txt").c_str(), text, ZIP_FL_ENC_UTF_8) < 0) {
        if (text) zip_source_free(text);
        return fail(error, zipError(z.get()));
    }
    for (const char* tree : {"Documents", "Folders"}) {
        auto dir = docs / tree;
        files::createDirectories(dir);
        if (!addTree(z.get(), dir, top + "/" + tree, error)) return false;
    }
    zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z.get(), zip_uint64_t(i), 0);
        if (name && name[0] && name[std::strlen(name) - 1] == '/') continue;  // directories hold no data
        if (zip_set_file_compression(z.get(), zip_uint64_t(i), ZIP_CM_DEFLATE, 6) < 0 ||
            zip_file_set_encryption(z.get(), zip_uint64_t(i), ZIP_EM_AES_256, password.c_str()) < 0)
            return fail(error, zipError(z.get()));
    }
    struct State {
        std::function<void(double)> f;
    } state{std::move(progress)};
    if (state.f)
        zip_register_progress_callback_with_state(
            z.get(), 0.01, [](zip_t*, double p, void* s) { static_cast<State*>(s)->f(p); }, nullptr, &state);
    if (zip_close(z.get()) != 0) {
        std::string why = zipError(z.get());
        files::removeAll(tmp);
        return fail(error, "cannot write the archive: " + why);
    }
    z.release();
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
    int zerr = 0;
    ZipPtr z(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
    if (!z) return fail(error, "damaged archive");
    zip_set_default_password(z.get(), password.c_str());
    const auto& lim = limits();
    zip_int64_t n = zip_get_num_entries(z.get(), 0);
    if (n < 0 || zip_uint64_t(n) > lim.maxEntries) return fail(error, "too many entries");

    struct Entry {
        zip_uint64_t index;
        std::vector<std::string> parts;
        bool dir;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    zip_uint64_t total = 0;
    bool hasText = false;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return fail(error, "damaged archive");
        std::string name = st.name;
        Entry e{zip_uint64_t(i), {}, !name.empty() && name.back() == '/', st.size};
        if (!isSafeEntryName(name, e.parts)) return fail(error, "unsafe entry name: " + name);
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(z.get(), e.index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
            auto type = (attr >> 16) & S_IFMT;
            if (type == S_IFLNK) return fail(error, "link entry: " + name);
            if (type != 0 && type != S_IFREG && type != S_IFDIR) return fail(error, "special entry: " + name);
        }
        if (e.parts.size() == 1) continue;  // the top folder itself
        const auto& first = e.parts[1];
        if (first == "Data.txt" && e.parts.size() == 2) {
            if (e.dir) return fail(error, "Data.txt is a folder");
            if (e.size > lim.maxTextBytes) return fail(error, "Data.txt is too large");
            hasText = true;
        } else if (!(first == "Documents" || first == "Folders" || first == "Signature") || e.parts.size() < 2) {
            continue;  // nothing a restore uses
        }
        if (!e.dir && e.size > (1u << 20) && (st.valid & ZIP_STAT_COMP_SIZE) &&
            double(e.size) > lim.maxRatio * double(std::max<zip_uint64_t>(st.comp_size, 1)))
            return fail(error, "an entry expands too much: " + name);
        total += e.size;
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
    // Folders first, then the files, spread over a few threads, each with its
    // own handle on the archive (decrypting and inflating is the slow part).
    std::vector<std::pair<const Entry*, fs::path>> work;
    for (auto& e : entries) {
        fs::path target = destination;
        for (auto& p : e.parts) target /= p;
        if (!files::isInside(destination, target)) return fail(error, "unsafe entry");
        if (e.dir) {
            if (!files::createDirectories(target) || !files::isDirectory(target))
                return fail(error, "cannot create a folder");
            continue;
        }
        if (!files::createDirectories(target.parent_path())) return fail(error, "cannot create a folder");
        work.emplace_back(&e, std::move(target));
    }
    z.reset();
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    threads = unsigned(std::min<std::size_t>(threads, std::max<std::size_t>(work.size(), 1)));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string firstError;
    auto worker = [&] {
        int err = 0;
        ZipPtr handle(zip_open(zipPath.c_str(), ZIP_RDONLY, &err));
        std::string why;
        bool ok = bool(handle);
        if (!ok) why = "damaged archive";
        else zip_set_default_password(handle.get(), password.c_str());
        while (ok && !failed) {
            std::size_t i = next++;
            if (i >= work.size()) break;
            ok = extractFile(handle.get(), work[i].first->index, work[i].second, work[i].first->size, budget, &why);
        }
        if (!ok && !failed.exchange(true)) {
            std::lock_guard lock(errorMutex);
            firstError = why;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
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
    auto text = files::readText(top / "Data.txt");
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
    cleanup();
    files::removeAll(VQUserClass::lumadocPath());
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    return true;
}
