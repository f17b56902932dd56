#pragma once
// Pages of an export whose page file cannot be read as a picture (missing,
// empty, not a picture, or claiming a size the app does not decode). The
// share sheet names them to the user before it stages anything, and the
// staging leaves them out rather than putting a placeholder in their place.
#include <memory>
#include <string>
#include <vector>

class VqFile;
namespace coredata {
class ManagedObject;
}

// Whether the page's file can be read as a picture.
bool isPageReadable(const VqFile& page);

// The unreadable pages among the ticked items (documents, pages, folders with
// everything below them), each once, in the order the export meets them.
std::vector<std::shared_ptr<VqFile>> unreadablePages(
    const std::vector<std::shared_ptr<coredata::ManagedObject>>& items);

// One line per page for the user: "“<document>” page <n>".
std::string describeUnreadablePages(const std::vector<std::shared_ptr<VqFile>>& pages);
