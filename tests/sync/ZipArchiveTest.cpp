// The archive writer on its own: keys derived as PBKDF2 gives them, many
// entries encoded on several threads and written in order (read back by our
// reader, by 7-Zip and by the restore's checked extraction), and the failures
// that stop it half-way.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"
#include "sync/VQBackupArchive.h"
#include "sync/WinZipAes.h"
#include "sync/ZipArchiveReader.h"
#include "sync/ZipArchiveWriter.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

std::string derived(std::string_view password, std::string_view salt, int rounds, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    if (!winzipaes::deriveKeys(password, reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size(), rounds,
                               out.data(), n))
        return "failed";
    return hex(out.data(), n);
}

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Bytes that do not shrink, behind a JPEG's first bytes: stored, as pages are.
std::string picture(std::size_t size, std::mt19937_64& rng) {
    std::string s(size, '\0');
    for (auto& c : s) c = char(rng());
    const char magic[] = {'\xff', '\xd8', '\xff'};
    std::memcpy(s.data(), magic, std::min(size, sizeof magic));
    return s;
}

std::string text(std::size_t size, std::size_t seed) {
    std::string s;
    while (s.size() < size) s += "line " + std::to_string(seed++ % 97) + " of a page's text\n";
    s.resize(size);
    return s;
}

}  // namespace

// RFC 6070's vectors, and OpenSSL's PBKDF2 for every key length the three
// AES strengths ask for, over passwords shorter and longer than SHA-1's block.
TEST(ZipArchive, KeysAreDerivedAsPbkdf2HmacSha1) {
    using namespace std::string_view_literals;
    struct Vector {
        std::string_view password, salt;
        int rounds;
        std::size_t bytes;
        const char* expected;
    } vectors[] = {
        {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"sv, "sa\0lt"sv, 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (auto& v : vectors) EXPECT_EQ(derived(v.password, v.salt, v.rounds, v.bytes), v.expected) << v.password;

    std::mt19937 rng(7);
    for (std::size_t passwordBytes : {0, 1, 63, 64, 65, 200})
        for (int strength : {1, 2, 3}) {
            std::string password(passwordBytes, '\0');
            for (auto& c : password) c = char(rng());
            std::string salt(winzipaes::saltBytes(strength), '\0');
            for (auto& c : salt) c = char(rng());
            const std::size_t n = 2 * winzipaes::keyBytes(strength) + winzipaes::kVerifierBytes;
            std::vector<std::uint8_t> theirs(n);
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                                        reinterpret_cast<const std::uint8_t*>(salt.data()), int(salt.size()), 1000,
                                        EVP_sha1(), int(n), theirs.data()),
                      1);
            EXPECT_EQ(derived(password, salt, 1000, n), hex(theirs.data(), n))
                << passwordBytes << " password bytes, strength " << strength;
        }
    // Keys longer than the blocks derived side by side (four of 20 bytes),
    // and the fewest rounds.
    for (std::size_t n : {81, 100, 160, 161})
        for (int rounds : {1, 2, 3}) {
            std::vector<std::uint8_t> theirs(n);
            ASSERT_EQ(PKCS5_PBKDF2_HMAC("key", 3, reinterpret_cast<const std::uint8_t*>("salt"), 4, rounds, EVP_sha1(),
                                        int(n), theirs.data()),
                      1);
            EXPECT_EQ(derived("key", "salt", rounds, n), hex(theirs.data(), n)) << n << " bytes, " << rounds << " rounds";
        }
}

