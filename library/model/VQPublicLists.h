#pragma once
// The library's list operations: one level of the folder tree as sections
// (by name, creation date, change date or kind, in the user's direction, with
// the Starred folder first at the top level), and the folder-depth rule. No
// UI: the list screens, the iPad panes and the Wi-Fi server all call these.
// Main thread only; the result is handed over before the call returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/Value.h"

class VqFolder;
class VqDoc;

// Keys of the sections: a string (a letter, "★", "#", a kind, or "" for the
// one flat section) or a bucket date.
using VQSectionKey = foundation::Value;
using VQListItem = std::shared_ptr<coredata::ManagedObject>;  // a VqFolder or a VqDoc
using VQListItems = std::vector<VQListItem>;

// An ordered dictionary from section key to the section's items.
class VQSectionDic {
public:
    VQListItems* find(const VQSectionKey& key);
    const VQListItems* find(const VQSectionKey& key) const;
    VQListItems& operator[](const VQSectionKey& key);  // adds an empty section when missing
    // The items of the key; empty when the key is missing.
    const VQListItems& at(const VQSectionKey& key) const;
    void erase(const VQSectionKey& key);
    void clear();
    size_t size() const { return keys_.size(); }
    const std::vector<VQSectionKey>& keys() const { return keys_; }

private:
    std::vector<VQSectionKey> keys_;
    std::vector<VQListItems> lists_;
};

class VQPublicLists {
public:
    static constexpr const char* kStarredFolderKey = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";
    // The most ancestors a folder may have and still hold folders (+1).
    static constexpr std::int64_t kFolderDepthLimit = 5;

    using ReturnBlock = std::function<void(std::vector<VQSectionKey>& titles, VQSectionDic& sections,
                                           VQListItems& allItems, const std::string& countText)>;

    // One level (folder null: the top level, which always lists the Starred
    // folder, re-creating it when missing). The name plays no part.
    static void GetFolderByFolder(const std::shared_ptr<VqFolder>& folder, const std::string& name,
                                  const ReturnBlock& block);
    // The iPad folder pane's variant: with a pop-over open the search keys
    // order it; the kinds are "Folders" and "Docs".
    static void iPadGetFolderByFolder(const std::shared_ptr<VqFolder>& folder, const std::string& name,
                                      const ReturnBlock& block);
    // Tells the iPad variant whether the pop-over container is open.
    static void setPopContentOpenHook(std::function<bool()> hook);
    // Files the item under its key (a day start becomes its bucket date).
    static void SaveDateByName(const VQSectionKey& key, const VQListItem& item, VQSectionDic& dic, bool fromSearch);

    // Whether a folder may be made inside the folder (null: the top level).
    static bool CanCreateFolder(const std::shared_ptr<VqFolder>& folder);
    // The number of ancestors; a chain of parents that loops counts as the limit.
    static std::int64_t returnFatherCount(const std::shared_ptr<VqFolder>& folder);
    static std::int64_t HadFather(const std::shared_ptr<VqFolder>& folder);

    // The bucket date of a day start: today, yesterday, this week (+1 s), last
    // week (+2 s), this month (+3 s), last month (+4 s), else its month (+5 s).
    static foundation::Date bucketDate(foundation::Date dayStart);
    // The header title of a section key: a bucket date's title, a string as it is.
    static std::string sectionTitle(const VQSectionKey& key);
    static bool isStarred(const std::shared_ptr<coredata::ManagedObject>& item);

    // The contents text of a folder count and a document count
    // ("2 Folders & 3 Docs"); "" for none of either.
    static std::string countText(size_t folders, size_t docs);
};
