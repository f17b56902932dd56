#pragma once
// A folder of the library. A child names its parent by key (`folderFk`, ""
// at the top level) and by relationship (`father_folder`); whoever moves a
// folder sets both. `isDelete` "1" marks a tombstone kept for sync: a
// folder's keeps its parent and has no name.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"

class VqDoc;

class VqFolder : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "VqFolder";
    explicit VqFolder(coredata::ObjectKey key) : ManagedObject(key) {}
    static coredata::FetchRequest fetchRequest() { return {kEntityName, nullptr, {}}; }

    std::string folderPk() const { return stringForKey("folderPk"); }
    void setFolderPk(std::string v) { setStringForKey("folderPk", std::move(v)); }
    std::string folderFk() const { return stringForKey("folderFk"); }
    void setFolderFk(std::string v) { setStringForKey("folderFk", std::move(v)); }
    std::string name() const { return stringForKey("name"); }
    void setName(std::string v) { setStringForKey("name", std::move(v)); }
    std::optional<foundation::Date> createDate() const { return dateForKey("createDate"); }
    void setCreateDate(std::optional<foundation::Date> v) { setDateForKey("createDate", v); }
    std::optional<foundation::Date> modifyDate() const { return dateForKey("modifyDate"); }
    void setModifyDate(std::optional<foundation::Date> v) { setDateForKey("modifyDate", v); }
    bool isSave() const { return boolForKey("isSave"); }
    void setIsSave(bool v) { setBoolForKey("isSave", v); }
    std::string isDelete() const { return stringForKey("isDelete"); }
    void setIsDelete(std::string v) { setStringForKey("isDelete", std::move(v)); }
    std::string userID() const { return stringForKey("userID"); }
    void setUserID(std::string v) { setStringForKey("userID", std::move(v)); }
    std::string folderOther1() const { return stringForKey("folderOther1"); }
    void setFolderOther1(std::string v) { setStringForKey("folderOther1", std::move(v)); }
    std::string folderOther2() const { return stringForKey("folderOther2"); }
    void setFolderOther2(std::string v) { setStringForKey("folderOther2", std::move(v)); }
    std::string folderOther3() const { return stringForKey("folderOther3"); }
    void setFolderOther3(std::string v) { setStringForKey("folderOther3", std::move(v)); }
    std::string folderOther4() const { return stringForKey("folderOther4"); }
    void setFolderOther4(std::string v) { setStringForKey("folderOther4", std::move(v)); }
    std::string folderOther5() const { return stringForKey("folderOther5"); }
    void setFolderOther5(std::string v) { setStringForKey("folderOther5", std::move(v)); }

    // Relationships: the parent (none at the top level), the child folders
    // that are not deleted (a deleted folder keeps its parent) and the
    // documents. Setting a parent of another store is refused (false).
    std::shared_ptr<VqFolder> father_folder() const;
    bool setFather_folder(const std::shared_ptr<VqFolder>& folder);
    std::vector<std::shared_ptr<VqFolder>> sub_folder() const;
    std::vector<std::shared_ptr<VqDoc>> folder_doc() const;

    // The folder's directory, computed from the names on every call:
    // FolderPath/<name> at the top level, else <parent's folderPath>/sub_Folder/<name>.
    // "" when the chain of parents loops.
    std::string folderPath() const;
};
