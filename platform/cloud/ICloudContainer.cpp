#include "platform/cloud/ICloudContainer.h"

#include "platform/foundation/Files.h"

namespace cloud {
namespace {
std::optional<std::filesystem::path>& configured() {
    static std::optional<std::filesystem::path> p;
    return p;
}
}  // namespace

void ICloudContainer::setContainerPath(std::optional<std::filesystem::path> path) { configured() = std::move(path); }

const std::optional<std::filesystem::path>& ICloudContainer::configuredPath() { return configured(); }

std::optional<std::filesystem::path> ICloudContainer::containerURL() {
    const auto& p = configured();
    if (!p || p->empty() || !foundation::files::isDirectory(*p)) return std::nullopt;
    return p;
}

}  // namespace cloud
