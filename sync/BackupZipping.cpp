#include "sync/BackupZipping.h"

#include <mutex>

#include "platform/foundation/Files.h"
#include "platform/foundation/Threads.h"
#include "platform/foundation/WorkerPool.h"

namespace backupzipping {
namespace {

namespace files = foundation::files;

struct State {
    std::mutex mutex;
    bool stopped = false;
    std::filesystem::path zipping;  // the archive being zipped, if any
};

State& state() {
    static auto* s = new State();
    return *s;
}

foundation::WorkerPool& pool() {
    static auto* p = new foundation::WorkerPool("backup", 1, foundation::kUtilityNiceness, foundation::Work::Unconfirmed);
    return *p;
}

bool stopped() {
    std::lock_guard lock(state().mutex);
    return state().stopped;
}

}  // namespace

std::filesystem::path partialOf(const std::filesystem::path& archive) {
    auto part = archive;
    part += ".part";
    return part;
}

void start(const std::filesystem::path& archive, std::function<void(const Stopped& stopped)> zip) {
    pool().async([archive, zip = std::move(zip)] {
        {
            std::lock_guard lock(state().mutex);
            if (state().stopped) return;
            state().zipping = archive;
        }
        zip(stopped);
        std::lock_guard lock(state().mutex);
        state().zipping.clear();
    });
}

int stopForExit() {
    std::filesystem::path zipping;
    {
        std::lock_guard lock(state().mutex);
        state().stopped = true;
        zipping = state().zipping;
    }
    const int count = pool().abandon();
    // The writer removes its file when it sees the stop, but the process
    // may end first. (One made in the moment between the writer's last look
    // and this goes at the next launch.)
    if (!zipping.empty()) files::removeAll(partialOf(zipping));
    return count;
}

void removeLeftOver(const std::filesystem::path& archive) { files::removeAll(partialOf(archive)); }

}  // namespace backupzipping
