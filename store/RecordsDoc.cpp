// Relationships and computed properties of documents.
#include <algorithm>
#include <cstdio>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace files = foundation::files;

namespace {

std::string join(const std::string& dir, const std::string& name) { return files::checkedJoinString(dir, name); }

// Lowest `fileOrder` first, then the earlier made, then the lower key: one
// order for every caller.
bool pageBefore(const std::shared_ptr<VqFile>& a, const std::shared_ptr<VqFile>& b) {
    if (a->fileOrder() != b->fileOrder()) return a->fileOrder() < b->fileOrder();
    // Pages that share an order (added on two devices) go as they were made,
    // then by key: the same on every device, as both travel with the row.
    if (a->createDate() != b->createDate()) return a->createDate() < b->createDate();
    return a->filePk() < b->filePk();
}

// Keeps the order of the input, which files() relies on: it sorts first and filters afterwards.
std::vector<std::shared_ptr<VqFile>> matching(const std::vector<std::shared_ptr<VqFile>>& pages,
                                              const std::shared_ptr<const coredata::Predicate>& predicate) {
    std::vector<std::shared_ptr<VqFile>> out;
    for (auto& p : pages)
        if (predicate->evaluate(*p)) out.push_back(p);
    return out;
}

}  // namespace

std::shared_ptr<VqFolder> VqDoc::doc_folder() const { return toOne<VqFolder>("doc_folder"); }
bool VqDoc::setDoc_folder(const std::shared_ptr<VqFolder>& folder) { return setToOneForKey("doc_folder", folder); }
// The raw relationship, unsorted and with deleted and unsaved pages still in it; files() gives the
// filtered, ordered view.
std::vector<std::shared_ptr<VqFile>> VqDoc::doc_file() const { return toMany<VqFile>("doc_file"); }

void VqDoc::setIsStar(bool v) {
    // An unchanged value returns early so that modifyDate does not move, but a row whose value is
    // still nil gets an explicit one.
    if (v == isStar() && !valueForKey("isStar").isNil()) return;
    setBoolForKey("isStar", v);
    setModifyDate(foundation::Clock::now());
}

// The directory is named by the document's key, so renaming the document moves no files; docPath
// builds the same location with the name instead.
std::string VqDoc::docAbsolutePath() const {
    auto folder = doc_folder();
    return join(folder ? folder->folderPath() : VQUserClass::DocumentPath(), docPk());
}

std::string VqDoc::docPath() const {
    auto folder = doc_folder();
    return join(folder ? folder->folderPath() : VQUserClass::DocumentPath(), name());
}

std::vector<std::shared_ptr<VqFile>> VqDoc::files() const {
    static const auto shown = coredata::Predicate::withFormat("isSave = %@ && isDelete != %@", {true, "1"});
    auto pages = doc_file();
    // The sort works on a local copy, so the relationship's own order is not touched.
    std::stable_sort(pages.begin(), pages.end(), pageBefore);
    return matching(pages, shown);
}

// Not a plain getter: it leaves the document with one marked page and saves the store when it had
// to change a mark. It looks at all pages of doc_file, including those files() hides, and gives
// null only when there are none.
std::shared_ptr<VqFile> VqDoc::coverFile() {
    static const auto covers = coredata::Predicate::withFormat("isCover = %@", {true});
    auto pages = doc_file();
    if (pages.empty()) return nullptr;
    auto marked = matching(pages, covers);
    auto dm = DataManager::shareInstance();
    if (marked.size() >= 2) {
        // Marked pages with orders 4, 2 and 7 sort to 2, 4, 7; the first keeps its mark, the other
        // two lose theirs.
        std::sort(marked.begin(), marked.end(), pageBefore);
        for (size_t i = 1; i < marked.size(); ++i) {
            // A repair of what the rows say, not a change by the user: the dates stay.
            marked[i]->setValue(foundation::Value(false), "isCover");
            dm->saveStoreOf(*this);
        }
        return marked.front();
    }
    if (marked.empty()) {
        // Without any mark the first page by pageBefore becomes the cover, so the next call finds
        // it marked and writes nothing.
        auto first = *std::min_element(pages.begin(), pages.end(), pageBefore);
        first->setValue(foundation::Value(true), "isCover");
        dm->saveStoreOf(*this);
        return first;
    }
    return marked.front();
}

std::string VqDoc::docSize() const {
    double total = 0;
    for (const auto& p : doc_file()) total += p->fileSize();
    // Units are decimal: 1,234,567 gives 1234.567 and prints "1.23 M", while exactly 1,000,000 is
    // not above 1000 and prints "1000.00 K".
    double k = total / 1000;
    char buf[64];
    if (k > 1000) std::snprintf(buf, sizeof buf, "%.2f M", k / 1000);
    else std::snprintf(buf, sizeof buf, "%.2f K", k);
    return buf;
}

std::string VqDoc::folderName() const {
    auto folder = doc_folder();
    return folder ? folder->name() : std::string();
}
