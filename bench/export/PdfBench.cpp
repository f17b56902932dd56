// A PDF of 100 camera pages (the fixture photos enlarged to 12 MP JPEGs) at A4:
// Original against img2pdf on the same page files, timed side by side in one
// run, and the file sizes of Original, Medium and Small. Needs img2pdf on
// the PATH.
#include <benchmark/benchmark.h>

#include "bench/support/FixturePhotos.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "export/VQPublicPDF.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "tests/support/TempHome.h"

// Handed to posix_spawnp below, so the child process runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 100;

// Members are destroyed in reverse order, so the document is released before the temporary home
// that holds the enlarged photos.
struct Library {
    testsupport::TempHome home;
    std::shared_ptr<VqDoc> doc;
    std::vector<std::string> pageFiles;  // in page order
    std::uintmax_t originalSize = 0;
};

// Built once: the photos enlarged to 3000 x 4000, saved as the pages of one document.
Library* library() {
    // The lambda runs on the first call only and its result is kept, null included: with no
    // photos, or when a page cannot be copied, each later call returns null too. Both benchmarks
    // therefore test the pointer before using it.
    static std::unique_ptr<Library> lib = []() -> std::unique_ptr<Library> {
        const std::vector<fs::path> photos = benchfixtures::phonePhotos();
        if (photos.empty()) return nullptr;

        auto lib = std::make_unique<Library>();
        // The temporary home already exists here. The shared store instance is dropped before it
        // is fetched again, so the rows below go into a fresh instance and not into one left by
        // another benchmark.
        foundation::RunLoop::main().bindToCurrentThread();
        DataManager::resetSharedInstance();
        VQUserDefaults::SaveData(foundation::Value("BENCH"), "MUUIDStr");
        auto dm = DataManager::shareInstance();
        lib->doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        lib->doc->setDocPk(VQUserClass::getUniqueUUID());
        lib->doc->setName("Camera pages");
        lib->doc->setIsSave(true);
        dm->save();

        // Each photo is enlarged and encoded once; the pages are then copied from these files.
        std::vector<std::string> big;
        for (size_t i = 0; i < photos.size(); ++i) {
            cv::Mat m = benchfixtures::photoAt(photos[i].filename().string(), {3000, 4000});
            std::string path = (lib->home.path() / ("photo" + std::to_string(i) + ".jpg")).string();
            cv::imwrite(path, m, {cv::IMWRITE_JPEG_QUALITY, 92});
            big.push_back(path);
        }
        for (int p = 1; p <= kPages; ++p) {
            // Pages are numbered from 1 and take the photos in turn: with 3 photos, pages 1, 2, 3
            // and 4 come from photos 0, 1, 2 and 0.
            auto page = VQUserClass::copyFileWithFolder(nullptr, big[(p - 1) % big.size()], lib->doc, "", "", p);
            if (!page) return nullptr;
            page->setFilePk(VQUserClass::getUniqueUUID());
            page->setFileFk(lib->doc->docPk());
            page->setFile_doc(lib->doc);
            page->setIsSave(true);
        }
        dm->save();
        // The paths are read back from the document's own pages, so img2pdf gets the same files
        // that our export works from.
        for (auto& f : lib->doc->files()) {
            lib->pageFiles.push_back(f->fileImagePath());
            lib->originalSize += *foundation::files::fileSize(f->fileImagePath());
        }
        return lib;
    }();
    return lib.get();
}

