/*
 * Builds the sectioned folder and document lists of a library level and answers how deeply folders
 * may nest. The two list calls read the stored sort settings and pass them to one builder, which
 * fetches the rows, files each under a name, date or kind key, sorts within the sections, orders
 * the titles and hands everything to the caller's block before returning. Two titles get fixed
 * places after the sort: the star goes first, and the hash goes last or, in descending order, near
 * the front. Date sections rest on bucketDate, whose keys the per-build day cache must reproduce
 * exactly, because single items can also be filed outside a build.
 */
#include "library/model/VQPublicLists.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_set>

#include <unicode/calendar.h>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQDate.h"
#include "store/VQPublic.h"
#include "store/VQString.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using foundation::Date;
using foundation::Value;

// ---- VQSectionDic ----

VQListItems* VQSectionDic::find(const VQSectionKey& key) {
    // Keys and lists are matched by index: keys_[i] names lists_[i], so both must grow and shrink
    // together.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return &lists_[i];
    return nullptr;
}

const VQListItems* VQSectionDic::find(const VQSectionKey& key) const {
    // The cast lets both overloads share one search; the other overload changes nothing itself.
    return const_cast<VQSectionDic*>(this)->find(key);
}

// A missing key is appended with an empty list, so keys keep the order in which they were first
// used. Treat the reference as short-lived: adding another key grows lists_ and may move its
// elements.
VQListItems& VQSectionDic::operator[](const VQSectionKey& key) {
    if (auto* found = find(key)) return *found;
    keys_.push_back(key);
    lists_.emplace_back();
    return lists_.back();
}

const VQListItems& VQSectionDic::at(const VQSectionKey& key) const {
    // One shared empty list answers for missing keys, so reading never adds a section as
    // operator[] would.
    static const VQListItems none;
    auto* found = find(key);
    return found ? *found : none;
}

void VQSectionDic::erase(const VQSectionKey& key) {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) {
            // Both entries go at the same index, or later keys would name their neighbours' lists.
            // Stopping here is enough because operator[] never stores a key twice.
            keys_.erase(keys_.begin() + long(i));
            lists_.erase(lists_.begin() + long(i));
            return;
        }
}

void VQSectionDic::clear() {
    keys_.clear();
    lists_.clear();
}

// ---- the builder ----

namespace {

enum class SortBy { Name, Create, Modify, Kind };

struct Order {
    SortBy sortBy = SortBy::Create;
    bool ascending = true;
    bool showSubtitle = false;
    // readOrder leaves these empty; the list calls fill them before build, while sortSection does
    // without them.
    std::string folders, docs;  // the kind keys
};

// A stored sort value of the set ("AllScannerSortBy..." or "SearchSortBy...");
// anything else orders by creation date, the default.
SortBy sortFrom(const std::string& value, const std::string& prefix) {
    // The stored value repeats the prefix: with "SearchSortBy", "SearchSortByKind" gives Kind,
    // while "AllScannerSortByKind" matches nothing and falls through to Create.
    if (value == prefix + "Name") return SortBy::Name;
    if (value == prefix + "Modify") return SortBy::Modify;
    if (value == prefix + "Kind") return SortBy::Kind;
    return SortBy::Create;
}

bool boolSetting(const std::string& key, bool fallback) {
    Value v = VQUserDefaults::GetDataforKey(key);
    // Only a setting that was never stored takes the fallback; a stored false stays false.
    return v.isNil() ? fallback : v.asBool();
}

Order readOrder(bool search) {
    Order o;
    if (search) {
        o.sortBy = sortFrom(VQUserDefaults::GetDataforKey("SearchSortBy").asString(), "SearchSortBy");
        o.ascending = boolSetting("SearchSortByAD", true);
        o.showSubtitle = boolSetting("SearchShowSubtitle", false);
    } else {
        o.sortBy = sortFrom(VQUserDefaults::GetDataforKey("AllScannerSortBy").asString(), "AllScannerSortBy");
        o.ascending = boolSetting("AllScannerSortByAD", true);
        o.showSubtitle = boolSetting("ShowSubtitle", false);
    }
    return o;
}

// Whether the iPad pop-over container is open (set by the library's install).
std::function<bool()>& popContentOpenHook() {
    // Being local to the function, the hook is constructed on first use, whichever caller comes
    // first.
    static std::function<bool()> hook;
    return hook;
}

}  // namespace

