#include "sync/VQBackupArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Discard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StopPoint.h"
#include "platform/foundation/Threads.h"
#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/coredata/Predicate.h"
#include "store/DataManager.h"
#include "store/GoingPages.h"
#include "store/KeyForm.h"
#include "store/StoreCondition.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "sync/BackupZipping.h"
#include "sync/RecordedChange.h"
#include "sync/SupersededFiles.h"
#include "sync/VQBackupText.h"
#include "sync/VQWebTransferServer.h"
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

// The largest file of the library a backup reads; a larger one fails it.
constexpr std::uint64_t kMaxLibraryFileBytes = 4ull << 30;

// A field of a record, "" past its end (older texts have shorter records).
const std::string& field(const backuptext::Record& r, std::size_t i) {
    static const std::string none;
    return i + 1 < r.size() ? r[i] : none;
}

// Whether a file of the trees stays out of the archive.
using LeaveOut = std::function<bool(const fs::path& file)>;

// The files the store recorded as going (a rewrite's older file, a new
// page's file whose row was never saved) that no live page of the backup's
// text names: the next launch's sweep removes them here, but the list that
// says so stays with this device, and in a library restored from the
// archive they would be files no row names. They stay out of the archive.
// Nothing is left out when nothing is listed or the text cannot be read.
LeaveOut goingFiles(const std::string& dataText) {
    auto going = std::make_shared<const goingpages::Listed>(goingpages::recorded());
    if (going->empty()) return nullptr;
    auto parsed = backuptext::parse(dataText, backuptext::Kind::Data);
    if (!parsed) return nullptr;
    const auto& order = backuptext::fileOrder();
    auto index = [&](const char* name) { return std::size_t(std::find(order.begin(), order.end(), name) - order.begin()); };
    // The file names live pages give each document's directory, by the document's key.
    auto named = std::make_shared<std::unordered_map<std::string, std::unordered_set<std::string>>>();
    const std::size_t doc = index("fileFk"), isDelete = index("isDelete");
    for (const auto& r : parsed->files) {
        if (field(r, isDelete) == "1") continue;
        auto& names = (*named)[field(r, doc)];
        for (const char* column : {"name", "fileOriginImageName", "filePlaceholderName", "fileCropImageName"})
            if (const auto& name = field(r, index(column)); !name.empty()) names.insert(name);
    }
    return [going, named](const fs::path& file) {
        // A sibling of a named file is named with it, as the sweep keeps it.
        if (auto names = named->find(file.parent_path().filename().string()); names != named->end()) {
            const std::string name = file.filename().string();
            if (names->second.contains(name) || names->second.contains(std::string(goingpages::pageNameOf(name))))
                return false;
        }
        return going->has(file.string());
    };
}

// Lists a directory entry and everything below it (links and the files
// `leaveOut` names are skipped), in name order.
bool addTree(std::vector<ziparchive::WriteEntry>& out, const fs::path& dir, const std::string& entry,
             const LeaveOut& leaveOut, std::string* error) {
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
            if (!addTree(out, child.path(), name, leaveOut, error)) return false;
        } else if (fs::is_regular_file(status) && !(leaveOut && leaveOut(child.path()))) {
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

// An aligned block of memory for the entry writer, kept by each extracting
// thread for all its entries.
struct AlignedBuffer {
    static constexpr std::size_t kAlign = 4096;
    static constexpr std::size_t kBytes = 1 << 20;
    std::unique_ptr<std::uint8_t[], decltype(&std::free)> bytes{
        static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, kBytes)), &std::free};
};

