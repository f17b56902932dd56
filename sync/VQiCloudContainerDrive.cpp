#include "sync/VQiCloudContainerDrive.h"

#include "platform/cloud/ICloudContainer.h"
#include "platform/foundation/Files.h"

std::optional<std::string> VQiCloudContainerDrive::GetiCloudFileByName(const std::string& name) {
    auto container = cloud::ICloudContainer::containerURL();
    if (!container) return std::nullopt;
    auto folder = *container / "Lumadoc";
    if (name.empty()) return folder.string();
    auto path = foundation::files::checkedJoin(folder, name);
    if (!path) return std::nullopt;
    return path->string();
}
