/*
 * Turns reports of failed writes into notifications posted on the main queue. A report goes to the
 * innermost hold on its thread, or without one into two mutex-guarded flags that the next queued
 * post empties. A hold that ends with reports logs them, hands them outward or queues them.
 */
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
// The innermost hold of this thread's running operation.
thread_local WriteFailuresHeld* tHeld = nullptr;

// Every report queues one; the first to run posts for all the reports before it.
void post() {
    bool records = false;
    {
        // The lock covers only the flags; posting under it would deadlock if an observer reported
        // a failure on this same thread.
        std::lock_guard lock(gMutex);
        if (!gPending) return;
        gPending = false;
        std::swap(records, gRecords);
    }
    if (records) VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    VQNotification::PostNotificationWithName("VQNotiWriteFailed");
}

void queue(bool records) {
    {
        std::lock_guard lock(gMutex);
        gPending = true;
        // Sticky until posted: Records followed by Settings still leaves it true.
        gRecords = gRecords || records;
    }
    foundation::dispatch_async(foundation::mainQueue(), post);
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
    const bool records = what == WriteFailure::Records;
    if (auto* held = tHeld) {
        held->held_ = true;
        held->records_ = held->records_ || records;
        return;
    }
    queue(records);
}

WriteFailuresHeld::WriteFailuresHeld() : outer_(tHeld) { tHeld = this; }

WriteFailuresHeld::~WriteFailuresHeld() {
    // Restored before any return, or later reports on this thread would write to a destroyed
    // object. Holds must therefore end in reverse order, on the thread that made them.
    tHeld = outer_;
    if (!held_) return;
    // Even a nested hold stops here, so the outer one learns nothing of these reports.
    if (told_) {
        foundation::Log("write failures told by the operation's own alert");
        if (records_)
            foundation::dispatch_async(foundation::mainQueue(),
                                       [] { VQNotification::PostNotificationWithName("VQNotiDocHadChanged"); });
        return;
    }
    if (outer_) {
        outer_->held_ = true;
        outer_->records_ = outer_->records_ || records_;
        return;
    }
    queue(records_);
}
