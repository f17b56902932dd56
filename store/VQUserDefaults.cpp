#include "store/VQUserDefaults.h"

#include <mutex>
#include <optional>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UUID.h"
#include "store/WriteFailure.h"

namespace files = foundation::files;
using foundation::Dictionary;
using foundation::Value;

namespace {

// Camera callbacks read settings off the main thread: every read-modify-write
// (and the parse kept by gFile) is under this lock.
std::recursive_mutex gMutex;

std::filesystem::path plistPath() { return foundation::AppPaths::documents() / "DefaultSet.plist"; }

// A file that exists but cannot be read or parsed is kept aside, never
// overwritten: it moves to "DefaultSet.plist.corrupt" (or a numbered name).
// Returns false when it could not be moved, and then nothing may be written.
bool setAsideCorrupt(const std::filesystem::path& path) {
    auto target = path.string() + ".corrupt";
    for (int n = 1; files::exists(target); ++n) target = path.string() + ".corrupt." + std::to_string(n);
    if (!files::renameNoReplace(path, target)) {
        foundation::Tell("DefaultSet.plist cannot be read and cannot be moved aside; settings are not written");
        return false;
    }
    foundation::Tell("DefaultSet.plist cannot be read; kept as " + std::filesystem::path(target).filename().string());
    return true;
}

// The file's dictionary; nothing when it is corrupt and could not be moved aside.
foundation::PropertyListFile gFile;

std::optional<Dictionary> load() {
    auto path = plistPath();
    auto contents = gFile.read(path);
    if (contents.state == foundation::PropertyListFile::State::Missing) return Dictionary{};
    if (contents.state == foundation::PropertyListFile::State::Read && contents.value.isDictionary())
        return contents.value.dictionary();
    if (setAsideCorrupt(path)) return Dictionary{};
    return std::nullopt;
}

// The key's value in the file as it is now, without copying the file's
// dictionary; null when absent or when the file cannot be used.
const Value* find(const std::string& key) {
    auto path = plistPath();
    const auto state = gFile.refresh(path);
    if (state == foundation::PropertyListFile::State::Missing) return nullptr;
    if (state != foundation::PropertyListFile::State::Read || !gFile.value().isDictionary()) {
        load();  // sets a corrupt file aside, as every read does
        return nullptr;
    }
    const auto& d = gFile.value().dictionary();
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// A file that could not be written keeps what it held, and every read gives
// that again; the user is told.
void write(const Dictionary& d) {
    if (!gFile.write(plistPath(), Value(d))) {
        reportWriteFailure(WriteFailure::Settings);
        return;
    }
    foundation::Log("配置保存成功");
}

void migrateFromStandard(const std::string& key) {
    auto& standard = foundation::UserDefaults::standard();
    Value old = standard.objectForKey(key);
    if (old.isNil()) return;
    VQUserDefaults::SaveData(old, key);
    standard.removeObjectForKey(key);
}

}  // namespace

std::string VQUserDefaults::filePath() { return plistPath().string(); }

void VQUserDefaults::SaveData(const Value& value, const std::string& key) {
    std::lock_guard lock(gMutex);
    if (value.isNil()) {
        SetNilForKey(key);
        return;
    }
    auto d = load();
    if (!d) return;
    // A value the file already holds, of the same type, leaves the file as it is.
    auto [held, added] = d->try_emplace(key, value);
    if (!added) {
        if (held->second == value) return;
        held->second = value;
    }
    write(*d);
}

Value VQUserDefaults::GetDataforKey(const std::string& key) {
    std::lock_guard lock(gMutex);
    migrateFromStandard(key);
    const Value* v = find(key);
    return v ? *v : Value();
}

bool VQUserDefaults::HasDataforkey(const std::string& key) {
    std::lock_guard lock(gMutex);
    migrateFromStandard(key);
    return find(key) != nullptr;
}

void VQUserDefaults::SetNilForKey(const std::string& key) {
    std::lock_guard lock(gMutex);
    auto d = load();
    if (!d || !d->erase(key)) return;  // nothing to remove: the file stays as it is
    write(*d);
}

std::string VQUserDefaults::createUUID() { return foundation::makeUUIDString(); }
