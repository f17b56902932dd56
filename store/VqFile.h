#pragma once
// A page: an image file in its document's directory, with ".original_",
// ".placeholder_" (thumbnail) and ".crop_" siblings named in the row.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coreimage/Image.h"

class VqDoc;

class VqFile : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "VqFile";
    explicit VqFile(coredata::ObjectKey key) : ManagedObject(key) {}
    static coredata::FetchRequest fetchRequest() { return {kEntityName, nullptr, {}}; }

    std::string filePk() const { return stringForKey("filePk"); }
    void setFilePk(std::string v) { setStringForKey("filePk", std::move(v)); }
    std::string fileFk() const { return stringForKey("fileFk"); }
    void setFileFk(std::string v) { setStringForKey("fileFk", std::move(v)); }
    std::string name() const { return stringForKey("name"); }
    void setName(std::string v) { setStringForKey("name", std::move(v)); }
    std::string fileOriginImageName() const { return stringForKey("fileOriginImageName"); }
    void setFileOriginImageName(std::string v) { setStringForKey("fileOriginImageName", std::move(v)); }
    std::string filePlaceholderName() const { return stringForKey("filePlaceholderName"); }
    void setFilePlaceholderName(std::string v) { setStringForKey("filePlaceholderName", std::move(v)); }
    std::string fileCropImageName() const { return stringForKey("fileCropImageName"); }
    void setFileCropImageName(std::string v) { setStringForKey("fileCropImageName", std::move(v)); }
    std::int64_t fileOrder() const { return integerForKey("fileOrder"); }
    // A new order or cover flag is a change of the page: the iCloud merge
    // carries a row by its modifyDate, so a new value stamps it now.
    void setFileOrder(std::int64_t v);
    double fileSize() const { return doubleForKey("fileSize"); }
    void setFileSize(double v) { setDoubleForKey("fileSize", v); }
    std::string fileType() const { return stringForKey("fileType"); }
    void setFileType(std::string v) { setStringForKey("fileType", std::move(v)); }
    bool isCover() const { return boolForKey("isCover"); }
    void setIsCover(bool v);  // stamps modifyDate as setFileOrder does
    bool isSave() const { return boolForKey("isSave"); }
    void setIsSave(bool v) { setBoolForKey("isSave", v); }
    std::string isDelete() const { return stringForKey("isDelete"); }
    void setIsDelete(std::string v) { setStringForKey("isDelete", std::move(v)); }
    std::optional<foundation::Date> createDate() const { return dateForKey("createDate"); }
    void setCreateDate(std::optional<foundation::Date> v) { setDateForKey("createDate", v); }
    std::optional<foundation::Date> modifyDate() const { return dateForKey("modifyDate"); }
    void setModifyDate(std::optional<foundation::Date> v) { setDateForKey("modifyDate", v); }
    std::string userID() const { return stringForKey("userID"); }
    void setUserID(std::string v) { setStringForKey("userID", std::move(v)); }
    // The page's recognised text; empty when never recognised.
    std::string fileOther1() const { return stringForKey("fileOther1"); }
    void setFileOther1(std::string v) { setStringForKey("fileOther1", std::move(v)); }
    std::string fileOther2() const { return stringForKey("fileOther2"); }
    void setFileOther2(std::string v) { setStringForKey("fileOther2", std::move(v)); }
    std::string fileOther3() const { return stringForKey("fileOther3"); }
    void setFileOther3(std::string v) { setStringForKey("fileOther3", std::move(v)); }
    std::string fileOther4() const { return stringForKey("fileOther4"); }
    void setFileOther4(std::string v) { setStringForKey("fileOther4", std::move(v)); }
    std::string fileOther5() const { return stringForKey("fileOther5"); }
    void setFileOther5(std::string v) { setStringForKey("fileOther5", std::move(v)); }

    // The document; setting one of another store is refused (false).
    std::shared_ptr<VqDoc> file_doc() const;
    bool setFile_doc(const std::shared_ptr<VqDoc>& doc);

    // Paths in the document's directory D (`docAbsolutePath`); "" without a
    // document or when the name is not a usable file name.
    std::string fileImagePath() const;             // D/name
    std::string fileOriginImagePath() const;       // D/fileOriginImageName
    std::string filePlaceholderImagePath() const;  // D/filePlaceholderName, else fileOriginImagePath
    std::string fileCropImagePath() const;         // D/fileCropImageName, else ""
    // The same paths from names as stored, for callers that read pages
    // without their objects: D/name ("" without D or for a name that is not a
    // usable file name), and the thumbnail's, which falls back on the original's.
    static std::string pagePathIn(const std::string& docDirectory, const std::string& name);
    static std::string placeholderPathIn(const std::string& docDirectory, const std::string& placeholderName,
                                         const std::string& originName);
    // The thumbnail's file name: its own, else the original's.
    static const std::string& placeholderNameOf(const std::string& placeholderName, const std::string& originName) {
        return placeholderName.empty() ? originName : placeholderName;
    }

    // The page image; the app's "doc_loading" image when the file cannot be read.
    coreimage::ImagePtr fileImage() const;
    // The thumbnail, rebuilt from the page image first when its file is missing.
    coreimage::ImagePtr filePlaceholderImage();
    // Byte sizes of the page compressed for the medium and small exports.
    double middleSize() const;
    double smallSize() const;
};
