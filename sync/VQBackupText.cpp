/*
 * Turns the library's folder, document and page rows, with a settings row where there is one, into
 * a single delimited text, and applies such a text back to a store. Writing goes from fetched rows
 * through dictionaries to escaped fields in a fixed column order; reading splits the text and
 * checks it whole before any row is touched. Fields carry no names, so the order lists, the
 * readers that go by index and the minimum sizes must agree. Kind::Data texts go into the active
 * store, Kind::ICloud dumps into the local one. Both end in applyRows, which saves rows, settings
 * and parent links together and only then renames directories.
 */
#include "sync/VQBackupText.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <cmath>
#include <cstdio>
#include <map>
#include <type_traits>
#include <unordered_map>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/Setting.h"
#include "store/StoreCondition.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;
using foundation::Value;

namespace backuptext {

// The positions are the text format. folderValues and checkRecords read by index, with folderPk at
// 2 and isDelete at 11, so a name inserted or moved here shifts the later columns and misreads
// texts already written. A full record splits into 14 pieces: 13 fields and the empty piece behind
// the last terminator.
const std::vector<std::string>& folderOrder() {
    static const std::vector<std::string> order{"createDate",   "folderFk",     "folderPk",     "isSave",
                                                "modifyDate",   "name",         "folderOther1", "folderOther2",
                                                "folderOther3", "folderOther4", "folderOther5", "isDelete",
                                                "userID"};
    return order;
}

// Laid out like the folder columns, but isStar at 4 moves modifyDate to 5 and isDelete to 12. A
// full record splits into 15 pieces.
const std::vector<std::string>& docOrder() {
    static const std::vector<std::string> order{"createDate", "docFk",     "docPk",     "isSave",    "isStar",
                                                "modifyDate", "name",      "docOther1", "docOther2", "docOther3",
                                                "docOther4",  "docOther5", "isDelete",  "userID"};
    return order;
}

// checkRecords tests the names at 3, 4, 5, 10 and 17 and the numbers at 0, 2, 6 and 9 by bare
// index, so a column moved here has to move there and in fileValues too. A full record splits into
// 21 pieces.
const std::vector<std::string>& fileOrder() {
    static const std::vector<std::string> order{
        "createDate", "fileFk",     "fileOrder",  "fileOriginImageName", "filePk",     "filePlaceholderName",
        "fileSize",   "isCover",    "isSave",     "modifyDate",          "name",       "fileType",
        "fileOther1", "fileOther2", "fileOther3", "fileOther4",          "fileOther5", "fileCropImageName",
        "isDelete",   "userID"};
    return order;
}

// applyRows reads back the first four columns as r[0] to r[3]; they and the closing empty piece
// make up the minimum of five.
const std::vector<std::string>& dataSettingOrder() {
    static const std::vector<std::string> order{"dropboxlastTime", "dropboxEmail", "googleDriveLastTime",
                                                "googleDriveEmail", "other1",      "other3",
                                                "other4",           "other5"};
    return order;
}

// fillICloudSetting walks this list and a record in step, while checkRecords uses bare indices
// into it. There are 27 names, so a record needs more than 26 pieces before r[26], the userID,
// exists.
const std::vector<std::string>& iCloudSettingOrder() {
    static const std::vector<std::string> order{
        "backupType",  "createDate",      "darkMode",         "defaultFilter",   "defaultPdfSize", "dropboxEmail",
        "dropboxlastTime", "faceIDLock",  "googleDriveEmail", "googleDriveLastTime", "iD",         "modifyDate",
        "openCameraWith",  "orderBy",     "other1",           "other3",          "other4",         "other5",
        "passcode",        "saveOrigin",  "saveScan",         "showPageDetails", "signature",      "sortBy",
        "startWithCarema", "userEmail",   "userID"};
    return order;
}

namespace {

// U+E000..U+E003 in UTF-8.
constexpr std::string_view kPUASection = "\xEE\x80\x80";
// Written in place of a record separator found inside a value, so that split cannot cut there. The
// section and field marks serve their separators in the same way.
constexpr std::string_view kPUARecord = "\xEE\x80\x81";
constexpr std::string_view kPUAField = "\xEE\x80\x82";
// Marks the next character as literal. Without it a value that already held U+E001 would come back
// from unescapeValue as a record separator.
constexpr std::string_view kPUAQuote = "\xEE\x80\x83";

// Needs at <= s.size(): the subtraction is unsigned and would wrap past the end. The length test
// comes first, so a prefix longer than what is left simply does not match.
bool startsWith(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// Gives one piece more than there are separators, so an empty text yields one empty piece, not
// none. The separator must not be empty, or the search would stop advancing. The pieces are views
// into text and last only as long as it does.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

}  // namespace

// Makes a value free of the separators, so that parseSection can split the raw text first and
// unescape each piece afterwards. unescapeValue undoes every replacement made here.
std::string escapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // A value opening with "%$#" would join the record separator's "@" before it.
    if (startsWith(value, 0, "%$#")) out += kPUAQuote;
    for (size_t i = 0; i < value.size();) {
        if (startsWith(value, i, kSectionSeparator)) {
            out += kPUASection;
            i += kSectionSeparator.size();
        } else if (startsWith(value, i, kRecordSeparator)) {
            out += kPUARecord;
            i += kRecordSeparator.size();
        } else if (startsWith(value, i, kFieldTerminator)) {
            out += kPUAField;
            i += kFieldTerminator.size();
        } else if (startsWith(value, i, "\xEE\x80") && value.size() - i >= 3 &&
                   (unsigned char)value[i + 2] >= 0x80 && (unsigned char)value[i + 2] <= 0x83) {
            // One of the four marks in the user's own text is quoted: the bytes EE 80 81 become EE
            // 80 83 EE 80 81, and unescapeValue drops the first three and copies the other three
            // as they are.
            out += kPUAQuote;
            out.append(value.substr(i, 3));
            i += 3;
        } else {
            out += value[i++];
        }
    }
    return out;
}

// Inverse of escapeValue. The quote branch consumes the mark together with the character behind
// it, so a quoted U+E001 never reaches the branch that would turn it into a separator.
std::string unescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        if (startsWith(value, i, kPUAQuote)) {
            i += kPUAQuote.size();
            // A quote mark at the very end has nothing to protect and is dropped.
            if (i >= value.size()) break;
            // The quoted character: one private-use character or one ASCII byte.
            size_t n = ((unsigned char)value[i] == 0xEE && value.size() - i >= 3) ? 3 : 1;
            out.append(value.substr(i, n));
            i += n;
        } else if (startsWith(value, i, kPUASection)) {
            out += kSectionSeparator;
            i += 3;
        } else if (startsWith(value, i, kPUARecord)) {
            out += kRecordSeparator;
            i += 3;
        } else if (startsWith(value, i, kPUAField)) {
            out += kFieldTerminator;
            i += 3;
        } else {
            out += value[i++];
        }
    }
    return out;
}

