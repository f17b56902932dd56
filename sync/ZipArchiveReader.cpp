/*
 * Lists a zip archive's entries from its central directory and hands one entry's plain bytes to a
 * callback. open finds the end record, follows the ZIP64 locator where needed, and fills entries_,
 * fileSize_ and centralStart_; it has to succeed before extract is called. extract then reads,
 * decrypts, inflates and delivers one chunk at a time, and compares the authentication code and
 * CRC only after the last one. It changes no member and reads by absolute offset, which lets
 * threads share one reader.
 */
#include "sync/ZipArchiveReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sync/WinZipAes.h"
#include "sync/ZipFormat.h"

using namespace zipformat;

namespace ziparchive {

namespace {

// Read, decrypted and handed on this much at a time: small enough that the
// bytes stay in the cache from the read to the sink.
constexpr std::size_t kChunk = 256 << 10;
// A central directory larger than this is refused rather than read.
constexpr std::uint64_t kMaxCentralBytes = 512ull << 20;

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Reads the extra fields of one central record into `e`; the ZIP64 field
// holds only the values whose 32-bit fields are all ones, in order.
bool parseExtra(const unsigned char* p, std::size_t n, ReadEntry& e, bool wantSize, bool wantCompressed,
                bool wantOffset) {
    // Each field is a 2-byte id, a 2-byte length and the data. Up to 3 stray bytes at the end are
    // ignored, but a length that runs past the area rejects the record.
    while (n >= 4) {
        std::uint16_t id = get16(p), len = get16(p + 2);
        if (std::size_t(len) + 4 > n) return false;
        const unsigned char* d = p + 4;
        if (id == kExtraZip64) {
            std::size_t at = 0;
            auto take = [&](std::uint64_t& v) {
                // All 8 bytes must lie inside this field: a length of 16 serves two values, and a
                // third take fails.
                if (at + 8 > len) return false;
                v = get64(d + at);
                at += 8;
                return true;
            };
            if (wantSize && !take(e.size)) return false;
            if (wantCompressed && !take(e.compressedSize)) return false;
            if (wantOffset && !take(e.localOffset)) return false;
            // Cleared so that a second ZIP64 field cannot overwrite the values, and so that the
            // final return sees whether a wanted value was never found.
            wantSize = wantCompressed = wantOffset = false;
        } else if (id == kExtraAes && len >= 7) {
            e.aesVendor = get16(d);
            if (d[2] != 'A' || d[3] != 'E') return false;
            e.aesStrength = d[4];
            // Replaces method 99 with the one the data has under the encryption, which is what
            // extract tests.
            e.method = get16(d + 5);
        }
        p += 4 + len;
        n -= 4 + len;
    }
    return !(wantSize || wantCompressed || wantOffset);
}

}  // namespace

ZipArchiveReader::~ZipArchiveReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool ZipArchiveReader::readAt(std::uint64_t offset, void* to, std::size_t n) const {
    // The offset is tested first so that the subtraction cannot wrap, as offset + n could near
    // 2^64.
    if (offset > fileSize_ || n > fileSize_ - offset) return false;
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        // pread leaves the descriptor's position alone, so threads can share fd_. It may return
        // fewer bytes than asked, hence the loop; 0 means that the file has become shorter since
        // open.
        ssize_t r = ::pread(fd_, p, n, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
        offset += std::uint64_t(r);
    }
    return true;
}

bool ZipArchiveReader::open(const std::filesystem::path& path, std::string* error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, "cannot open the archive");
    fileSize_ = std::uint64_t(st.st_size);
    if (fileSize_ < kEndOfCentralBytes) return fail(error, "damaged archive");