// Writes one extracted file. The data goes to the disk directly (O_DIRECT)
// where the file system takes it: a restore writes a gigabyte nobody reads
// soon, and copying it into new page cache costs as much CPU as decrypting
// and checking it, then leaves it dirty for the transaction's syncs to wait
// behind. Blocks are written whole from aligned memory; the last piece of a
// file, shorter than a block, is written through the page cache. Where direct
// writes are refused the file is written through the page cache throughout.
class EntryWriter {
public:
    // Without a buffer the file goes through the page cache.
    explicit EntryWriter(AlignedBuffer* buffer) : buf_(buffer ? buffer->bytes.get() : nullptr) {}
    ~EntryWriter() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Creates the file, never following or replacing anything, with room
    // for `size` bytes set aside.
    bool open(const fs::path& target, std::uint64_t size) {
        fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) return false;
        if (!buf_ || size < AlignedBuffer::kAlign) return true;
        // Blocks reserved now are filled in place by the direct writes. The
        // length stays what is written: an entry shorter than its record
        // says leaves no zeros at its end.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno == ENOSPC) return false;
        direct_ = ::fcntl(fd_, F_SETFL, O_DIRECT) == 0;
        return true;
    }

    bool write(const std::uint8_t* p, std::size_t n) {
        constexpr std::size_t A = AlignedBuffer::kAlign;
        if (!direct_) return files::writeAll(fd_, p, n);
        // Whole blocks straight from the caller's memory when it is aligned
        // and nothing is held back.
        if (have_ == 0 && reinterpret_cast<std::uintptr_t>(p) % A == 0 && n >= A) {
            std::size_t whole = n / A * A;
            if (!writeDirect(p, whole)) return false;
            p += whole;
            n -= whole;
        }
        if (!direct_) return writeHeld() && files::writeAll(fd_, p, n);
        while (n > 0) {
            std::size_t take = std::min(n, AlignedBuffer::kBytes - have_);
            std::memcpy(buf_ + have_, p, take);
            have_ += take;
            p += take;
            n -= take;
            if (have_ == AlignedBuffer::kBytes) {
                if (!writeDirect(buf_, have_)) return false;
                have_ = 0;
            }
        }
        return true;
    }

    // Writes what is held back and closes the file.
    bool finish() {
        bool ok = writeHeld();
        int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 && ok;
    }

private:
    // The held-back bytes: whole blocks directly, the rest through the page cache.
    bool writeHeld() {
        std::size_t whole = have_ / AlignedBuffer::kAlign * AlignedBuffer::kAlign;
        bool ok = writeDirect(buf_, whole);
        if (ok && have_ > whole) {
            if (direct_) ::fcntl(fd_, F_SETFL, 0);
            direct_ = false;
            ok = files::writeAll(fd_, buf_ + whole, have_ - whole);
        }
        have_ = 0;
        return ok;
    }

    // Whole aligned blocks; anything the file system refuses to take
    // directly goes through the page cache instead.
    bool writeDirect(const std::uint8_t* p, std::size_t n) {
        while (n > 0 && direct_) {
            ssize_t r = ::write(fd_, p, n);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && errno != EINVAL) return false;
            if (r <= 0 || std::size_t(r) % AlignedBuffer::kAlign != 0) {
                direct_ = false;
                ::fcntl(fd_, F_SETFL, 0);
            }
            if (r > 0) {
                p += r;
                n -= std::size_t(r);
            }
        }
        // Once direct writes are refused, everything goes through the page cache.
        if (n > 0 && !direct_) {
            ::fcntl(fd_, F_SETFL, 0);
            return files::writeAll(fd_, p, n);
        }
        return true;
    }

    int fd_ = -1;
    bool direct_ = false;
    std::uint8_t* buf_;
    std::size_t have_ = 0;
};