// Strict check: overlong forms, surrogates, values past U+10FFFF and cut-off sequences are
// refused. Each lead byte gives n, the number of continuation bytes, and the first bits of cp. For
// E2 82 AC, n is 2 and cp grows from 0x02 to 0x82 to 0x20AC.
bool isValidUTF8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The character takes n + 1 bytes, so exactly n bytes left is still one too few.
        if (s.size() - i <= n) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lower bounds catch overlong forms: C0 80 decodes to 0, which fits in one byte, so
        // the two-byte form is refused.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

namespace {

// Fewest pieces a record must have: its unconditional fields plus the empty
// piece after the last terminator.
constexpr size_t kMinFolder = 7, kMinDoc = 8, kMinFile = 12, kMinDataSetting = 5;

// Returns false so that a caller can record the reason and leave in one statement. A null error is
// allowed, and the reason is then dropped.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Appends one Record per record of the section. The closing empty piece stays in the Record, so
// its size is the number of fields plus one, and the size tests in the readers count on that. An
// empty section is an error, since it splits into one record of a single piece.
bool parseSection(std::string_view section, size_t minPieces, const char* what, std::vector<Record>& out,
                  std::string* error) {
    // The marker for no rows has to be the whole section as written, before any unescaping.
    if (section == kNull) return true;
    for (auto record : split(section, kRecordSeparator)) {
        auto pieces = split(record, kFieldTerminator);
        // The last field is terminated too, so the last piece must be empty.
        if (pieces.size() < 2 || !pieces.back().empty())
            return fail(error, std::string("an unterminated ") + what + " record");
        if (pieces.size() < minPieces) return fail(error, std::string("a short ") + what + " record");
        Record r;
        r.reserve(pieces.size());
        for (auto p : pieces) r.push_back(unescapeValue(p));
        out.push_back(std::move(r));
    }
    return true;
}

// The whole string must be consumed, so "12a" fails even though from_chars reads 12 from it. The
// finite test is needed because from_chars also accepts "inf" and "nan".
bool isNumber(const std::string& s) {
    if (s.empty()) return true;  // an empty number reads as 0
    double v;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// Keys and file names become path components: they must be safe ones.
bool safeName(const std::string& s) { return s.empty() || files::isSafeComponent(s); }

// Runs after parseSection has enforced the minimum sizes, which is why the low indices are read
// without a size test. Later columns, such as r[17] of a page, may be absent from a shorter record
// and are tested for first.
bool checkRecords(const Parsed& p, Kind kind, std::string* error) {
    for (auto& r : p.folders) {
        if (!isNumber(r[0]) || !isNumber(r[4])) return fail(error, "a folder date is not a number");
        if (!safeName(r[2])) return fail(error, "an unsafe folder key");
    }
    for (auto& r : p.docs) {
        if (!isNumber(r[0]) || !isNumber(r[5])) return fail(error, "a document date is not a number");
        if (!safeName(r[2])) return fail(error, "an unsafe document key");
    }
    for (auto& r : p.files) {
        if (!isNumber(r[0]) || !isNumber(r[9]) || !isNumber(r[2]) || !isNumber(r[6]))
            return fail(error, "a page number is not a number");
        // The columns fileOriginImageName, filePk, filePlaceholderName and name.
        for (int i : {3, 4, 5, 10}) {
            if (!safeName(r[i])) return fail(error, "an unsafe page key or file name");
        }
        if (r.size() > 18 && !safeName(r[17])) return fail(error, "an unsafe page file name");
    }
    for (auto& r : p.settings) {
        if (kind == Kind::Data) {
            if (!isNumber(r[0]) || !isNumber(r[2])) return fail(error, "a settings date is not a number");
        } else if (r.size() > 26) {
            // The four dates come first, then the six integer columns that fillICloudSetting
            // passes to readInt. A shorter record is not checked here, and applyRows skips it by
            // the same size test.
            for (int i : {1, 6, 9, 11, 3, 4, 10, 12, 13, 23})
                if (!isNumber(r[i])) return fail(error, "a settings number is not a number");
        }
    }
    return true;
}

}  // namespace

// Returns a result only when encoding, section count, record shapes and field contents have all
// passed, so applyRows can reject a bad text before it changes the store. The views made by split
// point into text, but Parsed holds unescaped copies.
std::optional<Parsed> parse(std::string_view text, Kind kind, std::string* error) {
    if (!isValidUTF8(text)) {
        fail(error, "the text is not UTF-8");
        return std::nullopt;
    }
    auto sections = split(text, kSectionSeparator);
    // Folders, documents, pages and settings, in that order; three separators make four sections.
    if (sections.size() != 4) {
        fail(error, "the text has " + std::to_string(sections.size()) + " sections, not 4");
        return std::nullopt;
    }
    Parsed p;
    if (!parseSection(sections[0], kMinFolder, "folder", p.folders, error) ||
        !parseSection(sections[1], kMinDoc, "document", p.docs, error) ||
        !parseSection(sections[2], kMinFile, "page", p.files, error))
        return std::nullopt;
    // The mirrored store's dump has an empty settings section when it had no row.
    if (!(kind == Kind::ICloud && sections[3].empty()) &&
        !parseSection(sections[3], kind == Kind::Data ? kMinDataSetting : 2, "settings", p.settings, error))
        return std::nullopt;
    // Comes last because it reads fields by index and relies on the sizes already enforced.
    if (!checkRecords(p, kind, error)) return std::nullopt;
    return p;
}

}  // namespace backuptext

