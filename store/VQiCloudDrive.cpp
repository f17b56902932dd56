#include "store/VQiCloudDrive.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

namespace {
std::shared_ptr<VQiCloudDrive>& current() {
    static auto* drive = new std::shared_ptr<VQiCloudDrive>(std::make_shared<VQiCloudDrive>());
    return *drive;
}

// A page whose files belong in the mirror: saved, live, of a live document.
bool savedAndLive(const VqFile& page) {
    if (page.isDeleted() || !page.managedObjectContext() || !page.isSave() || page.isDelete() == "1") return false;
    auto doc = page.file_doc();
    return doc && !doc->isDeleted() && doc->isDelete() != "1";
}

// The saved pages handed over and not yet sent, in the order they came.
struct Waiting {
    std::vector<std::shared_ptr<VqFile>> pages;
    std::unordered_set<const VqFile*> held;
    bool turnOwed = false;
};
Waiting& waiting() {
    static auto* w = new Waiting;
    return *w;
}

// Pages sent in one turn of the main loop: their paths are worked out there.
constexpr std::size_t kPagesPerTurn = 200;

void sendWaiting() {
    auto& w = waiting();
    w.turnOwed = false;
    const auto end = w.pages.begin() + std::ptrdiff_t(std::min(kPagesPerTurn, w.pages.size()));
    std::vector<std::shared_ptr<VqFile>> piece;
    for (auto it = w.pages.begin(); it != end; ++it) {
        w.held.erase(it->get());
        if (savedAndLive(**it)) piece.push_back(*it);
    }
    w.pages.erase(w.pages.begin(), end);
    if (!w.pages.empty()) {
        w.turnOwed = true;
        foundation::dispatch_async(foundation::mainQueue(), sendWaiting);
    }
    if (!piece.empty()) VQiCloudDrive::shared().addFilesToiCloud(piece);
}

}  // namespace

void VQiCloudDrive::addFilesToiCloud(const std::vector<std::shared_ptr<VqFile>>& files) {
    for (const auto& file : files) addFileToiCloud(file, nullptr);
}

std::vector<std::shared_ptr<VqFile>> VQiCloudDrive::savedPagesIn(
    const std::vector<std::shared_ptr<coredata::ManagedObject>>& written) {
    std::vector<std::shared_ptr<VqFile>> pages;
    for (const auto& row : written)
        if (auto page = std::dynamic_pointer_cast<VqFile>(row); page && savedAndLive(*page)) pages.push_back(std::move(page));
    return pages;
}

void VQiCloudDrive::pagesSaved(std::vector<std::shared_ptr<VqFile>> pages) {
    auto& w = waiting();
    for (auto& page : pages)
        if (page && w.held.insert(page.get()).second) w.pages.push_back(std::move(page));
    if (w.pages.empty() || w.turnOwed) return;
    w.turnOwed = true;
    foundation::dispatch_async(foundation::mainQueue(), sendWaiting);
}

std::size_t VQiCloudDrive::pagesWaiting() { return waiting().pages.size(); }

VQiCloudDrive& VQiCloudDrive::shared() { return *current(); }

void VQiCloudDrive::install(std::shared_ptr<VQiCloudDrive> drive) {
    waiting() = Waiting{};  // pages handed to the drive before go with it
    current() = drive ? std::move(drive) : std::make_shared<VQiCloudDrive>();
}

void VQiCloudDrive::removeEmptyDirectoriesAbove(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return;
    const fs::path p = fs::path(path).lexically_normal();
    for (const auto& root : {shared().GetiCloudFolder(), shared().GetiCloudDocument()}) {
        if (!root || !foundation::files::isInside(*root, p)) continue;
        // rmdir removes only an empty directory: the first that holds anything ends the walk.
        for (auto dir = p.parent_path(); foundation::files::isInside(*root, dir); dir = dir.parent_path())
            if (::rmdir(dir.c_str()) != 0) break;
        return;
    }
}
