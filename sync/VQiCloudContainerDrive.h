#pragma once
// The iCloud Drive hooks of the file store, answering only whether the
// container is reachable: GetiCloudFileByName gives the app's folder
// "Lumadoc" in the container (with the name appended) while the container
// folder is there, nothing otherwise.
//
// PLACEHOLDER for the mirror: no page is copied to or from the container,
// and the mirror's "Folders" and "Documents" roots stay unavailable until
// the sync work builds them.
#include "store/VQiCloudDrive.h"

class VQiCloudContainerDrive : public VQiCloudDrive {
public:
    std::optional<std::string> GetiCloudFileByName(const std::string& name) override;
};