// ---- writing ----

namespace {

using namespace backuptext;

std::string numberText(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string dateText(const foundation::Date& d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", d.secondsSince1970);
    return buf;
}

// Dates are read with the fraction they were written with (six decimals):
// the iCloud merge tells the newer of two rows by their dates, so a row that
// went through the switch-off copy must keep its date whole. An empty piece
// (or one that is no finite number) is 1970.
foundation::Date readDate(const std::string& s) {
    double v = 0;
    if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), v);
    return foundation::Date{std::isfinite(v) ? v : 0.0};
}
// from_chars leaves v alone when it fails, so text that is no number, or is out of range, gives 0.
double readReal(const std::string& s) {
    double v = 0;
    if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}
// A number beyond a row integer's range is clamped to it (not-a-number reads as 0).
std::int64_t readInt(const std::string& s) {
    // Cuts toward zero: "3.7" gives 3 and "-3.7" gives -3. The clamp below matters because
    // converting a double outside the integer's range is undefined; "1e30" becomes
    // 9200000000000000000, just under the 64-bit limit.
    double v = std::trunc(readReal(s));
    if (std::isnan(v)) return 0;
    return std::int64_t(std::clamp(v, -9.2e18, 9.2e18));
}
// Matches the "1" and "0" that valueText writes; an empty or other text reads as false.
bool readBool(const std::string& s) { return s == "1"; }

}  // namespace

// The one text form of a value, used for writing and also by holds and isTombstone for comparing.
// Nil and the empty string both give "", so the text cannot tell them apart.
std::string backuptext::valueText(const Value& v) {
    if (v.isNil()) return "";
    if (auto d = v.date(); d && v.isDate()) return dateText(*d);
    if (v.isBool()) return v.asBool() ? "1" : "0";
    if (v.isInt()) return std::to_string(v.asInt());
    if (v.isReal()) return numberText(v.asDouble());
    if (v.isString()) return *v.string();
    return v.asString();
}

// Maps columns to attributes by position. The size tests let shorter records through: with 7
// pieces r[6] is the closing empty piece, so the folderOther fields are read only from 8 pieces
// on, and isDelete at 11 needs at least 13. An attribute the record lacks is left out of the
// result, so fill does not overwrite it. The text's userID is not returned.
backuptext::Values backuptext::folderValues(const Record& r) {
    Values v{{"createDate", Value(readDate(r[0]))}, {"folderFk", Value(r[1])},  {"folderPk", Value(r[2])},
             {"isSave", Value(readBool(r[3]))},     {"modifyDate", Value(readDate(r[4]))}, {"name", Value(r[5])}};
    if (r.size() > 7)
        for (int i = 0; i < 5 && 6 + i < int(r.size()); ++i)
            v.emplace_back("folderOther" + std::to_string(i + 1), Value(r[6 + i]));
    if (r.size() > 12) v.emplace_back("isDelete", Value(r[11]));
    return v;
}

