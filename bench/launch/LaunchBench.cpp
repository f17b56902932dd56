// Launch of the real program on a library of 1,000 documents of 3 pages:
// from the start of the process to the first drawn frame of All Scans (the
// headless run's screenshot file appearing after the tap on the tab). The
// process is started by posix_spawn; its exit is not timed.
#include <benchmark/benchmark.h>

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

// The seeded home, made once and kept between runs (the seeding takes far
// longer than the launches).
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

void BM_LaunchToAllScans(benchmark::State& state) {
    if (!std::getenv("LUMADOC_BUNDLE")) setenv("LUMADOC_BUNDLE", LUMADOC_SOURCE_DIR "/resources", 1);
    const fs::path home = seededHome();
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
BENCHMARK(BM_LaunchToAllScans)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
