/*
 * Keeps one container path and one write rule for the process and answers from them whether the
 * container can be read or written. writableURL asks the rule first and then lets containerURL
 * check the folder on disk. Neither answer is cached, so callers should ask again before each use.
 */
#include "platform/cloud/ICloudContainer.h"

#include <mutex>

#include "platform/foundation/Files.h"

namespace cloud {
namespace {
std::optional<std::filesystem::path>& configured() {
    static std::optional<std::filesystem::path> p;
    return p;
}

struct WriteRule {
    std::mutex mutex;
    std::function<bool()> rule;
};

WriteRule& writeRule() {
    static WriteRule r;
    return r;
}
}  // namespace

void ICloudContainer::setContainerPath(std::optional<std::filesystem::path> path) { configured() = std::move(path); }

const std::optional<std::filesystem::path>& ICloudContainer::configuredPath() { return configured(); }

std::optional<std::filesystem::path> ICloudContainer::containerURL() {
    const auto& p = configured();
    if (!p || p->empty() || !foundation::files::isDirectory(*p)) return std::nullopt;
    return p;
}

void ICloudContainer::setWriteRule(std::function<bool()> rule) {
    auto& r = writeRule();
    std::lock_guard lock(r.mutex);
    r.rule = std::move(rule);
}

bool ICloudContainer::writesAllowed() {
    std::function<bool()> rule;
    {
        auto& r = writeRule();
        std::lock_guard lock(r.mutex);
        rule = r.rule;
    }
    // Runs on a copy after the lock is released, so the rule may itself call setWriteRule without
    // deadlock.
    return rule && rule();
}

std::optional<std::filesystem::path> ICloudContainer::writableURL() {
    if (!writesAllowed()) return std::nullopt;
    return containerURL();
}

}  // namespace cloud