void VQPublicLists::setPopContentOpenHook(std::function<bool()> hook) { popContentOpenHook() = std::move(hook); }

namespace {

std::optional<Date> createOf(const VQListItem& item) { return item->valueForKey("createDate").date(); }
std::optional<Date> modifyOf(const VQListItem& item) { return item->valueForKey("modifyDate").date(); }
bool isFolder(const VQListItem& item) { return std::dynamic_pointer_cast<VqFolder>(item) != nullptr; }

// Orders the items of a section by their creation date (Create order) or
// change date (every other order), full time compared.
void sortSection(VQListItems& items, const Order& o) {
    // Dates are read once per item instead of in each comparison. An item without a date counts as
    // 0, so it comes before later dates when ascending; equal dates keep their incoming order.
    std::vector<std::pair<double, VQListItem>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        auto d = o.sortBy == SortBy::Create ? createOf(item) : modifyOf(item);
        keyed.emplace_back(d ? d->secondsSince1970 : 0.0, item);
    }
    if (o.ascending)
        std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].second);
}

bool keyLess(const VQSectionKey& a, const VQSectionKey& b) {
    if (a.isDate() && b.isDate()) return *a.date() < *b.date();
    if (a.isDate() != b.isDate()) return a.isDate();  // never mixed in practice
    return a.asString() < b.asString();                // by character code (UTF-8 keeps it)
}

// Day starts and buckets are asked for thousands of times in one build: one
// calendar serves the build, each day is worked out once (as the interval
// from its start to the next day's), and days before last month, which can
// only fall in their own month's section, are worked out once per month.
class DayCache {
public:
    DayCache() : cal_(VQDate::currentCalendar()) {
        Date now = VQDate::getInternetDate();
        // One second before this month's start lies in last month: for a day in March, 1 March
        // less a second is in February, which gives 1 February.
        lastMonthStart_ = VQDate::getMonthFirstDay(Date{VQDate::getMonthFirstDay(now).secondsSince1970 - 1});
    }
    Date dayStart(Date d) {
        // upper_bound finds the first cached day starting after d, so the entry before it is the
        // only one that can contain d. Its stored end still has to be checked, because the cached
        // days may have gaps.
        auto it = days_.upper_bound(d.secondsSince1970);
        if (it != days_.begin()) {
            auto prev = std::prev(it);
            if (d.secondsSince1970 < prev->second) return Date{prev->first};
        }
        UErrorCode st = U_ZERO_ERROR;
        cal_->setTime(d.secondsSince1970 * 1000.0, st);
        cal_->set(UCAL_HOUR_OF_DAY, 0);
        cal_->set(UCAL_MINUTE, 0);
        cal_->set(UCAL_SECOND, 0);
        cal_->set(UCAL_MILLISECOND, 0);
        double start = cal_->getTime(st) / 1000.0;
        // Adding a calendar day instead of 86400 seconds keeps the end right on days of 23 or 25
        // hours, when the clocks change.
        cal_->add(UCAL_DATE, 1, st);
        double end = cal_->getTime(st) / 1000.0;
        // A calendar failure or an empty interval falls back to the plain helper and is not
        // cached, so no bad interval can answer later lookups.
        if (U_FAILURE(st) || end <= start) return VQDate::getStartTimeInDay(d);
        days_[start] = end;
        return Date{start};
    }
    // Expects a day's start, as dayStart returns it; any other time would get a cache entry of its
    // own.
    Date bucket(Date dayStart) {
        auto it = buckets_.find(dayStart.secondsSince1970);
        if (it != buckets_.end()) return it->second;
        Date b;
        if (dayStart < lastMonthStart_) {
            UErrorCode st = U_ZERO_ERROR;
            cal_->setTime(dayStart.secondsSince1970 * 1000.0, st);
            // Calendar months count from 0, so March 2024 gives 202402. The number serves only as
            // a distinct key per month and is not shown.
            int key = cal_->get(UCAL_YEAR, st) * 100 + cal_->get(UCAL_MONTH, st);
            auto m = months_.find(key);
            // The 5 seconds must equal those in the last branch of bucketDate, or the same month
            // would split into two sections.
            if (m == months_.end()) m = months_.emplace(key, VQDate::getMonthFirstDay(dayStart).addingSeconds(5)).first;
            b = m->second;
        } else {
            b = VQPublicLists::bucketDate(dayStart);
        }
        return buckets_[dayStart.secondsSince1970] = b;
    }

private:
    std::unique_ptr<icu::Calendar> cal_;
    Date lastMonthStart_;
    std::map<double, double> days_;  // day start -> next day's start
    std::map<double, Date> buckets_;
    std::map<int, Date> months_;
};