// Works like folderValues with one more fixed column: the docOther fields start at 7 and isDelete
// sits at 12, so that one needs at least 14 pieces.
backuptext::Values backuptext::docValues(const Record& r) {
    Values v{{"createDate", Value(readDate(r[0]))}, {"docFk", Value(r[1])},
             {"docPk", Value(r[2])},                {"isSave", Value(readBool(r[3]))},
             {"isStar", Value(readBool(r[4]))},     {"modifyDate", Value(readDate(r[5]))},
             {"name", Value(r[6])}};
    if (r.size() > 8)
        for (int i = 0; i < 5 && 7 + i < int(r.size()); ++i)
            v.emplace_back("docOther" + std::to_string(i + 1), Value(r[7 + i]));
    if (r.size() > 13) v.emplace_back("isDelete", Value(r[12]));
    return v;
}

// Each optional column is taken only if a piece follows it, which proves it is a field and not the
// closing empty piece: fileType at 11 needs more than 12 pieces, fileCropImageName at 17 more than
// 18, isDelete at 18 more than 19.
backuptext::Values backuptext::fileValues(const Record& r) {
    Values v{{"createDate", Value(readDate(r[0]))},
             {"fileFk", Value(r[1])},
             {"fileOrder", Value(readInt(r[2]))},
             {"fileOriginImageName", Value(r[3])},
             {"filePk", Value(r[4])},
             {"filePlaceholderName", Value(r[5])},
             {"fileSize", Value(readReal(r[6]))},
             {"isCover", Value(readBool(r[7]))},
             {"isSave", Value(readBool(r[8]))},
             {"modifyDate", Value(readDate(r[9]))},
             {"name", Value(r[10])}};
    if (r.size() > 12) v.emplace_back("fileType", Value(r[11]));
    if (r.size() > 13)
        for (int i = 0; i < 5 && 12 + i < int(r.size()); ++i)
            v.emplace_back("fileOther" + std::to_string(i + 1), Value(r[12 + i]));
    if (r.size() > 18) v.emplace_back("fileCropImageName", Value(r[17]));
    if (r.size() > 19) v.emplace_back("isDelete", Value(r[18]));
    return v;
}

namespace {

// Sends each operation to one side of the DataManager, so applyRows can be written once. Fetches,
// inserts, deletions, save and rollback must all go through the same Store, or the save would miss
// some of the changes.
struct Store {
    bool local;  // the local store, else the active one
    std::shared_ptr<DataManager> dm = DataManager::shareInstance();
    std::optional<DataManager::ObjectList> all(const char* table) {
        return local ? dm->localDataArrayFromTableName(table) : dm->dataArrayFromTableName(table);
    }
    std::shared_ptr<coredata::ManagedObject> insert(const char* table) {
        return local ? dm->insertLocalObjectByTableName(table) : dm->insertObjectByTableName(table);
    }
    bool remove(const std::shared_ptr<coredata::ManagedObject>& o) {
        return local ? dm->localDeleteManageObject(o) : dm->deleteManageObject(o);
    }
    bool save() { return local ? dm->localSave() : dm->save(); }
    // The active store is the mirrored context with iCloud on and the local one with it off, so
    // the context to undo depends on the switch as well as on local.
    void rollback() {
        auto ctx = local ? dm->localcontext() : (dm->iCloudIsOn() ? dm->context() : dm->localcontext());
        if (ctx) ctx->rollback();
    }
};

// Writes the first three sections in the order parse expects. The caller's fetch decides which
// store is read. One table that cannot be read fails the whole dump, since leaving it out would
// look like a library without those rows.
std::optional<std::string> dumpTables(const std::function<std::optional<DataManager::ObjectList>(const char*)>& fetch) {
    std::string text;
    const std::pair<const char*, const std::vector<std::string>*> tables[] = {
        {VqFolder::kEntityName, &folderOrder()}, {VqDoc::kEntityName, &docOrder()}, {VqFile::kEntityName, &fileOrder()}};
    for (auto& [table, order] : tables) {
        auto rows = fetch(table);
        if (!rows) {
            foundation::Log(std::string("backup: the ") + table + " rows could not be read");
            return std::nullopt;
        }
        std::vector<foundation::Dictionary> dicts;
        dicts.reserve(rows->size());
        for (auto& r : *rows) dicts.push_back(VQBackupText::entityToDictionary(*r));
        text += VQBackupText::gs_jsonStringCompactFormatForNSArray(dicts, *order);
        // The separator follows the page section too, so the text ends where the settings section
        // begins and the caller only appends to it.
        text += kSectionSeparator;
    }
    return text;
}

void setDate(coredata::ManagedObject& o, const char* key, const std::string& s) { o.setValue(Value(readDate(s)), key); }

// Sets just the attributes listed in values; the others keep what the row already has.
void fill(coredata::ManagedObject& o, const Values& values) {
    for (const auto& [key, value] : values) o.setValue(value, key);
}

// Picks the reader for each column by name. The record must have more than 26 pieces, which
// applyRows checks before calling, because r[i] is read for the whole list.
void fillICloudSetting(coredata::ManagedObject& o, const Record& r) {
    const auto& order = iCloudSettingOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& key = order[i];
        // The dump holds only a description of the image's size, so there is no picture to restore
        // and the row keeps its own.
        if (key == "signature") continue;
        const auto& s = r[i];
        if (key == "createDate" || key == "modifyDate" || key == "dropboxlastTime" || key == "googleDriveLastTime")
            setDate(o, key.c_str(), s);
        else if (key == "darkMode" || key == "faceIDLock" || key == "saveOrigin" || key == "saveScan" ||
                 key == "showPageDetails" || key == "startWithCarema")
            o.setValue(Value(readBool(s)), key);
        else if (key == "defaultFilter" || key == "defaultPdfSize" || key == "iD" || key == "openCameraWith" ||
                 key == "orderBy" || key == "sortBy")
            o.setValue(Value(readInt(s)), key);
        else
            o.setValue(Value(s), key);
    }
}

