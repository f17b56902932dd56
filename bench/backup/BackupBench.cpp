// Backing up and restoring a library of 500 pages (about 1 GB of page files;
// LUMADOC_BENCH_BACKUP_MB changes the total), side by side with
// `7z a -tzip -mem=AES256` and `7z x` on the same tree. Counters: the
// archive's size, the peak extra disk the operation used in the home, and
// the time as a multiple of 7-Zip's in the same run (x_7z).
// Goals: backup x_7z <= 0.5, restore x_7z <= 1.0, peak extra disk no more
// than the archive's size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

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

constexpr int kDocs = 50, kPagesPerDoc = 10;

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

// One home with the library, made once for the whole run.
struct Library {
    testsupport::TempHome home;
    std::string text;
    std::uint64_t bytes = 0;

    Library() {
        foundation::RunLoop::main().bindToCurrentThread();
        DataManager::resetSharedInstance();
        const char* mb = std::getenv("LUMADOC_BENCH_BACKUP_MB");
        std::uint64_t total = std::uint64_t(mb ? std::atoll(mb) : 1024) << 20;
        // A page and its original: JPEG data does not compress, nor does this.
        std::size_t fileSize = std::size_t(total / (kDocs * kPagesPerDoc * 2));
        std::mt19937_64 rng(7);
        std::vector<std::uint8_t> data(fileSize);
        auto dm = DataManager::shareInstance();
        auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
        folder->setFolderPk(VQUserClass::getUniqueUUID());
        folder->setName("Bench");
        folder->setIsSave(true);
        dm->save();
        for (int d = 0; d < kDocs; ++d) {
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
                for (auto& b : data) b = std::uint8_t(rng());
                foundation::files::atomicWrite(fs::path(dir) / name, std::span<const std::uint8_t>(data));
                for (auto& b : data) b = std::uint8_t(rng());
                foundation::files::atomicWrite(fs::path(dir) / (".original_" + name), std::span<const std::uint8_t>(data));
                auto f = std::dynamic_pointer_cast<VqFile>(dm->insertObjectByTableName("VqFile"));
                f->setFilePk(VQUserClass::getUniqueUUID());
                f->setFileFk(doc->docPk());
                f->setFile_doc(doc);
                f->setName(name);
                f->setFileOriginImageName(".original_" + name);
                f->setFileOrder(p);
                f->setFileSize(double(fileSize));
                f->setIsSave(true);
            }
            dm->save();
        }
        text = *VQBackupText::dataText();
        bytes = treeSize(home.documents());
    }
};

Library& library() {
    static Library lib;
    return lib;
}

fs::path spareArchive() { return library().home.path() / "spare.zip"; }

// 7-Zip's times of this run, for the ratios.
double seven_archive_s = 0, seven_extract_s = 0;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Backup(benchmark::State& state) {
    auto& lib = library();
    std::uint64_t peak = 0;
    for (auto _ : state) {
        PeakDisk disk(lib.home.documents());
        auto start = std::chrono::steady_clock::now();
        bool ok = VQBackupArchive::backupData(lib.text);
        if (seven_archive_s > 0) state.counters["x_7z"] = seconds(start) / seven_archive_s;
        peak = std::max(peak, disk.finish());
        if (!ok) state.SkipWithError("backup failed");
    }
    auto zip = lib.home.documents() / "Lumadoc.zip";
    state.counters["archive_MB"] = double(*foundation::files::fileSize(zip)) / (1 << 20);
    state.counters["library_MB"] = double(lib.bytes) / (1 << 20);
    state.counters["peak_extra_MB"] = double(peak) / (1 << 20);
    std::error_code ec;
    fs::copy_file(zip, spareArchive(), fs::copy_options::overwrite_existing, ec);
}

void BM_7zArchive(benchmark::State& state) {
    auto& lib = library();
    auto docs = lib.home.documents();
    auto out = lib.home.path() / "tmp" / "seven.zip";
    foundation::files::atomicWrite(docs / "Data.txt", lib.text);
    std::string cmd = "cd '" + docs.string() + "' && 7z a -tzip -mem=AES256 -p" +
                      *VQBackupArchive::archivePassword() + " '" + out.string() +
                      "' Data.txt Documents Folders > /dev/null";
    for (auto _ : state) {
        foundation::files::removeAll(out);
        auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("7z failed");
        seven_archive_s = seconds(start);
    }
    state.counters["archive_MB"] = double(*foundation::files::fileSize(out)) / (1 << 20);
    foundation::files::removeAll(docs / "Data.txt");
}

void BM_Restore(benchmark::State& state) {
    auto& lib = library();
    auto zip = lib.home.documents() / "Lumadoc.zip";
    std::uint64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::copy_file(spareArchive(), zip, fs::copy_options::overwrite_existing, ec);
        PeakDisk disk(lib.home.documents());
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        bool ok = VQBackupArchive::restoreData();
        if (seven_extract_s > 0) state.counters["x_7z"] = seconds(start) / seven_extract_s;
        state.PauseTiming();
        peak = std::max(peak, disk.finish());
        state.ResumeTiming();
        if (!ok) state.SkipWithError("restore failed");
    }
    state.counters["archive_MB"] = double(*foundation::files::fileSize(spareArchive())) / (1 << 20);
    state.counters["library_MB"] = double(lib.bytes) / (1 << 20);
    state.counters["peak_extra_MB"] = double(peak) / (1 << 20);
}

void BM_7zExtract(benchmark::State& state) {
    auto& lib = library();
    auto out = lib.home.path() / "tmp" / "seven-out";
    std::string cmd = "7z x -y -p" + *VQBackupArchive::archivePassword() + " -o'" + out.string() + "' '" +
                      spareArchive().string() + "' > /dev/null";
    for (auto _ : state) {
        foundation::files::removeAll(out);
        auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("7z failed");
        seven_extract_s = seconds(start);
    }
    foundation::files::removeAll(out);
}

}  // namespace

// The peers first, so each of ours can give its ratio. The restore reads
// the archive the backup made; 7-Zip extracts that same archive.
BENCHMARK(BM_7zArchive)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Backup)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_7zExtract)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Restore)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
