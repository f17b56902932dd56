/*
 * Marks a library change of several steps with a small file in the change's own staging folder. A
 * caller makes the folder, calls record before it alters the library and closes with end or
 * endKeepingFolder; after an interruption, stagingFolders and recordedKind lead back to it.
 * Nothing is held in memory, so a new launch sees the same state.
 */
#include "sync/RecordedChange.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Discard.h"
#include "platform/foundation/Files.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace recordedchange {

namespace {
constexpr const char* kRecord = "transaction";
// A record is one short line.
constexpr std::uintmax_t kMaxRecordBytes = 4096;
}  // namespace

std::optional<fs::path> makeStagingFolder(std::string_view prefix) {
    return files::createUniqueDirectory(foundation::AppPaths::documents(), prefix);
}

bool record(const fs::path& staging, std::string_view kind) {
    return files::atomicWrite(staging / kRecord, std::string(kind) + "\n");
}

// No value means no record, while an empty string is a record that still counts as a change under
// way.
std::optional<std::string> recordedKind(const fs::path& staging) {
    if (!files::exists(staging / kRecord)) return std::nullopt;
    auto text = files::readText(staging / kRecord, kMaxRecordBytes);
    if (!text) return std::string();  // recorded, but unreadable
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return *text;
}

std::vector<fs::path> stagingFolders(std::string_view prefix) {
    std::vector<fs::path> out;
    const auto docs = foundation::AppPaths::documents();
    auto entries = files::listDirectory(docs);
    if (!entries) return out;
    for (const auto& name : *entries)
        if (name.rfind(prefix, 0) == 0 && files::isDirectory(docs / name)) out.push_back(docs / name);
    return out;
}

bool endKeepingFolder(const fs::path& staging) { return files::removeFile(staging / kRecord); }

// If the record cannot be removed, the folder is left whole, so a later launch finds both.
void end(const fs::path& staging) {
    // The record goes first: whatever is left of the folder then never
    // counts as a change under way.
    if (!files::removeFile(staging / kRecord)) return;
    files::discardInBackground({staging});
}

}  // namespace recordedchange
