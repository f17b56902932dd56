// seed-library: writes a test library into an app home (see SeedLibrary.h).
#include <cstdio>
#include <iostream>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FolderArgument.h"
#include "platform/foundation/HomeLock.h"
#include "platform/foundation/Log.h"
#include "scripts/tools/SeedLibrary.h"
#include "store/DataManager.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = seedtool::parse(args, &error);
    if (!options) {
        std::fprintf(stderr, "seed-library: %s\n%s", error.c_str(), seedtool::kUsage);
        return 2;
    }
    if (options->help) {
        std::printf("%s", seedtool::kUsage);
        return 0;
    }
    // Every folder a step names is found before anything is written: in a
    // home without a library, only among the run's own --folder steps.
    auto refuse = [](const std::string& missing) {
        std::fprintf(stderr, "seed-library: %s\n", missing.c_str());
        return 2;
    };
    if (!DataManager::holdsLibrary(options->home))
        if (auto missing = seedtool::missingFolder(*options, [](const std::string&) { return false; }))
            return refuse(*missing);
    // The home is a folder it can write in, or one made now.
    if (auto problem = foundation::prepareFolder("--home", options->home, foundation::FolderUse::Write))
        return refuse(*problem);
    // It writes through the store: never beside a running copy of the app.
    if (foundation::HomeLock::refusal(options->home, "seed-library")) return 3;
    foundation::AppPaths::setHome(options->home);
    foundation::logToFile(foundation::AppPaths::logFile());
    if (auto missing = seedtool::missingFolder(*options, seedtool::storedFolder)) return refuse(*missing);
    return seedtool::run(*options, std::cout, std::cerr) ? 0 : 1;
}
