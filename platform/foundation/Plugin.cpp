/*
 * Opens shared modules by name and remembers each outcome, failure included, in one map under one
 * mutex. A name is therefore tried once per process, and later calls get the same table or error
 * text.
 */
#include "platform/foundation/Plugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/foundation/Log.h"

#ifndef LUMADOC_PLUGIN_DIR
#define LUMADOC_PLUGIN_DIR "plugins"
#endif

namespace foundation {
namespace {

struct Loaded {
    const void* table = nullptr;
    std::string error;
};

std::mutex gMutex;
std::map<std::string, Loaded> gLoaded;

std::filesystem::path pluginDirectory() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("LUMADOC_PLUGINS"); dir && *dir) return dir;
    return LUMADOC_PLUGIN_DIR;
}

Loaded open(const std::string& name) {
    Loaded out;
    auto file = pluginDirectory() / ("liblumadoc-" + name + ".so");
    // RTLD_LOCAL: the module's libraries stay out of the global symbol scope.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        out.error = "the module " + file.string() + " cannot be loaded: " + (why ? why : "unknown error");
        return out;
    }
    using Entry = const void* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, ("lumadoc_plugin_" + name).c_str()));
    // A missing symbol and an entry function returning null end the same way, with a null table
    // and an error.
    if (!entry || !(out.table = entry())) out.error = "the module " + file.string() + " has no entry point";
    // The handle stays open: the table points into the module.
    return out;
}

}  // namespace

const void* loadPlugin(const std::string& name, std::string* error) {
    // Held while the module opens, so concurrent first calls open it once. A module's entry
    // function must not call back into loadPlugin, as the mutex is not recursive.
    std::lock_guard lock(gMutex);
    auto it = gLoaded.find(name);
    if (it == gLoaded.end()) {
        it = gLoaded.emplace(name, open(name)).first;
        if (!it->second.error.empty()) Tell(it->second.error);
    }
    if (error) *error = it->second.error;
    return it->second.table;
}

}  // namespace foundation