std::string documentsFile(const char* name) { return (foundation::AppPaths::documents() / name).string(); }

}  // namespace

// Gives every attribute an entry, with "" for nil. The text writer skips absent names, so a nil
// left out here would shift the columns behind it.
foundation::Dictionary VQBackupText::entityToDictionary(const coredata::ManagedObject& record) {
    foundation::Dictionary d;
    for (auto& attr : record.entity().attributes()) {
        auto v = record.valueForKey(attr.name);
        d[attr.name] = v.isNil() ? Value("") : v;
    }
    // Replaces the stored image value with a short text such as "<UIImage 200x80>", which keeps
    // the column filled without the pixels.
    if (auto* setting = dynamic_cast<const Setting*>(&record)) {
        auto image = setting->signature();
        d["signature"] = image ? Value("<UIImage " + std::to_string(image->width()) + "x" +
                                       std::to_string(image->height()) + ">")
                               : Value("");
    }
    return d;
}

// Writes each row's fields in the given order, each with its terminator. No rows at all gives the
// marker kNull, because parseSection refuses an empty section.
std::string VQBackupText::gs_jsonStringCompactFormatForNSArray(const std::vector<foundation::Dictionary>& rows,
                                                               const std::vector<std::string>& order) {
    if (rows.empty()) return std::string(kNull);
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (auto& name : order) {
            auto it = rows[i].find(name);
            // A missing name writes no terminator either, so the later fields move one column to
            // the left. Callers must supply every name in order to keep the positions.
            if (it == rows[i].end()) continue;
            text += escapeValue(valueText(it->second));
            text += kFieldTerminator;
        }
        // Only between rows: a separator after the last one would add an empty record, which
        // parseSection refuses as unterminated.
        if (i + 1 < rows.size()) text += kRecordSeparator;
    }
    return text;
}

std::optional<std::string> VQBackupText::dataText() { return activeStoreText(true); }
std::optional<std::string> VQBackupText::rowsText() { return activeStoreText(false); }

// Builds a Kind::Data text from the active store. It returns nothing when a table or the settings
// row is missing, so no partial text gets out. The settings section always has one row, with unset
// dates as "", which read back as 1970.
std::optional<std::string> VQBackupText::activeStoreText(bool stampNow) {
    auto dm = DataManager::shareInstance();
    auto text = dumpTables([&](const char* t) { return dm->dataArrayFromTableName(t); });
    if (!text) return std::nullopt;
    auto setting = VQUserClass::Setting();
    if (!setting) return std::nullopt;
    foundation::Dictionary d;
    auto date = [](std::optional<foundation::Date> v) { return v ? Value(*v) : Value(""); };
    d["googleDriveLastTime"] = date(setting->googleDriveLastTime());
    d["dropboxlastTime"] = date(setting->dropboxlastTime());
    d["dropboxEmail"] = Value(setting->dropboxEmail());
    d["googleDriveEmail"] = Value(setting->googleDriveEmail());
    d["other1"] = Value(setting->other1());
    d["other3"] = Value(setting->other3());
    d["other4"] = Value(setting->other4());
    d["other5"] = Value(setting->other5());
    // Puts the current time into the text for the service named by backupType; the settings row
    // itself is not changed. With stampNow false the clock adds no difference between two texts.
    if (stampNow) d[setting->backupType() == "google" ? "googleDriveLastTime" : "dropboxlastTime"] = Value(foundation::Clock::now());
    *text += gs_jsonStringCompactFormatForNSArray({d}, dataSettingOrder());
    return text;
}

// False means that there is no staging directory or that the write failed.
bool VQBackupText::writeDataText(const std::string& text) {
    auto staging = VQUserClass::lumadocPath();
    if (staging.empty()) return false;
    return files::atomicWrite(std::filesystem::path(staging) / "Data.txt", text);
}