// The initial of a Chinese name is the initial of its first character's
// reading: remembered per character for the build.
class InitialCache {
public:
    // Needs a name that is not empty, which startsChinese has ensured for its caller. The lead
    // byte gives the character's length, so names sharing a first character share one lookup.
    std::string initial(const std::string& name) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        std::string first = name.substr(0, len);
        auto it = cache_.find(first);
        if (it != cache_.end()) return it->second;
        return cache_[first] = VQString::firstCharactor(first);
    }

private:
    std::map<std::string, std::string> cache_;
};

// The first UTF-16 unit of the name lies in U+3400..U+9FFF (three-byte UTF-8).
bool startsChinese(const std::string& name) {
    if (name.size() < 3) return false;
    unsigned char c0 = name[0], c1 = name[1];
    if ((c0 & 0xF0) != 0xE0) return false;
    // Joins the payload bits of the three bytes: E4 B8 AD gives 4000 + E00 + 2D = 4E2D in hex,
    // which is inside the range.
    unsigned cp = ((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (static_cast<unsigned char>(name[2]) & 0x3F);
    return cp >= 0x3400 && cp <= 0x9FFF;
}

// A Chinese reading is tried first, then the Starred folder, then an ASCII letter; empty names,
// digits and other scripts end under "#". Upper-casing puts "apple" and "Apple" in one section.
std::string nameKey(const VQListItem& item, InitialCache& initials) {
    std::string name = item->valueForKey("name").asString();
    std::string key;
    if (startsChinese(name)) {
        key = initials.initial(name);
    } else if (VQPublicLists::isStarred(item)) {
        key = "★";
    } else if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
               static_cast<unsigned char>(name[0]) < 0x80) {  // an ASCII letter
        key = name.substr(0, 1);
    } else {
        key = "#";
    }
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return key;
}

std::vector<std::shared_ptr<coredata::ManagedObject>> fetch(const std::string& table, const std::string& format,
                                                            std::vector<Value> args) {
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        table, coredata::Predicate::withFormat(format, std::move(args)));
    // A fetch without a result becomes an empty list, so callers cannot tell it from a level with
    // no rows.
    return rows.value_or(DataManager::ObjectList{});
}

// Finds the Starred folder by its fixed key, or creates and saves it at once so the next call
// finds that row. Null when the insert yields no folder; build then leaves out the star handling.
std::shared_ptr<VqFolder> starredFolder() {
    auto dm = DataManager::shareInstance();
    auto found = fetch("VqFolder", "folderPk = %@", {VQPublicLists::kStarredFolderKey});
    if (!found.empty()) return std::dynamic_pointer_cast<VqFolder>(found.front());
    auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
    if (!folder) return nullptr;
    folder->setName("Starred");
    folder->setCreateDate(Date{0});
    folder->setModifyDate(Date{0});
    folder->setIsSave(true);
    folder->setFolderPk(VQPublicLists::kStarredFolderKey);
    dm->save();
    return folder;
}

