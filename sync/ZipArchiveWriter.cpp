/*
 * Writes a new zip archive in which files and buffers are encrypted with AES-256 and directories
 * are bare headers. Worker threads claim entries in order and encode them into memory; the calling
 * thread in writeZip waits for each slot in turn and writes it, so the archive keeps the order of
 * the list. Files too large for memory are only marked by the worker and encoded by the calling
 * thread straight into the archive. Both sides share slots, counters and spare buffers under one
 * mutex. The central directory and end records come last.
 */
#include "sync/ZipArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Threads.h"
#include "platform/foundation/FullDiskForTesting.h"
#include "sync/WinZipAes.h"
#include "sync/ZipFormat.h"

namespace fs = std::filesystem;
using namespace zipformat;

namespace ziparchive {

namespace {

constexpr int kStrength = 3;  // AES-256
constexpr std::size_t kChunk = 1 << 20;
// A stored entry is read and encrypted this much at a time, so that the
// cipher finds the bytes the read just put in the cache.
constexpr std::size_t kPiece = 256 << 10;
// Files above this are encoded by the writing thread straight into the
// archive instead of in memory on a worker.
constexpr std::uint64_t kInMemoryLimit = 64ull << 20;
// Encoded entries waiting to be written, at most.
constexpr std::uint64_t kBytesInFlight = 256ull << 20;
// Written-out buffers kept for reuse, at most (fresh memory costs a page
// fault for every 4 KB the first time it is touched).
constexpr std::size_t kSpareBytes = 128ull << 20;

// Keeps the first message, so a general "write error" further down does not replace the more exact
// one recorded before it.
bool fail(std::string* error, std::string why) {
    if (error && error->empty()) *error = std::move(why);
    return false;
}

// Packs local time into the two 16-bit DOS fields, with seconds halved. 2024-03-05 14:30:10 gives
// the time 14 * 2048 + 30 * 32 + 5 = 29637 and the date 44 * 512 + 3 * 32 + 5 = 22629.
std::pair<std::uint16_t, std::uint16_t> dosTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return {0, (1 << 5) | 1};  // 1980-01-01
    std::uint16_t time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    std::uint16_t date = std::uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return {time, date};
}

// Whether deflating is worth it, judged from the first bytes: pictures and
// archives are stored, anything else is stored when a quick deflate of its
// start saves less than 3%.
bool worthDeflating(const std::uint8_t* head, std::size_t n) {
    auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        return n >= magic.size() && std::equal(magic.begin(), magic.end(), head);
    };
    if (starts({0xff, 0xd8, 0xff}) || starts({0x89, 'P', 'N', 'G'}) || starts({'G', 'I', 'F', '8'}) ||
        starts({'P', 'K', 3, 4}) || starts({0x1f, 0x8b}))
        return false;
    if (n < 64) return true;
    std::size_t probe = std::min<std::size_t>(n, 64 << 10);
    uLongf bound = compressBound(uLong(probe));
    std::vector<Bytef> out(bound);
    // bound goes in as the room in out and comes back as the compressed length. For 65,536 probed
    // bytes, a result of up to 63,569 counts as worth it.
    if (compress2(out.data(), &bound, head, uLong(probe), 1) != Z_OK) return true;
    return double(bound) < 0.97 * double(probe);
}

using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;

// An entry's bytes: a file through the capped reader, or a buffer.
struct Source {
    // Either file or buffer is set, and neither is owned: the RegularFile or string has to outlive
    // the Source.
    const foundation::files::RegularFile* file = nullptr;
    const std::string* buffer = nullptr;
    // A file is read no further than its size when it was opened.
    std::uint64_t size = 0;
    std::uint64_t offset = 0;

    static Source of(const foundation::files::RegularFile& f) { return {&f, nullptr, f.size(), 0}; }
    static Source of(const std::string& b) { return {nullptr, &b, b.size(), 0}; }

    // Reads up to `n` bytes; 0 at the end, -1 on error.
    long read(std::uint8_t* to, std::size_t n) {
        // offset never passes size, so the subtraction cannot wrap. A file that has grown since it
        // was opened is cut at its old size.
        n = std::size_t(std::min<std::uint64_t>(n, size - offset));
        if (buffer) {
            std::memcpy(to, buffer->data() + offset, n);
            offset += n;
            return long(n);
        }
        std::size_t got = 0;
        while (got < n) {
            long long r = file->readAt(to + got, n - got, offset + got);
            if (r < 0) return -1;
            if (r == 0) break;
            got += std::size_t(r);
        }
        offset += got;
        return long(got);
    }
    void rewind() { offset = 0; }
};

