#include "store/WriteFailure.h"

#include <mutex>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "store/VQNotification.h"

namespace {
std::mutex gMutex;
// Reports not yet posted, and whether a save of the records was among them.
bool gPending = false;
bool gRecords = false;

// Every report queues one; the first to run posts for all the reports before it.
void post() {
    bool records = false;
    {
        std::lock_guard lock(gMutex);
        if (!gPending) return;
        gPending = false;
        std::swap(records, gRecords);
    }
    if (records) VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    VQNotification::PostNotificationWithName("VQNotiWriteFailed");
}

const char* nameOf(WriteFailure what) {
    switch (what) {
        case WriteFailure::Records: return "records";
        case WriteFailure::PageFiles: return "page files";
        case WriteFailure::Settings: return "settings file";
    }
    return "";
}
}  // namespace

void reportWriteFailure(WriteFailure what) {
    foundation::Tell(std::string("write failed: ") + nameOf(what));
    {
        std::lock_guard lock(gMutex);
        gPending = true;
        if (what == WriteFailure::Records) gRecords = true;
    }
    foundation::dispatch_async(foundation::mainQueue(), post);
}
