/*
 * Sets up the process-wide state that a screen benchmark needs, fills a temporary home through the
 * seeding tool, and times screens from opening to the first drawn frame. Seeding happens once per
 * home name in a process, and the requested document is then looked up by name in the shared
 * store.
 */
#include "bench/support/SeededHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"
#include "scripts/tools/SeedLibrary.h"
#include "store/DataManager.h"
#include "store/VqDoc.h"

namespace benchfixtures {

std::shared_ptr<VqDoc> seededDocument(const std::string& homeName, const std::vector<std::pair<std::string, int>>& docs,
                                      const std::string& name, const std::filesystem::path& photos) {
    static std::set<std::string> seeded;
    // For a home already seeded, the document list and photos passed in are ignored.
    if (!seeded.count(homeName)) {
        seeded.insert(homeName);
        foundation::RunLoop::main().bindToCurrentThread();
        if (!std::getenv("LUMADOC_BUNDLE")) foundation::Bundle::setMainPath(LUMADOC_SOURCE_DIR "/resources");
        foundation::Environment::setPreferredLanguages({"en-US"});
        uikit::DeviceProfile::setCurrent(uikit::DeviceProfile::iphone());
        auto dir = std::filesystem::temp_directory_path() / homeName;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        foundation::AppPaths::setHome(dir);
        // The home is emptied and set before the shared store is dropped, so that the store made
        // next starts on the new home.
        DataManager::resetSharedInstance();
        seedtool::Options o;
        o.home = dir;
        if (!photos.empty()) o.photos = photos;
        for (auto& [docName, pages] : docs) o.steps.push_back({seedtool::Step::Kind::Doc, docName, "", pages, false, 0});
        std::ostringstream quiet;
        seedtool::run(o, quiet, quiet);
    }
    if (auto rows = DataManager::shareInstance()->dataArrayFromTableName("VqDoc"))
        for (auto& d : *rows)
            if (auto v = std::dynamic_pointer_cast<VqDoc>(d); v && v->name() == name) return v;
    return nullptr;
}

void timeFirstFrame(benchmark::State& state, const std::function<std::shared_ptr<uikit::Window>()>& open) {
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    for (auto _ : state) {
        auto window = open();
        renderer.renderInto(canvas, *window);
        benchmark::DoNotOptimize(canvas.data());
        state.PauseTiming();
        // Dropping the root controller and draining the queued work while the timer is stopped
        // keeps one screen's leftovers out of the next measurement.
        window->setRootViewController(nullptr);
        foundation::drainForTests();
        state.ResumeTiming();
    }
}

}  // namespace benchfixtures
