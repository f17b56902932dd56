#pragma once
// A document: a named set of pages in a folder (or at the top level). Its
// pages live in the directory named by its key, `docAbsolutePath`.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coreimage/Image.h"

class VqFolder;
class VqFile;

class VqDoc : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "VqDoc";
    explicit VqDoc(coredata::ObjectKey key) : ManagedObject(key) {}
    static coredata::FetchRequest fetchRequest() { return {kEntityName, nullptr, {}}; }

    std::string docPk() const { return stringForKey("docPk"); }
    void setDocPk(std::string v) { setStringForKey("docPk", std::move(v)); }
    std::string docFk() const { return stringForKey("docFk"); }
    void setDocFk(std::string v) { setStringForKey("docFk", std::move(v)); }
    std::string name() const { return stringForKey("name"); }
    void setName(std::string v) { setStringForKey("name", std::move(v)); }
    std::optional<foundation::Date> createDate() const { return dateForKey("createDate"); }
    void setCreateDate(std::optional<foundation::Date> v) { setDateForKey("createDate", v); }
    std::optional<foundation::Date> modifyDate() const { return dateForKey("modifyDate"); }
    void setModifyDate(std::optional<foundation::Date> v) { setDateForKey("modifyDate", v); }
    bool isSave() const { return boolForKey("isSave"); }
    void setIsSave(bool v) { setBoolForKey("isSave", v); }
    bool isStar() const { return boolForKey("isStar"); }
    // A star given or taken stamps modifyDate: the iCloud merge carries a row by its date.
    void setIsStar(bool v);
    std::string isDelete() const { return stringForKey("isDelete"); }
    void setIsDelete(std::string v) { setStringForKey("isDelete", std::move(v)); }
    std::string userID() const { return stringForKey("userID"); }
    void setUserID(std::string v) { setStringForKey("userID", std::move(v)); }
    std::string docOther1() const { return stringForKey("docOther1"); }
    void setDocOther1(std::string v) { setStringForKey("docOther1", std::move(v)); }
    std::string docOther2() const { return stringForKey("docOther2"); }
    void setDocOther2(std::string v) { setStringForKey("docOther2", std::move(v)); }
    std::string docOther3() const { return stringForKey("docOther3"); }
    void setDocOther3(std::string v) { setStringForKey("docOther3", std::move(v)); }
    std::string docOther4() const { return stringForKey("docOther4"); }
    void setDocOther4(std::string v) { setStringForKey("docOther4", std::move(v)); }
    std::string docOther5() const { return stringForKey("docOther5"); }
    void setDocOther5(std::string v) { setStringForKey("docOther5", std::move(v)); }

    // The folder (none at the top level) and every page row, saved or not,
    // in row order. Setting a folder of another store is refused (false).
    std::shared_ptr<VqFolder> doc_folder() const;
    bool setDoc_folder(const std::shared_ptr<VqFolder>& folder);
    std::vector<std::shared_ptr<VqFile>> doc_file() const;

    // The page directory: <folder's folderPath or DocumentPath>/<docPk>; ""
    // when the key is not a usable directory name or the folder has no path.
    std::string docAbsolutePath() const;
    // The directory of versions before 2.1: the same base with the name.
    std::string docPath() const;
    // The pages to show: saved and not tombstoned, by `fileOrder` (row order on ties).
    std::vector<std::shared_ptr<VqFile>> files() const;
    // The cover page, repairing the marks: with several covers the lowest
    // `fileOrder` (then key) keeps the mark, with none the lowest page gets
    // it; the store is saved after each change. Nothing without pages.
    std::shared_ptr<VqFile> coverFile();
    // Total `fileSize` of all pages: "%.2f K" of bytes / 1000, or "%.2f M"
    // of bytes / 1000000 when the first is above 1000.
    std::string docSize() const;
    // The folder's name, or "".
    std::string folderName() const;
    // The cover's image, else the lowest page's (unsaved pages count; no repair).
    coreimage::ImagePtr docImage() const;
};
