/*
 * Runs tasks on the main run loop, on the detached threads of a WorkerQueue, or on the joinable
 * threads of a WorkerPool. Background work is counted in one shared InFlight: added before a
 * worker can see the task, and taken off after the task has run and been destroyed, or was
 * dropped. drain relies on that order when it alternates between running the main loop and waiting
 * for the count to reach zero. Pools can also be stopped at process exit through a list guarded by
 * its own mutex.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/WorkerPool.h"
#include "platform/foundation/Threads.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// Counts background work so tests can wait for it.
struct InFlight {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    int unconfirmed = 0;  // of count
    void add(Work work = Work::Confirmed) {
        std::lock_guard lock(mutex);
        ++count;
        if (work == Work::Unconfirmed) ++unconfirmed;
    }
    void done(Work work = Work::Confirmed) {
        std::lock_guard lock(mutex);
        --count;
        if (work == Work::Unconfirmed) --unconfirmed;
        changed.notify_all();
    }
};

InFlight& inFlight() {
    // Never freed, because detached workers may still call done() while the statics are being
    // destroyed at exit.
    static InFlight* f = new InFlight();
    return *f;
}

class MainQueue final : public Queue {
public:
    void async(Task task) override { RunLoop::main().post(std::move(task)); }
    const std::string& label() const override { return label_; }

private:
    std::string label_ = "main";
};

// Worker threads taking tasks from one list; detached, they live as long as the process.
class WorkerQueue final : public Queue, public std::enable_shared_from_this<WorkerQueue> {
public:
    WorkerQueue(std::string label, int threads, int niceness = 0)
        : label_(std::move(label)), threads_(threads), niceness_(niceness) {}

    void async(Task task) override {
        // Counted before the task is queued; otherwise a fast worker could call done() first, and
        // a drain could see zero with a task waiting.
        inFlight().add();
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        // Each of the first threads_ calls starts a thread, whether or not an earlier one is idle:
        // with 4, the fifth call starts none.
        if (state_->started < threads_) {
            ++state_->started;
            // The thread holds the shared state and not `this`, so the queue object may be
            // destroyed while its workers go on with the tasks left in the list.
            std::thread([state = state_, niceness = niceness_] {
                if (niceness > 0) lowerCurrentThreadPriority(niceness);
                work(state);
            }).detach();
        }
        state_->ready.notify_one();
    }
    const std::string& label() const override { return label_; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Task> tasks;
        int started = 0;
    };

    static void work(std::shared_ptr<State> state) {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(state->mutex);
                state->ready.wait(lock, [&] { return !state->tasks.empty(); });
                task = std::move(state->tasks.front());
                state->tasks.pop_front();
            }
            task();
            // Destroys what the task captured before it is counted as done, so a drain does not
            // return while those destructors are still to run.
            task = nullptr;
            inFlight().done();
        }
    }

    std::string label_;
    int threads_;
    int niceness_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

Queue& mainQueue() {
    static MainQueue* q = new MainQueue();
    return *q;
}

Queue& globalQueue() {
    // Below the main thread: work handed to it never holds back a frame.
    // As many threads as the cores the process may run on: more would only
    // take turns with the main thread on those cores.
    static WorkerQueue* q = new WorkerQueue("global", static_cast<int>(std::max(2u, usableCores())), kBackgroundNiceness);
    return *q;
}

// With a single thread the tasks run one at a time, in the order they were queued.
std::shared_ptr<Queue> makeSerialQueue(const std::string& label) { return std::make_shared<WorkerQueue>(label, 1); }

void dispatch_async(Queue& queue, Task task) { queue.async(std::move(task)); }

void dispatch_after(double seconds, Queue& queue, Task task) {
    if (&queue == &mainQueue()) {
        RunLoop::main().postDelayed(seconds, std::move(task));
        return;
    }
    // The queue is captured by reference and must outlive the delay. Until the delay is over the
    // task is not in the background count.
    RunLoop::main().postDelayed(seconds, [&queue, task = std::move(task)]() mutable { queue.async(std::move(task)); });
}

namespace {
std::mutex gExitPoolsMutex;
std::vector<WorkerPool*>& exitPools() {
    static auto* pools = new std::vector<WorkerPool*>();
    return *pools;
}
void stopExitPools() {
    // The list is taken out under the lock and the pools are stopped without it: stop() joins
    // workers, and a worker may need this same mutex to register its pool, which would deadlock.
    std::vector<WorkerPool*> pools;
    {
        std::lock_guard lock(gExitPoolsMutex);
        pools.swap(exitPools());
    }
    for (auto* p : pools) p->stop();
}
void forgetAtExit(WorkerPool* pool) {
    std::lock_guard lock(gExitPoolsMutex);
    auto& pools = exitPools();
    pools.erase(std::remove(pools.begin(), pools.end(), pool), pools.end());
}
}  // namespace

WorkerPool::WorkerPool(std::string label, int threads, int niceness, Work work)
    : label_(std::move(label)), threads_(std::max(1, threads)), niceness_(niceness), work_(work) {}

WorkerPool::~WorkerPool() {
    // Stop first, then forget: until its threads are joined, a worker could still put this pool on
    // the exit list and leave a dangling pointer there.
    stop();
    forgetAtExit(this);
}

void WorkerPool::async(Task task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    inFlight().add(work_);
    tasks_.push_back(std::move(task));
    // A thread more while every thread has a task: the pool grows to its size only when that much work comes.
    if (int(workers_.size()) < threads_ && int(workers_.size()) < int(tasks_.size()) + busy_)
        workers_.emplace_back([this] {
            if (niceness_ > 0) lowerCurrentThreadPriority(niceness_);
            work();
        });
    ready_.notify_one();
}

void WorkerPool::stop() {
    abandon();
    std::vector<std::thread> workers;
    {
        // Joining happens outside the lock, since a worker needs mutex_ to see stopping_ and
        // leave. A second call finds no threads. A task of the pool must not call this, as a
        // thread cannot join itself.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers)
        if (t.joinable()) t.join();
}

// Drops the queued tasks without waiting for the running ones, and returns how many of both there
// were: 3 queued and 2 running give 5.
int WorkerPool::abandon() {
    std::deque<Task> dropped;
    int running = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
        running = busy_;
        ready_.notify_all();
    }
    for (auto& task : dropped) {
        // Destroyed outside the lock, because a captured object's destructor may call back into
        // the pool. Each dropped task also gives back the count async() took; running ones do so
        // in work().
        task = nullptr;
        inFlight().done(work_);
    }
    return int(dropped.size()) + running;
}


void WorkerPool::stopAtExit() {
    std::lock_guard lock(mutex_);
    stopAtExit_ = true;
}

void WorkerPool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            // Raised under the same lock as the pop, so async() finds the task either in the list
            // or in busy_.
            ++busy_;
        }
        task();
        task = nullptr;
        bool hook = false;
        {
            std::lock_guard lock(mutex_);
            --busy_;
            hook = stopAtExit_ && !exitHookRegistered_;
            // Set under the lock, so one worker registers the pool once. With several pools the
            // handler is registered several times, and later runs find the list already emptied.
            if (hook) exitHookRegistered_ = true;
        }
        if (hook) {
            // Registered now, after the statics the task made: the handler
            // runs before they are destroyed.
            std::lock_guard lock(gExitPoolsMutex);
            exitPools().push_back(this);
            std::atexit(stopExitPools);
        }
        inFlight().done(work_);
    }
}

BackgroundWorkToken::BackgroundWorkToken(Work work) : work_(work) { inFlight().add(work_); }
BackgroundWorkToken::~BackgroundWorkToken() { inFlight().done(work_); }

int backgroundTasksInFlight() {
    std::lock_guard lock(inFlight().mutex);
    return inFlight().count;
}

int confirmedTasksInFlight() {
    std::lock_guard lock(inFlight().mutex);
    return inFlight().count - inFlight().unconfirmed;
}

namespace {
// Runs the main loop and waits for the background work `left` counts until
// both are quiet; false when the time ran out.
bool drain(double timeoutSeconds, int (*left)(const InFlight&)) {
    // One deadline for all rounds; it limits the waits, not the tasks the main loop runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        size_t ran = RunLoop::main().runUntilIdle();
        {
            std::unique_lock lock(inFlight().mutex);
            bool quiet = inFlight().changed.wait_until(lock, deadline, [&] { return left(inFlight()) == 0; });
            if (!quiet) return false;
        }
        // Checked after the wait, because a background task may have posted its result to main
        // before it was counted as done. If the main loop ran anything this round, that may have
        // started new background work, so another round follows.
        if (ran == 0 && !RunLoop::main().hasPendingTasks()) return true;
    }
}
}  // namespace

bool drainForTests(double timeoutSeconds) {
    return drain(timeoutSeconds, [](const InFlight& f) { return f.count; });
}

bool drainConfirmedWork(double timeoutSeconds) {
    return drain(timeoutSeconds, [](const InFlight& f) { return f.count - f.unconfirmed; });
}

}  // namespace foundation
