/*
 * Finds the resources directory, loads its BuildConfig.json into a Value tree when a Bundle is
 * built, and answers lookups of files and settings. The shared instance is made on the first
 * main() call or by setMainPath; both hold gMutex, so simultaneous first callers get the same
 * object. A missing or unparsable config is reported through Tell and leaves info_ nil, while
 * resource lookups go on working.
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace foundation {
namespace {

std::mutex gMutex;
std::unique_ptr<Bundle> gMain;

std::filesystem::path defaultResources() {
    if (const char* b = std::getenv("LUMADOC_BUNDLE"); b && *b) return b;
    std::error_code ec;
    // The link gives the binary's location whatever the working directory is: /opt/app/bin yields
    // /opt/app/resources. If it can't be read, the relative path depends on that directory.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "resources";
    return exe.parent_path() / "resources";
}

Value fromJson(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return {};
        case nlohmann::json::value_t::boolean: return j.get<bool>();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return static_cast<long long>(j.get<std::int64_t>());
        case nlohmann::json::value_t::number_float: return j.get<double>();
        case nlohmann::json::value_t::string: return j.get<std::string>();
        case nlohmann::json::value_t::array: {
            Array a;
            for (const auto& e : j) a.push_back(fromJson(e));
            return a;
        }
        case nlohmann::json::value_t::object: {
            Dictionary d;
            for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = fromJson(it.value());
            return d;
        }
        default: return {};
    }
}

}  // namespace

Value valueFromJson(const std::string& text) {
    // The false turns off parse exceptions, so bad text comes back as a discarded value and
    // becomes nil.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return {};
    return fromJson(j);
}

namespace {
constexpr std::uintmax_t kMaxConfigBytes = 1u << 20;
}  // namespace

Bundle::Bundle(std::filesystem::path path) : path_(std::move(path)) {
    auto text = files::readText(path_ / "BuildConfig.json", kMaxConfigBytes);
    if (!text) {
        Tell("Bundle: no BuildConfig.json in " + path_.string());
        return;
    }
    info_ = valueFromJson(*text);
    if (!info_.isDictionary()) Tell("Bundle: BuildConfig.json is not a JSON object");
}

Bundle& Bundle::main() {
    std::lock_guard lock(gMutex);
    if (!gMain) gMain.reset(new Bundle(defaultResources()));
    return *gMain;
}

void Bundle::setMainPath(const std::filesystem::path& resources) {
    std::lock_guard lock(gMutex);
    // Destroys the previous Bundle, so references that main() returned earlier must no longer be
    // used.
    gMain.reset(new Bundle(resources));
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& ext,
                                                             const std::string& subdirectory) const {
    std::filesystem::path p = path_;
    if (!subdirectory.empty()) p /= subdirectory;
    p /= ext.empty() ? name : name + "." + ext;
    // An absolute name or subdirectory replaces path_ in the join, and .. can climb out of it,
    // hence the inside test.
    if (!files::isInside(path_, p) || !files::exists(p)) return std::nullopt;
    return p;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const { return info_[key]; }

}  // namespace foundation
