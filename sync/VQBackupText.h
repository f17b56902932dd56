#pragma once
// The backup text: a positional dump of the four record tables in one UTF-8
// file. Sections (folders, documents, pages, settings) are joined by
// "@%$#", records by ",！￥@", and every field is followed by ",@！￥"; an
// empty table is the literal "null".
//
// "Data.txt" carries the active store inside the backup archive;
// "iCloudData.txt" carries the mirrored store into the local one.
//
// Values never hold a separator: the writer maps each separator found inside
// a value to a private-use character (U+E000-U+E002, and U+E003 quotes a
// private-use character or a leading "%$#" of its own), and the readers map
// them back. Any other text is written byte for byte.
//
// The readers parse and check the whole text before they touch the store: a
// truncated or malformed text, bad UTF-8, a short record or a key that is
// not a safe path component changes nothing and fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/Value.h"

namespace backuptext {

inline constexpr std::string_view kSectionSeparator = "@%$#";
inline constexpr std::string_view kRecordSeparator = ",！￥@";
inline constexpr std::string_view kFieldTerminator = ",@！￥";
inline constexpr std::string_view kNull = "null";
// Backup texts larger than this are not read.
inline constexpr std::uintmax_t kMaxTextBytes = 256u << 20;

// The order tables.
const std::vector<std::string>& folderOrder();
const std::vector<std::string>& docOrder();
const std::vector<std::string>& fileOrder();
const std::vector<std::string>& dataSettingOrder();    // the eight fields of "Data.txt"
const std::vector<std::string>& iCloudSettingOrder();  // the 27 fields of "iCloudData.txt"

// A value as it is written (separators mapped), and back.
std::string escapeValue(std::string_view value);
std::string unescapeValue(std::string_view value);

// Whether the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view text);

// One parsed record: the pieces after splitting at the field terminator
// (one more than the fields; the last is empty), already unescaped.
using Record = std::vector<std::string>;

// A parsed text; each table's records in file order. A "null" section is an
// empty list.
struct Parsed {
    std::vector<Record> folders, docs, files, settings;
};

enum class Kind { Data, ICloud };

// The attribute values a record gives its row (dates as written), in the
// order of its order table, as far as the record reaches.
using Values = std::vector<std::pair<std::string, foundation::Value>>;
Values folderValues(const Record& record);
Values docValues(const Record& record);
Values fileValues(const Record& record);
// A value as the writer writes it.
std::string valueText(const foundation::Value& value);

// Parses and checks a whole text; nothing (and the reason) when it is not a
// usable dump.
std::optional<Parsed> parse(std::string_view text, Kind kind, std::string* error = nullptr);

}  // namespace backuptext

class VQBackupText {
public:
    // The row dictionary of a record: every stored attribute (nil ones as
    // ""), plus the settings row's "signature" (its image or "").
    static foundation::Dictionary entityToDictionary(const coredata::ManagedObject& record);
    // One section: "null" for no rows.
    static std::string gs_jsonStringCompactFormatForNSArray(const std::vector<foundation::Dictionary>& rows,
                                                            const std::vector<std::string>& order);

    // The text of "Data.txt" from the active store, with the last time of the
    // account in use set to now. Reads the store: main thread. Nothing when a
    // fetch failed.
    static std::optional<std::string> dataText();
    // The same text with the settings row as it is (no time stamped): the
    // rows a restore puts back when it is undone.
    static std::optional<std::string> rowsText();
    // Writes `text` as "Data.txt" into the backup staging folder.
    static bool writeDataText(const std::string& text);

    // Dumps the mirrored store into "iCloudData.txt" in the staging folder.
    // Any failed fetch or write leaves no new file and returns false.
    static bool backupiCloudData();
    // Moves a fresh "iCloudData.txt" from the staging folder into Documents
    // and reads it (or reads one an earlier run left there). False when a
    // text was there and could not be read.
    static bool restoreiCloudData();

    // Read "Data.txt" from Documents into the active store, "iCloudData.txt"
    // into the local store. On any error nothing changes and they return false.
    static bool restoreDataWithTxt();
    static bool restoreiCloudDataWithTxt();

    // The reader behind both: applies a text to the store it names, as a
    // copy (the store's rows become the text's, dates and all). The caller
    // chooses the file; nothing is deleted or posted here.
    static bool applyText(std::string_view text, backuptext::Kind kind, std::string* error = nullptr);
    // A backup's "Data.txt" as a restore applies it to the active store: the
    // user's change made now. Each row meets the store's row of its key: one
    // that holds the row's values stays as it is, one that differs takes
    // them dated now (and this device's identifier), one the store lacks
    // comes in as written. With iCloud off the store's other rows go; with
    // iCloud on they stay, and a deleted row of the backup deletes no live
    // row. The settings row takes the account fields. Applied twice, the
    // second changes nothing.
    static bool applyRestore(std::string_view text, std::string* error = nullptr);

private:
    static bool applyRows(std::string_view text, backuptext::Kind kind, bool asChange, std::string* error);
    static std::optional<std::string> activeStoreText(bool stampNow);
};
