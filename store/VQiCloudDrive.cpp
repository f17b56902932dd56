#include "store/VQiCloudDrive.h"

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
