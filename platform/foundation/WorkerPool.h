#pragma once
// A worker pool of its own beside the global queue, for work that must end
// before the process does.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"

namespace foundation {

// A fixed number of worker threads of their own, joined when the pool stops,
// taking tasks in the order given. Each task counts as background work while
// it is queued or running, so drainForTests waits for it. stop() lets the
// running tasks end, drops the ones still queued (later tasks are dropped at
// once) and joins the threads; the destructor stops.
class WorkerPool final : public Queue {
public:
    // `niceness` (Threads.h) lowers the threads' priority below the main
    // thread's; `work` is the kind of work every task of the pool is.
    WorkerPool(std::string label, int threads, int niceness = 0, Work work = Work::Confirmed);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void async(Task task) override;
    const std::string& label() const override { return label_; }
    void stop();
    // The program ends without waiting for this work: the queued tasks are
    // dropped and later ones too, the running ones end by themselves and
    // nobody joins them (stop() still may). How many tasks were queued or running.
    int abandon();
    // The pool stops at exit, before the statics its tasks made are
    // destroyed: the exit handler is registered once its first task has run
    // (for tasks using a library with thread state of its own, such as
    // OpenCV, whose statics must outlive every call into it). Never call
    // stop() from one of the pool's own tasks.
    void stopAtExit();

private:
    void work();

    std::string label_;
    int threads_;
    int niceness_;
    Work work_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    std::vector<std::thread> workers_;
    int busy_ = 0;
    bool stopping_ = false;
    bool stopAtExit_ = false;
    bool exitHookRegistered_ = false;
};

}  // namespace foundation