// CPU seconds of every thread of this process so far.
double processCpu(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    // User and system time are added, whole seconds and microseconds apart: 1.7 s user and 0.5 s
    // system give 1 + 1,200,000 / 1e6 = 2.2. With RUSAGE_CHILDREN, a child counts only once it has
    // ended and been waited for.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs the tool and blocks until it ends. True only if it started, exited normally and returned 0;
// death by a signal counts as failure.
bool img2pdf(const std::vector<std::string>& pages, const std::string& out) {
    std::vector<std::string> args = {"img2pdf", "--pagesize", "A4", "-o", out};
    args.insert(args.end(), pages.begin(), pages.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay alive and unchanged until
    // the spawn. That is why the page paths are appended first.
    for (auto& a : args) argv.push_back(a.data());
    // The argument array must end in a null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "img2pdf", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // Waiting also adds the child's CPU time to RUSAGE_CHILDREN, which the benchmark reads right
    // after this call.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each iteration writes our PDF and then img2pdf's, so both meet much the same machine load. Only
// our time is reported as the benchmark's time; the other side appears in the counters.
void BM_PdfOriginalBesideImg2pdf(benchmark::State& state) {
    Library* lib = library();
    if (!lib) {
        state.SkipWithError("no phone photos in tests/fixtures/phone-photos");
        return;
    }
    std::string peerOut = (lib->home.path() / "img2pdf.pdf").string();
    double ours = 0, peer = 0;
    std::uintmax_t ourSize = 0, peerSize = 0;
    double ourCpu = 0, peerCpu = 0;
    for (auto _ : state) {
        const double c0 = processCpu(), p0 = processCpu(RUSAGE_CHILDREN);
        auto t0 = std::chrono::steady_clock::now();
        std::string path = VQPublicPDF::DocChangeToPdfWithName("", lib->doc, 1, 0);
        auto t1 = std::chrono::steady_clock::now();
        // Read before img2pdf is started, so that launching it is not charged to our export.
        ourCpu += processCpu() - c0;
        // An empty path means our export failed, and then img2pdf is not run at all.
        if (path.empty() || !img2pdf(lib->pageFiles, peerOut)) {
            state.SkipWithError("a PDF was not written");
            return;
        }
        auto t2 = std::chrono::steady_clock::now();
        peerCpu += processCpu(RUSAGE_CHILDREN) - p0;
        // UseManualTime below makes this value the iteration's time; without it the img2pdf run
        // would be counted as well.
        state.SetIterationTime(seconds(t0, t1));
        ours += seconds(t0, t1);
        peer += seconds(t1, t2);
        ourSize = *foundation::files::fileSize(path);
        peerSize = *foundation::files::fileSize(peerOut);
        // Both files go after their sizes are read, so the next iteration writes them anew.
        foundation::files::removeFile(path);
        foundation::files::removeFile(peerOut);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["img2pdf_s"] = peer / n;
    state.counters["all_threads_cpu_s"] = ourCpu / n;
    state.counters["img2pdf_cpu_s"] = peerCpu / n;
    // A ratio of the summed times, below 1 when our export is faster: 6 s against 12 s gives 0.5.
    state.counters["time_ratio"] = ours / peer;
    state.counters["size_MB"] = static_cast<double>(ourSize) / 1e6;
    state.counters["img2pdf_MB"] = static_cast<double>(peerSize) / 1e6;
    state.counters["size_ratio"] = static_cast<double>(ourSize) / static_cast<double>(peerSize);
}
BENCHMARK(BM_PdfOriginalBesideImg2pdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Medium (1) and Small (2): each page decoded straight to its reduced size,
// compressed and embedded as it is, one thread per core. Goal: at most 4 s
// per 100 pages.
void BM_PdfCompressed(benchmark::State& state) {
    Library* lib = library();
    if (!lib) {
        state.SkipWithError("no phone photos in tests/fixtures/phone-photos");
        return;
    }
    std::uintmax_t size = 0, original = 0;
    // The Original PDF (last argument 0) is written once, outside the timed loop, only to give the
    // size the compressed ones are compared with.
    std::string path = VQPublicPDF::DocChangeToPdfWithName("", lib->doc, 1, 0);
    original = *foundation::files::fileSize(path);
    foundation::files::removeFile(path);
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpu();
        path = VQPublicPDF::DocChangeToPdfWithName("", lib->doc, 1, static_cast<std::uint64_t>(state.range(0)));
        cpu += processCpu() - before;
        size = *foundation::files::fileSize(path);
        foundation::files::removeFile(path);
    }
    // Every thread's CPU: on a loaded machine the wall time says little.
    state.counters["all_threads_cpu_s"] = cpu / double(state.iterations());
    state.counters["size_MB"] = static_cast<double>(size) / 1e6;
    state.counters["original_MB"] = static_cast<double>(original) / 1e6;
    // The share of the Original's size that is left: 20 MB from 100 MB gives 0.2.
    state.counters["size_to_original"] = static_cast<double>(size) / static_cast<double>(original);
}
// One iteration exports all kPages pages, so the reported time can be held directly against the
// goal.
BENCHMARK(BM_PdfCompressed)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
