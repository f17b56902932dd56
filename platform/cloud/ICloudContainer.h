#pragma once
// The app's iCloud container: a folder given at start (--icloud DIR). With
// none, or when the folder is not there, iCloud is unavailable (not signed
// in, or iCloud Drive off).
#include <filesystem>
#include <optional>

namespace cloud {

class ICloudContainer {
public:
    // nullopt: no container.
    static void setContainerPath(std::optional<std::filesystem::path> path);
    static const std::optional<std::filesystem::path>& configuredPath();
    // The container folder when it is reachable now.
    static std::optional<std::filesystem::path> containerURL();
};

}  // namespace cloud
