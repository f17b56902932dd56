#pragma once
// Devices that each have their own iCloud folder, and what carries the files
// one device writes there to the others, as iCloud does: each file (a
// journal under .mirror/<device>/, a page file under Lumadoc/...), each
// directory and each removal travels on its own, late, in any order,
// journals and pages apart, some twice. The server keeps the latest version
// of each path: a version older than the one a folder holds is never put
// over it, and a device's own later change of a path wins over one still on
// its way to it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/Files.h"

class Delivery {
public:
    // `folders[i]` is device i's folder; `spare` a directory on the same disk
    // where a file is written before it is renamed into place.
    Delivery(std::vector<std::filesystem::path> folders, std::filesystem::path spare)
        : folders_(std::move(folders)), spare_(std::move(spare)), known_(folders_.size()), version_(folders_.size()),
          waiting_(folders_.size()) {}

    // What device `from` changed in its folder since it was last looked at,
    // sent to each other device. Returns the paths it changed.
    std::vector<std::filesystem::path> collect(int from) {
        std::vector<std::filesystem::path> changed;
        auto now = scan(folders_[size_t(from)]);
        auto& known = known_[size_t(from)];
        auto send = [&](const std::filesystem::path& rel, std::optional<std::string> content) {
            const auto version = ++versions_;
            version_[size_t(from)][rel] = version;
            for (size_t to = 0; to < folders_.size(); ++to)
                if (int(to) != from) waiting_[to].push_back({rel, content, version});
            changed.push_back(rel);
        };
        for (auto& [rel, content] : now)
            if (auto was = known.find(rel); was == known.end() || was->second != content) send(rel, content);
        for (auto& [rel, content] : known)
            if (!now.contains(rel)) send(rel, std::nullopt);
        known = std::move(now);
        return changed;
    }

    // Each change on its way arrives now with the chance `share` (in random
    // order; a few come again later). Returns whether device `to` got any.
    template <class Engine>
    bool deliverSome(int to, Engine& engine, double share) {
        auto& waiting = waiting_[size_t(to)];
        if (!inOrder) std::shuffle(waiting.begin(), waiting.end(), engine);
        std::uniform_real_distribution<double> chance(0, 1);
        bool any = false;
        std::vector<Sent> later;
        for (auto& sent : waiting) {
            if (chance(engine) >= share || (inOrder && !later.empty())) {
                later.push_back(std::move(sent));
                continue;
            }
            any |= apply(to, sent);
            if (!inOrder && chance(engine) < 0.1) later.push_back(std::move(sent));  // again, some time later
        }
        waiting = std::move(later);
        return any;
    }
    // Everything on its way arrives (in random order). Returns whether `to` got any.
    template <class Engine>
    bool deliverAll(int to, Engine& engine) {
        bool any = false;
        while (!waiting_[size_t(to)].empty()) any |= deliverSome(to, engine, 1.0);
        return any;
    }
    // Each change arrives after the ones sent before it, once (to tell a failure's class).
    bool inOrder = false;

    bool waiting() const {
        for (auto& w : waiting_)
            if (!w.empty()) return true;
        return false;
    }

private:
    static constexpr const char* kDirectory = "\x01directory";
    struct Sent {
        std::filesystem::path rel;
        std::optional<std::string> content;  // none: removed
        std::uint64_t version = 0;
    };

    // Every file (its bytes) and directory under a folder, by path below it.
    static std::map<std::filesystem::path, std::string> scan(const std::filesystem::path& root) {
        std::map<std::filesystem::path, std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto rel = std::filesystem::relative(it->path(), root, ec);
            if (it->is_directory(ec)) out[rel] = kDirectory;
            else if (auto bytes = foundation::files::readBytes(it->path(), 1 << 26); bytes && it->is_regular_file(ec))
                out[rel] = std::string(bytes->begin(), bytes->end());
        }
        return out;
    }

    bool apply(int to, const Sent& sent) {
        auto& version = version_[size_t(to)][sent.rel];
        if (sent.version < version) return false;  // the folder holds a later version
        version = sent.version;
        const auto root = folders_[size_t(to)];
        const auto path = root / sent.rel;
        std::error_code ec;
        auto& known = known_[size_t(to)];
        if (!sent.content) {
            // A directory goes once it is empty, as its files' removals reach it.
            if (std::filesystem::is_directory(path, ec)) std::filesystem::remove(path, ec);
            else std::filesystem::remove(path, ec);
            if (!std::filesystem::exists(path, ec)) known.erase(sent.rel);
        } else if (*sent.content == kDirectory) {
            std::filesystem::create_directories(path, ec);
            known[sent.rel] = kDirectory;
        } else {
            // Written beside, then renamed into place: never seen half written.
            std::filesystem::create_directories(path.parent_path(), ec);
            const auto spare = spare_ / "incoming";
            if (!foundation::files::atomicWrite(spare, std::vector<std::uint8_t>(sent.content->begin(), sent.content->end())))
                return false;
            std::filesystem::rename(spare, path, ec);
            if (ec) return false;
            known[sent.rel] = *sent.content;
        }
        // The directories the delivery made are the folder's now, not news of this device.
        for (auto at = sent.rel.parent_path(); !at.empty(); at = at.parent_path())
            if (std::filesystem::is_directory(root / at, ec)) known[at] = kDirectory;
        return true;
    }

    std::vector<std::filesystem::path> folders_;
    std::filesystem::path spare_;
    std::vector<std::map<std::filesystem::path, std::string>> known_;        // what each folder held, as last seen
    std::vector<std::map<std::filesystem::path, std::uint64_t>> version_;    // the version of each path each folder holds
    std::vector<std::vector<Sent>> waiting_;                                  // on the way to each device
    std::uint64_t versions_ = 0;
};