// Entries of very different sizes, so that workers finish out of turn:
// every one is in the archive in the order given, with its own bytes, for our
// reader, for 7-Zip and for the restore's checked extraction.
TEST(ZipArchive, ManyEntriesWrittenInParallelComeBackInOrderByteForByte) {
    testsupport::TempDir dir;
    const auto sources = dir.path() / "sources";
    files::createDirectories(sources);
    const std::string password = "pw-many";
    const std::size_t sizes[] = {0, 1, 63, 64, 4095, 65536, (256 << 10) - 1, 256 << 10, (256 << 10) + 1, 12000};
    std::mt19937_64 rng(11);

    std::vector<std::string> buffers;
    buffers.reserve(400);
    std::vector<ziparchive::WriteEntry> entries{{"Lumadoc/", {}, nullptr}};
    std::map<std::string, std::string> expected;  // name -> bytes ("" for a folder)
    buffers.push_back(text(50000, 1));
    entries.push_back({"Lumadoc/Data.txt", {}, &buffers.back()});
    expected["Lumadoc/Data.txt"] = buffers.back();
    entries.push_back({"Lumadoc/Documents/", {}, nullptr});
    std::string folder;
    for (std::size_t i = 0; i < 320; ++i) {
        if (i % 40 == 0) {
            folder = "Lumadoc/Documents/doc" + std::to_string(i / 40) + "/";
            entries.push_back({folder, {}, nullptr});
        }
        const std::size_t size = i % 40 == 7 ? (3 << 20) + 5 : sizes[i % std::size(sizes)];
        if (i % 9 == 4 && size < (1 << 20)) {  // text that deflates, from memory
            buffers.push_back(text(size, i));
            auto name = folder + "note" + std::to_string(i) + ".txt";
            entries.push_back({name, {}, &buffers.back()});
            expected[name] = buffers.back();
        } else {
            auto name = folder + "page" + std::to_string(i) + ".jpg";
            auto bytes = picture(size, rng);
            auto path = sources / ("page" + std::to_string(i) + ".jpg");
            ASSERT_TRUE(files::atomicWrite(path, bytes));
            entries.push_back({name, path, nullptr});
            expected[name] = std::move(bytes);
        }
    }
    for (auto& e : entries)
        if (e.name.back() == '/') expected[e.name] = "";

    const auto zipFile = dir.path() / "many.zip";
    std::string error;
    ASSERT_TRUE(ziparchive::writeZip(zipFile, entries, {password, 4, nullptr}, &error)) << error;

    // Our reader: the order given, each entry's bytes, pictures stored and text deflated.
    ziparchive::ZipArchiveReader zip;
    ASSERT_TRUE(zip.open(zipFile, &error)) << error;
    ASSERT_EQ(zip.entries().size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = zip.entries()[i];
        ASSERT_EQ(e.name, entries[i].name) << i;
        if (e.directory()) continue;
        // Pictures are stored, text is deflated.
        if (entries[i].buffer && entries[i].buffer->size() >= 64) {
            EXPECT_EQ(e.method, 8) << e.name;
        } else if (!entries[i].buffer && expected[e.name].size() >= 3) {
            EXPECT_EQ(e.method, 0) << e.name;
        }
        std::string got;
        ASSERT_TRUE(zip.extract(e, password,
                                [&](const std::uint8_t* p, std::size_t n) {
                                    got.append(reinterpret_cast<const char*>(p), n);
                                    return true;
                                },
                                &error))
            << e.name << ": " << error;
        EXPECT_TRUE(got == expected[e.name]) << e.name;
    }

    // 7-Zip lists the same order and extracts the same bytes.
    auto listing = run("7z l -slt -p" + password + " '" + zipFile.string() + "'");
    std::vector<std::string> sevenOrder;
    bool inEntries = false;
    for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
        end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(at, end - at);
        if (line == "----------") inEntries = true;
        else if (inEntries && line.rfind("Path = ", 0) == 0) sevenOrder.push_back(line.substr(7));
    }
    ASSERT_EQ(sevenOrder.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto name = entries[i].name;
        if (name.back() == '/') name.pop_back();
        EXPECT_EQ(sevenOrder[i], name) << i;
    }
    const auto seven = dir.path() / "seven";
    ASSERT_EQ(std::system(("7z x -y -p" + password + " -o'" + seven.string() + "' '" + zipFile.string() +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const auto staged = dir.path() / "staged";
    ASSERT_TRUE(VQBackupArchive::extractChecked(zipFile, staged, password, &error)) << error;
    for (auto& [name, bytes] : expected) {
        if (name.back() == '/') {
            EXPECT_TRUE(files::isDirectory(seven / name)) << name;
            EXPECT_TRUE(files::isDirectory(staged / name)) << name;
            continue;
        }
        EXPECT_TRUE(files::readText(seven / name, 16 << 20) == bytes) << "7-Zip: " << name;
        EXPECT_TRUE(files::readText(staged / name, 16 << 20) == bytes) << "restore: " << name;
    }
}

// A page that cannot be read half-way through, and a write that fails once
// the archive has grown past what the file may hold, with entries in flight
// on every thread: the archive fails with the reason and leaves no file.
// Every extracting thread writing around the page cache: files of sizes on
// both sides of the block size and of the reader's and writer's buffers,
// stored (the reader's aligned buffer written as it is) and deflated (copied
// into the writer's buffer), come back byte for byte at their exact sizes.
TEST(ZipArchive, FilesWrittenAroundThePageCacheKeepTheirBytesAndSizes) {
    testsupport::TempDir dir;
    const std::size_t sizes[] = {0,        1,         4095,          4096,          4097,    (256 << 10) - 1,
                                 256 << 10, (256 << 10) + 1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, (3 << 20) + 5};
    std::mt19937_64 rng(5);
    std::vector<std::string> buffers;
    buffers.reserve(2 * std::size(sizes) + 1);
    buffers.push_back(text(3000, 1));
    std::vector<ziparchive::WriteEntry> entries{{"Lumadoc/", {}, nullptr}, {"Lumadoc/Data.txt", {}, &buffers.back()},
                                                {"Lumadoc/Documents/", {}, nullptr}};
    std::map<std::string, std::string> pictures;  // stored: read from files
    for (std::size_t size : sizes) {
        const auto name = "page" + std::to_string(size) + ".jpg";
        pictures[name] = picture(size, rng);
        ASSERT_TRUE(files::atomicWrite(dir.path() / name, pictures[name]));
        entries.push_back({"Lumadoc/Documents/" + name, dir.path() / name, nullptr});
        buffers.push_back(text(size, size));
        entries.push_back({"Lumadoc/Documents/note" + std::to_string(size) + ".txt", {}, &buffers.back()});
    }
    const auto zipFile = dir.path() / "around.zip";
    std::string error;
    ASSERT_TRUE(ziparchive::writeZip(zipFile, entries, {"pw", 2, nullptr}, &error)) << error;

    auto saved = VQBackupArchive::limits();
    VQBackupArchive::limits().directWriters = 64;
    const auto staged = dir.path() / "staged";
    bool ok = VQBackupArchive::extractChecked(zipFile, staged, "pw", &error);
    VQBackupArchive::limits() = saved;
    ASSERT_TRUE(ok) << error;
    for (const auto& e : entries) {
        if (e.name.back() == '/') continue;
        const std::string& bytes = e.buffer ? *e.buffer : pictures[e.file.filename().string()];
        std::error_code ec;
        EXPECT_EQ(std::filesystem::file_size(staged / e.name, ec), bytes.size()) << e.name;
        EXPECT_TRUE(files::readText(staged / e.name, 16 << 20) == bytes) << e.name;
    }
}

TEST(ZipArchive, AFailureHalfWayStopsTheWritersAndLeavesNoArchive) {
    testsupport::TempDir dir;
    std::mt19937_64 rng(5);
    std::vector<ziparchive::WriteEntry> entries{{"d/", {}, nullptr}};
    for (int i = 0; i < 120; ++i) {
        auto path = dir.path() / ("p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(files::atomicWrite(path, picture(100000 + 997 * std::size_t(i), rng)));
        entries.push_back({"d/p" + std::to_string(i) + ".jpg", path, nullptr});
    }
    const auto zipFile = dir.path() / "out.zip";
    struct Case {
        const char* what;
        std::function<void(const fs::path& page)> spoil;
        ziparchive::WriteOptions options;
        const char* error;
    } cases[] = {
        {"a page gone", [](const fs::path& p) { files::removeFile(p); }, {"pw", 4, nullptr}, "cannot read p60.jpg"},
        {"a FIFO in place of a page",
         [](const fs::path& p) {
             files::removeFile(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         {"pw", 4, nullptr},
         "cannot read p60.jpg"},
        {"a folder in place of a page",
         [](const fs::path& p) {
             files::removeFile(p);
             files::createDirectories(p);
         },
         {"pw", 4, nullptr},
         "cannot read p60.jpg"},
        {"a page over the cap", [](const fs::path&) {}, {"pw", 4, nullptr, 159000}, "cannot read p60.jpg"},
        {"stopped half way (the app closing)", [](const fs::path&) {},
         {"pw", 4, nullptr, std::uintmax_t(-1), [asked = 0]() mutable { return ++asked > 60; }}, "stopped"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = dir.path() / "p60.jpg";
        auto kept = *files::readText(page, 1 << 20);
        c.spoil(page);
        std::string error;
        EXPECT_FALSE(ziparchive::writeZip(zipFile, entries, c.options, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(fs::exists(zipFile));
        files::removeAll(page);
        ASSERT_TRUE(files::atomicWrite(page, kept));
    }

    // The file may not grow past 4 MB (as on a full disk, a write fails).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit capped = saved;
    capped.rlim_cur = 4 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    std::string error;
    bool ok = ziparchive::writeZip(zipFile, entries, {"pw", 4, nullptr}, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write the archive");
    EXPECT_FALSE(fs::exists(zipFile));

    // Sound again, the same entries make a whole archive.
    ASSERT_TRUE(ziparchive::writeZip(zipFile, entries, {"pw", 4, nullptr}, &error)) << error;
    EXPECT_EQ(std::system(("7z t -ppw '" + zipFile.string() + "' > /dev/null 2>&1").c_str()), 0);
}
