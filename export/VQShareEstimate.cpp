/*
 * Adds up the stored, Medium and Small byte counts of the pages behind a selection. snapshot()
 * turns records into plain paths and sizes, start() gives these to a background task, and the
 * sizer compresses each page twice to measure it. A shared flag tells the task to stop, and a
 * shared counter decides on the main queue whether its sums are still wanted. The task holds both
 * by shared pointer, so it can outlive the estimator.
 */
#include "export/VQShareEstimate.h"

#include <set>

#include "Tools/Image/ImageCompression.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dispatch.h"
#include "shell/ui/VQView.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace {

void addPage(std::vector<ShareEstimatePage>& out, const std::shared_ptr<VqFile>& f) {
    if (f) out.push_back({f->fileImagePath(), f->fileSize()});
}

void addFolder(std::vector<ShareEstimatePage>& out, const std::shared_ptr<VqFolder>& folder,
               std::set<const coredata::ManagedObject*>& seen) {
    // A folder met a second time is skipped, which prevents double counting and ends the recursion
    // if folders form a loop.
    if (!folder || !seen.insert(folder.get()).second) return;
    for (auto& d : folder->folder_doc())
        for (auto& f : d->doc_file()) addPage(out, f);
    for (auto& sub : folder->sub_folder()) addFolder(out, sub, seen);
}

}  // namespace

std::vector<std::vector<ShareEstimatePage>> VQShareEstimate::snapshot(
    const std::vector<std::shared_ptr<coredata::ManagedObject>>& items) {
    std::vector<std::vector<ShareEstimatePage>> out;
    for (auto& item : items) {
        std::vector<ShareEstimatePage> pages;
        if (auto d = std::dynamic_pointer_cast<VqDoc>(item)) {
            for (auto& f : d->files()) addPage(pages, f);
        } else if (auto f = std::dynamic_pointer_cast<VqFile>(item)) {
            addPage(pages, f);
        } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
            std::set<const coredata::ManagedObject*> seen;
            addFolder(pages, folder, seen);
        }
        out.push_back(std::move(pages));
    }
    return out;
}

void VQShareEstimate::defaultSizer(const ShareEstimatePage& page, double& medium, double& small) {
    auto image = coreimage::Image::fromFile(page.imagePath);
    // The size is passed in millions of bytes: a page of 2,500,000 gives 2.5 here and, at 40
    // percent, 1.0 for Small.
    medium = static_cast<double>(compressDataImage(image, page.fileSize / 1000 / 1000).size());
    small = static_cast<double>(compressDataImage(image, page.fileSize * 0.4 / 1000 / 1000).size());
}

void VQShareEstimate::start(std::vector<std::vector<ShareEstimatePage>> items,
                            std::function<void(const ShareEstimateSums&)> done) {
    if (current_) current_->gout = true;  // the earlier run is stale now
    auto run = std::make_shared<Run>();
    current_ = run;
    const std::uint64_t id = ++*generation_;
    auto generation = generation_;
    auto chunks = VQArray::ArraySeparateByInterval(items, 5);
    foundation::dispatch_async(foundation::globalQueue(), [run, id, generation, chunks = std::move(chunks),
                                                           sizer = sizer, done = std::move(done)] {
        ShareEstimateSums sums;
        for (auto& chunk : chunks) {
            for (auto& item : chunk) {
                for (auto& page : item) {
                    // Each loop level tests the flag, since a break leaves only the innermost one.
                    if (run->gout) break;
                    double medium = 0, small = 0;
                    sizer(page, medium, small);
                    sums.originSize += page.fileSize;
                    sums.mediumSize += medium;
                    sums.smallSize += small;
                }
                if (run->gout) break;
            }
            if (run->gout) break;
        }
        // Read after the loops, so a stop arriving just after the last page also marks complete
        // sums as stopped.
        sums.stopped = run->gout;
        foundation::dispatch_async(foundation::mainQueue(), [id, generation, sums, done] {
            // stop() leaves the counter alone, so a stopped run still passes this test; only a
            // newer start() fails it.
            if (generation->load() == id && done) done(sums);
        });
    });
}

void VQShareEstimate::stop() {
    if (current_) current_->gout = true;
}