// Writes one entry's data to a new file, never following or replacing anything.
bool extractFile(const ziparchive::ZipArchiveReader& zip, const ziparchive::ReadEntry& entry, const fs::path& target,
                 const std::string& password, std::atomic<std::uint64_t>& budget, AlignedBuffer* buffer,
                 std::string* error) {
    EntryWriter out(buffer);
    if (!out.open(target, entry.size)) return fail(error, "cannot create " + target.filename().string());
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
            if (out.write(p, n)) return true;
            sinkError = "write error";
            return false;
        },
        error);
    if (!ok && !sinkError.empty()) fail(error, sinkError);
    if (!out.finish() && ok) ok = fail(error, "write error");
    return ok;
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
                                   std::function<void(double)> progress, std::function<bool()> stopped) {
    if (!encryptionSupported()) return fail(error, "AES-256 is not available");
    const auto tmp = backupzipping::partialOf(zipPath);
    files::removeAll(tmp);
    const std::string top = kTop;
    std::vector<ziparchive::WriteEntry> entries{{top + "/", {}, nullptr}, {top + "/Data.txt", {}, &dataText}};
    const auto leaveOut = goingFiles(dataText);
    for (const char* tree : {"Documents", "Folders"}) {
        auto dir = docs / tree;
        files::createDirectories(dir);
        if (!addTree(entries, dir, top + "/" + tree, leaveOut, error)) return false;
    }
    std::string why;
    if (!ziparchive::writeZip(tmp, entries, {password, 0, std::move(progress), kMaxLibraryFileBytes, std::move(stopped)},
                              &why))
        return fail(error, "cannot write the archive: " + why);
    std::error_code ec;
    fs::rename(tmp, zipPath, ec);
    if (ec) {
        files::removeAll(tmp);
        return fail(error, "cannot move the archive into place: " + ec.message());
    }
    return true;
}

