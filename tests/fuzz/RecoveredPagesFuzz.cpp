// The launch sweep's rule under damage the input describes, on a small
// library made anew for each input: rows deleted, page names changed, pages
// tombstoned or left unsaved, stray files, entries in the list of going
// files, a folder's directory renamed. Afterwards no file is gone unless the
// store recorded its page as going (a tombstoned or unsaved page, a listed
// file, a tombstoned document's directory); a file nobody named is in its
// place or in the recovered pages; a damaged store has lost no file at all.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "store/DataManager.h"
#include "store/GoingPages.h"
#include "store/LaunchSweep.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "tests/fuzz/FuzzHome.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text() {
        std::size_t n = byte() % 12;
        std::string s;
        while (n-- && more()) s.push_back(char(byte()));
        return s;
    }
};

template <class T>
std::shared_ptr<T> insert(const char* table) {
    return std::dynamic_pointer_cast<T>(DataManager::shareInstance()->insertObjectByTableName(table));
}

// Regular files under Documents (the store's own files left out), by path below it.
std::set<std::string> filesUnder(const fs::path& documents) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(documents, ec), end; !ec && it != end; it.increment(ec)) {
        auto rel = fs::relative(it->path(), documents).string();
        if (it->is_symlink(ec) || !it->is_regular_file(ec) || rel.rfind("Lumadoc.sqlite", 0) == 0 || rel[0] == '.')
            continue;
        out.insert(rel);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::home();
    const fs::path documents = foundation::AppPaths::documents();
    DataManager::resetSharedInstance();
    fs::remove_all(documents);
    files::createDirectories(documents);
    auto dm = DataManager::shareInstance();
    dm->localcontext();
    DataManager::resetSharedInstance();  // the store of an earlier launch
    dm = DataManager::shareInstance();
    VQUserDefaults::SaveData(foundation::Value("DEVICE-F"), "MUUIDStr");

    // Two folders, three documents of two pages.
    auto work = insert<VqFolder>("VqFolder");
    work->setFolderPk("F1");
    work->setName("Work");
    work->setIsSave(true);
    std::vector<std::shared_ptr<VqDoc>> docs;
    const std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xD9};
    for (int d = 0; d < 3; ++d) {
        auto doc = insert<VqDoc>("VqDoc");
        doc->setDocPk("D" + std::to_string(d));
        doc->setName("Doc " + std::to_string(d));
        doc->setIsSave(true);
        if (d == 2) {
            doc->setDocFk("F1");
            doc->setDoc_folder(work);
        }
        dm->save();
        for (int p = 1; p <= 2; ++p) {
            auto page = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, doc, bytes, false, p + 10 * d);
            if (!page) std::abort();
            page->setFilePk("P" + std::to_string(d) + std::to_string(p));
            page->setFileFk(doc->docPk());
            page->setFile_doc(doc);
            page->setIsSave(true);
        }
        docs.push_back(doc);
    }
    dm->save();
    goingpages::forget();

    auto pages = [&] {
        std::vector<std::shared_ptr<VqFile>> out;
        if (auto rows = dm->dataArrayFromTableName("VqFile"))
            for (auto& r : *rows) out.push_back(std::dynamic_pointer_cast<VqFile>(r));
        return out;
    };
    Reader in{data, size};
    for (int step = 0; step < 16 && in.more(); ++step) {
        auto all = pages();
        std::uint8_t op = in.byte(), k = in.byte();
        auto page = all.empty() ? nullptr : all[k % all.size()];
        auto doc = docs[k % docs.size()];
        switch (op % 8) {
            case 0: dm->deleteManageObject(doc); break;
            case 1: if (page) dm->deleteManageObject(page); break;
            case 2: if (page) page->setName(in.text()); break;
            case 3: if (page) { page->setIsDelete("1"); page->setFile_doc(nullptr); } break;
            case 4: {
                auto name = in.text();
                if (files::isSafeComponent(name) && !doc->isDeleted())
                    fuzzing::writeInput(fs::path(doc->docAbsolutePath()) / name, data, 1);
                break;
            }
            case 5: goingpages::record({doc->isDeleted() ? std::string() : doc->docAbsolutePath() + "/" + in.text()}); break;
            case 6: if (page) page->setIsSave(false); break;
            case 7: files::renameNoReplace(documents / "Folders/Work", documents / "Folders/Work 2"); break;
        }
        dm->save();
    }

    // What the store records as going, read as the next launch reads it.
    DataManager::resetSharedInstance();
    dm = DataManager::shareInstance();
    std::set<std::string> goingNames, goingKeys;
    for (auto& p : pages()) {
        if (p->isDelete() != "1" && p->isSave()) continue;
        for (auto& n : {p->name(), p->fileOriginImageName(), p->filePlaceholderName(), p->fileCropImageName()})
            if (!n.empty()) goingNames.insert(n);
    }
    if (auto rows = dm->dataArrayFromTableName("VqDoc"))
        for (auto& r : *rows)
            if (r->valueForKey("isDelete").asString() == "1") goingKeys.insert(r->valueForKey("docPk").asString());
    for (auto& p : goingpages::recorded()) goingNames.insert(fs::path(p).filename().string());
    auto mayGo = [&](const std::string& rel) {
        fs::path path(rel);
        auto name = path.filename().string();
        if (goingNames.contains(name) || goingNames.contains(std::string(goingpages::pageNameOf(name)))) return true;
        for (auto& part : path)
            if (goingKeys.contains(part.string())) return true;
        return false;
    };

    const auto before = filesUnder(documents);
    auto report = launchSweep();
    const auto after = filesUnder(documents);
    std::set<std::string> afterNames;
    for (auto& rel : after) afterNames.insert(fs::path(rel).filename().string());
    for (auto& rel : before) {
        if (after.contains(rel)) continue;
        if (report.outcome == SweepReport::Outcome::Damaged) std::abort();  // nothing may change
        if (mayGo(rel)) continue;
        // Moved aside, or returned to where its row looks for it: its name is still there.
        if (!afterNames.contains(fs::path(rel).filename().string())) std::abort();
    }
    DataManager::resetSharedInstance();
    return 0;
}