    // The end record sits in the last 64 KB (its comment is at most that long).
    std::size_t tail = std::size_t(std::min<std::uint64_t>(fileSize_, kEndOfCentralBytes + 0xffff));
    std::vector<unsigned char> buf(tail);
    if (!readAt(fileSize_ - tail, buf.data(), tail)) return fail(error, "damaged archive");
    // Searches backwards from the last place where a whole end record fits, so the match nearest
    // the end of the file wins. A 100-byte file and the 22-byte record give a first try at 78.
    std::size_t at = tail - kEndOfCentralBytes + 1;
    bool found = false;
    while (at-- > 0)
        if (get32(&buf[at]) == kEndOfCentral) {
            found = true;
            break;
        }
    if (!found) return fail(error, "damaged archive");
    std::uint64_t endAt = fileSize_ - tail + at;
    const unsigned char* end = &buf[at];
    std::uint64_t count = get16(end + 10), cdSize = get32(end + 12), cdStart = get32(end + 16);
    // A field of all ones means that the real value stands in the ZIP64 record, found through the
    // locator directly before the end record.
    if (count == kMax16 || cdSize == kMax32 || cdStart == kMax32) {
        unsigned char loc[kZip64LocatorBytes], rec[kZip64EndOfCentralBytes];
        if (endAt < kZip64LocatorBytes || !readAt(endAt - kZip64LocatorBytes, loc, sizeof loc) ||
            get32(loc) != kZip64Locator)
            return fail(error, "damaged archive");
        std::uint64_t recAt = get64(loc + 8);
        if (!readAt(recAt, rec, sizeof rec) || get32(rec) != kZip64EndOfCentral) return fail(error, "damaged archive");
        count = get64(rec + 32);
        cdSize = get64(rec + 40);
        cdStart = get64(rec + 48);
        // The directory now has to end before the ZIP64 record, not just before the end record.
        endAt = recAt;
    }
    // The count may not exceed the number of bare headers that fit, plus one, which also bounds
    // the reserve below: 460 bytes of directory at 46 bytes a header allow at most 11 entries.
    if (cdStart > endAt || cdSize > endAt - cdStart || cdSize > kMaxCentralBytes ||
        count > cdSize / kCentralHeaderBytes + (cdSize == 0 ? 0 : 1))
        return fail(error, "damaged archive");
    centralStart_ = cdStart;

    std::vector<unsigned char> cd(std::size_t(cdSize) + 1);
    if (!readAt(cdStart, cd.data(), std::size_t(cdSize))) return fail(error, "damaged archive");
    entries_.clear();
    entries_.reserve(std::size_t(count));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (cdSize - pos < kCentralHeaderBytes || get32(&cd[pos]) != kCentralHeader)
            return fail(error, "damaged archive");
        const unsigned char* h = &cd[pos];
        ReadEntry e;
        e.madeBy = std::uint8_t(get16(h + 4) >> 8);
        e.flags = get16(h + 8);
        e.method = get16(h + 10);
        e.crc = get32(h + 16);
        std::uint32_t csize = get32(h + 20), usize = get32(h + 24);
        std::size_t nameLen = get16(h + 28), extraLen = get16(h + 30), commentLen = get16(h + 32);
        e.externalAttributes = get32(h + 38);
        std::uint32_t offset = get32(h + 42);
        std::size_t recordLen = kCentralHeaderBytes + nameLen + extraLen + commentLen;
        if (cdSize - pos < recordLen) return fail(error, "damaged archive");
        e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderBytes), nameLen);
        e.size = usize;
        e.compressedSize = csize;
        e.localOffset = offset;
        if (!parseExtra(h + kCentralHeaderBytes + nameLen, extraLen, e, usize == kMax32, csize == kMax32,
                        offset == kMax32))
            return fail(error, "damaged archive");
        // A WinZip AES entry names method 99 and carries its own in the extra field.
        if (get16(h + 10) == kMethodAes && e.aesStrength == 0) return fail(error, "damaged archive");
        // Without method 99 an AES field does not count. An entry encrypted in another way is left
        // with strength 0, which extract turns down as unsupported encryption.
        if (get16(h + 10) != kMethodAes) e.aesStrength = 0;
        if (e.localOffset >= centralStart_ || e.compressedSize > centralStart_ - e.localOffset)
            return fail(error, "damaged archive");
        entries_.push_back(std::move(e));
        pos += recordLen;
    }
    return true;
}