// Dumps the mirrored store, not the active one, for restoreiCloudData to apply to the local store
// later. The copy in Documents is removed as well as the staged one, because restoreiCloudData
// falls back on it when nothing is staged.
bool VQBackupText::backupiCloudData() {
    // A mirrored store that was set aside as damaged (or could not be opened)
    // this run holds none of the user's rows: its dump would empty the local
    // store when it is applied.
    using State = StoreCondition::State;
    if (auto state = iCloudStoreCondition().state; state == State::KeptAside || state == State::Unavailable) {
        foundation::Log("backup: the mirrored store is not the one of earlier runs; no dump is written");
        return false;
    }
    auto dm = DataManager::shareInstance();
    // The whole text is built in memory before either file is touched, so a failed read leaves the
    // earlier dumps in place.
    auto text = dumpTables([&](const char* t) { return dm->iCloudDataArrayFromTableName(t); });
    if (!text) return false;
    // Only the row whose userID is this device's identifier goes into the dump.
    auto rows = dm->iCloudDataArrayFromTableName(
        Setting::kEntityName,
        coredata::Predicate::withFormat("userID = %@", {Value(VQUserClass::deviceIdentifier())}));
    if (!rows) {
        foundation::Log("backup: the mirrored settings row could not be read");
        return false;
    }
    // With no such row the section stays empty, which parse accepts for Kind::ICloud alone.
    if (!rows->empty()) *text += gs_jsonStringCompactFormatForNSArray({entityToDictionary(*rows->front())}, iCloudSettingOrder());
    // Only a whole new dump replaces the old one.
    files::removeAll(documentsFile("iCloudData.txt"));
    auto staging = VQUserClass::lumadocPath();
    auto target = std::filesystem::path(staging) / "iCloudData.txt";
    files::removeAll(target);
    if (staging.empty() || !files::atomicWrite(target, *text)) {
        foundation::Log("iCloudData.txt could not be written");
        return false;
    }
    return true;
}

// A staged dump wins over one already in Documents and is moved there first, since
// restoreiCloudDataWithTxt reads only from Documents.
bool VQBackupText::restoreiCloudData() {
    auto staged = std::filesystem::path(VQUserClass::lumadocPath()) / "iCloudData.txt";
    std::filesystem::path inDocuments = documentsFile("iCloudData.txt");
    if (files::exists(staged)) {
        // The rename does not replace an existing file, so the older copy has to go first.
        files::removeAll(inDocuments);
        if (!files::renameNoReplace(staged, inDocuments)) return false;
        return restoreiCloudDataWithTxt();
    }
    if (files::exists(inDocuments)) return restoreiCloudDataWithTxt();
    // No dump in either place means there is nothing to apply, which counts as success.
    return true;
}

// Applies Data.txt as a copy, replacing the active store's rows. The observers are told only after
// a successful save.
bool VQBackupText::restoreDataWithTxt() {
    auto path = documentsFile("Data.txt");
    auto text = files::readText(path, backuptext::kMaxTextBytes);
    if (!text) return false;
    std::string error;
    bool ok = applyText(*text, Kind::Data, &error);
    if (!ok) foundation::Log("Data.txt was not restored: " + error);
    // Removed whether or not it was applied, so a text that was refused is not tried again. A file
    // that could not be read returns earlier and stays.
    files::removeAll(path);
    if (ok) VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    return ok;
}

// Unlike Data.txt, the dump stays in Documents afterwards, so a later restoreiCloudData finds it
// again if nothing newer is staged.
bool VQBackupText::restoreiCloudDataWithTxt() {
    auto text = files::readText(documentsFile("iCloudData.txt"), backuptext::kMaxTextBytes);
    if (!text) return false;
    std::string error;
    bool ok = applyText(*text, Kind::ICloud, &error);
    if (!ok) foundation::Log("iCloudData.txt was not restored: " + error);
    if (ok) VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    return ok;
}

namespace {

using Row = std::shared_ptr<coredata::ManagedObject>;
using RowList = std::vector<Row>;

// Compares the names as string views, by content and not by pointer. A table that is neither
// folder nor document is taken to be the page table.
const char* keyOf(const char* table) {
    std::string_view t = table;
    return t == VqFolder::kEntityName ? "folderPk" : t == VqDoc::kEntityName ? "docPk" : "filePk";
}

// Goes through valueText, so a stored true, the integer 1 and the string "1" all count as deleted.
bool isTombstone(const foundation::Value& isDelete) { return valueText(isDelete) == "1"; }

// The pointer leads into values and is valid only while that list lives unchanged.
const Value* valueOf(const Values& values, std::string_view key) {
    for (const auto& [k, v] : values)
        if (k == key) return &v;
    return nullptr;
}

// Whether the row holds the values, dates aside (a restore compares what
// the user sees and syncs by, not when it was written).
bool holds(const coredata::ManagedObject& row, const Values& values) {
    for (const auto& [key, value] : values) {
        if (key == "createDate" || key == "modifyDate") continue;
        // Compared as text, so differences of type alone do not count: nil equals "", true equals
        // "1", and a real 3.0 equals an integer 3. Attributes the text does not carry, userID
        // among them, are not looked at.
        if (valueText(row.valueForKey(key)) != valueText(value)) return false;
    }
    return true;
}

// The store's rows of a table by key, in fetch order, live rows first.
std::unordered_map<std::string, std::deque<Row>> rowsByKey(const RowList& rows, const char* key) {
    std::unordered_map<std::string, std::deque<Row>> byKey;
    // Several rows may share a key, so each key holds a queue. Live rows are pushed to the front
    // and deleted ones to the back: live A, deleted B and live C end as C, A, B, and C is the
    // first to be matched.
    for (const auto& row : rows) {
        auto& same = byKey[row->valueForKey(key).asString()];
        if (isTombstone(row->valueForKey("isDelete"))) same.push_back(row);
        else same.push_front(row);
    }
    return byKey;
}

}  // namespace