// Bytes whose storage is kept from entry to entry and never cleared when sized.
struct Buffer {
    // Moving a Buffer empties this pointer but only copies capacity and size, so a moved-from
    // Buffer claims room it does not have. Drop it or assign it anew before any use.
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;

    void reserve(std::size_t n) {
        if (n <= capacity) return;
        auto more = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (size) std::memcpy(more.get(), bytes.get(), size);
        bytes = std::move(more);
        capacity = n;
    }
    void append(const std::uint8_t* p, std::size_t n) {
        if (size + n > capacity) reserve(std::max(size + n, capacity * 2));
        std::memcpy(bytes.get() + size, p, n);
        size += n;
    }
};

// encode adds to size, so it has to start from a fresh Encoded. A directory keeps these defaults:
// stored, with zero bytes.
struct Encoded {
    std::uint16_t method = kMethodStore;  // the data's own method inside the AES wrapper
    std::uint64_t size = 0;               // plain bytes
    std::uint64_t compressed = 0;         // salt, verifier, data and code
};

// Encrypts (and maybe deflates) one entry's bytes into `sink`, chunk by chunk.
bool encode(Source& src, const std::string& password, const Sink& sink, Encoded& out, std::string* error) {
    std::vector<std::uint8_t> in(kChunk), zout;
    long n = src.read(in.data(), in.size());
    if (n < 0) return fail(error, "cannot read a file");
    bool deflate = worthDeflating(in.data(), std::size_t(n));
    out.method = deflate ? kMethodDeflate : kMethodStore;

    auto salt = winzipaes::newSalt(kStrength);
    if (salt.empty()) return fail(error, "no random salt");
    std::array<std::uint8_t, winzipaes::kVerifierBytes> verifier;
    winzipaes::EntryCipher cipher(password, kStrength, salt.data(), verifier);
    if (!cipher.ok()) return fail(error, "cannot set up AES");
    if (!sink(salt.data(), salt.size()) || !sink(verifier.data(), verifier.size()))
        return fail(error, "write error");
    out.compressed = salt.size() + verifier.size();

    // Encrypts in place and has to be called in output order, since the cipher's counter and HMAC
    // run on from chunk to chunk.
    auto emit = [&](std::uint8_t* data, std::size_t k) {
        cipher.encrypt(data, k);
        out.compressed += k;
        return sink(data, k);
    };
    z_stream zs{};
    if (deflate) {
        if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return fail(error, "deflate error");
        zout.resize(kChunk);
    }
    bool ok = true;
    for (;;) {
        out.size += std::uint64_t(n);
        // The last round has no input and only finishes the deflate stream. An empty entry has
        // just this round: deflate emits 2 bytes, and compressed ends as 16 + 2 + 2 + 10 = 30.
        bool last = n == 0;
        if (!deflate) {
            if (n > 0 && !emit(in.data(), std::size_t(n))) ok = false;
        } else {
            zs.next_in = in.data();
            zs.avail_in = uInt(n);
            int flush = last ? Z_FINISH : Z_NO_FLUSH;
            int rc;
            // A full output buffer may mean that more is pending, so deflate runs again until it
            // leaves room, and in the last round until Z_STREAM_END. If nothing was pending, the
            // extra call returns Z_BUF_ERROR and the loop ends.
            do {
                zs.next_out = zout.data();
                zs.avail_out = uInt(zout.size());
                rc = ::deflate(&zs, flush);
                std::size_t have = zout.size() - zs.avail_out;
                if (have && !emit(zout.data(), have)) ok = false;
            } while (ok && (zs.avail_out == 0 || (last && rc != Z_STREAM_END)) && rc != Z_STREAM_ERROR);
            if (rc == Z_STREAM_ERROR) ok = fail(error, "deflate error");
        }
        if (!ok || last) break;
        n = src.read(in.data(), in.size());
        if (n < 0) ok = fail(error, "cannot read a file");
    }
    if (deflate) deflateEnd(&zs);
    if (!ok) return fail(error, "write error");
    auto code = cipher.authCode();
    out.compressed += code.size();
    return sink(code.data(), code.size()) || fail(error, "write error");
}

