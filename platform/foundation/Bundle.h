#pragma once
// The app's bundle: the resources/ folder beside the binary, and the
// build-config file in it ("BuildConfig.json") with the per-build info values
// ("CFBundleShortVersionString", "CFBundleDisplayName", URL schemes, app keys...).
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

class Bundle {
public:
    // $LUMADOC_BUNDLE, else resources/ beside the running binary.
    static Bundle& main();
    static void setMainPath(const std::filesystem::path& resources);  // tests and tools

    const std::filesystem::path& resourcePath() const { return path_; }
    // resources/[subdirectory/]name.ext when it exists.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& ext,
                                                         const std::string& subdirectory = "") const;
    // A value of the info dictionary (nil when absent).
    Value objectForInfoDictionaryKey(const std::string& key) const;
    const Value& infoDictionary() const { return info_; }

private:
    explicit Bundle(std::filesystem::path path);
    std::filesystem::path path_;
    Value info_;
};

// JSON text to a Value (objects to dictionaries, arrays to lists); nil when invalid.
Value valueFromJson(const std::string& text);

}  // namespace foundation
