#pragma once
// The main run loop: posted tasks, delayed tasks and timers, on one thread.
// The clock is real in the app and virtual in tests, where time stands still
// until a test advances it.
#include <cstdint>
#include <functional>

#include "platform/foundation/Date.h"

namespace foundation {

using Task = std::function<void()>;

class Clock {
public:
    // The wall clock (virtual in tests), never behind what this device has
    // seen: a date another device wrote, handed to noteSeen, moves this
    // clock's dates past it (a hybrid logical clock), so a change made after
    // seeing another counts as later whatever the two wall clocks say.
    static Date now();
    // A date read from another device; one more than a day ahead of this
    // clock is not taken (a clock set wrong, or a hostile file).
    static void noteSeen(Date seen);
    // The latest date taken by noteSeen (0 for none), and forgetting it
    // (another library is opened).
    static double seenFloor();
    static void forgetSeen();
    static double monotonic();          // seconds; the loop's timer base
    static void useVirtual(Date start); // tests: time moves only by RunLoop::advance
    static void useReal();
    static bool isVirtual();
};

class RunLoop {
public:
    using TimerId = std::uint64_t;

    static RunLoop& main();

    // Any thread.
    void post(Task task);
    // Runs in the loop's next turn, never in the turn that posts it: long
    // work posted a piece at a time this way leaves the window a frame
    // between its pieces.
    void postNextTurn(Task task);
    TimerId postDelayed(double seconds, Task task);
    TimerId scheduleTimer(double interval, bool repeats, Task task);
    void cancel(TimerId id);

    // The owning thread (the one that drives the loop).
    size_t runUntilIdle();          // runs what is due now; returns how many tasks ran
    void advance(double seconds);   // virtual clock: runs due work in time order up to now + seconds
    void run();                     // real clock: runs until quit()
    void quit();
    bool isMainThread() const;
    void bindToCurrentThread();     // the calling thread becomes the main thread
    bool hasPendingTasks() const;   // posted tasks waiting (timers not counted)
    double nextTimerDue() const;    // monotonic time of the next timer, or +inf
    void reset();                   // drops every task and timer (tests)
    // Runs now, in the order they are due, the one-shot delayed calls due
    // within `seconds` (the completions of animations under way, the work
    // they start), and the posted work they lead to: delayed calls made
    // meanwhile count from the time of the call that made them, so a chain
    // ends at the horizon whatever the real clock does. Repeating timers run
    // only when really due. Returns how many tasks ran. For quitting.
    size_t finishDelayedWithin(double seconds);

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace foundation
