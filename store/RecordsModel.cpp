/*
 * Describes the database schema in code and hands it out as one shared model. Small helpers make
 * the attribute and relationship descriptions, build() puts them together into entities, and each
 * entity carries a factory that creates its C++ record class. The names here are the same strings
 * the record classes pass to their accessors, such as "file_doc" or "isCover", so a rename has to
 * happen on both sides. A second table lists the attributes that end up in file paths.
 */
#include "store/RecordsModel.h"

#include "store/Setting.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using coredata::AttributeDescription;
using coredata::AttributeType;
using coredata::RelationshipDescription;
using foundation::Value;

namespace {

// Version 1 is the first model on this platform; raise it with every added attribute.
constexpr int kModelVersion = 1;

// An empty Value as def means the attribute has no default and starts out nil, which is not the
// same as "". So folderFk starts as an empty string, while folderPk has no value until its creator
// sets one.
AttributeDescription text(const char* name, Value def = {}, bool indexed = false) {
    return {name, AttributeType::String, std::move(def), indexed};
}
AttributeDescription flag(const char* name, Value def = {}) { return {name, AttributeType::Boolean, std::move(def), false}; }
AttributeDescription integer(const char* name, Value def = {}) { return {name, AttributeType::Integer64, std::move(def), false}; }
AttributeDescription real(const char* name, Value def = {}) { return {name, AttributeType::Double, std::move(def), false}; }
AttributeDescription date(const char* name) { return {name, AttributeType::Date, {}, false}; }

// The inverse is the name of the relationship on the destination that points back. Both ends are
// declared and must name each other: doc_folder on VqDoc names folder_doc, and folder_doc on
// VqFolder names doc_folder.
RelationshipDescription toOne(const char* name, const char* destination, const char* inverse) {
    return {name, destination, inverse, false};
}
RelationshipDescription toMany(const char* name, const char* destination, const char* inverse) {
    return {name, destination, inverse, true};
}

// T needs a constructor that takes just the object key. Building through make_shared also lets a
// record call shared_from_this, as VqFile does when it rebuilds its thumbnail.
template <class T>
coredata::ObjectFactory factory() {
    return [](coredata::ObjectKey key) { return std::make_shared<T>(key); };
}

std::shared_ptr<const coredata::ManagedObjectModel> build() {
    std::vector<coredata::EntityDescription> entities;
    // The folder tree is a relationship of the entity with itself: father_folder leads up to one
    // parent, sub_folder down to many children. The own key and the parent key are both indexed.
    entities.emplace_back(
        "VqFolder",
        std::vector<AttributeDescription>{
            date("createDate"), text("folderFk", "", true), text("folderOther1"), text("folderOther2"),
            text("folderOther3"), text("folderOther4"), text("folderOther5"), text("folderPk", {}, true),
            text("isDelete", "0"), flag("isSave", false), date("modifyDate"), text("name"), text("userID")},
        std::vector<RelationshipDescription>{toOne("father_folder", "VqFolder", "sub_folder"),
                                             toMany("sub_folder", "VqFolder", "father_folder"),
                                             toMany("folder_doc", "VqDoc", "doc_folder")},
        factory<VqFolder>());
    entities.emplace_back(
        "VqDoc",
        std::vector<AttributeDescription>{
            date("createDate"), text("docFk", "", true), text("docOther1"), text("docOther2"), text("docOther3"),
            text("docOther4"), text("docOther5"), text("docPk", {}, true), text("isDelete", "0"),
            flag("isSave", false), flag("isStar", false), date("modifyDate"), text("name"), text("userID")},
        std::vector<RelationshipDescription>{toOne("doc_folder", "VqFolder", "folder_doc"),
                                             toMany("doc_file", "VqFile", "file_doc")},
        factory<VqDoc>());
    // A new page has order 0 and size 0.0, so sorting and size sums work before either is set.
    // Pages that still share order 0 are told apart by creation date and key in pageBefore.
    entities.emplace_back(
        "VqFile",
        std::vector<AttributeDescription>{
            date("createDate"), text("fileCropImageName"), text("fileFk", "", true), integer("fileOrder", 0),
            text("fileOriginImageName"), text("fileOther1"), text("fileOther2"), text("fileOther3"),
            text("fileOther4"), text("fileOther5"), text("filePk", {}, true), text("filePlaceholderName"),
            real("fileSize", 0.0), text("fileType"), flag("isCover", false), text("isDelete", "0"),
            flag("isSave", false), date("modifyDate"), text("name"), text("userID")},
        std::vector<RelationshipDescription>{toOne("file_doc", "VqDoc", "doc_file")}, factory<VqFile>());
    // The settings row has no model defaults: both of its creators write them.
    entities.emplace_back(
        "Setting",
        std::vector<AttributeDescription>{
            text("backupType"), date("createDate"), flag("darkMode"), integer("defaultFilter"),
            integer("defaultPdfSize"), text("dropboxEmail"), date("dropboxlastTime"), flag("faceIDLock"),
            text("googleDriveEmail"), date("googleDriveLastTime"), integer("iD"), date("modifyDate"),
            integer("openCameraWith"), integer("orderBy"), text("other1"), text("other3"), text("other4"),
            text("other5"), text("passcode"), flag("saveOrigin"), flag("saveScan"), flag("showPageDetails"),
            integer("sortBy"), flag("startWithCarema"), text("userEmail"), text("userID")},
        std::vector<RelationshipDescription>{}, factory<Setting>());
    return coredata::ManagedObjectModel::make("Lumadoc", kModelVersion, std::move(entities));
}

}  // namespace

const cloud::PathAttributes& LumadocPathAttributes() {
    // An attribute that newly serves as a file or directory name has to be added here as well; the
    // five of VqFile are its key, its page name and the names of the sibling images.
    static const cloud::PathAttributes paths{
        {"VqFolder", {"folderPk"}},
        {"VqDoc", {"docPk"}},
        {"VqFile", {"filePk", "name", "fileOriginImageName", "filePlaceholderName", "fileCropImageName"}},
    };
    return paths;
}

std::shared_ptr<const coredata::ManagedObjectModel> LumadocModel() {
    // Built on the first call, and only once even if threads race for it; later callers get the
    // same model object.
    static const auto model = build();
    return model;
}