bool ZipArchiveReader::extract(const ReadEntry& e, std::string_view password,
                               const std::function<bool(const std::uint8_t*, std::size_t)>& sink,
                               std::string* error) const {
    unsigned char lh[kLocalHeaderBytes];
    if (!readAt(e.localOffset, lh, sizeof lh) || get32(lh) != kLocalHeader) return fail(error, "damaged archive");
    std::size_t nameLen = get16(lh + 26), extraLen = get16(lh + 28);
    std::string localName(nameLen, '\0');
    if (!readAt(e.localOffset + kLocalHeaderBytes, localName.data(), nameLen) || localName != e.name)
        return fail(error, "damaged archive");
    // Uses the local header's own lengths, since its extra field may differ in size from the
    // central record's.
    std::uint64_t data = e.localOffset + kLocalHeaderBytes + nameLen + extraLen;
    if (data > centralStart_ || e.compressedSize > centralStart_ - data) return fail(error, "damaged archive");
    if (e.method != kMethodStore && e.method != kMethodDeflate) return fail(error, "unsupported compression");

    std::uint64_t remaining = e.compressedSize;
    std::unique_ptr<winzipaes::EntryCipher> cipher;
    if (e.encrypted()) {
        if (!winzipaes::validStrength(e.aesStrength)) return fail(error, "unsupported encryption");
        std::size_t saltLen = winzipaes::saltBytes(e.aesStrength);
        // Keeps the subtraction below from wrapping. AES-256 has 16 + 2 + 10 bytes of overhead, so
        // a compressedSize of 128 leaves 100 bytes of data.
        if (remaining < saltLen + winzipaes::kVerifierBytes + winzipaes::kAuthCodeBytes)
            return fail(error, "damaged archive");
        unsigned char head[16 + winzipaes::kVerifierBytes];
        if (!readAt(data, head, saltLen + winzipaes::kVerifierBytes)) return fail(error, "damaged archive");
        std::array<std::uint8_t, winzipaes::kVerifierBytes> verifier;
        cipher = std::make_unique<winzipaes::EntryCipher>(password, e.aesStrength, head, verifier);
        if (!cipher->ok()) return fail(error, "cannot set up AES");
        // With only two check bytes, about one wrong password in 65,536 passes here. It shows up
        // later as an inflate error, a wrong size or a wrong authentication code.
        if (std::memcmp(verifier.data(), head + saltLen, verifier.size()) != 0) return fail(error, "wrong password");
        data += saltLen + winzipaes::kVerifierBytes;
        remaining -= saltLen + winzipaes::kVerifierBytes + winzipaes::kAuthCodeBytes;
    }
    // AE-2 entries carry no CRC: their authentication code checks the data.
    bool checkCrc = !(cipher && e.aesVendor == kAesVendorAe2);

    z_stream zs{};
    bool inflating = e.method == kMethodDeflate;
    if (inflating && inflateInit2(&zs, -15) != Z_OK) return fail(error, "inflate error");
    const std::size_t inBytes = std::size_t(std::min<std::uint64_t>(std::max<std::uint64_t>(remaining, 1), kChunk));
    // Page-aligned, so that a sink writing around the page cache can take
    // the plain bytes as they are.
    constexpr std::size_t kPage = 4096;
    // aligned_alloc wants a multiple of the alignment: 5,000 bytes are rounded up to 8,192.
    std::unique_ptr<std::uint8_t[], decltype(&std::free)> in(
        static_cast<std::uint8_t*>(std::aligned_alloc(kPage, (inBytes + kPage - 1) / kPage * kPage)), &std::free);
    if (!in) return fail(error, "out of memory");
    std::vector<std::uint8_t> out(inflating ? kChunk : 0);
    std::uint64_t produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ok = true, ended = !inflating;
    auto deliver = [&](const std::uint8_t* p, std::size_t n) {
        // Counted before delivery, so a chunk that goes beyond the stated size never reaches the
        // sink.
        produced += n;
        if (produced > e.size) return fail(error, "an entry is larger than it says");
        if (checkCrc) crc = crc32_z(crc, p, n);
        return sink(p, n) || fail(error, "write error");
    };
    while (ok && remaining > 0) {
        std::size_t n = std::size_t(std::min<std::uint64_t>(remaining, inBytes));
        if (!readAt(data, in.get(), n)) {
            ok = fail(error, "damaged archive");
            break;
        }
        // After the last chunk this points at the authentication code, which remaining leaves out.
        data += n;
        remaining -= n;
        if (cipher) cipher->decrypt(in.get(), n);
        if (!inflating) {
            ok = deliver(in.get(), n);
            continue;
        }
        zs.next_in = in.get();
        zs.avail_in = uInt(n);
        // Until this input is used up and no output is left pending.
        while (ok && !ended) {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR) break;  // needs more input
            if (rc != Z_OK && rc != Z_STREAM_END) ok = fail(error, "damaged entry or wrong password");
            std::size_t have = out.size() - zs.avail_out;
            if (ok && have) ok = deliver(out.data(), have);
            // Any input after the end of the stream is still read and decrypted by the outer loop,
            // because the authentication code covers it, but it is not inflated.
            if (rc == Z_STREAM_END) ended = true;
            // With the output buffer full, inflate may hold more, so it is called again even
            // without input; if nothing was pending, that call returns Z_BUF_ERROR.
            if (zs.avail_in == 0 && zs.avail_out != 0) break;
        }
    }
    if (inflating) inflateEnd(&zs);
    if (!ok) return false;
    if (!ended || produced != e.size) return fail(error, "damaged entry or wrong password");
    if (cipher) {
        std::uint8_t code[winzipaes::kAuthCodeBytes];
        if (!readAt(data, code, sizeof code)) return fail(error, "damaged archive");
        auto mine = cipher->authCode();
        if (std::memcmp(code, mine.data(), sizeof code) != 0) return fail(error, "damaged entry or wrong password");
    }
    if (checkCrc && std::uint32_t(crc) != e.crc) return fail(error, "damaged entry: CRC error");
    return true;
}

}  // namespace ziparchive
