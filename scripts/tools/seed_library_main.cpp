// seed-library: writes a test library into an app home (see SeedLibrary.h).
#include <cstdio>
#include <iostream>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/HomeLock.h"
#include "platform/foundation/Log.h"
#include "scripts/tools/SeedLibrary.h"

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
    // It writes through the store: never beside a running copy of the app.
    if (foundation::HomeLock::refusal(options->home, "seed-library")) return 3;
    foundation::AppPaths::setHome(options->home);
    foundation::logToFile(foundation::AppPaths::logFile());
    return seedtool::run(*options, std::cout) ? 0 : 1;
}
