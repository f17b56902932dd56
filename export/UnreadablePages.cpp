#include "export/UnreadablePages.h"

#include <set>

#include "platform/coreimage/Codecs.h"
#include "store/Localization.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

bool isPageReadable(const VqFile& page) {
    const std::string path = page.fileImagePath();
    return !path.empty() && coreimage::codecs::isReadablePicture(path);
}

namespace {

struct Walk {
    std::vector<std::shared_ptr<VqFile>> found;
    std::set<const void*> seen;  // pages, documents and folders met (a loop of parent links is walked once)

    void page(const std::shared_ptr<VqFile>& file) {
        if (file && seen.insert(file.get()).second && !isPageReadable(*file)) found.push_back(file);
    }
    void doc(const std::shared_ptr<VqDoc>& d) {
        if (!d || d->isDelete() == "1" || !seen.insert(d.get()).second) return;
        for (const auto& file : d->files()) page(file);
    }
    void folder(const std::shared_ptr<VqFolder>& f) {
        if (!f || f->isDelete() == "1" || !seen.insert(f.get()).second) return;
        for (const auto& d : f->folder_doc()) doc(d);
        for (const auto& sub : f->sub_folder()) folder(sub);
    }
};

}  // namespace

std::vector<std::shared_ptr<VqFile>> unreadablePages(const std::vector<std::shared_ptr<coredata::ManagedObject>>& items) {
    Walk walk;
    for (const auto& item : items) {
        if (auto d = std::dynamic_pointer_cast<VqDoc>(item)) walk.doc(d);
        else if (auto f = std::dynamic_pointer_cast<VqFile>(item)) walk.page(f);
        else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) walk.folder(folder);
    }
    return walk.found;
}

std::string describeUnreadablePages(const std::vector<std::shared_ptr<VqFile>>& pages) {
    std::string text;
    for (const auto& file : pages) {
        std::string docName;
        std::size_t number = 0;
        if (auto d = file->file_doc()) {
            docName = d->name();
            const auto all = d->files();
            for (std::size_t i = 0; i < all.size(); ++i)
                if (all[i] == file) number = i + 1;
        }
        std::string line = localizedText("alert_UnreadablePage");
        for (const std::string& value : {docName, number ? std::to_string(number) : file->name()})
            if (auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, value);
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}
