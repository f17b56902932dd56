// Backing up and restoring a library of camera pages (real phone photos
// enlarged to 12 MP JPEGs, a page file and its original each; about 1 GB,
// LUMADOC_BENCH_BACKUP_MB changes the total), side by side in each round with
// the peer doing the same work on the same tree: `7z a -tzip -mx0
// -mem=AES256` (an AES-256 zip whose entries are stored, as ours are) and
// `7z x` on the archive our backup made. The two take turns, the first one
// swapped each round. Both read the page files from the page cache.
// Counters: each side's seconds, our time as a multiple of 7-Zip's (x_7z),
// the archive's size and the peak extra disk the operation used in the home.
// Goals: backup x_7z <= 0.6, restore x_7z <= 0.5, peak extra disk no more
// than the archive's size.
#include <benchmark/benchmark.h>

#include "bench/support/FixturePhotos.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPagesPerDoc = 10;

std::uint64_t treeSize(const fs::path& root) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2)) total += it->file_size(e2);
    }
    return total;
}

// Samples the home's size while an operation runs; the peak above the start.
class PeakDisk {
public:
    explicit PeakDisk(fs::path root) : root_(std::move(root)), base_(treeSize(root_)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                auto s = treeSize(root_);
                if (s > peak_) peak_ = s;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    }
    std::uint64_t finish() {
        stop_ = true;
        thread_.join();
        auto s = treeSize(root_);
        if (s > peak_) peak_ = s;
        return peak_ > base_ ? peak_ - base_ : 0;
    }

private:
    fs::path root_;
    std::uint64_t base_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> peak_{0};
    std::thread thread_;
};

// Camera JPEGs of 3000 x 4000 made from the shared photos, each one different
// (the photo, mirrored and shifted in brightness by its number), as many as
// make `total` bytes in whole documents, kept in the temporary folder between
// runs: encoding them takes far longer than a backup.
std::vector<fs::path> cameraJpegs(std::uint64_t total) {
    const auto photos = benchfixtures::phonePhotos();
    std::vector<fs::path> out;
    if (photos.empty()) return out;
    const auto dir = fs::temp_directory_path() / "lumadoc-bench-backup-pages";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; bytes < total || out.size() % (2 * kPagesPerDoc); ++i) {
        auto path = dir / ("camera" + std::to_string(i) + ".jpg");
        if (!fs::exists(path, ec)) {
            cv::Mat m;
            cv::resize(cv::imread(photos[i % photos.size()].string()), m, {3000, 4000}, 0, 0, cv::INTER_CUBIC);
            std::size_t variant = i / photos.size();
            if (variant % 2) cv::flip(m, m, 1);
            m.convertTo(m, -1, 1.0, double(variant / 2 % 9) * 3.0 - 12.0);
            std::vector<std::uint8_t> jpeg;
            if (!cv::imencode(".jpg", m, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92}) ||
                !foundation::files::atomicWrite(path, std::span<const std::uint8_t>(jpeg)))
                return {};
        }
        bytes += fs::file_size(path, ec);
        out.push_back(path);
    }
    return out;
}

// One home with the library, made once for the whole run.
struct Library {
    testsupport::TempHome home;
    std::string text;
    std::uint64_t bytes = 0;
    int pages = 0;
    bool ok = false;

    Library() {
        foundation::RunLoop::main().bindToCurrentThread();
        DataManager::resetSharedInstance();
        const char* mb = std::getenv("LUMADOC_BENCH_BACKUP_MB");
        std::uint64_t total = std::uint64_t(mb ? std::atoll(mb) : 1024) << 20;
        // A page has two JPEGs: the page and its original.
        const auto jpegs = cameraJpegs(total);
        if (jpegs.empty()) return;
        const int docs = int(jpegs.size() / (2 * kPagesPerDoc));
        auto dm = DataManager::shareInstance();
        auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
        folder->setFolderPk(VQUserClass::getUniqueUUID());
        folder->setName("Bench");
        folder->setIsSave(true);
        dm->save();
        std::size_t next = 0;
        for (int d = 0; d < docs; ++d) {
            auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
            doc->setDocPk(VQUserClass::getUniqueUUID());
            doc->setName("Doc " + std::to_string(d));
            doc->setIsSave(true);
            if (d % 2) {
                doc->setDocFk(folder->folderPk());
                doc->setDoc_folder(folder);
            }
            dm->save();
            auto dir = doc->docAbsolutePath();
            foundation::files::createDirectories(dir);
            for (int p = 1; p <= kPagesPerDoc; ++p) {
                auto name = VQUserClass::newPageName(p);
                std::error_code ec;
                fs::copy_file(jpegs[next++], fs::path(dir) / name, ec);
                fs::copy_file(jpegs[next++], fs::path(dir) / (".original_" + name), ec);
                if (ec) return;
                auto f = std::dynamic_pointer_cast<VqFile>(dm->insertObjectByTableName("VqFile"));
                f->setFilePk(VQUserClass::getUniqueUUID());
                f->setFileFk(doc->docPk());
                f->setFile_doc(doc);
                f->setName(name);
                f->setFileOriginImageName(".original_" + name);
                f->setFileOrder(p);
                f->setFileSize(double(fs::file_size(fs::path(dir) / name, ec)));
                f->setIsSave(true);
                ++pages;
            }
            dm->save();
        }
        text = *VQBackupText::dataText();
        bytes = treeSize(home.documents());
        ok = true;
    }
};

