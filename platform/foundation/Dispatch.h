#pragma once
// Queues: the main queue (the main run loop), the global queue (a thread
// pool) and named serial queues (a thread each). Results hop back to main
// with dispatch_async(mainQueue(), ...).
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace foundation {

class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(Task task) = 0;
    virtual const std::string& label() const = 0;
};

Queue& mainQueue();
Queue& globalQueue();
std::shared_ptr<Queue> makeSerialQueue(const std::string& label);

void dispatch_async(Queue& queue, Task task);
// After the delay (on the main loop's clock), the task goes to the queue.
void dispatch_after(double seconds, Queue& queue, Task task);

// Background work is confirmed (what the user asked to keep: a save, a
// move, a deletion), or unconfirmed: work nobody confirmed yet, whose
// results are never saved unless the user goes on (text recognition, an
// import not yet reviewed, a transfer). Tests and `settle` wait for both; the
// close waits only for confirmed work.
enum class Work { Confirmed, Unconfirmed };

// Tests: waits until no background queue has work, runs the main loop until
// idle, and repeats until both are quiet. False when it timed out.
bool drainForTests(double timeoutSeconds = 60);
// The same for confirmed work only: unconfirmed work may still run.
bool drainConfirmedWork(double timeoutSeconds);
// How many background tasks are queued or running; of them, how many are confirmed work.
int backgroundTasksInFlight();
int confirmedTasksInFlight();

// Work that runs outside these queues (a worker pool of its own) and hands
// its result to the main queue: counted as a background task while the token
// lives, so drainForTests waits for it too.
class BackgroundWorkToken {
public:
    explicit BackgroundWorkToken(Work work = Work::Confirmed);
    ~BackgroundWorkToken();
    BackgroundWorkToken(const BackgroundWorkToken&) = delete;
    BackgroundWorkToken& operator=(const BackgroundWorkToken&) = delete;

private:
    Work work_;
};

}  // namespace foundation
