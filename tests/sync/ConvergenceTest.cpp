// Devices that share one iCloud folder converge, whatever they do and in
// whatever order: seeded random sequences of user operations on two or three
// homes (switch on and off, launch, folders and subfolders, documents, pages,
// a backup restored later, maybe on another device) through the
// store, the merge, the file sync and the launch sweep; then every device
// turns on and launches twice. After each sequence every device must hold
// the same live library (names, folders, page order, page bytes), with no
// live document left without pages but by the deletion of each of them, no
// live row under a deleted parent, every
// live page's files in place, nothing set aside, every switch-on done; and
// each item must show its latest change by date, as this test's own model of
// the library says (every row a user operation wrote, the latest by date
// winning, a deletion against a later change decided by dates alone).
//
//
// A third mode, delivery, rebuilds the world as iCloud gives it: each device
// has its own iCloud folder, and each file another device wrote there (a
// journal, a page file) or removed reaches it on its own, late, in any
// order, some twice, while the devices go on working; each device's clock
// runs up to three minutes ahead or behind. It adds the operations of the
// screens (moving and copying pages, deleting several documents or every
// page of one, a rotation, crop, filter, retake and signature as their
// screens save them, a scan saved on an iPhone and on an iPad) and checks
// the library against a model written from what the user did (UserModel.h):
// each field's latest change, a deletion against a later change, no
// file in any iCloud folder that no live page names. Its parts are gtest's
// DISABLED_Delivery ones; ctest runs them as test_convergence_delivery_*
// once the build is configured with -DLUMADOC_CONVERGENCE_DELIVERY=ON.
//
// LUMADOC_CONVERGENCE_RUNS=N runs N sequences (320 by default, in eight
// parts that gtest's shards spread over processes), from the seed
// LUMADOC_CONVERGENCE_FROM (1000 by default), and the seeds that once found a
// fault; LUMADOC_CONVERGENCE_SEED=S
// replays sequence S alone (in part 0). A part reports its first three
// failures, or the first N with LUMADOC_CONVERGENCE_FAILURES=N. A failure prints its seed and its operations;
// LUMADOC_CONVERGENCE_DUMP=1 adds each device's page rows with their writes;
// LUMADOC_CONVERGENCE_WATCH=TEXT prints after each step where the files whose
// names hold TEXT are. In the delivery mode, LUMADOC_CONVERGENCE_ARRIVING=P
// delivers P percent of what is on its way after each step (35 by default,
// 100: at once), LUMADOC_CONVERGENCE_CLOCKS=0 sets every clock together, and
// LUMADOC_CONVERGENCE_IN_ORDER=1 delivers each file after those sent before
// it, once, to tell a failure's class.
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <opencv2/core.hpp>

#include "capture/VQCameraDetailsVC.h"
#include "documents/VQDocTools.h"
#include "documents/VQPageTools.h"
#include "library/model/VQFolderRename.h"
#include "library/model/VQMoveCopy.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClockOffset.h"
#include "platform/pencil/Drawing.h"
#include "platform/uikit/Device.h"
#include "editing/VQFilterVC.h"
#include "editing/signature/VQAddSignVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "shell/ui/BaseViewController.h"
#include "store/LaunchSweep.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"
#include "tests/sync/Delivery.h"
#include "tests/sync/SyncFixture.h"
#include "tests/sync/UserModel.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

// The sequences run in this many parts in each mode: as written, with late
// delivery into one shared folder, and delivered file by file into folders of
// their own.
constexpr int kParts = 8;
enum class Mode { Generated, Late, Delivery };

namespace {

constexpr const char* kStarred = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";

bool deleted(const std::string& isDelete) { return isDelete == "1"; }
double date(const std::shared_ptr<coredata::ManagedObject>& row) { return row->valueForKey("modifyDate").asDouble(); }

std::size_t envNumber(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::size_t(std::strtoull(text, nullptr, 10)) : fallback;
}

// One written state of a row, as a user operation left it.
struct Write {
    double date = 0;
    bool gone = false;
    std::string parent;  // folderFk, docFk or fileFk
    std::string name;    // a folder's or document's name, a page's image
    bool star = false;
    std::int64_t order = 0;
    // A page the model brings back with its document (taken by the same
    // deletion): a page's tombstone keeps no document key and the deletion
    // removed its files everywhere, so only the pages the device that brings
    // the document back holds come back, as that device holds them.
    bool withDocument = false;
    // Made while its device was off and not shared yet: the device's next
    // write of the row replaces it, as its store keeps one state per row.
    int pendingOn = -1;
    // A page's document as the device that wrote the page held it then: a
    // document's tombstone keeps neither star nor folder, so a deletion met
    // by a later change to a page brings the document back as that
    // change's device holds it.
    std::shared_ptr<const struct Write> heldDocument = nullptr;
};

// The rows of one store, by kind and key.
struct Rows {
    std::map<std::string, Write> folders, docs, pages;
};

// The rows of the active store, or of the local or the mirrored one.
enum class StoreOf { Active, Local, Mirrored };
Rows readRows(const std::shared_ptr<DataManager>& dm, StoreOf which = StoreOf::Active) {
    Rows out;
    auto all = [&](const char* table) {
        auto rows = which == StoreOf::Local      ? dm->localDataArrayFromTableName(table)
                    : which == StoreOf::Mirrored ? dm->iCloudDataArrayFromTableName(table)
                                                 : dm->dataArrayFromTableName(table);
        return rows ? *rows : coredata::ObjectList{};
    };
    for (auto& f : coredata::objectsAs<VqFolder>(all("VqFolder")))
        if (f->folderPk() != kStarred && f->folderPk().rfind("D_", 0) != 0)
            out.folders[f->folderPk()] = {date(f), deleted(f->isDelete()), f->folderFk(), f->name()};
    for (auto& d : coredata::objectsAs<VqDoc>(all("VqDoc")))
        out.docs[d->docPk()] = {date(d), deleted(d->isDelete()), d->docFk(), d->name(), d->isStar()};
    for (auto& p : coredata::objectsAs<VqFile>(all("VqFile")))
        if (p->isSave() && !p->filePk().empty())
            out.pages[p->filePk()] = {date(p), deleted(p->isDelete()), p->fileFk(), p->name(), false, p->fileOrder()};
    return out;
}

// A folder's names from the top down ("Top/Old").
std::string folderPath(const std::map<std::string, Write>& folders, const std::string& key) {
    std::string out;
    for (std::string at = key; !at.empty();) {
        auto f = folders.find(at);
        if (f == folders.end()) return "?/" + out;
        out = out.empty() ? f->second.name : f->second.name + "/" + out;
        at = f->second.parent;
        if (out.size() > 4096) break;  // a loop of parents
    }
    return out;
}
std::string folderPath(const Rows& rows, const std::string& key) { return folderPath(rows.folders, key); }

bool sameWrite(const Write& a, const Write& b) {
    return a.date == b.date && a.gone == b.gone && a.parent == b.parent && a.name == b.name && a.star == b.star &&
           a.order == b.order;
}

// The expected library: every row a user operation wrote, the latest write
// by date winning; then a deletion against a change by dates alone.
class Model {
public:
    // What an operation wrote: the rows that differ after it. A restore is
    // the user's change made `at` of every row of the store it rewrote,
    // whatever date the store gives them. With iCloud on, that is every
    // live row of the backup; with iCloud off, a row the store lacked comes
    // in as the backup wrote it.
    // `offDevice`: the device that made the writes, while iCloud is off there.
    void record(const Rows& before, const Rows& after, std::optional<double> at = {}, int offDevice = -1) {
        auto note = [at, offDevice](auto& history, const auto& was, const auto& now) {
            for (auto& [key, write] : now) {
                auto old = was.find(key);
                if (old != was.end() && sameWrite(old->second, write)) continue;
                auto& writes = history[key];
                if (offDevice >= 0)
                    std::erase_if(writes, [offDevice](const Write& w) { return w.pendingOn == offDevice; });
                writes.push_back(write);
                writes.back().pendingOn = offDevice;
                if (at && old != was.end()) writes.back().date = *at;
            }
        };
        note(folders_, before.folders, after.folders);
        note(docs_, before.docs, after.docs);
        note(pages_, before.pages, after.pages);
        for (auto& [key, write] : after.pages) {
            if (auto old = before.pages.find(key); old != before.pages.end() && sameWrite(old->second, write)) continue;
            if (auto doc = after.docs.find(write.parent); doc != after.docs.end() && !doc->second.gone)
                pages_[key].back().heldDocument = std::make_shared<const Write>(doc->second);
        }
    }