// One entry's whole encoded data into `into`. A stored entry (the pictures)
// is read straight into its place in the buffer and encrypted there, a piece
// at a time while the piece is in the cache; what deflates goes through encode.
bool encodeInto(Source& src, const std::string& password, Buffer& into, Encoded& out, std::string* error) {
    const std::size_t saltLen = winzipaes::saltBytes(kStrength);
    const std::size_t header = saltLen + winzipaes::kVerifierBytes;
    into.size = 0;
    // Room for the whole stored entry: 1,000,000 plain bytes need 16 + 2 + 1,000,000 + 10 =
    // 1,000,028. data points into this storage, so the stored path must not grow the buffer
    // afterwards.
    into.reserve(header + std::size_t(src.size) + winzipaes::kAuthCodeBytes);
    std::uint8_t* data = into.bytes.get() + header;
    long n = src.read(data, std::size_t(std::min<std::uint64_t>(src.size, kPiece)));
    if (n < 0) return fail(error, "cannot read a file");
    // encode starts over from offset 0, and as into.size is still 0, its first append overwrites
    // the probed bytes. It judges the start again itself, and that result sets out.method.
    if (worthDeflating(data, std::size_t(n))) {
        src.rewind();
        return encode(src, password,
                      [&](const std::uint8_t* p, std::size_t k) {
                          into.append(p, k);
                          return true;
                      },
                      out, error);
    }
    auto salt = winzipaes::newSalt(kStrength);
    if (salt.empty()) return fail(error, "no random salt");
    std::array<std::uint8_t, winzipaes::kVerifierBytes> verifier;
    winzipaes::EntryCipher cipher(password, kStrength, salt.data(), verifier);
    if (!cipher.ok()) return fail(error, "cannot set up AES");
    std::memcpy(into.bytes.get(), salt.data(), saltLen);
    std::memcpy(into.bytes.get() + saltLen, verifier.data(), verifier.size());
    out.method = kMethodStore;
    std::size_t done = 0;
    // Each piece is encrypted where it was read, and the next is read directly behind it. The cap
    // of src.size - done keeps the room for the code free; at the end it makes the request 0
    // bytes, which ends the loop.
    while (n > 0) {
        cipher.encrypt(data + done, std::size_t(n));
        done += std::size_t(n);
        n = src.read(data + done, std::size_t(std::min<std::uint64_t>(src.size - done, kPiece)));
        if (n < 0) return fail(error, "cannot read a file");
    }
    auto code = cipher.authCode();
    std::memcpy(data + done, code.data(), code.size());
    out.size = done;
    out.compressed = header + done + code.size();
    into.size = std::size_t(out.compressed);
    return true;
}

// A worker fills a Slot of its own and moves it into the shared list under the mutex with done
// set; the writing thread waits for done and moves it out.
struct Slot {
    bool done = false;
    bool ok = false;
    bool streamed = false;  // left to the writing thread
    std::string error;
    Buffer payload;
    Encoded enc;
    std::time_t mtime = 0;
};

// Kept for each entry until the end. Local and central headers are both built from it, so they
// agree; offset is where the local header begins.
struct Central {
    std::string name;
    bool dir = false;
    Encoded enc;
    std::uint64_t offset = 0;
    std::pair<std::uint16_t, std::uint16_t> when;
};

// The length 7 counts the data only: vendor version 2, letters 2, strength 1, method 2. The real
// method stands here because the header itself names kMethodAes.
std::string aesExtra(std::uint16_t method) {
    std::string e;
    put16(e, kExtraAes);
    put16(e, 7);
    put16(e, kAesVendorAe2);
    e.push_back('A');
    e.push_back('E');
    e.push_back(char(kStrength));
    put16(e, method);
    return e;
}

// The local header; with `zip64` both sizes go into a ZIP64 extra field.
std::string localHeader(const Central& c, bool zip64) {
    std::string h;
    put32(h, kLocalHeader);
    put16(h, c.dir ? 20 : 51);
    put16(h, std::uint16_t(kFlagUtf8 | (c.dir ? 0 : kFlagEncrypted)));
    put16(h, c.dir ? kMethodStore : kMethodAes);
    put16(h, c.when.first);
    put16(h, c.when.second);
    put32(h, 0);  // AE-2 entries carry no CRC
    std::string extra;
    if (zip64) {
        // In the extra field the plain size comes first, in the header the compressed size. With
        // zip64 the field has 16 data bytes whatever the sizes, so the header can be patched in
        // place.
        put32(h, kMax32);
        put32(h, kMax32);
        put16(extra, kExtraZip64);
        put16(extra, 16);
        put64(extra, c.enc.size);
        put64(extra, c.enc.compressed);
    } else {
        put32(h, std::uint32_t(c.enc.compressed));
        put32(h, std::uint32_t(c.enc.size));
    }
    if (!c.dir) extra += aesExtra(c.enc.method);
    put16(h, std::uint16_t(c.name.size()));
    put16(h, std::uint16_t(extra.size()));
    h += c.name;
    h += extra;
    return h;
}