Library& library() {
    static Library lib;
    return lib;
}

fs::path spareArchive() { return library().home.path() / "spare.zip"; }

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each side starts with the other's writes on disk: what one side leaves
// dirty would otherwise slow the next one's writes.
void settleWrites() { ::sync(); }

double timeCommand(const std::string& cmd, benchmark::State& state) {
    settleWrites();
    auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
    return seconds(start);
}

void describe(benchmark::State& state, double ours, double seven, std::uint64_t peak) {
    auto& lib = library();
    state.counters["ours_s"] = ours;
    state.counters["7z_s"] = seven;
    state.counters["x_7z"] = ours / seven;
    state.counters["archive_MB"] = double(*foundation::files::fileSize(spareArchive())) / (1 << 20);
    state.counters["library_MB"] = double(lib.bytes) / (1 << 20);
    state.counters["pages"] = lib.pages;
    state.counters["peak_extra_MB"] = double(peak) / (1 << 20);
}

void BM_BackupBeside7z(benchmark::State& state) {
    auto& lib = library();
    if (!lib.ok) return state.SkipWithError("no phone photos in tests/fixtures/phone-photos");
    auto docs = lib.home.documents();
    auto zip = docs / "Lumadoc.zip";
    auto seven = lib.home.path() / "tmp" / "seven.zip";
    foundation::files::createDirectories(seven.parent_path());
    // 7-Zip archives the same data: Data.txt and the two trees.
    foundation::files::atomicWrite(docs / "Data.txt", lib.text);
    const std::string cmd = "cd '" + docs.string() + "' && 7z a -tzip -mx0 -mem=AES256 -p" +
                            *VQBackupArchive::archivePassword() + " '" + seven.string() +
                            "' Data.txt Documents Folders > /dev/null";
    double ours = 0, theirs = 0;
    std::uint64_t peak = 0;
    std::uint64_t sevenBytes = 0;
    static int round = 0;
    for (auto _ : state) {
        auto runOurs = [&] {
            foundation::files::removeAll(zip);
            settleWrites();
            PeakDisk disk(docs);
            auto start = std::chrono::steady_clock::now();
            bool ok = VQBackupArchive::backupData(lib.text);
            ours = seconds(start);
            peak = std::max(peak, disk.finish());
            if (!ok) state.SkipWithError("backup failed");
            // Each side's archive goes once it is timed (ours becomes the
            // restore's), so neither side writes beside the other's.
            std::error_code ec;
            fs::rename(zip, spareArchive(), ec);
        };
        auto runSeven = [&] {
            foundation::files::removeAll(seven);
            theirs = timeCommand(cmd, state);
            sevenBytes = foundation::files::fileSize(seven).value_or(0);
            foundation::files::removeAll(seven);
        };
        if (round++ % 2) runOurs(), runSeven();
        else runSeven(), runOurs();
        state.SetIterationTime(ours);
    }
    state.counters["7z_archive_MB"] = double(sevenBytes) / (1 << 20);
    foundation::files::removeAll(seven);
    foundation::files::removeAll(docs / "Data.txt");
    describe(state, ours, theirs, peak);
}

void BM_RestoreBeside7zExtract(benchmark::State& state) {
    auto& lib = library();
    if (!lib.ok || !foundation::files::exists(spareArchive())) return state.SkipWithError("no archive");
    auto zip = lib.home.documents() / "Lumadoc.zip";
    auto out = lib.home.path() / "tmp" / "seven-out";
    const std::string cmd = "7z x -y -p" + *VQBackupArchive::archivePassword() + " -o'" + out.string() + "' '" +
                            spareArchive().string() + "' > /dev/null";
    double ours = 0, theirs = 0;
    std::uint64_t peak = 0;
    static int round = 0;
    for (auto _ : state) {
        auto runOurs = [&] {
            // The archive as a second name of the spare one, as 7-Zip reads
            // it where it lies: a copy would leave a gigabyte of fresh dirty
            // pages for the restore's writes to wait behind.
            std::error_code ec;
            fs::remove(zip, ec);
            fs::create_hard_link(spareArchive(), zip, ec);
            if (ec) fs::copy_file(spareArchive(), zip, fs::copy_options::overwrite_existing, ec);
            settleWrites();
            PeakDisk disk(lib.home.documents());
            auto start = std::chrono::steady_clock::now();
            bool ok = VQBackupArchive::restoreData();
            ours = seconds(start);
            peak = std::max(peak, disk.finish());
            if (!ok) state.SkipWithError("restore failed");
            // The replaced trees are deleted on a background queue: let it finish.
            foundation::files::removeAll(foundation::AppPaths::tmp());
        };
        auto runSeven = [&] {
            foundation::files::removeAll(out);
            theirs = timeCommand(cmd, state);
            foundation::files::removeAll(out);
        };
        if (round++ % 2) runOurs(), runSeven();
        else runSeven(), runOurs();
        state.SetIterationTime(ours);
    }
    describe(state, ours, theirs, peak);
}

}  // namespace

// The restore reads the archive the backup made; 7-Zip extracts that same archive.
BENCHMARK(BM_BackupBeside7z)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RestoreBeside7zExtract)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