void build(const std::shared_ptr<VqFolder>& folder, const Order& o, bool iPadTwin,
           const VQPublicLists::ReturnBlock& block) {
    const bool top = !folder && !iPadTwin;
    // Runs before the level is fetched, so a row created here already exists by then. Name order
    // depends on that: it moves a star section but never inserts one.
    std::shared_ptr<VqFolder> starred = top ? starredFolder() : nullptr;

    std::string fk = folder ? folder->folderPk() : "";
    auto folders = fetch("VqFolder", "folderFk == %@ && isDelete != %@", {fk, "1"});
    auto docs = fetch("VqDoc", "docFk == %@ && isSave = %d && isDelete != %@", {fk, 1, "1"});
    VQListItems allItems;
    allItems.reserve(folders.size() + docs.size());
    allItems.insert(allItems.end(), folders.begin(), folders.end());
    allItems.insert(allItems.end(), docs.begin(), docs.end());
    std::string countText = VQPublicLists::countText(folders.size(), docs.size());

    if (folder && folder->folderPk() == VQPublicLists::kStarredFolderKey) {
        // The Starred folder lists documents by their flag, not by the folder that holds them, so
        // both the rows and the count text are replaced.
        allItems = fetch("VqDoc", "isStar == %@", {true});
        countText = localizedCountText("count_doc", std::to_string(allItems.size()));
    }

    VQSectionDic dic;
    DayCache days;
    InitialCache initials;
    for (const auto& item : allItems) {
        VQSectionKey key;
        if (o.sortBy == SortBy::Name) {
            key = nameKey(item, initials);
        } else {
            // Outside name order the Starred folder is left out here and put in front by hand
            // further down, so it cannot appear twice.
            if (VQPublicLists::isStarred(item)) continue;
            if (o.sortBy == SortBy::Kind) {
                key = isFolder(item) ? o.folders : o.docs;
            } else {
                auto d = o.sortBy == SortBy::Create ? createOf(item) : modifyOf(item);
                // An undated item is filed under the current day, although sortSection then treats
                // its date as 0.
                key = days.bucket(days.dayStart(d.value_or(foundation::Clock::now())));
            }
        }
        dic[key].push_back(item);
    }
    for (const auto& key : dic.keys()) sortSection(*dic.find(key), o);

    std::vector<VQSectionKey> titles;
    if (o.sortBy == SortBy::Kind) {
        // Folders come before documents in either direction; ascending affects only the order
        // inside each section.
        for (const auto& kind : {o.folders, o.docs})
            if (dic.find(kind)) titles.push_back(kind);
    } else {
        titles = dic.keys();
        if (o.ascending) std::stable_sort(titles.begin(), titles.end(), keyLess);
        else std::stable_sort(titles.begin(), titles.end(), [](auto& a, auto& b) { return keyLess(b, a); });
    }

    if (top && starred) {
        const VQSectionKey star("★");
        if (o.sortBy == SortBy::Name) {
            auto it = std::find(titles.begin(), titles.end(), star);
            // Brings the star forward without disturbing the rest: A, B, ★ becomes ★, A, B.
            if (it != titles.end()) std::rotate(titles.begin(), it, it + 1);
        } else if (o.sortBy == SortBy::Kind) {
            // Creates the folder section if the level holds only documents, which is why its title
            // may have to be added below.
            auto& section = dic[o.folders];
            section.insert(section.begin(), starred);
            if (std::find(titles.begin(), titles.end(), VQSectionKey(o.folders)) == titles.end())
                titles.insert(titles.begin(), o.folders);
        } else {
            dic[star] = {starred};
            titles.insert(titles.begin(), star);
        }
    }

    const VQSectionKey hash("#");
    if (auto it = std::find(titles.begin(), titles.end(), hash); it != titles.end()) {
        titles.erase(it);
        if (o.ascending) {
            titles.push_back(hash);
        } else {
            bool hasStar = std::find(titles.begin(), titles.end(), VQSectionKey("★")) != titles.end();
            // Descending, the hash goes right behind a star, if there is one: ★, C, A, # becomes
            // ★, #, C, A.
            titles.insert(titles.begin() + (hasStar && !titles.empty() ? 1 : 0), hash);
        }
    }

    VQSectionDic sections;
    if (!o.showSubtitle) {
        VQListItems flat;
        for (const auto& t : titles) {
            const auto& items = dic.at(t);
            flat.insert(flat.end(), items.begin(), items.end());
        }
        // Without subtitles the sections are joined in title order under one empty key, so the
        // block gets exactly one section even for an empty level.
        sections[VQSectionKey("")] = std::move(flat);
        titles = {VQSectionKey("")};
    } else {
        for (const auto& t : titles) sections[t] = dic.at(t);
    }
    // allItems goes out in fetch order, without the sorting and without a Starred folder inserted
    // above.
    block(titles, sections, allItems, countText);
}

}  // namespace