    // Rows a restore with iCloud off took from the device's library (the
    // store lacks them after it, no tombstone left): the row lives on as
    // the other holders have it (the other devices, the iCloud store), and
    // a row only this device held is now nowhere, as if never written (a
    // later restore may bring it in again, as its backup wrote it). `held`
    // gives the latest date another holder has of a key, if any.
    void forget(const Rows& before, const Rows& after,
                const std::function<std::optional<double>(int kind, const std::string& key)>& held) {
        auto drop = [&](int kind, auto& history, const auto& was, const auto& now) {
            for (auto& [key, write] : was) {
                if (now.contains(key) || !history.contains(key)) continue;
                auto upTo = held(kind, key);
                if (upTo) std::erase_if(history[key], [&](const Write& w) { return w.date > *upTo; });
                if (!upTo || history[key].empty()) history.erase(key);
            }
        };
        drop(0, folders_, before.folders, after.folders);
        drop(1, docs_, before.docs, after.docs);
        drop(2, pages_, before.pages, after.pages);
    }

    struct Expected {
        std::map<std::string, Write> docs, pages, folders;  // the live ones
    };

    // A device turned on: what it wrote while off is shared.
    void shared(int device) {
        for (auto* history : {&folders_, &docs_, &pages_})
            for (auto& [key, writes] : *history)
                for (auto& w : writes)
                    if (w.pendingOn == device) w.pendingOn = -1;
    }

    Expected expected() const {
        auto latest = [](const auto& history) {
            std::map<std::string, Write> out;
            for (auto& [key, writes] : history) {
                Write last = writes.front();
                for (auto& w : writes)
                    if (w.date >= last.date) last = w;
                out[key] = last;
            }
            return out;
        };
        auto folders = latest(folders_), docs = latest(docs_), pages = latest(pages_);
        // The latest live state of a row before `until` (what a deletion took).
        auto lastLive = [](const std::vector<Write>& writes, double until) {
            std::optional<Write> out;
            for (auto& w : writes)
                if (!w.gone && w.date <= until && (!out || w.date >= out->date)) out = w;
            return out;
        };
        // The write before `until` (what a deletion at `until` found).
        auto lastBefore = [](const std::vector<Write>& writes, double until) {
            std::optional<Write> out;
            for (auto& w : writes)
                if (w.date < until && (!out || w.date >= out->date)) out = w;
            return out;
        };
        for (bool more = true; more;) {
            more = false;
            // The latest change at or below each live row.
            std::map<std::string, double> docLatest, folderLatest;
            for (auto& [k, d] : docs)
                if (!d.gone) docLatest[k] = d.date;
            for (auto& [k, p] : pages)
                if (!p.gone && docLatest.contains(p.parent)) docLatest[p.parent] = std::max(docLatest[p.parent], p.date);
            for (auto& [k, f] : folders)
                if (!f.gone) folderLatest[k] = f.date;
            for (auto& [k, d] : docs)
                if (!d.gone && folderLatest.contains(d.parent))
                    folderLatest[d.parent] = std::max(folderLatest[d.parent], docLatest[k]);
            // Up through the subfolders to their parents.
            for (bool up = true; up;) {
                up = false;
                for (auto& [k, f] : folders)
                    if (!f.gone && folderLatest.contains(f.parent) && folderLatest[f.parent] < folderLatest[k]) {
                        folderLatest[f.parent] = folderLatest[k];
                        up = true;
                    }
            }
            auto revive = [&](auto& rows, auto& history, const std::string& key, double when) {
                auto& row = rows[key];
                auto live = lastLive(history.at(key), row.date);
                if (!live) return false;
                row = *live;
                row.date = when;
                return true;
            };
            // A live document or folder in a deleted folder: a change at or
            // below it after the deletion brings the folder back, else the
            // deletion takes it.
            auto inDeletedFolder = [&](std::map<std::string, Write>& rows, std::map<std::string, double>& latest) {
                for (auto& [k, row] : rows) {
                    if (row.gone || row.parent.empty() || !folders.contains(row.parent) || !folders[row.parent].gone) continue;
                    if (latest[k] > folders[row.parent].date && revive(folders, folders_, row.parent, latest[k])) {
                        more = true;
                        continue;
                    }
                    row.gone = true;
                    row.date = folders[row.parent].date;
                    more = true;
                }
            };
            inDeletedFolder(docs, docLatest);
            inDeletedFolder(folders, folderLatest);
            for (auto& [k, p] : pages) {
                if (p.gone || !docs.contains(p.parent) || !docs[p.parent].gone) continue;
                const double deletion = docs[p.parent].date;
                const bool back = p.date > deletion && (p.heldDocument ? (docs[p.parent] = *p.heldDocument, docs[p.parent].date = p.date, true)
                                                                       : revive(docs, docs_, p.parent, p.date));
                if (back) {
                    // Back whole: with the pages its deletion took.
                    for (auto& [k2, q] : pages)
                        if (q.gone && q.date == deletion)
                            if (auto before = lastBefore(pages_.at(k2), deletion); before && !before->gone && before->parent == p.parent) {
                                q = *before;
                                q.withDocument = true;
                            }
                    more = true;
                    continue;
                }
                p.gone = true;
                p.date = deletion;
                more = true;
            }
        }
        Expected out;
        for (auto& [k, f] : folders)
            if (!f.gone) out.folders[k] = f;
        for (auto& [k, d] : docs)
            if (!d.gone) out.docs[k] = d;
        for (auto& [k, p] : pages)
            if (!p.gone && out.docs.contains(p.parent)) out.pages[k] = p;
        return out;
    }

    // The writes of a row, for a failure's message.
    std::string history(const std::string& key) const {
        std::ostringstream out;
        for (const auto* h : {&folders_, &docs_, &pages_})
            if (auto at = h->find(key); at != h->end())
                for (auto& w : at->second)
                    out << " [" << std::fixed << w.date << (w.gone ? " deleted" : "") << (w.star ? " starred" : "") << " in " << (w.parent.empty() ? "-" : w.parent.substr(0, 8)) << " " << w.name << "]";
        return out.str();
    }

private:
    std::map<std::string, std::vector<Write>> folders_, docs_, pages_;
};

struct Rng {
    std::mt19937_64 engine;
    std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(engine) : 0; }
    template <class T>
    T pick(const std::vector<T>& list) {
        return list.empty() ? T{} : list[below(list.size())];
    }
};

}  // namespace