// Applies the text as a copy: the rows of the three tables in the target store are deleted and the
// text's rows inserted with the dates they carry.
bool VQBackupText::applyText(std::string_view text, Kind kind, std::string* error) {
    return applyRows(text, kind, false, error);
}

// Applies the text as the user's own change, matching rows by key and dating what it changes.
bool VQBackupText::applyRestore(std::string_view text, std::string* error) {
    return applyRows(text, Kind::Data, true, error);
}

// Runs in a fixed order: parse, take stock of the old rows, fill in the text's rows, deal with
// leftovers, settings, parent links, one save, directories. Links come after all rows because a
// folder may name a parent that stands later in the text.
bool VQBackupText::applyRows(std::string_view text, Kind kind, bool asChange, std::string* error) {
    auto parsed = parse(text, kind, error);
    if (!parsed) return false;
    Store store{kind == Kind::ICloud};
    // A restore with iCloud on leaves what the backup lacks: the library is
    // every device's, and what they made since stays theirs.
    const bool keepOthers = asChange && store.dm->iCloudIsOn();
    const auto now = foundation::Clock::now();
    const auto device = VQUserClass::deviceIdentifier();

    // The old rows go in the same save as the new ones, so a failure anywhere
    // leaves the store as it was. Read as a copy, the old rows all go, and
    // the text's come in as written. Read as a restore, the user's change
    // made now, each row of the text meets the store's row of its key: one
    // that differs takes its values, dated now, so on every device it wins
    // over whatever was done to the row before (a deletion too, on a device
    // that was off) and loses to what is done after. With iCloud on, every
    // live row of the text is dated now, whether the store held it as it is
    // or lacked it. With iCloud off, where the restore replaces this
    // device's library alone, a row that holds its values stays as it is and
    // one the store lacks comes in as written, so what other devices changed
    // since the backup still wins at the switch-on. A deleted row of the
    // text deletes a live one only where the restore replaces the library.
    std::vector<std::shared_ptr<coredata::ManagedObject>> folders, docs, pages;
    const std::pair<const char*, const std::vector<Record>*> tables[] = {
        {VqFolder::kEntityName, &parsed->folders}, {VqDoc::kEntityName, &parsed->docs}, {VqFile::kEntityName, &parsed->files}};
    // One map per table, in the order of tables, which is what the fixed indices 0, 1 and 2
    // further down rely on.
    std::vector<std::unordered_map<std::string, std::deque<Row>>> unmet;
    for (auto& [table, records] : tables) {
        auto rows = store.all(table);
        if (!rows) {
            if (error) *error = std::string("the ") + table + " rows could not be read";
            return false;
        }
        if (asChange) {
            // Starts with all of the table's rows. fillAll takes out each one that a text row
            // meets, so what remains at the end is what the text lacks.
            unmet.push_back(rowsByKey(*rows, keyOf(table)));
        } else {
            // The map stays empty for a copy, so fillAll finds no match and inserts every record.
            for (auto& r : *rows) store.remove(r);
            unmet.emplace_back();
        }
    }
    // Fills one table and collects in into the row behind each record, new or matched, for the
    // linking step. False means that an insert failed, and the caller then rolls back.
    auto fillAll = [&](const char* table, const std::vector<Record>& records, auto values,
                       std::unordered_map<std::string, std::deque<Row>>& byKey, auto& into) {
        for (auto& r : records) {
            const auto v = values(r);
            const Value* key = valueOf(v, keyOf(table));
            auto same = key ? byKey.find(key->asString()) : byKey.end();
            const Value* isDelete = valueOf(v, "isDelete");
            // A record too short to carry isDelete counts as live.
            const bool live = !(isDelete && isTombstone(*isDelete));
            auto madeNow = [&](coredata::ManagedObject& o) {
                o.setValue(Value(now), "modifyDate");
                o.setValue(Value(device), "userID");
            };
            // No row of this key is left. That includes a key repeated in the text more often than
            // in the store: two records with one matching row reuse that row and insert a second.
            if (same == byKey.end() || same->second.empty()) {
                auto o = store.insert(table);
                if (!o) return false;
                fill(*o, v);
                if (keepOthers && live) madeNow(*o);
                into.push_back(o);
                continue;
            }
            auto o = same->second.front();
            // Taken out of the queue so that the next record with this key meets another row and
            // this one is not treated as a leftover.
            same->second.pop_front();
            into.push_back(o);
            if (holds(*o, v)) {
                if (keepOthers && live) madeNow(*o);
                continue;
            }
            // The record differs and is a deletion. It is skipped with iCloud on, and also when
            // the store's row is already deleted; otherwise it goes on to turn a live row into a
            // deleted one.
            if (!live && (keepOthers || isTombstone(o->valueForKey("isDelete")))) continue;
            fill(*o, v);
            // Must follow fill, which has just set modifyDate to the date in the text.
            madeNow(*o);
        }
        return true;
    };
    bool ok = fillAll(VqFolder::kEntityName, parsed->folders, folderValues, unmet[0], folders) &&
              fillAll(VqDoc::kEntityName, parsed->docs, docValues, unmet[1], docs) &&
              fillAll(VqFile::kEntityName, parsed->files, fileValues, unmet[2], pages);
    // Rows of the store the text does not hold.
    std::vector<std::shared_ptr<coredata::ManagedObject>> kept[3];
    // Leftovers exist only for a restore, as a copy's maps are empty. With iCloud on they are kept
    // and can still serve as parents; with it off they are deleted in the same save.
    for (std::size_t t = 0; ok && t < unmet.size(); ++t)
        for (auto& [key, rows] : unmet[t])
            for (auto& row : rows) {
                if (keepOthers) kept[t].push_back(row);
                else store.remove(row);
            }

    std::shared_ptr<Setting> setting;
    // A text whose settings section is the no-rows marker leaves the settings alone. If there is a
    // record but no settings row can be had, the whole apply fails.
    if (ok && !parsed->settings.empty()) {
        if (kind == Kind::Data) {
            setting = VQUserClass::Setting();
        } else {
            // Uses the first local settings row and inserts one only if there is none, so applying
            // a dump again does not add a second.
            auto rows = store.dm->localDataArrayFromTableName(Setting::kEntityName);
            if (!rows) ok = false;
            else if (!rows->empty()) setting = std::dynamic_pointer_cast<Setting>(rows->front());
            else setting = std::dynamic_pointer_cast<Setting>(store.insert(Setting::kEntityName));
        }
        if (!setting) ok = false;
    }
    if (ok && setting) {
        // With several records each overwrites the one before, so the last one decides.
        for (auto& r : parsed->settings) {
            if (kind == Kind::Data) {
                setting->setDropboxlastTime(readDate(r[0]));
                setting->setDropboxEmail(r[1]);
                setting->setGoogleDriveLastTime(readDate(r[2]));
                setting->setGoogleDriveEmail(r[3]);
            } else if (r.size() > 26) {
                fillICloudSetting(*setting, r);
            }
        }
    }
    // Parents by key: the text's rows first, then the rows kept beside them,
    // live ones before deleted ones. Only a link that differs is set.
    if (ok) {
        std::unordered_map<std::string, std::shared_ptr<VqFolder>> folderByPk;
        std::unordered_map<std::string, std::shared_ptr<VqDoc>> docByPk;
        // emplace keeps the first entry for a key, so the order of calls is the order of
        // preference. The pass with live at 1 enters live rows and the pass at 0 deleted ones: if
        // the text has a deleted and a live folder with key K, children attach to the live one.
        // Rows with an empty key are not entered.
        auto index = [](auto& byPk, const auto& rows, const auto& keyOfRow) {
            for (int live = 1; live >= 0; --live)
                for (auto& o : rows) {
                    using T = typename std::remove_reference_t<decltype(byPk)>::mapped_type::element_type;
                    auto r = std::static_pointer_cast<T>(o);
                    if ((r->isDelete() != "1") == bool(live) && !keyOfRow(*r).empty()) byPk.emplace(keyOfRow(*r), r);
                }
        };
        index(folderByPk, folders, [](const VqFolder& f) { return f.folderPk(); });
        index(folderByPk, kept[0], [](const VqFolder& f) { return f.folderPk(); });
        index(docByPk, docs, [](const VqDoc& d) { return d.docPk(); });
        index(docByPk, kept[1], [](const VqDoc& d) { return d.docPk(); });
        // An empty or unknown key gives null, which clears the parent link.
        auto target = [](const auto& byPk, const std::string& key) {
            auto it = key.empty() ? byPk.end() : byPk.find(key);
            return it == byPk.end() ? nullptr : it->second;
        };
        for (auto& o : folders) {
            auto f = std::static_pointer_cast<VqFolder>(o);
            auto parent = target(folderByPk, f->folderFk());
            // A folder that names itself as parent is not linked to itself; its present link is
            // left alone.
            if (parent != f && parent != f->father_folder()) f->setFather_folder(parent);
        }
        for (auto& o : docs) {
            auto d = std::static_pointer_cast<VqDoc>(o);
            if (auto folder = target(folderByPk, d->docFk()); folder != d->doc_folder()) d->setDoc_folder(folder);
        }
        for (auto& o : pages) {
            auto f = std::static_pointer_cast<VqFile>(o);
            if (auto doc = target(docByPk, f->fileFk()); doc != f->file_doc()) f->setFile_doc(doc);
        }
    }
    // Everything since the tables were read is still unsaved, so the rollback drops the inserts,
    // deletions, edits and links together. A reason already set is kept.
    if (!ok || !store.save()) {
        store.rollback();
        if (error && error->empty()) *error = "the store could not be saved";
        return false;
    }
    // Directories of older versions were named after the document.
    bool renamed = false;
    // Comes after the save, so an apply that failed moves no directory. A document is skipped when
    // it has no old path or no key, when the old path is already the current one, or when no
    // directory is there.
    for (auto& o : docs) {
        auto d = std::static_pointer_cast<VqDoc>(o);
        auto legacy = d->docPath();
        if (legacy.empty() || d->docPk().empty() || legacy == d->docAbsolutePath() || !files::isDirectory(legacy))
            continue;
        if (VQUserClass::ReNameWithPath(legacy, d->docPk())) renamed = true;
    }
    if (renamed) store.save();
    return true;
}
