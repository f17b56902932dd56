#pragma once
// A change of the library made of several steps (a restore, the iCloud
// switch-over) is a recorded transaction: it works in a staging folder of
// its own in Documents ("<prefix>XXXXXX"), and writes "transaction" there,
// naming the change, before its first step that alters the library. Until
// the change is whole the record stays; a launch finds it and finishes the
// change or puts the old state back, then ends it. A staging folder without
// a record never began to change anything.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recordedchange {

// What a launch did with the changes it found cut short.
enum class Outcome {
    None,        // nothing was under way
    Finished,    // the change was completed
    RolledBack,  // the old state was put back
    Failed,      // neither could be done: the record waits for a later launch
};

// A new staging folder in Documents; nothing when it cannot be made.
std::optional<std::filesystem::path> makeStagingFolder(std::string_view prefix);
// Writes the record (whole or not at all); false when it could not be written.
bool record(const std::filesystem::path& staging, std::string_view kind);
// The change a staging folder records; nothing when it records none.
std::optional<std::string> recordedKind(const std::filesystem::path& staging);
// The staging folders of that prefix in Documents, in name order.
std::vector<std::filesystem::path> stagingFolders(std::string_view prefix);
// The change is whole, or undone: the staging folder goes, record first.
void end(const std::filesystem::path& staging);
// The change is whole but left something in the staging folder that could
// not be put in place: the record goes, the folder stays.
bool endKeepingFolder(const std::filesystem::path& staging);

}  // namespace recordedchange
