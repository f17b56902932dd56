#pragma once
// Heavy outside libraries (image codecs, video capture, text recognition, the
// HTTP client...) live in small shared modules of our own, opened on first
// use, so a launch does not load and relocate their whole library chains.
//
// A module "NAME" is the file "liblumadoc-NAME.so" in the plugin folder
// ($LUMADOC_PLUGINS, else the build's plugins/ folder); its one entry point
// `extern "C" const void* lumadoc_plugin_NAME()` hands out a table of
// functions. The table is found once and kept for the life of the process.
#include <string>

// In a module: defines the entry point that returns `table`.
#define LUMADOC_PLUGIN_ENTRY(NAME, table) \
    extern "C" __attribute__((visibility("default"))) const void* lumadoc_plugin_##NAME() { return &(table); }

namespace foundation {

// The module's table, or null when it cannot be opened (the reason is logged
// once and, when `error` is given, written there).
const void* loadPlugin(const std::string& name, std::string* error = nullptr);

template <class Table>
const Table* plugin(const std::string& name, std::string* error = nullptr) {
    return static_cast<const Table*>(loadPlugin(name, error));
}

}  // namespace foundation