class ConvergenceTest : public SyncFixture, public ::testing::WithParamInterface<int> {
protected:
    ConvergenceTest() {
        // The homes live in memory where there is such a place: every save of
        // the stores is synced to disk, and the sequences make many.
        if (const char* tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
        if (files::isDirectory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        foundation::Bundle::setMainPath(LUMADOC_TEST_RESOURCES);  // the backup archive's password
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            kMirroringEventChangedNotification, [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });
    }

    ~ConvergenceTest() override {
        foundation::setWallClockOffset(0);
        uikit::DeviceProfile::setCurrent(uikit::DeviceProfile::iphone());
        if (savedTmp_) setenv("TMPDIR", savedTmp_->c_str(), 1);
        else unsetenv("TMPDIR");
    }

    // One sequence's homes and their shared iCloud folder.
    struct World {
        std::vector<std::unique_ptr<testsupport::TempDir>> homes;
        testsupport::TempDir container;
        testsupport::TempDir onTheWay;  // journals written but not yet delivered
        // Delivery: each device's own iCloud folder, and what carries files between them.
        std::vector<std::unique_ptr<testsupport::TempDir>> folders;
        std::unique_ptr<Delivery> delivery;
    };

    const fs::path& folderOf(int device) {
        return world_->delivery ? world_->folders[size_t(device)]->path() : world_->container.path();
    }

    void use(int device) {
        foundation::drainForTests();
        if (world_->delivery && current_ >= 0) noteWrites(current_);
        DataManager::resetSharedInstance();
        foundation::AppPaths::setHome(world_->homes[size_t(device)]->path());
        VQUserDefaults::SaveData(foundation::Value(std::string("DEVICE-") + char('A' + device)), "MUUIDStr");
        cloud::ICloudContainer::setContainerPath(folderOf(device));
        DataManager::setICloudContainerPath(folderOf(device).string());
        // Every second device is an iPad: the screens save as that device's do.
        uikit::DeviceProfile::setCurrent(device % 2 ? uikit::DeviceProfile::ipad() : uikit::DeviceProfile::iphone());
        foundation::setWallClockOffset(clockOffsets_.empty() ? 0 : clockOffsets_[size_t(device)]);
        current_ = device;
    }

    // ---- Delivery: the device's own writes sent, its clock, what it has seen ----

    // The journals device `device` writes itself, below its iCloud folder.
    static fs::path ownJournals(int device) { return fs::path(".mirror") / (std::string("DEVICE-") + char('A' + device)); }

    // What the device in use wrote into its folder goes on its way to the
    // others; each journal it wrote carries the device's clock as it stands
    // (a hybrid logical clock: never behind what it has seen).
    void noteWrites(int device) {
        const double wall = foundation::Value(foundation::Clock::now()).asDouble();
        hlc_[size_t(device)] = std::max(hlc_[size_t(device)], wall);
        auto changed = world_->delivery->collect(device);
        writesNoted_ += changed.size();
        for (auto& rel : changed)
            if (*rel.begin() == ".mirror" && rel.parent_path() == ownJournals(device) && !journalTime_.contains(rel))
                journalTime_[rel] = hlc_[size_t(device)];
    }
    // The device read the journals in its folder: its clock is past them.
    void noteSeen(int device) {
        std::error_code ec;
        const auto root = folderOf(device);
        for (auto it = fs::recursive_directory_iterator(root / ".mirror", ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (auto at = journalTime_.find(fs::relative(it->path(), root)); at != journalTime_.end())
                hlc_[size_t(device)] = std::max(hlc_[size_t(device)], at->second);
    }
    // The time of a change the user makes now on the device in use.
    double tick() {
        const double wall = foundation::Value(foundation::Clock::now()).asDouble();
        return hlc_[size_t(current_)] = std::max(wall, hlc_[size_t(current_)] + 0.001);
    }
    // Files on their way arrive: some (`share` of them) or all; the device in
    // use reads what reached it, as its timer would.
    void arrive(std::mt19937_64& engine, double share) {
        const int here = current_;
        for (int i = 0; i < int(world_->homes.size()); ++i) {
            bool got = share >= 1 ? world_->delivery->deliverAll(i, engine) : world_->delivery->deliverSome(i, engine, share);
            if (got && i == here && cloud::MirroredStoreJournal::attached()) {
                cloud::MirroredStoreJournal::importNow();
                foundation::drainForTests();
                noteSeen(here);
                noteWrites(here);
            }
        }
    }

    bool isOn() { return VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1"; }

    // What the app does at a launch: the stores opened (the other devices'
    // journals read), an interrupted switch finished, the iCloud check, the
    // launch sweep, and the work they start.
    void launch(int device) {
        use(device);
        dm()->context();
        VQiCloudSync::finishUnfinishedSwitch();
        if (!isOn())
            if (auto pages = dm()->localCountFromTableName("VqFile"); pages && *pages == 0)
                VQiCloudSync::shared().restoreiCloudData();
        auto sweep = launchSweep();
        if (sweep.recovered) problems_.push_back("launch of " + std::string(1, char('A' + device)) + " set " +
                                                 std::to_string(sweep.recovered) + " files aside");
        foundation::drainForTests();
        for (auto& j : journals()) delivered_[device].insert(j);
        if (world_->delivery) {
            noteSeen(device);
            noteWrites(device);
        }
    }

    // Where the files whose names hold `name` are, in the iCloud folder and
    // the homes, after a step (to follow a page's files while replaying).
    void watch(const std::string& name, const std::string& step) {
        std::string line = step + ":";
        std::vector<fs::path> roots = {world_->container.path()};
        for (auto& h : world_->homes) roots.push_back(h->path());
        for (auto& f : world_->folders) roots.push_back(f->path());  // each device's own iCloud folder, after the homes
        for (size_t r = 0; r < roots.size(); ++r) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(roots[r], ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->path().filename().string().find(name) != std::string::npos)
                    line += " " + (r == 0 ? std::string("iCloud") : r <= world_->homes.size() ? std::string(1, char('A' + r - 1)) : "iCloud-" + std::string(1, char('A' + r - 1 - world_->homes.size()))) + ":" +
                            fs::relative(it->path(), roots[r]).string();
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    // The journals in the iCloud folder, as paths below it.
    std::vector<fs::path> journals() {
        std::vector<fs::path> out;
        std::error_code ec;
        const auto root = world_->container.path() / ".mirror";
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) out.push_back(fs::relative(it->path(), world_->container.path()));
        return out;
    }

    // Late delivery: the other devices' journals that reached the iCloud
    // folder since this device last read it stay away from it while it
    // works (a device may act before the folder's new files reach it); they
    // arrive once its operation is done.
    void holdBack(int device) {
        const auto own = fs::path(".mirror") / (std::string("DEVICE-") + char('A' + device));
        for (auto& j : journals()) {
            if (delivered_[device].contains(j) || j.parent_path() == own) continue;
            const auto away = world_->onTheWay.path() / j;
            fs::create_directories(away.parent_path());
            fs::rename(world_->container.path() / j, away);
            held_.push_back(j);
        }
    }
    void deliver() {
        for (auto& j : held_) {
            const auto to = world_->container.path() / j;
            fs::create_directories(to.parent_path());
            fs::rename(world_->onTheWay.path() / j, to);
        }
        held_.clear();
    }

    void switchTo(bool on) {
        // The rows changed while off go up whole, each dated by its latest change.
        auto local = world_->delivery && on ? snapshot(StoreOf::Local) : usermodel::Items{};
        if (!VQiCloudSync::switchiCloud(on)) {
            problems_.push_back(std::string("the switch ") + (on ? "on" : "off") + " of " + char('A' + current_) + " failed");
        } else if (on) {
            model_.shared(current_);
            for (auto& [key, change] : offline_[size_t(current_)]) {
                auto row = local.find(key);
                if (row == local.end()) continue;
                if (row->second.live) userModel_.change(key, row->second.kind, row->second.fields, change.first);
                else userModel_.deletion(key, row->second.kind, change.first, change.second);
            }
            offline_[size_t(current_)].clear();
        }
        foundation::drainForTests();
        if (world_->delivery) {
            noteSeen(current_);
            noteWrites(current_);
        }
    }

    // What the user sees of the library of a store: folders, saved documents
    // and pages, with tombstones (not live).
    usermodel::Items snapshot(StoreOf which = StoreOf::Active) {
        using usermodel::Kind;
        usermodel::Items out;
        auto all = [&](const char* table) {
            auto rows = which == StoreOf::Local      ? dm()->localDataArrayFromTableName(table)
                        : which == StoreOf::Mirrored ? dm()->iCloudDataArrayFromTableName(table)
                                                     : dm()->dataArrayFromTableName(table);
            return rows ? *rows : coredata::ObjectList{};
        };
        for (auto& f : coredata::objectsAs<VqFolder>(all("VqFolder")))
            if (f->folderPk() != kStarred && f->folderPk().rfind("D_", 0) != 0)
                out[f->folderPk()] = {Kind::Folder, !deleted(f->isDelete()), {{"name", f->name()}, {"parent", f->folderFk()}}};
        std::map<std::string, std::string> covers;
        for (auto& p : coredata::objectsAs<VqFile>(all("VqFile"))) {
            if (!p->isSave() || p->filePk().empty()) continue;
            const bool live = !deleted(p->isDelete());
            out[p->filePk()] = {Kind::Page, live,
                                {{"parent", p->fileFk()}, {"order", std::to_string(p->fileOrder())}, {"image", p->name()}}};
            if (live && p->isCover()) covers[p->fileFk()] += (covers[p->fileFk()].empty() ? "" : ",") + p->filePk();
        }
        for (auto& d : coredata::objectsAs<VqDoc>(all("VqDoc")))
            if (d->isSave())
                out[d->docPk()] = {Kind::Doc, !deleted(d->isDelete()),
                                   {{"name", d->name()}, {"parent", d->docFk()}, {"star", d->isStar() ? "1" : "0"}, {"cover", covers[d->docPk()]}}};
        return out;
    }

    // Live rows of the device's library, as the screens show them: the
    // top-level folders, or the subfolders, or all of them.
    enum class Level { Top, Sub, Any };
    std::vector<std::shared_ptr<VqFolder>> liveFolders(Level level = Level::Top) {
        auto rows = dm()->dataArrayFromTableName(
            "VqFolder", coredata::Predicate::withFormat("isDelete != '1' && folderPk != %@", {kStarred}));
        std::vector<std::shared_ptr<VqFolder>> out;
        for (auto& f : rows ? coredata::objectsAs<VqFolder>(*rows) : std::vector<std::shared_ptr<VqFolder>>{})
            if (level == Level::Any || (level == Level::Top) == f->folderFk().empty()) out.push_back(f);
        return out;
    }
    // The live documents with pages (what the operations work on), or all
    // of them: one whose every page a user deleted stays, with no pages.
    std::vector<std::shared_ptr<VqDoc>> liveDocs(bool withoutPagesToo = false) {
        auto rows = dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("isDelete != '1' && isSave == 1"));
        std::vector<std::shared_ptr<VqDoc>> out;
        for (auto& d : rows ? coredata::objectsAs<VqDoc>(*rows) : std::vector<std::shared_ptr<VqDoc>>{})
            if (withoutPagesToo || !d->files().empty()) out.push_back(d);
        return out;
    }

    static std::vector<std::uint8_t> picture(int shade) {
        cv::Mat m(24, 18, CV_8UC3, cv::Scalar(shade % 256, (shade * 7) % 256, (shade * 13) % 256));
        return coreimage::Image::fromMat(m)->jpegData(0.9);
    }

    // A page rewritten as the rotation, the filter and the crop screens save it.
    bool rewrite(Rng& rng) {
        auto doc = rng.pick(liveDocs());
        if (!doc) return false;
        auto page = rng.pick(doc->files());
        auto bytes = picture(int(++shade_));
        return VQUserClass::ChangeImageWithFile(page, &bytes, nullptr) != nullptr;
    }

    // The user operations, by name. More may be added to the table.
    struct Operation {
        const char* name;
        std::function<bool(Rng&)> run;  // false when there was nothing to do it on
        bool userChange = true;         // what it writes is the user's (not a switch or a launch)
        bool madeNow = false;           // every row it writes is changed now (a restore)
        bool cover = false;             // it sets a document's cover (the cover mark is the user's)
    };
    std::vector<Operation> operations() {
        return {
            {"switch", [this](Rng&) { return switchTo(!isOn()), true; }, false},
            {"launch", [this](Rng&) { return launch(current_), true; }, false},
            {"new folder",
             [this](Rng& rng) {
                 static const std::vector<std::string> names = {"Trips", "Bills", "Work"};
                 return VQMoveCopy::NewFolder(nullptr, rng.pick(names)) != nullptr;
             }},
            {"rename folder",
             [this](Rng& rng) {
                 auto folder = rng.pick(liveFolders());
                 return folder && !VQFolderRename::ReNameFolder(folder, "F" + std::to_string(++names_)).empty();
             }},
            {"delete folder",
             [this](Rng& rng) {
                 auto folder = rng.pick(liveFolders());
                 return folder && VQUserClass::DeleteFolder(folder);
             }},
            {"new subfolder",
             [this](Rng& rng) {
                 static const std::vector<std::string> names = {"Old", "Inner"};
                 auto parent = rng.pick(liveFolders());
                 return parent && VQMoveCopy::NewFolder(parent, rng.pick(names)) != nullptr;
             }},
            {"rename subfolder",
             [this](Rng& rng) {
                 auto folder = rng.pick(liveFolders(Level::Sub));
                 return folder && !VQFolderRename::ReNameFolder(folder, "S" + std::to_string(++names_)).empty();
             }},
            {"delete subfolder",
             [this](Rng& rng) {
                 auto folder = rng.pick(liveFolders(Level::Sub));
                 return folder && VQUserClass::DeleteFolder(folder);
             }},
            {"back up",
             [this](Rng&) {
                 auto text = VQBackupText::dataText();
                 std::string why;
                 auto archive = text && VQBackupArchive::backupData(*text, &why)
                                    ? files::readBytes(VQUserClass::lumadocZIPPath(), 1 << 30)
                                    : std::nullopt;
                 if (!archive) problems_.push_back(std::string("a backup on ") + char('A' + current_) + " failed: " + why);
                 else backups_.push_back(*archive);
                 if (archive) {
                     backupKeys_.emplace_back();
                     for (auto& [key, item] : snapshot())
                         if (item.live) backupKeys_.back().insert(key);
                 }
                 return bool(archive);
             },
             false},
            // A backup made earlier with iCloud on or off, maybe by another
            // device, restored as the backup screen does, with iCloud on or
            // off (off, the restore replaces the device's library alone).
            {"restore a backup",
             [this](Rng& rng) {
                 if (backups_.empty()) return false;
                 restored_ = rng.below(backups_.size());
                 if (!files::atomicWrite(VQUserClass::lumadocZIPPath(), backups_[restored_])) return false;
                 std::string why;
                 bool ok = VQBackupArchive::restoreData(&why);
                 if (!ok) problems_.push_back(std::string("a restore on ") + char('A' + current_) + " failed: " + why);
                 return ok;
             },
             true, true},
            {"move document",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 auto folders = liveFolders(Level::Any);
                 folders.push_back(nullptr);  // the top level
                 auto to = rng.pick(folders);
                 return doc && !VQMoveCopy::ChargeFolder(doc->doc_folder(), to) && VQMoveCopy::MoveDoc(doc, to);
             }},
            {"copy document",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 auto folders = liveFolders(Level::Any);
                 folders.push_back(nullptr);
                 return doc && VQMoveCopy::CopyDoc(doc, rng.pick(folders)) != nullptr;
             }},
            {"rename document",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 return doc && VQDocTools::RenameDialog::rename(doc, "N" + std::to_string(++names_), nullptr);
             }},
            {"star document",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 return doc && (VQDocTools::toggleStar(*doc), true);
             }},
            {"delete document",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 return doc && VQUserClass::DeleteDoc(doc);
             }},
            {"rotate page", [this](Rng& rng) { return rewrite(rng); }},
            {"filter page", [this](Rng& rng) { return rewrite(rng); }},
            {"crop page", [this](Rng& rng) { return rewrite(rng); }},
            {"reorder pages",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 auto pages = doc ? doc->files() : decltype(doc->files()){};
                 if (pages.size() < 2) return false;
                 std::shuffle(pages.begin(), pages.end(), rng.engine);
                 for (size_t i = 0; i < pages.size(); ++i) pages[i]->setFileOrder(std::int64_t(i) + 1);
                 return dm()->save();
             }},
            {"set cover",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 return doc && VQPageTools::setCover(rng.pick(doc->files()), true, nullptr);
             },
             true, false, true},
            {"delete page",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 auto pages = doc ? doc->files() : decltype(doc->files()){};
                 if (pages.size() < 2) return false;
                 return VQPageTools::deletePage(doc, pages, std::int64_t(rng.below(pages.size())), nullptr);
             }},
            {"add page",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 if (!doc || !page(doc, std::int64_t(doc->files().size()) + 1)) return false;
                 VQiCloudDrive::shared().addDocToiCloud(doc, nullptr);  // as the capture screens save it
                 return true;
             }},
            {"new document",
             [this](Rng& rng) {
                 auto folders = liveFolders(Level::Any);
                 folders.push_back(nullptr);
                 auto d = VQMoveCopy::NewDoc(rng.pick(folders), "D" + std::to_string(++names_));
                 if (!d || !page(d, 1) || !page(d, 2)) return false;
                 VQiCloudDrive::shared().addDocToiCloud(d, nullptr);
                 return true;
             }},
        };
    }

    // ---- The screens' own roads (delivery mode) ----

    // A capture's document, unsaved, as the camera makes it.
    std::shared_ptr<VqDoc> captureDoc(const std::shared_ptr<VqFolder>& folder) {
        auto doc = std::dynamic_pointer_cast<VqDoc>(dm()->insertObjectByTableName("VqDoc"));
        doc->setDocPk(VQUserClass::getUniqueUUID());
        doc->setName("Doc " + std::to_string(++names_));
        doc->setDocFk(folder ? folder->folderPk() : "");
        if (folder) doc->setDoc_folder(folder);
        doc->setIsSave(false);
        doc->setIsDelete("0");
        doc->setCreateDate(foundation::Clock::now());
        doc->setModifyDate(foundation::Clock::now());
        dm()->save();
        return doc;
    }
    // Pages taken by the camera into `doc`, unsaved, as it saves them.
    std::vector<std::shared_ptr<VqFile>> capturePages(const std::shared_ptr<VqDoc>& doc, int n, std::int64_t firstOrder) {
        std::vector<coreimage::ImagePtr> images;
        for (int i = 0; i < n; ++i) {
            const int shade = int(++shade_);
            images.push_back(coreimage::Image::fromMat(cv::Mat(40, 30, CV_8UC3, cv::Scalar(shade % 256, (shade * 5) % 256, (shade * 11) % 256))));
        }
        auto pages = BaseViewController::savePages(images, doc->doc_folder(), doc, firstOrder);
        for (size_t i = 0; i < pages.size(); ++i) {
            pages[i]->setFilePk(VQUserClass::getUniqueUUID());
            pages[i]->setFileFk(doc->docPk());
            pages[i]->setFile_doc(doc);
            pages[i]->setIsSave(false);
            pages[i]->setFileOrder(firstOrder + std::int64_t(i));
            pages[i]->setUserID(VQUserClass::deviceIdentifier());
        }
        dm()->save();
        return pages;
    }
    // The filter screen saving a page it shows `image` of (the crop screen
    // hands it the cropped picture).
    static bool filterSave(const std::shared_ptr<VqFile>& page, coreimage::ImagePtr image) {
        if (!image) return false;
        const auto name = page->name();
        auto filter = std::make_shared<VQFilterVC>();
        filter->vqFile = page;
        filter->dealFiles = {page};
        filter->OriginImage = image;
        filter->AdjustImage = image;
        filter->saveAction();
        return page->name() != name;
    }

    std::vector<Operation> screenOperations() {
        auto pickPage = [this](Rng& rng, std::shared_ptr<VqDoc>& doc, std::int64_t& index) -> std::shared_ptr<VqFile> {
            doc = rng.pick(liveDocs());
            if (!doc) return nullptr;
            auto pages = doc->files();
            index = std::int64_t(rng.below(pages.size()));
            return pages[size_t(index)];
        };
        return {
            {"rotate page",
             [this, pickPage](Rng& rng) {
                 std::shared_ptr<VqDoc> doc;
                 std::int64_t index = 0;
                 auto page = pickPage(rng, doc, index);
                 if (!page) return false;
                 auto rotator = std::make_shared<VQPageTools::Rotator>();
                 bool written = false;
                 rotator->onWritten = [&](const std::shared_ptr<VqFile>&, const std::shared_ptr<VqFile>& w) { written = bool(w); };
                 if (!rotator->turn(page)) return false;
                 foundation::drainForTests();
                 return written;
             }},
            {"crop page",
             [this, pickPage](Rng& rng) {
                 std::shared_ptr<VqDoc> doc;
                 std::int64_t index = 0;
                 auto page = pickPage(rng, doc, index);
                 auto original = page ? coreimage::Image::fromFile(page->fileOriginImagePath()) : nullptr;
                 if (!original || original->width() < 4 || original->height() < 4) return false;
                 cv::Mat m = original->mat();
                 return filterSave(page, coreimage::Image::fromMat(m(cv::Rect(1, 1, m.cols - 2, m.rows - 2)).clone()));
             }},
            {"filter page",
             [this, pickPage](Rng& rng) {
                 std::shared_ptr<VqDoc> doc;
                 std::int64_t index = 0;
                 auto page = pickPage(rng, doc, index);
                 return page && filterSave(page, page->fileImage());
             }},
            {"sign page",
             [this, pickPage](Rng& rng) {
                 std::shared_ptr<VqDoc> doc;
                 std::int64_t index = 0;
                 auto page = pickPage(rng, doc, index);
                 if (!page) return false;
                 pencil::Drawing ink;
                 ink.addStroke({pencil::InkingTool{}, {{10, 10}, {40, 30}, {80, 20}, {120, 60}}});
                 if (!VQAddSignVC::storeSignature(ink)) return false;
                 auto placement = VQFileAddSignVC::make();
                 placement->vqFile = page;
                 placement->currentIndex = index;
                 placement->signResult = [](std::int64_t, const std::shared_ptr<VqFile>&) {};
                 placement->view();
                 return placement->saveAction();
             },
             true, false, true},
            {"retake page",
             [this, pickPage](Rng& rng) {
                 std::shared_ptr<VqDoc> doc;
                 std::int64_t index = 0;
                 auto page = pickPage(rng, doc, index);
                 if (!page) return false;
                 auto files = doc->files();
                 VQPageTools::retakeArgs(doc, files, index);  // what the viewer stores for the camera
                 VQCameraDetailsVC review;
                 review.vqDoc = doc;
                 review.imageArray = capturePages(doc, 1 + int(rng.below(2)), 1);
                 review.retakeIndex = index + 1;
                 review.retakeFilePk = page->filePk();
                 return review.saveRetake();
             },
             true, false, true},
            {"scan pages into a document",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs(true));
                 if (!doc) return false;
                 VQCameraDetailsVC review;
                 review.vqDoc = doc;
                 review.imageArray = capturePages(doc, 1 + int(rng.below(2)), 0);
                 return review.saveAddedPages();
             }},
            // A new scan saved as each device's screens save it: the review's
            // Save on an iPhone, the filter screen's name prompt on an iPad.
            {"scan a new document",
             [this](Rng& rng) {
                 auto folders = liveFolders(Level::Any);
                 folders.push_back(nullptr);
                 auto doc = captureDoc(rng.pick(folders));
                 const std::string name = "S" + std::to_string(++names_);
                 if (uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad) {
                     auto page = capturePages(doc, 1, 1).front();
                     auto filter = std::make_shared<VQFilterVC>();
                     filter->vqFile = page;
                     filter->dealFiles = {page};
                     filter->OriginImage = page->fileImage();
                     filter->AdjustImage = filter->OriginImage;
                     filter->fromWhere = "VQCropVC";
                     filter->AlertSaveContent(name);
                     return doc->isSave();
                 }
                 VQCameraDetailsVC review;
                 review.vqDoc = doc;
                 review.imageArray = capturePages(doc, 2, 1);
                 return review.saveNewDocument(name);
             }},
            {"move pages",
             [this](Rng& rng) {
                 auto docs = liveDocs();
                 if (docs.size() < 2) return false;
                 std::shuffle(docs.begin(), docs.end(), rng.engine);
                 auto pages = docs[0]->files();
                 std::shuffle(pages.begin(), pages.end(), rng.engine);
                 pages.resize(1 + rng.below(pages.size()));
                 return VQMoveCopy::MovePages(pages, docs[1]).done > 0;
             }},
            {"copy pages",
             [this](Rng& rng) {
                 auto from = rng.pick(liveDocs()), to = rng.pick(liveDocs(true));
                 if (!from || !to) return false;
                 auto pages = from->files();
                 std::shuffle(pages.begin(), pages.end(), rng.engine);
                 pages.resize(1 + rng.below(pages.size()));
                 return VQMoveCopy::CopyPages(pages, to).done > 0;
             }},
            {"delete documents",
             [this](Rng& rng) {
                 auto docs = liveDocs(true);
                 if (docs.size() < 2) return false;
                 std::shuffle(docs.begin(), docs.end(), rng.engine);
                 docs.resize(2 + rng.below(std::min<size_t>(docs.size(), 3) - 1));
                 return VQUserClass::DeleteDocs(docs);
             }},
            // Down to the last page, each deleted as the page viewer does;
            // the document stays, with none.
            {"delete every page",
             [this](Rng& rng) {
                 auto doc = rng.pick(liveDocs());
                 if (!doc) return false;
                 for (auto pages = doc->files(); !pages.empty(); pages = doc->files())
                     if (!VQPageTools::deletePage(doc, pages, std::int64_t(pages.size()) - 1, nullptr)) return false;
                 return true;
             }},
        };
    }

    // The live library of the device in use, as text: each folder with its
    // documents, each document with its star and its pages in page order
    // (name and bytes); and what is wrong with it.
    std::string library(std::vector<std::string>& wrong) {
        std::ostringstream out;
        auto rows = readRows(dm());
        auto folderName = [&](const std::string& key) -> std::string {
            if (key.empty()) return "-";
            auto at = rows.folders.find(key);
            if (at == rows.folders.end()) return "?" + key;
            if (at->second.gone) wrong.push_back("a live document in the deleted folder " + at->second.name);
            return folderPath(rows, key);
        };
        std::map<std::string, std::string> docsByText;
        for (auto& doc : liveDocs(true)) {
            std::ostringstream d;
            d << folderName(doc->docFk()) << "/" << doc->name() << (doc->isStar() ? " *" : "") << ":";
            for (auto& page : doc->files()) {
                auto bytes = files::readBytes(page->fileImagePath(), 1 << 24);
                if (!bytes) wrong.push_back(doc->name() + ": the page file " + page->fileImagePath() + " is missing");
                if (!files::isRegularFile(page->fileOriginImagePath()))
                    wrong.push_back(doc->name() + ": the original " + page->fileOriginImagePath() + " is missing");
                d << " " << page->fileOrder() << "=" << page->name() << "#" << (bytes ? std::hash<std::string>{}(std::string(bytes->begin(), bytes->end())) : 0);
            }
            docsByText[doc->docPk()] = d.str();
        }
        for (auto& [key, page] : rows.pages) {
            if (page.gone) continue;
            auto d = rows.docs.find(page.parent);
            if (d != rows.docs.end() && d->second.gone) wrong.push_back("a live page under the deleted document " + d->second.name);
        }
        for (auto& [key, folder] : rows.folders) {
            if (folder.gone || folder.parent.empty()) continue;
            auto p = rows.folders.find(folder.parent);
            if (p != rows.folders.end() && p->second.gone) wrong.push_back("the live folder " + folder.name + " under a deleted one");
        }
        for (auto& [key, text] : docsByText) out << key << " " << text << "\n";
        std::multiset<std::string> folderNames;
        for (auto& folder : liveFolders(Level::Any)) folderNames.insert(folderPath(rows, folder->folderPk()));
        for (auto& name : folderNames) out << "folder " << name << "\n";
        if (auto aside = fs::path(VQUserClass::MainFilePath()) / kRecoveredPagesFolder; files::exists(aside)) {
            std::string names;
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(aside, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                names += " " + it->path().filename().string();
            wrong.push_back("Recovered Pages holds" + names);
        }
        return out.str();
    }

    // What the model expects of the library in use.
    void compareWithModel(std::vector<std::string>& wrong) {
        auto expected = model_.expected();
        auto rows = readRows(dm());
        std::set<std::string> live, want;
        std::set<std::string> withPages;
        for (auto& doc : liveDocs(true)) {
            live.insert(doc->docPk());
            if (!doc->files().empty()) withPages.insert(doc->docPk());
        }
        // A document is left without pages only by the deletion of each of
        // them (as on one device when its last page goes), never by a merge.
        for (auto& [key, page] : expected.pages)
            if (live.contains(page.parent) && !withPages.contains(page.parent)) {
                wrong.push_back("the live document " + expected.docs[page.parent].name + " has no pages");
                withPages.insert(page.parent);
            }
        for (auto& [key, doc] : expected.docs) want.insert(key);
        for (auto& key : want)
            if (!live.contains(key)) wrong.push_back("the document " + expected.docs[key].name + " (" + key + ") should be live");
        for (auto& key : live)
            if (!want.contains(key) && rows.docs.contains(key))
                if (expected.docs.count(key) == 0 && seenDocs_.contains(key))
                    wrong.push_back("the document " + rows.docs[key].name + " (" + key + ") should be deleted; it lies in " +
                                    rows.docs[key].parent.substr(0, 8) + "; its writes:" + model_.history(key) +
                                    "; its folder's:" + model_.history(rows.docs[key].parent));
        for (auto& [key, doc] : expected.docs) {
            if (!live.contains(key)) continue;
            auto& is = rows.docs[key];
            if (is.name.rfind(doc.name, 0) != 0) wrong.push_back("the document " + key + " is named " + is.name + ", not " + doc.name);
            if (is.star != doc.star)
                wrong.push_back("the document " + doc.name + (is.star ? " has" : " lacks") + " the star; its writes:" + model_.history(key));
            std::string wantFolder = doc.parent.empty() ? "-" : expected.folders.count(doc.parent) ? folderPath(expected.folders, doc.parent) : "?";
            std::string isFolder = is.parent.empty() ? "-" : rows.folders.count(is.parent) ? folderPath(rows.folders, is.parent) : "?";
            if (wantFolder != isFolder) wrong.push_back("the document " + doc.name + " lies in " + isFolder + ", not " + wantFolder);
        }
        for (auto& [key, page] : expected.pages) {
            if (!live.contains(page.parent)) continue;
            auto at = rows.pages.find(key);
            if (at == rows.pages.end() || at->second.gone) {
                if (page.withDocument) continue;
                wrong.push_back("the page " + page.name + " of " + expected.docs[page.parent].name + " should be live; its writes:" +
                                model_.history(key) + "; its document's:" + model_.history(page.parent));
                continue;
            }
            if (at->second.name != page.name && !page.withDocument)
                wrong.push_back("the page " + key + " shows " + at->second.name + ", not " + page.name + "; its writes:" + model_.history(key));
        }
    }

    // The latest date of each row that a holder other than the active store
    // of the device in use has: the other devices' stores and its own
    // mirrored store. Read now, for the operation just done.
    std::function<std::optional<double>(int, const std::string&)> heldElsewhere() {
        deliver();
        const int here = current_;
        std::vector<Rows> holders;
        for (int i = 0; i < int(world_->homes.size()); ++i) {
            use(i);
            dm()->context();
            if (i != here) holders.push_back(readRows(dm(), StoreOf::Local));
            holders.push_back(readRows(dm(), StoreOf::Mirrored));
        }
        use(here);
        dm()->context();
        return [holders = std::move(holders)](int kind, const std::string& key) {
            std::optional<double> out;
            for (auto& rows : holders) {
                auto& table = kind == 0 ? rows.folders : kind == 1 ? rows.docs : rows.pages;
                if (auto at = table.find(key); at != table.end()) out = std::max(out.value_or(at->second.date), at->second.date);
            }
            return out;
        };
    }

    // One seeded sequence; its failures, with the operations that led there.
    // What a user operation changed, for the model of what the user did: the
    // changes of a device that is on count from now; a device that is off
    // keeps them until it turns on. A restore changes every item of the backup.
    void recordUser(const usermodel::Items& before, const usermodel::Items& after, double at, const Operation& op) {
        const int id = ++opCount_;
        const std::set<std::string>* restoredKeys =
            op.madeNow && restored_ < backupKeys_.size() ? &backupKeys_[restored_] : nullptr;
        if (isOn()) {
            userModel_.record(before, after, at, id, false, op.cover);
            if (restoredKeys) userModel_.record(before, after, at, id, true, true, restoredKeys);
        } else {
            auto& pending = offline_[size_t(current_)];
            for (auto& [key, now] : after) {
                auto was = before.find(key);
                auto fields = [&](const usermodel::Item& item) {
                    auto out = item.fields;
                    if (!op.cover) out.erase("cover");
                    return out;
                };
                const bool changed = was == before.end() ? now.live
                                     : was->second.live != now.live ? true
                                                                    : now.live && fields(was->second) != fields(now);
                if (changed || (now.live && restoredKeys && restoredKeys->contains(key))) pending[key] = {at, id};
            }
            for (auto& [key, was] : before)
                if (!after.contains(key)) pending.erase(key);  // gone from this device alone, with no tombstone
        }
        // The bytes each page file had when it was written.
        auto rows = dm()->dataArrayFromTableName("VqFile");
        for (auto& p : rows ? coredata::objectsAs<VqFile>(*rows) : std::vector<std::shared_ptr<VqFile>>{})
            if (p->isSave() && !deleted(p->isDelete()) && !imageHash_.contains(p->filePk() + "/" + p->name()))
                if (auto bytes = files::readBytes(p->fileImagePath(), 1 << 24))
                    imageHash_[p->filePk() + "/" + p->name()] = std::hash<std::string>{}(std::string(bytes->begin(), bytes->end()));
    }

    std::vector<std::string> runSequence(std::uint64_t seed, Mode mode) {
        const bool lateDelivery = mode == Mode::Late, delivery = mode == Mode::Delivery;
        Rng rng{std::mt19937_64(seed)};
        // Its own stream, so a seed runs the same operations either way.
        Rng late{std::mt19937_64(seed * 7919 + 17)};
        // The same start for every sequence, so a seed alone replays it.
        foundation::Clock::useVirtual(foundation::Date{1710495012});
        names_ = shade_ = 0;
        current_ = -1;
        world_ = std::make_unique<World>();
        const int devices = 2 + int(rng.below(2));
        for (int i = 0; i < devices; ++i) world_->homes.push_back(std::make_unique<testsupport::TempDir>());
        model_ = Model{};
        userModel_ = usermodel::UserModel{};
        problems_.clear();
        seenDocs_.clear();
        backups_.clear();
        backupKeys_.clear();
        delivered_.clear();
        held_.clear();
        clockOffsets_.clear();
        hlc_.assign(size_t(devices), 0);
        offline_.assign(size_t(devices), {});
        journalTime_.clear();
        imageHash_.clear();
        opCount_ = 0;
        if (delivery) {
            std::vector<fs::path> folders;
            for (int i = 0; i < devices; ++i) {
                world_->folders.push_back(std::make_unique<testsupport::TempDir>());
                folders.push_back(world_->folders.back()->path());
                // Up to three minutes ahead or behind (LUMADOC_CONVERGENCE_CLOCKS=0: together).
                const double offset = double(late.below(361)) - 180;
                clockOffsets_.push_back(envNumber("LUMADOC_CONVERGENCE_CLOCKS", 1) ? offset : 0);
            }
            world_->delivery = std::make_unique<Delivery>(folders, world_->onTheWay.path());
            world_->delivery->inOrder = envNumber("LUMADOC_CONVERGENCE_IN_ORDER", 0) != 0;
        }
        std::vector<std::string> done;
        auto ops = operations();
        if (delivery) {
            // The pages the screens write, through the screens' own saves.
            std::erase_if(ops, [](const Operation& op) {
                const std::string name = op.name;
                return name == "rotate page" || name == "filter page" || name == "crop page" || name == "add page";
            });
            for (auto& op : screenOperations()) ops.push_back(op);
        }
        // Every device starts with a library of its own and turns on or stays off.
        for (int i = 0; i < devices; ++i) {
            use(i);
            dm()->context();
            foundation::RunLoop::main().advance(1);
            auto before = readRows(dm());
            auto beforeItems = snapshot();
            const double at = tick();
            auto d = VQMoveCopy::NewDoc(nullptr, "D" + std::to_string(++names_));
            page(d, 1);
            page(d, 2);
            model_.record(before, readRows(dm()), std::nullopt, i);
            recordUser(beforeItems, snapshot(), at, Operation{"start", nullptr});
            if (rng.below(2)) switchTo(true);
            done.push_back(std::string(1, char('A' + i)) + ": start" + (isOn() ? ", on" : ""));
        }
        // The first device's library as it started (its pages downloaded),
        // backed up for a restore.
        launch(0);
        for (auto& op : ops)
            if (op.name == std::string("back up")) op.run(rng);
        const size_t steps = 6 + rng.below(10);
        for (size_t s = 0; s < steps; ++s) {
            const int device = int(rng.below(size_t(devices)));
            bool held = false;
            if (device != current_ || rng.below(4) == 0) {
                use(device);
                held = lateDelivery && isOn() && late.below(2) == 0;
                if (held) holdBack(device);
                launch(device);
            }
            foundation::RunLoop::main().advance(1 + double(rng.below(3)));
            const auto& op = ops[rng.below(ops.size())];
            auto before = readRows(dm());
            auto beforeItems = delivery ? snapshot() : usermodel::Items{};
            const double at = delivery ? tick() : 0;
            bool did = op.run(rng);
            if (delivery && op.userChange) {
                foundation::drainForTests();
                recordUser(beforeItems, snapshot(), at, op);
            }
            const double now = foundation::Value(foundation::Clock::now()).asDouble();
            if (op.userChange && !delivery) {
                auto after = readRows(dm());
                model_.record(before, after, op.madeNow ? std::optional<double>(now) : std::nullopt, isOn() ? -1 : device);
                if (op.madeNow && !isOn()) model_.forget(before, after, heldElsewhere());
            }
            for (auto& [k, d] : readRows(dm()).docs) seenDocs_.insert(k);
            done.push_back(std::string(1, char('A' + device)) + ": " + op.name + (did ? "" : " (nothing to do)") +
                           (held ? " (before the others' latest changes reached it)" : ""));
            foundation::drainForTests();
            deliver();
            if (delivery) {
                noteWrites(current_);
                // Some of what is on its way arrives; the rest stays on its way
                // (LUMADOC_CONVERGENCE_ARRIVING=P: P percent of it at each step).
                arrive(late.engine, double(envNumber("LUMADOC_CONVERGENCE_ARRIVING", 35)) / 100);
            }
            if (const char* name = std::getenv("LUMADOC_CONVERGENCE_WATCH")) watch(name, done.back());
        }
        // Every device turns on and launches twice (with delivery, once
        // everything reached every device, and what the launches write too,
        // until a round of launches writes nothing more).
        if (delivery) arrive(late.engine, 1);
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < devices; ++i) {
                launch(i);
                if (!isOn()) switchTo(true);
                foundation::RunLoop::main().advance(1);
                if (delivery) {
                    noteWrites(current_);
                    arrive(late.engine, 1);
                }
            }
        for (int round = 0; round < (delivery ? 4 : 1); ++round) {
            const auto before = writesNoted_;
            for (int i = 0; i < devices; ++i) {
                launch(i);
                if (delivery) arrive(late.engine, 1);
            }
            if (writesNoted_ == before) break;
        }

        std::vector<std::string> wrong = problems_;
        std::string first;
        for (int i = 0; i < devices; ++i) {
            use(i);
            dm()->context();
            std::vector<std::string> here;
            auto text = library(here);
            if (delivery) {
                compareWithUserModel(here);
                strayFiles(here);
            } else {
                compareWithModel(here);
            }
            for (auto& w : here) wrong.push_back(std::string(1, char('A' + i)) + ": " + w);
            if (std::getenv("LUMADOC_CONVERGENCE_DUMP"))
                for (auto& [k, f] : readRows(dm()).pages)
                    wrong.push_back(std::string("  page ") + k.substr(0, 8) + " " + f.name + (f.gone ? " deleted " : " ") + std::to_string(f.date) + " in " + f.parent.substr(0, 8) + " history" + model_.history(k));
            if (i == 0) first = text;
            else if (text != first)
                wrong.push_back(std::string("A and ") + char('A' + i) + " differ:\nA:\n" + first + char('A' + i) + ":\n" + text);
        }
        cloud::MirroredStoreJournal::detach();
        foundation::drainForTests();
        DataManager::resetSharedInstance();
        foundation::setWallClockOffset(0);
        world_.reset();
        current_ = 0;
        if (wrong.empty()) return {};
        std::ostringstream clocks;
        for (size_t i = 0; i < clockOffsets_.size(); ++i) clocks << (i ? ", " : "; clocks ") << char('A' + i) << " " << std::showpos << clockOffsets_[i] << std::noshowpos << " s";
        std::vector<std::string> report = {"seed " + std::to_string(seed) + (lateDelivery ? ", late delivery" : delivery ? ", delivery" : "") +
                                           clocks.str() + " (LUMADOC_CONVERGENCE_SEED=" + std::to_string(seed) + " replays it in " +
                                           (lateDelivery ? "part " + std::to_string(kParts) : delivery ? "DISABLED_Delivery part 0" : "part 0") +
                                           "); operations:"};
        for (auto& d : done) report.push_back("  " + d);
        report.push_back("found:");
        for (auto& w : wrong) report.push_back("  " + w);
        return report;
    }

    // The library every device shows, against the model of what the user did.
    void compareWithUserModel(std::vector<std::string>& wrong) {
        auto expected = userModel_.expected();
        auto is = snapshot();
        auto path = [](const usermodel::Items& items, const std::string& key) {
            std::string out;
            int depth = 0;
            for (std::string at = key; !at.empty() && depth < 64; ++depth) {
                auto f = items.find(at);
                if (f == items.end()) return "?/" + out;
                out = out.empty() ? f->second.field("name") : f->second.field("name") + "/" + out;
                at = f->second.field("parent");
            }
            return out.empty() ? std::string("-") : out;
        };
        auto name = [&](const std::string& key) {
            auto at = expected.find(key);
            return at != expected.end() ? at->second.field("name") : key.substr(0, 8);
        };
        std::set<std::string> wantFolders, haveFolders;
        std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> wantPages, havePages;
        for (auto& [key, item] : expected) {
            if (item.kind == usermodel::Kind::Folder) wantFolders.insert(path(expected, key));
            if (item.kind == usermodel::Kind::Page) wantPages[item.field("parent")].push_back({std::stoll(item.field("order")), key});
        }
        for (auto& [key, item] : is) {
            if (!item.live) continue;
            if (item.kind == usermodel::Kind::Folder) haveFolders.insert(path(is, key));
            if (item.kind == usermodel::Kind::Page) havePages[item.field("parent")].push_back({std::stoll(item.field("order")), key});
        }
        for (auto& f : wantFolders)
            if (!haveFolders.contains(f)) wrong.push_back("the folder " + f + " should be live");
        for (auto& f : haveFolders)
            if (!wantFolders.contains(f)) wrong.push_back("the folder " + f + " should not be there");
        for (auto& [key, want] : expected) {
            auto at = is.find(key);
            const bool live = at != is.end() && at->second.live;
            const std::string what = want.kind == usermodel::Kind::Doc ? "the document " + want.field("name") : "the page " + key.substr(0, 8) + " of " + name(want.field("parent"));
            if (want.kind == usermodel::Kind::Folder) continue;
            if (!live) {
                wrong.push_back(what + " should be live; its changes:" + userModel_.history(key) + "; its document's:" + userModel_.history(want.field("parent")));
                continue;
            }
            const auto& have = at->second;
            if (want.kind == usermodel::Kind::Doc) {
                if (have.field("name").rfind(want.field("name"), 0) != 0) wrong.push_back(what + " is named " + have.field("name") + "; its changes:" + userModel_.history(key));
                if (have.field("star") != want.field("star")) wrong.push_back(what + (have.field("star") == "1" ? " has" : " lacks") + " the star; its changes:" + userModel_.history(key));
                if (path(is, have.field("parent")) != path(expected, want.field("parent")))
                    wrong.push_back(what + " lies in " + path(is, have.field("parent")) + ", not " + path(expected, want.field("parent")) + "; its changes:" + userModel_.history(key));
                const auto cover = want.field("cover");
                if (!cover.empty() && cover.find(',') == std::string::npos && expected.contains(cover) && expected[cover].field("parent") == key && have.field("cover") != cover)
                    wrong.push_back(what + " shows the cover " + have.field("cover").substr(0, 8) + ", not " + cover.substr(0, 8) + "; its changes:" + userModel_.history(key));
                auto want_ = wantPages[key], have_ = havePages[key];
                std::sort(want_.begin(), want_.end());
                std::sort(have_.begin(), have_.end());
                std::string wantOrder, haveOrder;
                for (auto& [o, k] : want_) wantOrder += " " + k.substr(0, 8);
                for (auto& [o, k] : have_) haveOrder += " " + k.substr(0, 8);
                if (have_.empty() && !want_.empty()) wrong.push_back(what + " is live with no pages");
                else if (wantOrder != haveOrder) wrong.push_back(what + " shows the pages" + haveOrder + ", not" + wantOrder);
            } else {
                if (have.field("parent") != want.field("parent"))
                    wrong.push_back(what + " lies in " + have.field("parent").substr(0, 8) + "; its changes:" + userModel_.history(key));
                if (have.field("image") != want.field("image"))
                    wrong.push_back(what + " shows " + have.field("image") + ", not " + want.field("image") + "; its changes:" + userModel_.history(key));
            }
        }
        for (auto& [key, have] : is)
            if (have.live && have.kind != usermodel::Kind::Folder && !expected.contains(key) && userModel_.knows(key))
                wrong.push_back(std::string(have.kind == usermodel::Kind::Doc ? "the document " + have.field("name") : "the page " + key.substr(0, 8) + " of " + name(have.field("parent"))) +
                                " should be deleted; its changes:" + userModel_.history(key) + "; its parent's:" + userModel_.history(have.field("parent")));
        // Each page file holds the bytes its page was written with.
        auto rows = dm()->dataArrayFromTableName("VqFile");
        for (auto& p : rows ? coredata::objectsAs<VqFile>(*rows) : std::vector<std::shared_ptr<VqFile>>{}) {
            if (!p->isSave() || deleted(p->isDelete())) continue;
            auto want = imageHash_.find(p->filePk() + "/" + p->name());
            auto bytes = files::readBytes(p->fileImagePath(), 1 << 24);
            if (want != imageHash_.end() && bytes && std::hash<std::string>{}(std::string(bytes->begin(), bytes->end())) != want->second)
                wrong.push_back("the page file " + p->name() + " does not hold the bytes it was written with");
        }
    }

    // Files in the device's iCloud folder that no live page names.
    void strayFiles(std::vector<std::string>& wrong) {
        auto* drive = dynamic_cast<VQiCloudContainerDrive*>(&VQiCloudDrive::shared());
        if (!drive) return;
        std::vector<std::shared_ptr<VqFile>> pages;
        for (auto& doc : liveDocs(true))
            for (auto& page : doc->files()) pages.push_back(page);
        std::set<fs::path> named;
        std::error_code ec;
        for (auto& [local, mirror] : drive->pageFilePairs(pages)) named.insert(fs::weakly_canonical(mirror, ec));
        const auto root = folderOf(current_) / "Lumadoc";
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && !named.contains(fs::weakly_canonical(it->path(), ec)))
                wrong.push_back("the iCloud folder holds " + fs::relative(it->path(), folderOf(current_)).string() + ", which no live page names");
    }

    void runPart(Mode mode, std::size_t part);

    std::optional<std::string> savedTmp_;
    std::unique_ptr<World> world_;
    int current_ = 0;
    // Delivery mode: the model of what the user did, and what it needs.
    usermodel::UserModel userModel_;
    std::vector<double> clockOffsets_;                           // each device's clock, ahead or behind
    std::vector<double> hlc_;                                    // each device's hybrid logical clock
    std::vector<std::map<std::string, std::pair<double, int>>> offline_;  // items changed while off: when, by which op
    std::map<fs::path, double> journalTime_;                     // each journal's writer's clock when written
    std::map<std::string, std::size_t> imageHash_;               // each page file's bytes as written, by key/name
    std::vector<std::set<std::string>> backupKeys_;              // the live items each backup holds
    std::size_t restored_ = 0;                                   // the backup the latest restore took
    std::size_t writesNoted_ = 0;                                // files the devices changed in their folders
    int opCount_ = 0;
    Model model_;
    std::vector<std::string> problems_;
    std::set<std::string> seenDocs_;
    std::vector<std::vector<std::uint8_t>> backups_;  // archives made with iCloud on or off, as the backup screen wrote them
    std::map<int, std::set<fs::path>> delivered_;      // the journals each device found at its launches
    std::vector<fs::path> held_;                        // journals on their way
    std::size_t names_ = 0, shade_ = 0;
    foundation::ObserverToken token_;
};

