#pragma once
// VQUserClass::DeleteDocs a document at a time: each document added is
// marked as going (unsaved yet), and finish saves them all once, then sends
// their files away (out of the library at once, freed in the background), as
// DeleteDocs does. Main thread only.
#include <memory>
#include <string>
#include <vector>

class VqDoc;

class DocsDeletion {
public:
    void add(const std::shared_ptr<VqDoc>& doc);
    // False, with nothing removed, when the save failed.
    bool finish();
    bool empty() const { return !any_; }

private:
    std::vector<std::string> paths_;  // removed once the save succeeded
    bool any_ = false;
};
