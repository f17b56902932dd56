/*
 * Wraps the settings row in typed getters and setters, each passing a fixed key to the accessors
 * of ManagedObject. The class has no fields of its own, so the row is the only state. Every key
 * must match an attribute of the "Setting" entity in the model, in name and type. That entity has
 * no defaults, so whoever creates the row fills it in. Setters write just their own key: they
 * check no range and leave modifyDate alone, which the caller has to set.
 */
#pragma once
// The one settings row: scan and export defaults, the app lock, the backup
// accounts. `passcode` holds a salted hash, never the digits.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coreimage/Image.h"

class Setting : public coredata::ManagedObject {
public:
    // Must equal the entity name given in build() of the model, as fetchRequest looks the row up
    // by it.
    static constexpr const char* kEntityName = "Setting";
    explicit Setting(coredata::ObjectKey key) : ManagedObject(key) {}
    // Gives the entity name with no filter and no sort order, so nothing here picks one row if
    // there were several.
    static coredata::FetchRequest fetchRequest() { return {kEntityName, nullptr, {}}; }

    std::string userID() const { return stringForKey("userID"); }
    void setUserID(std::string v) { setStringForKey("userID", std::move(v)); }
    // Empty until a date has been set, since the model gives dates no default.
    std::optional<foundation::Date> createDate() const { return dateForKey("createDate"); }
    void setCreateDate(std::optional<foundation::Date> v) { setDateForKey("createDate", v); }
    std::optional<foundation::Date> modifyDate() const { return dateForKey("modifyDate"); }
    void setModifyDate(std::optional<foundation::Date> v) { setDateForKey("modifyDate", v); }
    // The spelling "startWithCarema" is also the attribute name in the model; correcting it on one
    // side alone would cut the accessor off from the stored value.
    bool startWithCarema() const { return boolForKey("startWithCarema"); }
    void setStartWithCarema(bool v) { setBoolForKey("startWithCarema", v); }
    // 0 batch, 1 single.
    std::int64_t openCameraWith() const { return integerForKey("openCameraWith"); }
    void setOpenCameraWith(std::int64_t v) { setIntegerForKey("openCameraWith", v); }
    bool saveOrigin() const { return boolForKey("saveOrigin"); }
    void setSaveOrigin(bool v) { setBoolForKey("saveOrigin", v); }
    bool saveScan() const { return boolForKey("saveScan"); }
    void setSaveScan(bool v) { setBoolForKey("saveScan", v); }
    bool showPageDetails() const { return boolForKey("showPageDetails"); }
    void setShowPageDetails(bool v) { setBoolForKey("showPageDetails", v); }
    // Page-size index 0-5; also a digit of every page file name.
    std::int64_t defaultPdfSize() const { return integerForKey("defaultPdfSize"); }
    // Changes the digit for names made from now on; it renames no existing page. The value has to
    // stay a single digit to fit the naming rule of page files.
    void setDefaultPdfSize(std::int64_t v) { setIntegerForKey("defaultPdfSize", v); }
    // Filter index 0-6.
    std::int64_t defaultFilter() const { return integerForKey("defaultFilter"); }
    void setDefaultFilter(std::int64_t v) { setIntegerForKey("defaultFilter", v); }
    std::int64_t sortBy() const { return integerForKey("sortBy"); }
    void setSortBy(std::int64_t v) { setIntegerForKey("sortBy", v); }
    std::int64_t orderBy() const { return integerForKey("orderBy"); }
    void setOrderBy(std::int64_t v) { setIntegerForKey("orderBy", v); }
    // Automatic outline detection at camera open: "0" on, "1" off, "2" as last used.
    std::string other1() const { return stringForKey("other1"); }
    // The states are texts, not numbers, and any string is accepted, so callers must pass exactly
    // one of the three.
    void setOther1(std::string v) { setStringForKey("other1", std::move(v)); }
    // "1" while a signature is saved, "0" after it was cleared.
    std::string other3() const { return stringForKey("other3"); }
    // signature() does not look at this flag but at the image file, so saving or clearing a
    // signature has to update both.
    void setOther3(std::string v) { setStringForKey("other3", std::move(v)); }
    std::string other4() const { return stringForKey("other4"); }
    void setOther4(std::string v) { setStringForKey("other4", std::move(v)); }
    std::string other5() const { return stringForKey("other5"); }
    void setOther5(std::string v) { setStringForKey("other5", std::move(v)); }
    std::string passcode() const { return stringForKey("passcode"); }
    // Stores the text exactly as given; hashing has to happen before the call.
    void setPasscode(std::string v) { setStringForKey("passcode", std::move(v)); }
    bool faceIDLock() const { return boolForKey("faceIDLock"); }
    void setFaceIDLock(bool v) { setBoolForKey("faceIDLock", v); }
    std::string userEmail() const { return stringForKey("userEmail"); }
    void setUserEmail(std::string v) { setStringForKey("userEmail", std::move(v)); }
    // "dropbox", "google" or "".
    std::string backupType() const { return stringForKey("backupType"); }
    // Only the choice of service changes here: the e-mail and last time of each service have their
    // own keys and stay when the type is switched.
    void setBackupType(std::string v) { setStringForKey("backupType", std::move(v)); }
    std::string dropboxEmail() const { return stringForKey("dropboxEmail"); }
    void setDropboxEmail(std::string v) { setStringForKey("dropboxEmail", std::move(v)); }
    std::string googleDriveEmail() const { return stringForKey("googleDriveEmail"); }
    void setGoogleDriveEmail(std::string v) { setStringForKey("googleDriveEmail", std::move(v)); }
    // Each service keeps its own time, and no value means none has been set for it.
    std::optional<foundation::Date> dropboxlastTime() const { return dateForKey("dropboxlastTime"); }
    void setDropboxlastTime(std::optional<foundation::Date> v) { setDateForKey("dropboxlastTime", v); }
    std::optional<foundation::Date> googleDriveLastTime() const { return dateForKey("googleDriveLastTime"); }
    void setGoogleDriveLastTime(std::optional<foundation::Date> v) { setDateForKey("googleDriveLastTime", v); }
    bool darkMode() const { return boolForKey("darkMode"); }
    void setDarkMode(bool v) { setBoolForKey("darkMode", v); }
    std::int64_t iD() const { return integerForKey("iD"); }
    // The key is "iD" with a small i, as in the model, although the setter is called setID.
    void setID(std::int64_t v) { setIntegerForKey("iD", v); }

    // The saved signature image ("Lumadoc_signature.png"), nothing when absent.
    coreimage::ImagePtr signature() const;
};