// field moves a value that does not fit into zip64 and returns the marker, so its calls must keep
// the order size, compressed size, offset that parseExtra reads. An entry of 1,000 bytes at offset
// 5,000,000,000 puts only the offset there, 8 bytes. A value of exactly kMax32 goes there too, as
// it would otherwise read as the marker.
std::string centralHeader(const Central& c) {
    std::string zip64;
    auto field = [&](std::uint64_t v) -> std::uint32_t {
        if (v < kMax32) return std::uint32_t(v);
        put64(zip64, v);
        return kMax32;
    };
    std::uint32_t usize = field(c.enc.size), csize = field(c.enc.compressed), offset = field(c.offset);
    std::string extra;
    if (!zip64.empty()) {
        put16(extra, kExtraZip64);
        put16(extra, std::uint16_t(zip64.size()));
        extra += zip64;
    }
    if (!c.dir) extra += aesExtra(c.enc.method);
    std::string h;
    put32(h, kCentralHeader);
    put16(h, (3 << 8) | 63);  // made on Unix
    put16(h, c.dir ? 20 : 51);
    put16(h, std::uint16_t(kFlagUtf8 | (c.dir ? 0 : kFlagEncrypted)));
    put16(h, c.dir ? kMethodStore : kMethodAes);
    put16(h, c.when.first);
    put16(h, c.when.second);
    put32(h, 0);
    put32(h, csize);
    put32(h, usize);
    put16(h, std::uint16_t(c.name.size()));
    put16(h, std::uint16_t(extra.size()));
    put16(h, 0);  // comment
    put16(h, 0);  // disk
    put16(h, 0);  // internal attributes
    // The upper 16 bits hold the Unix type and permissions, the low byte the DOS attributes: a
    // file gets 0x81A40000, a directory 0x41ED0010.
    put32(h, c.dir ? ((040755u << 16) | 0x10) : (0100644u << 16));
    put32(h, offset);
    h += c.name;
    h += extra;
    return h;
}

// Header offsets come from this count of written bytes, so the file has to be empty at the start
// and nothing else may append to it. patch uses pwrite, which moves neither the file position nor
// the count.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    bool write(const void* data, std::size_t n) {
        if (!foundation::files::writeAll(fd_, data, n)) return false;
        offset_ += n;
        return true;
    }
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    bool patch(std::uint64_t at, const std::string& s) {
        return ::pwrite(fd_, s.data(), s.size(), off_t(at)) == ssize_t(s.size());
    }
    std::uint64_t offset() const { return offset_; }

private:
    int fd_;
    std::uint64_t offset_ = 0;
};

// An entry's file through the capped reader of regular files: never a
// link, a FIFO or a device, nor a file past the options' cap.
std::optional<foundation::files::RegularFile> openSource(const WriteEntry& e, const WriteOptions& options,
                                                         std::time_t& mtime) {
    // The time is taken from the open descriptor, not the path, so it belongs to the file that is
    // read. On failure mtime keeps the caller's value.
    auto file = foundation::files::RegularFile::open(e.file, options.maxFileBytes, foundation::files::Links::refuse);
    struct stat st {};
    if (!file || ::fstat(file->fd(), &st) != 0) return std::nullopt;
    mtime = st.st_mtime;
    return file;
}

}  // namespace