bool VQBackupArchive::backupData(const std::string& dataText, std::string* error, std::function<bool()> stopped) {
    auto password = archivePassword();
    if (!password) return fail(error, "the build config has no archive password");
    // The staging folder of older versions is not needed: the trees go into
    // the archive straight from the library.
    files::removeAll(VQUserClass::lumadocPath());
    return writeArchive(zipPathInDocuments(), dataText, documents(), *password, error, nullptr, std::move(stopped));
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
    // A thread per core writes through the page cache, and one more writes
    // around it to the disk: it spends most of its time waiting on the disk,
    // which would otherwise sit idle while the cores decrypt and copy, and
    // the queue gives it only as many files as it gets through.
    const unsigned cores = std::clamp(foundation::usableCores(), 1u, 8u);
    const unsigned direct = std::min(lim.directWriters, 64u);
    const unsigned threads = unsigned(std::min<std::size_t>(cores + direct, std::max<std::size_t>(work.size(), 1)));
    std::atomic<unsigned> started{0};
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string firstError;
    auto worker = [&] {
        std::string why;
        std::optional<AlignedBuffer> around;
        if (started++ < direct) around.emplace();
        bool ok = true;
        while (ok && !failed) {
            std::size_t i = next++;
            if (i >= work.size()) break;
            ok = extractFile(zip, *work[i].first, work[i].second, password, budget, around ? &*around : nullptr, &why);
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

namespace {

constexpr const char* kRestorePrefix = ".restore-";
// The rows the store held when the restore was recorded, and the mark that
// the archive's rows are being written: a restore undone after the mark puts
// the old rows back with the old trees.
constexpr const char* kOldRows = "old-rows.txt";
constexpr const char* kRowsGoing = "rows-written";

bool liveSaved(const backuptext::Record& r, std::size_t isSave, std::size_t isDelete) {
    const auto& saved = field(r, isSave);
    return (saved == "1" || saved == "true" || saved == "YES") && field(r, isDelete) != "1";
}

// Moves each staged tree in, the library's own kept in the staging folder's
// "old". Trees already moved are skipped, so a launch can finish a swap a
// crash cut short; an empty tree the app made meanwhile gives way.
bool swapTreesIn(const fs::path& docs, const fs::path& top, const fs::path& old, std::string* error) {
    files::createDirectories(old);
    for (const char* tree : kTrees) {
        if (!files::isDirectory(top / tree)) continue;
        if (files::exists(docs / tree)) {
            if (files::exists(old / tree)) files::removeFile(docs / tree);  // only when empty
            else if (!files::renameNoReplace(docs / tree, old / tree))
                return fail(error, std::string("cannot move the ") + tree + " tree aside");
        }
        foundation::stopPoint("restore-old-tree-aside");
        if (!files::renameNoReplace(top / tree, docs / tree))
            return fail(error, std::string("cannot put the ") + tree + " tree in place");
        foundation::stopPoint("restore-new-tree-in");
    }
    return true;
}

// Puts the kept trees back; the restored ones go back to the staging folder.
void putOldTreesBack(const fs::path& docs, const fs::path& top, const fs::path& old) {
    for (const char* tree : kTrees) {
        if (!files::exists(old / tree)) continue;
        if (files::exists(docs / tree) && !files::exists(top / tree)) files::renameNoReplace(docs / tree, top / tree);
        if (files::exists(docs / tree)) files::removeFile(docs / tree);  // an empty tree made meanwhile
        if (!files::renameNoReplace(old / tree, docs / tree))
            foundation::Log(std::string("restore: the old ") + tree + " tree could not be put back; it stays in " +
                            old.string());
    }
}

// The files of live pages that the restored trees lack, moved in from the
// library's own trees kept aside in `old`: with iCloud on a restore keeps
// what the backup lacks (what any device made since), and a page it keeps
// keeps its pictures. A page's files are looked for in the directories of
// the kept trees named by its document's key. Run again after a crash, it
// moves what is left.
void bringOverKeptPages(const fs::path& old) {
    std::unordered_map<std::string, std::vector<fs::path>> byName;
    for (const char* tree : {"Documents", "Folders"}) {
        std::error_code ec;
        fs::recursive_directory_iterator it(old / tree, fs::directory_options::none, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            auto status = it->symlink_status(ec);
            if (!ec && fs::is_directory(status)) byName[it->path().filename().string()].push_back(it->path());
        }
    }
    if (byName.empty()) return;
    auto pages = DataManager::shareInstance()->dataArrayFromTableName(
        VqFile::kEntityName, coredata::Predicate::withFormat("isDelete != '1'", {}));
    if (!pages) return;
    std::size_t moved = 0;
    for (auto& page : coredata::objectsAs<VqFile>(*pages)) {
        auto doc = page->file_doc();
        if (!doc || doc->isDelete() == "1") continue;
        auto kept = byName.find(doc->docPk());
        if (kept == byName.end()) continue;
        const std::string dir = doc->docAbsolutePath();
        for (const auto& name : {page->name(), page->fileOriginImageName(), page->filePlaceholderName()}) {
            auto target = VqFile::pagePathIn(dir, name);
            if (target.empty() || files::exists(target)) continue;
            for (const auto& from : kept->second) {
                if (!files::exists(from / name)) continue;
                if (files::createDirectories(dir) && files::renameNoReplace(from / name, target)) ++moved;
                break;
            }
        }
    }
    if (moved) foundation::Log("restore: " + std::to_string(moved) + " files of pages the backup lacks were kept");
}

// Whether two regular files hold the same bytes.
bool sameBytes(const fs::path& a, const fs::path& b) {
    auto sizeA = files::fileSize(a), sizeB = files::fileSize(b);
    if (!sizeA || !sizeB || *sizeA != *sizeB || !files::isRegularFile(a) || !files::isRegularFile(b)) return false;
    std::ifstream in[2]{std::ifstream(a, std::ios::binary), std::ifstream(b, std::ios::binary)};
    std::vector<char> buf[2]{std::vector<char>(1 << 16), std::vector<char>(1 << 16)};
    while (in[0] && in[1]) {
        in[0].read(buf[0].data(), std::streamsize(buf[0].size()));
        in[1].read(buf[1].data(), std::streamsize(buf[1].size()));
        if (in[0].gcount() != in[1].gcount() || !std::equal(buf[0].begin(), buf[0].begin() + in[0].gcount(), buf[1].begin()))
            return false;
    }
    return in[0].eof() && in[1].eof();
}

// Whether two directories (neither a link) hold the same names, each the same
// kind with the same bytes, to any depth. Anything else there (a link, a
// FIFO) or a tree deeper than any the transfer page makes counts as a
// difference.
bool sameTree(const fs::path& a, const fs::path& b, int depth = 0) {
    constexpr int kMaxDepth = 64;
    std::error_code ec;
    if (depth > kMaxDepth || !fs::is_directory(fs::symlink_status(a, ec)) || !fs::is_directory(fs::symlink_status(b, ec)))
        return false;
    auto inA = files::listDirectoryEntries(a), inB = files::listDirectoryEntries(b);
    if (!inA || !inB || inA->size() != inB->size()) return false;
    for (std::size_t i = 0; i < inA->size(); ++i) {
        const auto &x = (*inA)[i], &y = (*inB)[i];
        if (x.name != y.name || x.isDirectory != y.isDirectory) return false;
        if (x.isDirectory ? !sameTree(a / x.name, b / y.name, depth + 1) : !sameBytes(a / x.name, b / y.name))
            return false;
    }
    return true;
}

// What the user keeps in the library's documents tree, kept aside in `old`
// with the tree the restore replaced: the documents tree is shared with the
// Wi-Fi transfer page, and the library owns there only the directories of
// documents (isDocumentDirectoryName, with the keys of the rows the store
// holds now and held before the restore). Every other entry at its top (an
// upload of any name, a directory the page made) is the user's: it moves
// into the restored tree, never over anything there. A name the restored
// tree holds gets the next numbered name, as the transfer page gives an
// upload, but a file of the same bytes, or a directory of the same names and
// bytes throughout (the backup held the upload too), is that entry already;
// a directory that differs anywhere keeps all of its own under the new name.
// Run again after a
// crash, it moves what is left. False when something of the user's could
// not be moved: the staging folder must stay.
bool bringOverUserFiles(const fs::path& work, const fs::path& old) {
    const fs::path from = old / "Documents", into = documents() / "Documents";
    auto entries = files::listDirectoryEntries(from);
    if (!entries) return !files::exists(from);
    std::unordered_set<std::string> keys;
    if (auto rows = DataManager::shareInstance()->dataArrayFromTableName(VqDoc::kEntityName))
        for (auto& r : *rows) keys.insert(r->valueForKey("docPk").asString());
    if (auto text = files::readText(work / kOldRows, backuptext::kMaxTextBytes))
        if (auto parsed = backuptext::parse(*text, backuptext::Kind::Data)) {
            const auto& order = backuptext::docOrder();
            const auto docPk = std::size_t(std::find(order.begin(), order.end(), "docPk") - order.begin());
            for (const auto& r : parsed->docs) keys.insert(field(r, docPk));
        }
    bool whole = true;
    std::size_t moved = 0;
    for (const auto& e : *entries) {
        const fs::path path = from / e.name;
        std::error_code ec;
        const bool directory = fs::is_directory(fs::symlink_status(path, ec));
        if (directory && isDocumentDirectoryName(e.name, [&](std::string_view k) { return keys.contains(std::string(k)); }))
            continue;
        const fs::path target = into / e.name;
        if (directory ? sameTree(path, target) : sameBytes(path, target)) {
            files::removeAll(path);
            continue;
        }
        if (files::createDirectories(into) && files::renameNoReplace(path, webUniquePath(target.string()))) {
            ++moved;
        } else {
            foundation::Log("restore: the user's " + path.string() + " could not be moved into the library; it stays");
            whole = false;
        }
    }
    if (moved) foundation::Log("restore: " + std::to_string(moved) + " of the user's files were kept");
    return whole;
}

// The files the live pages of the library in use name: the restore lists
// their iCloud copies as going once its rows are in, and those the restored
// rows do not name (a folder renamed back, a page the backup lacks) leave
// the iCloud folder with the pass after it.
std::vector<std::string> libraryFiles() {
    std::vector<std::string> paths;
    if (auto pages = DataManager::shareInstance()->dataArrayFromTableName(
            VqFile::kEntityName, coredata::Predicate::withFormat("isDelete != '1'")))
        for (auto& page : *pages)
            for (auto& path : supersededfiles::filesOf(page)) paths.push_back(std::move(path));
    return paths;
}

// What follows a restore that is whole: with iCloud on, the pass after an
// import is owed (the restored pages go up to the iCloud folder, the other
// devices' come down), and a launch takes up one this run did not finish.
void afterRestore() {
    if (DataManager::shareInstance()->iCloudIsOn()) cloud::MirroredStoreJournal::syncNow();
}

}  // namespace

std::vector<std::string> VQBackupArchive::missingPages(const backuptext::Parsed& parsed, const fs::path& top) {
    // The file names in each directory of the staged trees, by directory name.
    std::unordered_map<std::string, std::unordered_set<std::string>> held;
    for (const char* tree : {"Documents", "Folders"}) {
        std::error_code ec;
        fs::recursive_directory_iterator it(top / tree, fs::directory_options::none, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            auto status = it->symlink_status(ec);
            if (ec) break;
            if (fs::is_regular_file(status))
                held[it->path().parent_path().filename().string()].insert(it->path().filename().string());
        }
    }
    auto index = [](const std::vector<std::string>& order, const char* name) {
        return std::size_t(std::find(order.begin(), order.end(), name) - order.begin());
    };
    const auto& docOrder = backuptext::docOrder();
    const auto& fileOrder = backuptext::fileOrder();
    const std::size_t docPk = index(docOrder, "docPk"), docName = index(docOrder, "name"),
                      docSave = index(docOrder, "isSave"), docDelete = index(docOrder, "isDelete");
    const std::size_t fileFk = index(fileOrder, "fileFk"), fileName = index(fileOrder, "name"),
                      fileSave = index(fileOrder, "isSave"), fileDelete = index(fileOrder, "isDelete");
    std::unordered_map<std::string, std::vector<std::string>> docDirectories;  // key -> directory names
    for (const auto& d : parsed.docs) {
        const auto& key = field(d, docPk);
        if (key.empty() || !liveSaved(d, docSave, docDelete)) continue;
        const auto& name = field(d, docName);
        docDirectories[key] = {key, name, VQUserClass::folderDirectoryName(name),
                               VQUserClass::legacyFolderDirectoryName(name)};
    }
    std::vector<std::string> missing;
    for (const auto& f : parsed.files) {
        if (!liveSaved(f, fileSave, fileDelete)) continue;
        auto doc = docDirectories.find(field(f, fileFk));
        if (doc == docDirectories.end()) continue;  // a page no document shows
        const auto& name = field(f, fileName);
        bool found = false;
        for (const auto& dir : doc->second)
            if (auto it = held.find(dir); !name.empty() && it != held.end() && it->second.contains(name)) found = true;
        if (!found) missing.push_back(doc->first + "/" + name);
    }
    return missing;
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
    auto made = recordedchange::makeStagingFolder(kRestorePrefix);
    if (!made) {
        files::removeAll(zipPath);
        return fail(error, "cannot create the staging folder");
    }
    const fs::path work = *made;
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
    auto parsed = text ? backuptext::parse(*text, backuptext::Kind::Data, &why) : std::nullopt;
    if (!parsed) {
        cleanup();
        foundation::Log("restore refused: " + (text ? why : std::string("Data.txt unreadable")));
        return fail(error, text ? why : "Data.txt unreadable");
    }
    if (auto missing = missingPages(*parsed, top); !missing.empty()) {
        cleanup();
        foundation::Log("restore refused: " + std::to_string(missing.size()) + " pages named in Data.txt are not in "
                        "the archive, the first " + missing.front());
        return fail(error, std::string(kMissingPagesError) + " (" + std::to_string(missing.size()) + ")");
    }

    // From here the swap is recorded: a launch finds the transaction and
    // finishes it, or puts the old library back, its rows as well.
    auto oldRows = VQBackupText::rowsText();
    if (!oldRows || !files::atomicWrite(work / kOldRows, *oldRows) || !recordedchange::record(work, "restore")) {
        cleanup();
        return fail(error, "cannot record the restore");
    }
    foundation::stopPoint("restore-recorded");
    const auto replaced = libraryFiles();
    auto old = work / "old";
    if (!swapTreesIn(docs, top, old, &why)) {
        putOldTreesBack(docs, top, old);
        cleanup();
        return fail(error, why);
    }
    bool rowsIn = files::atomicWrite(work / kRowsGoing, std::string_view("1\n"));
    if (!rowsIn) why = "cannot record the rows";
    else rowsIn = VQBackupText::applyRestore(*text, &why);
    if (!rowsIn) {
        putOldTreesBack(docs, top, old);
        cleanup();
        foundation::Log("restore failed: " + why);
        return fail(error, why);
    }
    foundation::stopPoint("restore-rows-written");
    if (cloud::ICloudContainer::containerURL()) supersededfiles::recordCopiesGoing(replaced);
    bringOverKeptPages(old);
    if (bringOverUserFiles(work, old)) {
        files::discardInBackground({work, zipPath});
    } else {
        recordedchange::endKeepingFolder(work);  // what is left of the user's stays there
        files::removeAll(zipPath);
    }
    files::removeAll(VQUserClass::lumadocPath());
    afterRestore();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    return true;
}

namespace {
// The rows the store held before an undone restore, back in the store when
// the archive's may have been written; true when the store holds the old rows.
bool putOldRowsBack(const fs::path& work) {
    if (!files::exists(work / kRowsGoing)) return true;  // the archive's rows were never written
    std::string why;
    auto text = files::readText(work / kOldRows, backuptext::kMaxTextBytes);
    if (text && VQBackupText::applyText(*text, backuptext::Kind::Data, &why)) return true;
    foundation::Log("restore: the old rows could not be put back (" + (text ? why : std::string("unreadable")) + ")");
    return false;
}
}  // namespace

VQBackupArchive::Unfinished VQBackupArchive::finishUnfinishedRestore() {
    auto docs = documents();
    Unfinished outcome = Unfinished::None;
    bool found = false, unresolved = false;
    for (const auto& work : recordedchange::stagingFolders(kRestorePrefix)) {
        found = true;
        if (!recordedchange::recordedKind(work)) {
            // A restore that never began its swap: the library was not touched.
            // A folder that holds trees of the library (an older version's) stays.
            if (files::exists(work / "old")) {
                foundation::Log("restore: " + work.string() + " holds old trees and no record; it stays");
                unresolved = true;
                continue;
            }
            files::removeAll(work);
            continue;
        }
        // Rows written by a restore cut short after them cannot be told from
        // the old ones without the store: it waits for a launch that opens it.
        if (!activeStoreCondition().trusted()) {
            foundation::Log("restore: an interrupted restore waits for a store that opens as it was");
            outcome = Unfinished::Failed;
            unresolved = true;
            continue;
        }
        auto top = work / "new" / kTop;
        auto old = work / "old";
        std::string why;
        auto text = files::readText(top / "Data.txt", backuptext::kMaxTextBytes);
        bool done = text && swapTreesIn(docs, top, old, &why) && VQBackupText::applyRestore(*text, &why);
        if (done) {
            bringOverKeptPages(old);
            foundation::Log("restore: an interrupted restore was finished");
            if (bringOverUserFiles(work, old)) recordedchange::end(work);
            else recordedchange::endKeepingFolder(work);  // what is left of the user's stays there
            afterRestore();
            outcome = Unfinished::Finished;
            continue;
        }
        foundation::Log("restore: an interrupted restore could not be finished (" +
                        (text ? why : std::string("Data.txt unreadable")) + "); the old library is put back");
        putOldTreesBack(docs, top, old);
        bool whole = putOldRowsBack(work);
        for (const char* tree : kTrees) whole = whole && !files::exists(old / tree);
        if (whole) {
            files::removeAll(work);
            outcome = Unfinished::RolledBack;
        } else {
            outcome = Unfinished::Failed;
            unresolved = true;
        }
    }
    // The downloaded archive of a restore finished or undone is of no more
    // use; one that waits for a later launch stays with it.
    if (found && !unresolved) files::removeAll(zipPathInDocuments());
    return outcome;
}
