#include "store/VQiCloudDrive.h"

#include <unistd.h>

#include <filesystem>

#include "platform/foundation/Files.h"

namespace {
std::shared_ptr<VQiCloudDrive>& current() {
    static auto* drive = new std::shared_ptr<VQiCloudDrive>(std::make_shared<VQiCloudDrive>());
    return *drive;
}
}  // namespace

VQiCloudDrive& VQiCloudDrive::shared() { return *current(); }

void VQiCloudDrive::install(std::shared_ptr<VQiCloudDrive> drive) {
    current() = drive ? std::move(drive) : std::make_shared<VQiCloudDrive>();
}

void VQiCloudDrive::removeEmptyDirectoriesAbove(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return;
    const fs::path p = fs::path(path).lexically_normal();
    for (const auto& root : {shared().GetiCloudFolder(), shared().GetiCloudDocument()}) {
        if (!root || !foundation::files::isInside(*root, p)) continue;
        // rmdir removes only an empty directory: the first that holds anything ends the walk.
        for (auto dir = p.parent_path(); foundation::files::isInside(*root, dir); dir = dir.parent_path())
            if (::rmdir(dir.c_str()) != 0) break;
        return;
    }
}