// One part's sequences in a mode, or the one LUMADOC_CONVERGENCE_SEED names (in part 0).
void ConvergenceTest::runPart(Mode mode, std::size_t part) {
    std::vector<std::uint64_t> seeds;
    if (const char* one = std::getenv("LUMADOC_CONVERGENCE_SEED"); one && *one) {
        if (part != 0) GTEST_SKIP() << "one seed replays in part 0 of its mode";
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        const std::size_t n = envNumber("LUMADOC_CONVERGENCE_RUNS", 320), from = envNumber("LUMADOC_CONVERGENCE_FROM", 1000);
        for (std::size_t i = n * part / kParts; i < n * (part + 1) / kParts; ++i) seeds.push_back(from + i);
        // Sequences that once found a fault, beside the run of the day.
        const std::uint64_t found[] = {2039, 2051, 2186, 3059, 5268, 7146, 9114, 10423, 18076, 46222, 100214};
        const std::uint64_t foundLate[] = {5015, 5092, 5350};
        if (mode == Mode::Late)
            for (std::size_t i = part; i < std::size(foundLate); i += kParts) seeds.push_back(foundLate[i]);
        else if (mode == Mode::Generated)
            for (std::size_t i = part; i < std::size(found); i += kParts) seeds.push_back(found[i]);
    }
    std::size_t failed = 0;
    for (auto seed : seeds) {
        auto report = runSequence(seed, mode);
        if (report.empty()) continue;
        std::string text;
        for (auto& line : report) text += line + "\n";
        ADD_FAILURE() << text;
        if (++failed >= envNumber("LUMADOC_CONVERGENCE_FAILURES", 3)) break;  // the first few say enough
    }
}

// Parts kParts and above run their sequences with late delivery.
TEST_P(ConvergenceTest, DevicesSharingOneFolderConverge) {
    runPart(GetParam() >= kParts ? Mode::Late : Mode::Generated, std::size_t(GetParam() % kParts));
}

INSTANTIATE_TEST_SUITE_P(Parts, ConvergenceTest, ::testing::Range(0, 2 * kParts));

// Each device with its own folder, every file delivered on its own. These
// parts wait for the exchange that reads every journal whatever its arrival
// and decides each field by when the user changed it: gtest runs them with
// --gtest_also_run_disabled_tests, ctest as test_convergence_delivery_* in
// a build configured with -DLUMADOC_CONVERGENCE_DELIVERY=ON.
class DeliveryTest : public ConvergenceTest {};
TEST_P(DeliveryTest, DevicesWithFoldersOfTheirOwnConverge) { runPart(Mode::Delivery, std::size_t(GetParam())); }
INSTANTIATE_TEST_SUITE_P(DISABLED_Delivery, DeliveryTest, ::testing::Range(0, kParts));
