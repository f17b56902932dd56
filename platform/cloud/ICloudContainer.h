#pragma once
// The app's iCloud container: a folder given at start (--icloud DIR). With
// none, or when the folder is not there, iCloud is unavailable (not signed
// in, or iCloud Drive off).
//
// Reading the container and writing into it are told apart: everything that
// writes there (the journals of the mirrored store, the page files and
// folders of the iCloud Drive copy) takes its folder from writableURL, which
// the app's write rule opens only while the user lets the library leave the
// device. With no rule installed nothing is written.
#include <filesystem>
#include <functional>
#include <optional>

namespace cloud {

class ICloudContainer {
public:
    // nullopt: no container.
    static void setContainerPath(std::optional<std::filesystem::path> path);
    static const std::optional<std::filesystem::path>& configuredPath();
    // The container folder when it is reachable now (for reading, and for
    // telling whether iCloud is available).
    static std::optional<std::filesystem::path> containerURL();

    // Whether the app lets anything be written into the container now; asked
    // afresh at every write, on any thread. nullptr: nothing may be written.
    static void setWriteRule(std::function<bool()> rule);
    static bool writesAllowed();
    // The container folder when it is reachable and may be written now.
    static std::optional<std::filesystem::path> writableURL();
};

}  // namespace cloud
