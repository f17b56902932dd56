#pragma once
// What the user expects of a library that devices change apart: every change
// is dated when the user made it, on its device's clock as a hybrid logical
// clock gives it (never behind what the device has seen), and
// - each field of an item (a folder's name; a document's name, folder, star
//   and cover; a page's document, order and image) shows its latest change;
// - a deletion met by a later change of the item, or of anything below it,
//   is undone: the item comes back whole (every page the deletion of its
//   document took), with the folders above it; a deletion after every change
//   stands and takes everything below it, also what another device put
//   there before the deletion without telling.
// The model knows nothing of rows, journals or stored dates: the test tells
// it what each user operation changed, as the device that made it showed it.
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace usermodel {

enum class Kind { Folder, Doc, Page };

// What the user sees of one item; `fields` by name: "name", "parent" (the
// folder of a folder or a document, the document of a page), "star",
// "cover" (the key of the document's cover page, "" for none), "order",
// "image" (the page file's name; each rewrite gives a new one).
struct Item {
    Kind kind = Kind::Doc;
    bool live = true;
    std::map<std::string, std::string> fields;
    std::string field(const std::string& name) const {
        auto at = fields.find(name);
        return at == fields.end() ? std::string() : at->second;
    }
};
using Items = std::map<std::string, Item>;  // by key

class UserModel {
public:
    // The user changed these fields of the item at `at` (a new item, or one
    // brought back, gives all of them).
    void change(const std::string& key, Kind kind, const std::map<std::string, std::string>& fields, double at) {
        auto& h = items_[key];
        h.kind = kind;
        for (auto& [name, value] : fields) h.fields[name].push_back({at, value});
        h.lastChange = std::max(h.lastChange, at);
    }
    // The user deleted the item at `at`, by operation `op` (one deletion of a
    // folder or of several documents takes everything below them in one op).
    void deletion(const std::string& key, Kind kind, double at, int op) {
        auto& h = items_[key];
        h.kind = kind;
        h.deletions.push_back({at, op});
    }

    // What one operation did, from the library its device showed before and
    // after it: a field that differs is a change (all of them, with `whole`:
    // a restore rewrites every item it holds), an item gone is a deletion.
    // "cover" counts only with `cover` (a repair of the cover mark is not the
    // user's); the fields a deletion clears are not changes.
    void record(const Items& before, const Items& after, double at, int op, bool whole = false, bool cover = false,
                const std::set<std::string>* only = nullptr) {
        for (auto& [key, now] : after) {
            if (only && !only->contains(key)) continue;
            auto was = before.find(key);
            const bool wasLive = was != before.end() && was->second.live;
            if (!now.live) {
                if (wasLive) deletion(key, now.kind, at, op);
                continue;
            }
            std::map<std::string, std::string> changed;
            for (auto& [name, value] : now.fields) {
                if (name == "cover" && !cover && wasLive) continue;
                if (!wasLive || whole || was->second.field(name) != value) changed[name] = value;
            }
            if (!changed.empty()) change(key, now.kind, changed, at);
        }
    }

    // The library every device should show once everything reached it: the
    // live items with their fields.
    Items expected() const {
        constexpr double never = -std::numeric_limits<double>::infinity();
        Items fields;
        std::map<std::string, double> deletedAt;
        for (auto& [key, h] : items_) {
            Item item{h.kind, true, {}};
            for (auto& [name, changes] : h.fields) {
                const Change* last = &changes.front();
                for (auto& c : changes)
                    if (c.at >= last->at) last = &c;
                item.fields[name] = last->value;
            }
            fields[key] = item;
            double d = never;
            for (auto& x : h.deletions) d = std::max(d, x.at);
            deletedAt[key] = d;
        }
        auto parentOf = [&](const std::string& key) { return fields[key].field("parent"); };
        auto lastChange = [&](const std::string& key) { return items_.at(key).lastChange; };
        // A page stands by its own changes; a document by its own and its
        // pages'; a folder by its own and what lies in it.
        std::map<std::string, double> latest;
        std::map<std::string, std::vector<std::string>> children;
        for (auto& [key, item] : fields)
            if (item.fields.contains("parent")) children[item.field("parent")].push_back(key);
        std::set<std::string> visiting;
        std::function<double(const std::string&)> latestBelow = [&](const std::string& key) -> double {
            if (auto at = latest.find(key); at != latest.end()) return at->second;
            if (!visiting.insert(key).second) return never;  // a loop of parents
            double out = items_.contains(key) ? lastChange(key) : never;
            for (auto& child : children[key]) {
                double below = latestBelow(child);
                if (below > deletedAt[child]) out = std::max(out, below);
            }
            visiting.erase(key);
            return latest[key] = out;
        };
        auto standsAlone = [&](const std::string& key) { return latestBelow(key) > deletedAt[key]; };
        std::function<bool(const std::string&, int)> live = [&](const std::string& key, int depth) -> bool {
            if (depth > 64 || !items_.contains(key)) return false;
            const auto& h = items_.at(key);
            const std::string parent = parentOf(key);
            if (h.kind == Kind::Page) {
                if (!live(parent, depth + 1)) return false;
                if (standsAlone(key)) return true;
                // Taken with its document by a deletion that did not stand.
                const Deletion* last = nullptr;
                for (auto& d : h.deletions)
                    if (!last || d.at >= last->at) last = &d;
                if (!last || !items_.contains(parent)) return false;
                for (auto& d : items_.at(parent).deletions)
                    if (d.op == last->op) return true;
                return false;
            }
            if (!standsAlone(key)) return false;
            return parent.empty() || live(parent, depth + 1);
        };
        Items out;
        for (auto& [key, item] : fields)
            if (live(key, 0)) out[key] = item;
        return out;
    }

    bool knows(const std::string& key) const { return items_.contains(key); }

    // The changes and deletions of an item, for a failure's message.
    std::string history(const std::string& key) const {
        std::ostringstream out;
        auto at = items_.find(key);
        if (at == items_.end()) return " none";
        out.precision(3);
        out << std::fixed;
        for (auto& [name, changes] : at->second.fields)
            for (auto& c : changes) out << " [" << c.at << " " << name << "=" << c.value.substr(0, 12) << "]";
        for (auto& d : at->second.deletions) out << " [" << d.at << " deleted by op " << d.op << "]";
        return out.str();
    }

private:
    struct Change {
        double at;
        std::string value;
    };
    struct Deletion {
        double at;
        int op;
    };
    struct History {
        Kind kind = Kind::Doc;
        std::map<std::string, std::vector<Change>> fields;
        std::vector<Deletion> deletions;
        double lastChange = -std::numeric_limits<double>::infinity();
    };
    std::map<std::string, History> items_;
};

}  // namespace usermodel
