/*
 * Keeps posted tasks and timers in queues and runs them one at a time on the thread that drives
 * the loop, against a clock that is real or stepped by hand. Posting only adds to a queue under
 * the Impl mutex and wakes run(); runUntilIdle takes one piece of work under that mutex, lets go
 * of it, then calls the work, so a task may itself post, schedule or cancel. run, advance and
 * finishDelayedWithin are all built on runUntilIdle. The clock has its own mutex, which may be
 * taken while the loop's is held, never the other way round.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClockOffset.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace foundation {
namespace {

std::mutex gClockMutex;
bool gVirtual = false;
double gVirtualNow = 0;  // seconds since 1970
double gWallOffset = 0;  // seconds added to the wall clock (setWallClockOffset)

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Just past the latest date seen from another device.
static double gSeenFloor = 0;
constexpr double kSeenStep = 0.001;
constexpr double kSeenAheadLimit = 24 * 3600;

// The caller holds gClockMutex; the mutex is not recursive, so this must not lock it again.
static double wallSeconds() {
    if (gVirtual) return gVirtualNow + gWallOffset;
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() + gWallOffset;
}

Date Clock::now() {
    std::lock_guard lock(gClockMutex);
    return Date{std::max(wallSeconds(), gSeenFloor)};
}

// Raises the floor that now() never goes below: after a seen date of 1000, now() gives at least
// 1000.001, so a change made next sorts later. The day's limit is measured from the wall clock and
// not from the floor, so a run of far dates cannot push the limit along with it.
void Clock::noteSeen(Date seen) {
    std::lock_guard lock(gClockMutex);
    const double t = seen.secondsSince1970;
    if (!std::isfinite(t) || t > wallSeconds() + kSeenAheadLimit) return;
    gSeenFloor = std::max(gSeenFloor, t + kSeenStep);
}

double Clock::seenFloor() {
    std::lock_guard lock(gClockMutex);
    return gSeenFloor;
}

void Clock::forgetSeen() {
    std::lock_guard lock(gClockMutex);
    gSeenFloor = 0;
}

void setWallClockOffset(double seconds) {
    std::lock_guard lock(gClockMutex);
    gWallOffset = seconds;
}

// Leaves out the wall offset and the seen floor, so changing either does not move a timer that is
// waiting.
double Clock::monotonic() {
    std::lock_guard lock(gClockMutex);
    return gVirtual ? gVirtualNow : steadySeconds();
}

void Clock::useVirtual(Date start) {
    std::lock_guard lock(gClockMutex);
    gVirtual = true;
    gVirtualNow = start.secondsSince1970;
}

void Clock::useReal() {
    std::lock_guard lock(gClockMutex);
    gVirtual = false;
}

bool Clock::isVirtual() {
    std::lock_guard lock(gClockMutex);
    return gVirtual;
}

static void setVirtualNow(double t) {
    std::lock_guard lock(gClockMutex);
    gVirtualNow = t;
}

struct RunLoop::Impl {
    struct Timer {
        double interval = 0;
        bool repeats = false;
        Task task;
    };
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    std::deque<Task> nextTurn;  // joins `tasks` when the next turn starts
    // Ordered by due time and then by id, so timers due at the same moment run in the order they
    // were scheduled.
    std::map<std::pair<double, TimerId>, Timer> timers;  // (due, id) -> timer
    // Finds a timer's key from its id for cancel; every change to `timers` must be matched here.
    std::unordered_map<TimerId, double> dueOf;
    TimerId nextId = 1;
    std::thread::id owner = std::this_thread::get_id();
    bool quitting = false;
    // While finishDelayedWithin runs: the due time of the call it runs, the
    // base of the delays that call and its work ask for.
    std::optional<double> hurriedNow;

    TimerId addTimer(double delay, double interval, bool repeats, Task task) {
        std::lock_guard lock(mutex);
        TimerId id = nextId++;
        double base = Clock::monotonic();
        if (hurriedNow) base = std::max(base, *hurriedNow);
        double due = base + std::max(0.0, delay);
        timers.emplace(std::make_pair(due, id), Timer{interval, repeats, std::move(task)});
        dueOf[id] = due;
        wake.notify_all();
        return id;
    }

    // Takes one due unit of work (a posted task first, then the earliest due timer).
    // Takes the earliest one-shot delayed call due by `horizon`, and makes
    // its due time the base of the delays asked for while it runs.
    bool takeOneShotBy(double horizon, Task& out) {
        std::lock_guard lock(mutex);
        for (auto it = timers.begin(); it != timers.end() && it->first.first <= horizon; ++it) {
            if (it->second.repeats) continue;
            // The base only moves forward. With a horizon of 102, a call due at 101.5 that asks
            // for a delay of 1 gets 102.5, past the horizon, and is left waiting; counted from a
            // real clock still at 100 it would be due at 101 and the chain could go on.
            hurriedNow = std::max(hurriedNow.value_or(it->first.first), it->first.first);
            dueOf.erase(it->first.second);
            out = std::move(it->second.task);
            timers.erase(it);
            return true;
        }
        return false;
    }

    bool takeDue(double now, Task& out) {
        std::lock_guard lock(mutex);
        if (!tasks.empty()) {
            out = std::move(tasks.front());
            tasks.pop_front();
            return true;
        }
        if (timers.empty() || timers.begin()->first.first > now) return false;
        auto node = timers.extract(timers.begin());
        TimerId id = node.key().second;
        Timer& t = node.mapped();
        // A repeating timer with no positive interval runs once, like a one-shot; otherwise it
        // would be due again at once, without end.
        if (t.repeats && t.interval > 0) {
            double nextDue = node.key().first + t.interval;
            // With an interval of 1 and a tick due at 10, taking it at 10.2 sets the next for 11,
            // which keeps the rhythm; taking it at 13.5 sets 14.5.
            if (nextDue <= now) nextDue = now + t.interval;  // never replay missed ticks in a burst
            out = t.task;
            node.key() = {nextDue, id};
            dueOf[id] = nextDue;
            // Back in the map before its task is called, so a repeating task can cancel its own
            // timer.
            timers.insert(std::move(node));
        } else {
            dueOf.erase(id);
            out = std::move(t.task);
        }
        return true;
    }
};

RunLoop::RunLoop() : impl_(new Impl) {}
RunLoop::~RunLoop() { delete impl_; }

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // lives for the whole process
    return *loop;
}

void RunLoop::post(Task task) {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
    impl_->wake.notify_all();
}

void RunLoop::postNextTurn(Task task) {
    std::lock_guard lock(impl_->mutex);
    impl_->nextTurn.push_back(std::move(task));
    impl_->wake.notify_all();
}

RunLoop::TimerId RunLoop::postDelayed(double seconds, Task task) {
    return impl_->addTimer(seconds, 0, false, std::move(task));
}

RunLoop::TimerId RunLoop::scheduleTimer(double interval, bool repeats, Task task) {
    return impl_->addTimer(interval, interval, repeats, std::move(task));
}

// An id that is unknown, already cancelled or belongs to a one-shot already taken is ignored. Work
// that has been taken to run is not stopped.
void RunLoop::cancel(TimerId id) {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->dueOf.find(id);
    if (it == impl_->dueOf.end()) return;
    impl_->timers.erase({it->second, id});
    impl_->dueOf.erase(it);
}

size_t RunLoop::runUntilIdle() {
    size_t ran = 0;
    Task task;
    {
        std::lock_guard lock(impl_->mutex);
        // Done once, at the start: what the tasks below add to nextTurn waits for another call,
        // while what they post() runs in this one.
        for (auto& t : impl_->nextTurn) impl_->tasks.push_back(std::move(t));
        impl_->nextTurn.clear();
    }
    while (impl_->takeDue(Clock::monotonic(), task)) {
        task();
        // Destroys the task's captures here, with the mutex free. Left in place, they could be
        // destroyed by the next assignment inside takeDue, where a destructor that posts to this
        // loop would lock the mutex twice.
        task = nullptr;
        ++ran;
    }
    return ran;
}

void RunLoop::advance(double seconds) {
    double target = Clock::monotonic() + seconds;
    // Work posted for the next turn is due now: its turns run here too.
    auto turns = [this] {
        do runUntilIdle();
        while (hasPendingTasks());
    };
    turns();
    for (;;) {
        double next = nextTimerDue();
        if (!(next <= target)) break;
        // Steps the clock to each due time in turn, so a task sees the time it was due and its own
        // delays count from there. An overdue timer does not move the clock back.
        if (Clock::isVirtual() && next > Clock::monotonic()) setVirtualNow(next);
        turns();
    }
    if (Clock::isVirtual()) setVirtualNow(target);
    turns();
}

size_t RunLoop::finishDelayedWithin(double seconds) {
    // Fixed once, before any work runs, so time spent in the tasks does not extend it.
    const double horizon = Clock::monotonic() + std::max(0.0, seconds);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->hurriedNow = Clock::monotonic();
    }
    size_t ran = 0;
    auto turns = [&] {
        do ran += runUntilIdle();
        while (hasPendingTasks());
    };
    turns();
    Task task;
    while (impl_->takeOneShotBy(horizon, task)) {
        task();
        task = nullptr;
        ++ran;
        turns();
    }
    std::lock_guard lock(impl_->mutex);
    impl_->hurriedNow.reset();
    return ran;
}

void RunLoop::run() {
    {
        std::lock_guard lock(impl_->mutex);
        // A quit() made before run() begins is cleared here and does not end it.
        impl_->quitting = false;
    }
    for (;;) {
        runUntilIdle();
        std::unique_lock lock(impl_->mutex);
        if (impl_->quitting) return;
        if (!impl_->tasks.empty() || !impl_->nextTurn.empty()) continue;
        double next = impl_->timers.empty() ? std::numeric_limits<double>::infinity()
                                            : impl_->timers.begin()->first.first;
        double wait = next - Clock::monotonic();
        if (wait <= 0) continue;
        // The wait ends after 50 ms at most, or sooner when work is posted, and the loop then
        // looks at everything again. wait_for lets go of the mutex meanwhile, so other threads can
        // post.
        auto limit = std::chrono::duration<double>(std::min(wait, 0.05));
        impl_->wake.wait_for(lock, limit);
    }
}

void RunLoop::quit() {
    std::lock_guard lock(impl_->mutex);
    impl_->quitting = true;
    impl_->wake.notify_all();
}

bool RunLoop::isMainThread() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->owner == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread() {
    std::lock_guard lock(impl_->mutex);
    impl_->owner = std::this_thread::get_id();
}

bool RunLoop::hasPendingTasks() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->tasks.empty() || !impl_->nextTurn.empty();
}

double RunLoop::nextTimerDue() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timers.empty() ? std::numeric_limits<double>::infinity() : impl_->timers.begin()->first.first;
}

void RunLoop::reset() {
    // The dropped work is destroyed after the lock is let go: what it holds
    // (a screen, a session) may post to this loop as it goes.
    std::deque<Task> tasks, nextTurn;
    std::map<std::pair<double, TimerId>, Impl::Timer> timers;
    {
        std::lock_guard lock(impl_->mutex);
        tasks.swap(impl_->tasks);
        nextTurn.swap(impl_->nextTurn);
        timers.swap(impl_->timers);
        // nextId is kept, so an id given out before the reset never names a later timer.
        impl_->dueOf.clear();
    }
}

}  // namespace foundation
