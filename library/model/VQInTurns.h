#pragma once
// Work on many documents cut into slices run one per turn of the main loop,
// so that the window draws between them: a move or a delete of a large
// selection. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "library/model/VQMoveCopy.h"
#include "library/model/VQPublicLists.h"

namespace inturns {

// A slice stops taking items once it has run this long (it then saves what
// it took and removes what goes), or once it has taken the most items.
inline constexpr double kSliceSeconds = 0.012;
inline constexpr std::size_t kSliceMost = 100;

// Runs `slice` in the next turn of the main loop and again in each turn after
// until it returns true; then `done`, in that last turn.
void run(std::function<bool()> slice, std::function<void()> done);

// VQMoveCopy::MoveDocs a slice per turn; `done` with the report.
void moveDocs(std::vector<std::shared_ptr<VqDoc>> docs, std::shared_ptr<VqFolder> folder,
              std::function<void(VQMoveCopy::Report)> done);

// Deletes the documents and folders a slice per turn: the documents of a
// slice with one save, a folder with everything in it as a slice of its own.
void deleteItems(VQListItems items, std::function<void()> done);

}  // namespace inturns
