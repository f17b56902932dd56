/*
 * Serves single keys out of one property-list file, reading through gFile and writing the whole
 * dictionary back on each change. gMutex guards gFile; load and store expect the caller to hold
 * it.
 */
#include "platform/foundation/UserDefaults.h"

#include <mutex>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"

namespace foundation {
namespace {

std::mutex gMutex;

std::filesystem::path file() { return AppPaths::home() / "Library" / "Preferences" / "standard.plist"; }

PropertyListFile gFile;

Dictionary load() {
    auto contents = gFile.read(file());
    return contents.state == PropertyListFile::State::Read ? contents.value.dictionary() : Dictionary{};
}

void store(const Dictionary& d) { gFile.write(file(), Value(d)); }

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults* u = new UserDefaults();
    return *u;
}

Value UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard lock(gMutex);
    if (gFile.refresh(file()) != PropertyListFile::State::Read || !gFile.value().isDictionary()) return Value();
    const auto& d = gFile.value().dictionary();
    auto it = d.find(key);
    return it == d.end() ? Value() : it->second;
}

// The lock covers load, change and store together, so two threads setting different keys do not
// lose each other's change.
void UserDefaults::setObject(const Value& value, const std::string& key) {
    std::lock_guard lock(gMutex);
    auto d = load();
    if (value.isNil()) d.erase(key);
    else d[key] = value;
    store(d);
}

// Takes no lock itself: setObject does, and the mutex is not recursive.
void UserDefaults::removeObjectForKey(const std::string& key) { setObject(Value(), key); }

}  // namespace foundation
