#include "library/model/VQFolderRename.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Utf8.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StopPoint.h"
#include "store/DataManager.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQiCloudDrive.h"
#include "store/VqFolder.h"

std::string VQFolderRename::capName(const std::string& typed) {
    return foundation::utf8Prefix(typed, kNameLimit);
}

std::string VQFolderRename::ReNameFolder(const std::shared_ptr<VqFolder>& folder, const std::string& typed) {
    if (!folder) return "";
    std::string name = capName(typed);
    if (name.empty() || VQString::isBlank(name)) return "";
    if (name == folder->name()) return name;
    name = VQUserClass::returnFolderNameWithFk(folder->folderFk(), name);
    std::string oldPath = folder->folderPath();
    if (!oldPath.empty() && foundation::files::exists(oldPath) &&
        !VQUserClass::ReNameWithPath(oldPath, VQUserClass::folderDirectoryName(name)))
        return "";
    // A crash here leaves the directory renamed and the row not: the launch
    // sweep finds each document's directory again by its key.
    foundation::stopPoint("folder-renamed-on-disk");
    // The iCloud Drive copy follows only a directory that moved; it is found
    // through the folder's present name, so it moves before the row changes.
    VQiCloudDrive::shared().handleFolderFromiCloud(folder, 1, foundation::Dictionary{{"modified", name}}, nullptr);
    folder->setName(name);
    // A folder whose directory went missing gets one under its new name.
    std::string newPath = folder->folderPath();
    if (!newPath.empty() && !foundation::files::exists(newPath)) VQUserClass::CreatePath(newPath);
    folder->setModifyDate(foundation::Clock::now());
    return saveOrMoveBack(oldPath, newPath) ? name : "";
}

bool VQFolderRename::saveOrMoveBack(const std::string& oldPath, const std::string& newPath) {
    if (DataManager::shareInstance()->save()) return true;
    if (!oldPath.empty() && oldPath != newPath && foundation::files::exists(newPath))
        foundation::files::renameNoReplace(newPath, oldPath);
    return false;
}
