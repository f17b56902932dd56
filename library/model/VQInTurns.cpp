/*
 * Cuts long work into slices that each run in a main loop turn of their own. run packs the slice
 * and its completion into one Run, and nextTurn posts it again until the slice returns true.
 * moveDocs and deleteItems keep their progress in a shared object, so a slice picks up where the
 * last one ended.
 */
#include "library/model/VQInTurns.h"

#include <chrono>

#include "platform/foundation/RunLoop.h"
#include "store/DocsDeletion.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

namespace inturns {

namespace {

struct Run {
    std::function<bool()> slice;
    std::function<void()> done;
};

// Each posted closure hands the Run on to the next one, so nothing holds it any longer once the
// last slice and done have run.
void nextTurn(std::shared_ptr<Run> run) {
    foundation::RunLoop::main().postNextTurn([run = std::move(run)]() mutable {
        if (!run->slice()) return nextTurn(std::move(run));
        if (run->done) run->done();
    });
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void run(std::function<bool()> slice, std::function<void()> done) {
    nextTurn(std::make_shared<Run>(Run{std::move(slice), std::move(done)}));
}

void moveDocs(std::vector<std::shared_ptr<VqDoc>> docs, std::shared_ptr<VqFolder> folder,
              std::function<void(VQMoveCopy::Report)> done) {
    auto move = std::make_shared<VQMoveCopy::DocsMove>(std::move(docs), std::move(folder));
    run([move] { return move->step(kSliceSeconds, kSliceMost); },
        [move, done = std::move(done)] {
            if (done) done(move->report());
        });
}

void deleteItems(VQListItems items, std::function<void()> done) {
    struct Deletion {
        VQListItems items;
        std::size_t next = 0;
    };
    auto d = std::make_shared<Deletion>(Deletion{std::move(items)});
    run(
        [d] {
            const auto start = std::chrono::steady_clock::now();
            if (d->next < d->items.size())
                if (auto folder = std::dynamic_pointer_cast<VqFolder>(d->items[d->next])) {
                    // Advanced before the delete, so the next turn starts past this folder.
                    ++d->next;
                    VQUserClass::DeleteFolder(folder);
                    return d->next >= d->items.size();
                }
            DocsDeletion deletion;
            // The first document is taken whatever the clock says, so a turn cannot pass without
            // progress. A folder ends the batch and opens the next turn: document, document,
            // folder, document takes three turns if time allows.
            for (std::size_t taken = 0; d->next < d->items.size() && taken < kSliceMost &&
                                        (taken == 0 || secondsSince(start) < kSliceSeconds);
                 ++taken) {
                const auto& item = d->items[d->next];
                if (std::dynamic_pointer_cast<VqFolder>(item)) break;
                ++d->next;
                deletion.add(std::dynamic_pointer_cast<VqDoc>(item));
            }
            deletion.finish();
            return d->next >= d->items.size();
        },
        std::move(done));
}

}  // namespace inturns