void VQPublicLists::GetFolderByFolder(const std::shared_ptr<VqFolder>& folder, const std::string&,
                                      const ReturnBlock& block) {
    Order o = readOrder(false);
    // The localized texts serve as section keys and, through sectionTitle, as the visible titles.
    o.folders = localizedText("Home_Folders");
    o.docs = localizedText("Home_Docs");
    build(folder, o, false, block);
}

void VQPublicLists::iPadGetFolderByFolder(const std::shared_ptr<VqFolder>& folder, const std::string&,
                                          const ReturnBlock& block) {
    auto& hook = popContentOpenHook();
    // While the pop-over is open the search settings decide the order; an unset hook counts as
    // closed.
    Order o = readOrder(hook && hook());
    o.folders = "Folders";
    o.docs = "Docs";
    build(folder, o, true, block);
}

void VQPublicLists::SaveDateByName(const VQSectionKey& key, const VQListItem& item, VQSectionDic& dic,
                                   bool fromSearch) {
    // A date key is turned into its bucket first, so the item joins the section a build would
    // choose for that date.
    VQSectionKey filed = key.isDate() ? VQSectionKey(bucketDate(*key.date())) : key;
    bool search = fromSearch && uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad;
    auto& section = dic[filed];
    section.push_back(item);
    if (section.size() > 1) sortSection(section, readOrder(search));
}

Date VQPublicLists::bucketDate(Date d) {
    // Narrow ranges are tested before wide ones, so a day in both this week and this month goes to
    // the week. The added seconds keep ranges with the same first day apart: if week and month
    // both begin on the 1st, their keys are 00:00:01 and 00:00:03 of that day.
    if (VQDate::isToday(d) || VQDate::isYesterday(d)) return VQDate::getStartTimeInDay(d);
    if (VQDate::isThisWeek(d)) return VQDate::getWeekFirstDay(d).addingSeconds(1);
    if (VQDate::isLastWeek(d)) return VQDate::getWeekFirstDay(d).addingSeconds(2);
    if (VQDate::isThisMonth(d)) return VQDate::getMonthFirstDay(d).addingSeconds(3);
    if (VQDate::isLastMonth(d)) return VQDate::getMonthFirstDay(d).addingSeconds(4);
    return VQDate::getMonthFirstDay(d).addingSeconds(5);
}

std::string VQPublicLists::sectionTitle(const VQSectionKey& key) {
    return key.isDate() ? VQDate::sectiontitle(*key.date()) : key.asString();
}

bool VQPublicLists::isStarred(const std::shared_ptr<coredata::ManagedObject>& item) {
    auto folder = std::dynamic_pointer_cast<VqFolder>(item);
    return folder && folder->folderPk() == kStarredFolderKey;
}

std::string VQPublicLists::countText(size_t folders, size_t docs) {
    std::string text;
    if (folders > 0) text = localizedCountText("count_folder", std::to_string(folders));
    if (docs > 0) {
        // The joining word is needed only when both counts are present; with both at zero the text
        // stays empty.
        if (!text.empty()) text += VQPublic::appLanguage() == 1 ? " 和 " : " & ";
        text += localizedCountText("count_doc", std::to_string(docs));
    }
    return text;
}

bool VQPublicLists::CanCreateFolder(const std::shared_ptr<VqFolder>& folder) {
    // The top level and a folder without a parent key always allow a new folder, with no walk up
    // the chain.
    if (!folder || folder->valueForKey("folderFk").isNil()) return true;
    return returnFatherCount(folder) < kFolderDepthLimit;
}

std::int64_t VQPublicLists::returnFatherCount(const std::shared_ptr<VqFolder>& folder) {
    // Parent links from a restore or a sync may loop: such a chain counts as
    // deep as the limit, so nothing more is made inside it.
    std::int64_t count = 0;
    std::unordered_set<const VqFolder*> seen;
    for (auto f = folder; f; f = f->father_folder()) {
        // Meeting a folder again means a loop. Returning at least the limit makes CanCreateFolder
        // refuse, and the walk ends.
        if (!seen.insert(f.get()).second) return std::max(count, kFolderDepthLimit);
        // Adds 1 for each folder that has a parent: for C inside B inside A, that is 1 + 1 + 0 =
        // 2.
        count += HadFather(f);
    }
    return count;
}

std::int64_t VQPublicLists::HadFather(const std::shared_ptr<VqFolder>& folder) {
    return folder && folder->father_folder() ? 1 : 0;
}
