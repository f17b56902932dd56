#pragma once
// The share sheet's size estimate. On the main thread the ticked items are
// turned into a snapshot of their pages ({image path, stored size}); a
// background task then only decodes and compresses those files, in chunks of
// five items, and hands its three sums back to the main queue. Every start()
// begins a new run and makes earlier runs stale: a stale run stops at its
// next page and its result is dropped, so two runs never add into the same
// sums. stop() (the sheet is leaving) ends the current run at its next page;
// its partial sums are still delivered.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coredata {
class ManagedObject;
}

struct ShareEstimatePage {
    std::string imagePath;
    double fileSize = 0;
};

struct ShareEstimateSums {
    double originSize = 0, mediumSize = 0, smallSize = 0;
    bool stopped = false;  // ended early by stop()
};

class VQShareEstimate {
public:
    // The pages of each item, item by item (main thread: reads records). A
    // document gives its shown pages, a page itself, a folder the pages of its
    // documents and then of its sub-folders (each folder once).
    static std::vector<std::vector<ShareEstimatePage>> snapshot(
        const std::vector<std::shared_ptr<coredata::ManagedObject>>& items);

    // Medium and Small bytes of one page (decodes and compresses the file).
    using Sizer = std::function<void(const ShareEstimatePage& page, double& medium, double& small)>;
    static void defaultSizer(const ShareEstimatePage& page, double& medium, double& small);
    Sizer sizer = defaultSizer;

    // Starts a run; `done` runs on the main queue only when this run is still
    // the latest one.
    void start(std::vector<std::vector<ShareEstimatePage>> items, std::function<void(const ShareEstimateSums&)> done);
    void stop();
    std::uint64_t latestRun() const { return generation_->load(); }

private:
    struct Run {
        std::atomic<bool> gout{false};
    };
    std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Run> current_;
};
