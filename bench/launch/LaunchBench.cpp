// Launch of the real program on a library of 1,000, 10,000 and 50,000 documents
// of 3 pages: from the start of the process to the first drawn frame of All
// Scans (the headless run's screenshot file appearing after the tap on the
// tab). The process is started by posix_spawn; its exit is not timed.
//
// Goal: <= 300 ms at 10,000 documents (527 ms before, 125 ms at 1,000), and
// at 50,000 documents and 5,000 folders no more than three times that.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kWork = fs::temp_directory_path() / "lumadoc-bench-launch";

pid_t spawn(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool finished(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The seeded home of 1,000 documents, made once and kept between runs (the
// seeding takes far longer than the launches).
fs::path seededHome() {
    const fs::path home = kWork / "home-1000x3";
    const fs::path stamp = home / "seeded";
    if (fs::exists(stamp)) return home;
    std::error_code ec;
    fs::remove_all(home, ec);
    std::vector<std::string> args{SEED_LIBRARY_BINARY, "--home", home.string()};
    for (int i = 0; i < 1000; ++i) {
        args.push_back("--days-ago");
        args.push_back(std::to_string(i % 400));
        args.push_back("--doc");
        args.push_back("Document " + std::to_string(i) + ":3" + (i % 25 == 0 ? ":star" : ""));
    }
    if (!finished(spawn(args))) return {};
    std::ofstream(stamp) << "1000 documents of 3 pages\n";
    return home;
}

bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// 10,000 or 50,000 documents: the 1,000 seeded ones and 9 or 49 copies of
// each (seeding them one by one would take hours); the 50,000 also with
// 5,000 folders (500, each with nine folders inside), seeded. A copy's key is the original's with its
// first eight digits replaced by the copy's number, so keys stay unique; its
// directory holds hard links to the original's files.
fs::path copiedHome(int thousands) {
    const fs::path home = kWork / ("home-" + std::to_string(thousands) + "000x3");
    const fs::path stamp = home / "seeded";
    std::error_code seeded;
    if (fs::exists(stamp, seeded)) return home;
    const fs::path base = seededHome();
    if (base.empty()) return {};
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::copy(base, home, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec) return {};
    fs::remove(home / "seeded", ec);
    // The store is written, not linked: copied over its link.
    for (const char* name : {"Lumadoc.sqlite", "Lumadoc.sqlite-wal", "Lumadoc.sqlite-shm"}) {
        const fs::path linked = home / "Documents" / name;
        if (!fs::exists(linked, ec)) continue;
        fs::remove(linked, ec);
        fs::copy_file(base / "Documents" / name, linked, ec);
        if (ec) return {};
    }
    sqlite3* db = nullptr;
    if (sqlite3_open((home / "Documents" / "Lumadoc.sqlite").c_str(), &db) != SQLITE_OK) return {};
    const std::string docColumns =
        "createDate, docFk, docOther1, docOther2, docOther3, docOther4, docOther5, docPk, isDelete, isSave, isStar, "
        "modifyDate, name, userID, doc_folder";
    const std::string fileColumns =
        "createDate, fileCropImageName, fileFk, fileOrder, fileOriginImageName, fileOther1, fileOther2, fileOther3, "
        "fileOther4, fileOther5, filePk, filePlaceholderName, fileSize, fileType, isCover, isDelete, isSave, "
        "modifyDate, name, userID, file_doc";
    bool ok = exec(db, "BEGIN") && exec(db, "CREATE TEMP TABLE original AS SELECT Z_PK, docPk FROM VqDoc");
    for (int k = 1; ok && k < thousands; ++k) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "'%08X'", k);
        const std::string p = prefix;
        ok = exec(db, "INSERT INTO VqDoc (" + docColumns + ") SELECT createDate, docFk, docOther1, docOther2, docOther3, "
                          "docOther4, docOther5, " + p + " || substr(docPk, 9), isDelete, isSave, isStar, modifyDate, "
                          "name || ' (" + std::to_string(k) + ")', userID, doc_folder FROM VqDoc WHERE docPk IN "
                          "(SELECT docPk FROM original)") &&
             exec(db, "INSERT INTO VqFile (" + fileColumns + ") SELECT f.createDate, f.fileCropImageName, " + p +
                          " || substr(f.fileFk, 9), f.fileOrder, f.fileOriginImageName, f.fileOther1, f.fileOther2, "
                          "f.fileOther3, f.fileOther4, f.fileOther5, " + p + " || substr(f.filePk, 9), "
                          "f.filePlaceholderName, f.fileSize, f.fileType, f.isCover, f.isDelete, f.isSave, "
                          "f.modifyDate, f.name, f.userID, copy.Z_PK FROM VqFile f JOIN original o ON f.file_doc = o.Z_PK "
                          "JOIN VqDoc copy ON copy.docPk = " + p + " || substr(o.docPk, 9)");
        if (!ok) break;
        for (const auto& entry : fs::directory_iterator(base / "Documents" / "Documents", ec)) {
            const std::string key = entry.path().filename().string();
            if (key.size() < 9) continue;
            const fs::path copy = home / "Documents" / "Documents" / (p.substr(1, 8) + key.substr(8));
            fs::copy(entry.path(), copy, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
            if (ec) ok = false;
        }
    }
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    if (!ok) return {};
    if (thousands >= 50) {
        std::vector<std::string> args{SEED_LIBRARY_BINARY, "--home", home.string()};
        for (int i = 0; i < 500; ++i) {
            const std::string parent = "Folder " + std::to_string(i);
            args.push_back("--folder");
            args.push_back(parent);
            for (int j = 0; j < 9; ++j) {
                args.push_back("--folder");
                args.push_back("Inside " + std::to_string(i) + "." + std::to_string(j) + "@" + parent);
            }
        }
        if (!finished(spawn(args))) return {};
    }
    std::ofstream(stamp) << thousands << ",000 documents of 3 pages (1,000 seeded, copies of each)\n";
    return home;
}

void BM_LaunchToAllScans(benchmark::State& state) {
    if (!std::getenv("LUMADOC_BUNDLE")) setenv("LUMADOC_BUNDLE", LUMADOC_SOURCE_DIR "/resources", 1);
    const fs::path home = state.range(0) > 1000 ? copiedHome(int(state.range(0) / 1000)) : seededHome();
    if (home.empty()) {
        state.SkipWithError("the library could not be seeded");
        return;
    }
    const fs::path shot = kWork / "allscans.png";
    const fs::path script = kWork / "launch.txt";
    std::ofstream(script) << "tap \"All Scans\"\nscreenshot " << shot.string() << "\n";
    const std::vector<std::string> args{LUMADOC_BINARY, "--home", home.string(), "--device", "iphone",
                                        "--headless", "--script", script.string()};
    // One launch first, so later ones are the same version launched again.
    if (!finished(spawn(args))) {
        state.SkipWithError("lumadoc failed on the seeded home");
        return;
    }
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(shot, ec);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = spawn(args);
        if (pid <= 0) {
            state.SkipWithError("lumadoc could not be started");
            return;
        }
        struct stat st {};
        int status = 0;
        while (stat(shot.c_str(), &st) != 0) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                state.SkipWithError("lumadoc ended before drawing All Scans");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto drawn = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
        if (!finished(pid)) {
            state.SkipWithError("lumadoc failed");
            return;
        }
    }
}
BENCHMARK(BM_LaunchToAllScans)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