// The calling thread does the writing and is the one that calls stopped and progress. With
// options.threads at 0, the number of workers follows the usable cores, from 1 to 8.
bool writeZip(const fs::path& out, const std::vector<WriteEntry>& entries, const WriteOptions& options,
              std::string* error) {
    auto isStopped = [&] { return options.stopped && options.stopped(); };
    if (isStopped()) return fail(error, "stopped");
    // O_EXCL refuses a path that exists, and the return below comes before the removal at the end,
    // so an existing file is left alone.
    int fd = foundation::files::isOnFullDiskForTesting(out) ? -1
                                                           : ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(error, "cannot create the archive");
    Output output(fd);

    const std::size_t count = entries.size();
    std::vector<Slot> slots(count);
    // Guards slots, both counters, inFlight, stop and the spare buffers. Encoding and writing
    // happen outside it.
    std::mutex mutex;
    std::condition_variable readyChanged, roomChanged;
    std::size_t nextToClaim = 0, nextToWrite = 0;
    std::uint64_t inFlight = 0;
    bool stop = false;
    // Buffers written out, kept for the next entries.
    std::vector<Buffer> spare;
    std::size_t spareBytes = 0;
    const unsigned threads = options.threads ? options.threads : std::clamp(foundation::usableCores(), 1u, 8u);
    // Entries may be ready this far ahead of the one being written.
    const std::size_t window = std::size_t(threads) * 2;

    auto worker = [&] {
        for (;;) {
            std::size_t i;
            Buffer buffer;
            {
                std::unique_lock lock(mutex);
                // Claims stay within window of the writer: with 4 threads and entry 10 next to be
                // written, they go up to entry 17. The entry the writer waits for may be claimed
                // whatever inFlight says, so the byte cap cannot stall it. inFlight grows only
                // when an entry is finished, so entries still being encoded come on top of the
                // cap.
                roomChanged.wait(lock, [&] {
                    return stop || nextToClaim >= count ||
                           (nextToClaim < nextToWrite + window && (inFlight < kBytesInFlight || nextToClaim == nextToWrite));
                });
                if (stop || nextToClaim >= count) return;
                i = nextToClaim++;
                if (!spare.empty()) {
                    buffer = std::move(spare.back());
                    spare.pop_back();
                    spareBytes -= buffer.capacity;
                }
            }
            const auto& e = entries[i];
            Slot local;
            local.mtime = std::time(nullptr);
            bool isDir = !e.name.empty() && e.name.back() == '/';
            if (isDir) {
                local.ok = true;
            } else if (e.buffer) {
                auto src = Source::of(*e.buffer);
                local.ok = encodeInto(src, options.password, buffer, local.enc, &local.error);
            } else {
                auto in = openSource(e, options, local.mtime);
                if (!in) {
                    local.error = "cannot read " + e.file.filename().string();
                } else if (in->size() > kInMemoryLimit) {
                    // Only the decision is made here: the writing thread opens the file again at
                    // its turn and reads up to the size it has then.
                    local.streamed = local.ok = true;
                } else {
                    auto src = Source::of(*in);
                    local.ok = encodeInto(src, options.password, buffer, local.enc, &local.error);
                }
            }
            local.payload = std::move(buffer);
            std::lock_guard lock(mutex);
            // Added before the slot is handed over, as the writer subtracts the same size after
            // writing it.
            inFlight += local.payload.size;
            local.done = true;
            slots[i] = std::move(local);
            readyChanged.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }

    std::uint64_t totalBytes = 0, writtenBytes = 0;
    for (auto& e : entries)
        if (e.buffer) totalBytes += e.buffer->size();
        else if (!e.file.empty()) {
            std::error_code ec;
            auto s = fs::file_size(e.file, ec);
            if (!ec) totalBytes += s;
        }

    std::vector<Central> central;
    central.reserve(count);
    std::string why;
    bool ok = !pool.empty() || fail(&why, "cannot start a thread");
    for (std::size_t i = 0; i < count && ok; ++i) {
        if (isStopped()) {
            ok = fail(&why, "stopped");
            break;
        }
        Slot slot;
        {
            std::unique_lock lock(mutex);
            readyChanged.wait(lock, [&] { return slots[i].done; });
            slot = std::move(slots[i]);
            // The moved-from slot is replaced because its payload would still claim capacity
            // without storage.
            slots[i] = Slot{};
        }
        const auto& e = entries[i];
        Central c;
        c.name = e.name;
        c.dir = !e.name.empty() && e.name.back() == '/';
        c.offset = output.offset();
        c.when = dosTime(slot.mtime);
        c.enc = slot.enc;
        if (c.name.size() > kMax16) ok = fail(&why, "a name is too long: " + c.name.substr(0, 64));
        else if (!slot.ok) ok = fail(&why, slot.error);
        else if (slot.streamed) {
            // Sizes are known only afterwards: a ZIP64 local header, patched.
            auto in = openSource(e, options, slot.mtime);
            c.when = dosTime(slot.mtime);
            if (!in) ok = fail(&why, "cannot read " + e.file.filename().string());
            else {
                // Holds the header's place with sizes still 0. encode then fills c.enc, and patch
                // writes the header again; it covers the same bytes because the name and extra
                // fields keep their lengths.
                ok = output.write(localHeader(c, true));
                auto src = Source::of(*in);
                ok = ok && encode(src, options.password,
                                  [&](const std::uint8_t* p, std::size_t n) { return output.write(p, n); }, c.enc, &why);
                ok = ok && output.patch(c.offset, localHeader(c, true));
                if (!ok) fail(&why, "cannot write the archive");
            }
        } else {
            bool zip64 = c.enc.size >= kMax32 || c.enc.compressed >= kMax32;
            ok = output.write(localHeader(c, zip64)) && output.write(slot.payload.bytes.get(), slot.payload.size);
            if (!ok) fail(&why, "cannot write the archive");
        }
        writtenBytes += c.enc.size;
        central.push_back(std::move(c));
        {
            std::lock_guard lock(mutex);
            inFlight -= slot.payload.size;
            nextToWrite = i + 1;
            if (slot.payload.capacity && spareBytes + slot.payload.capacity <= kSpareBytes) {
                spareBytes += slot.payload.capacity;
                // A directory's slot carries a reused buffer without encoding into it, and its
                // payload is written with this size. Without the reset, bytes of an earlier entry
                // would follow the directory's header.
                slot.payload.size = 0;
                spare.push_back(std::move(slot.payload));
            }
            roomChanged.notify_all();
        }
        // A file may have grown since totalBytes was added up, or been left out of it, so the
        // fraction is held at 1.0.
        if (ok && options.progress && totalBytes) options.progress(std::min(1.0, double(writtenBytes) / double(totalBytes)));
    }
    {
        std::lock_guard lock(mutex);
        // Set after success as well as failure: waiting workers wake and leave, while one in the
        // middle of an entry finishes it first.
        stop = true;
        roomChanged.notify_all();
    }
    // The workers use the locals of this function by reference, so they must end before it
    // returns.
    for (auto& t : pool) t.join();

    if (ok) {
        std::uint64_t cdStart = output.offset();
        std::string cd;
        for (auto& c : central) cd += centralHeader(c);
        ok = output.write(cd);
        std::uint64_t cdSize = cd.size(), n = central.size();
        std::string end;
        // The limits include the markers themselves: exactly 65,535 entries already need the ZIP64
        // record, because that number in the 16-bit field means "look there".
        bool zip64 = n >= kMax16 || cdStart >= kMax32 || cdSize >= kMax32;
        if (zip64) {
            std::uint64_t at = output.offset();
            put32(end, kZip64EndOfCentral);
            // The stated size leaves out the signature and this field itself, 4 + 8 = 12 bytes, so
            // a 56-byte record says 44.
            put64(end, kZip64EndOfCentralBytes - 12);
            put16(end, (3 << 8) | 63);
            put16(end, 45);
            put32(end, 0);
            put32(end, 0);
            put64(end, n);
            put64(end, n);
            put64(end, cdSize);
            put64(end, cdStart);
            put32(end, kZip64Locator);
            put32(end, 0);
            put64(end, at);
            put32(end, 1);
        }
        put32(end, kEndOfCentral);
        put16(end, 0);
        put16(end, 0);
        // Too large a value is cut to the marker: 70,000 entries are written as 65,535, which
        // sends ZipArchiveReader::open to the ZIP64 record.
        put16(end, std::uint16_t(std::min<std::uint64_t>(n, kMax16)));
        put16(end, std::uint16_t(std::min<std::uint64_t>(n, kMax16)));
        put32(end, std::uint32_t(std::min<std::uint64_t>(cdSize, kMax32)));
        put32(end, std::uint32_t(std::min<std::uint64_t>(cdStart, kMax32)));
        put16(end, 0);
        ok = ok && output.write(end);
        if (!ok) fail(&why, "cannot write the archive");
    }
    // close runs whatever ok says, and as it can report a late write error, its result counts too.
    if (::close(fd) != 0 && ok) ok = fail(&why, "cannot write the archive");
    if (!ok) {
        std::error_code ec;
        fs::remove(out, ec);
        return fail(error, why);
    }
    return true;
}

}  // namespace ziparchive
