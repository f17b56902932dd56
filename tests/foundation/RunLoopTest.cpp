/*
 * Exercises the main run loop together with the queues and worker pools that hand work to it. Most
 * tests use a virtual clock that moves when advance() is called, so delays of seconds pass at once
 * and firing times can be checked closely. Tests that dispatch to queues call drainForTests()
 * before they read what the tasks wrote. The loop is one object for the whole process, so the
 * fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Threads.h"
#include "platform/foundation/WorkerPool.h"

using foundation::Clock;
using foundation::RunLoop;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useVirtual(foundation::Date{1'700'000'000});
        RunLoop::main().reset();
        RunLoop::main().bindToCurrentThread();
    }
    void TearDown() override {
        // Tasks still pending may hold references to locals of the finished test, such as the
        // repeating timer in RealClockLoopRunsUntilQuit, so they are dropped here before a later
        // test could run them.
        RunLoop::main().reset();
        Clock::useReal();
    }
};

TEST_F(RunLoopTest, DelayedTasksRunInTimeOrderOnlyWhenTimeAdvances) {
    std::vector<std::string> ran;
    auto& loop = RunLoop::main();
    loop.postDelayed(2.0, [&] { ran.push_back("two"); });
    loop.postDelayed(0.5, [&] { ran.push_back("half"); });
    loop.post([&] { ran.push_back("now"); });
    // This does not move the virtual clock, so the tasks due at 0.5 and 2.0 stay pending.
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
    // The clock stands at 1.0 afterwards: 0.5 is due and 2.0 is not. The next advance lands
    // exactly on 2.0, and a task due at that very moment runs.
    loop.advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "half"}));
    loop.advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "half", "two"}));
    EXPECT_DOUBLE_EQ(Clock::now().secondsSince1970, 1'700'000'002);
}

// Long work posted a piece per turn leaves the window a frame between its
// pieces: a piece for the next turn never runs in the turn that posts it,
// while work posted plainly does.
TEST_F(RunLoopTest, WorkForTheNextTurnRunsOnlyInThatTurn) {
    auto& loop = RunLoop::main();
    std::vector<std::string> ran;
    // A named std::function lets the lambda post itself again. The posted closures refer to it by
    // reference, so it has to outlive the turns they run in.
    std::function<void(int)> piece = [&](int n) {
        ran.push_back("piece" + std::to_string(n));
        loop.post([&, n] { ran.push_back("after" + std::to_string(n)); });
        if (n < 3) loop.postNextTurn([&, n] { piece(n + 1); });
    };
    loop.postNextTurn([&] { piece(1); });
    EXPECT_TRUE(loop.hasPendingTasks());
    // One call is one turn: piece1 posts after1, which runs in the same call, and piece2, which
    // waits for the next.
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"piece1", "after1"}));
    EXPECT_TRUE(loop.hasPendingTasks());
    loop.runUntilIdle();
    EXPECT_EQ(ran.size(), 4u);
    loop.advance(0);  // time moving runs every turn that is due
    EXPECT_EQ(ran, (std::vector<std::string>{"piece1", "after1", "piece2", "after2", "piece3", "after3"}));
    EXPECT_FALSE(loop.hasPendingTasks());
    loop.postNextTurn([&] { ran.push_back("dropped"); });
    loop.reset();
    loop.runUntilIdle();
    EXPECT_EQ(ran.back(), "after3");
}

// Dropped work that posts as it is destroyed (a screen stopping its session).
TEST_F(RunLoopTest, ResetDropsWorkWhoseDestructionPostsToTheLoop) {
    struct PostsWhenGone {
        ~PostsWhenGone() { RunLoop::main().post([] {}); }
    };
    auto& loop = RunLoop::main();
    auto task = std::make_shared<PostsWhenGone>();
    loop.post([task] {});
    loop.postDelayed(1.0, [task] {});
    // The two queued closures are now the last holders, so the destructor runs inside the reset()
    // below.
    task.reset();
    loop.reset();  // returns rather than waiting on its own lock
    EXPECT_TRUE(loop.hasPendingTasks());  // what the destruction posted
    loop.reset();
    EXPECT_FALSE(loop.hasPendingTasks());
}

TEST_F(RunLoopTest, RepeatingTimerSeesItsOwnTimeAndStopsWhenCancelled) {
    auto& loop = RunLoop::main();
    std::vector<double> fired;
    double start = Clock::monotonic();
    auto id = loop.scheduleTimer(0.4, true, [&] { fired.push_back(Clock::monotonic() - start); });
    // Crosses 0.4 and 0.8 but not 1.2, hence two firings. Each handler sees the clock at its own
    // due time, not at the final 1.0.
    loop.advance(1.0);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NEAR(fired[0], 0.4, 1e-6);
    EXPECT_NEAR(fired[1], 0.8, 1e-6);
    loop.cancel(id);
    loop.advance(5.0);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(RunLoopTest, TimerCancelledByAnEarlierTaskDoesNotRun) {
    auto& loop = RunLoop::main();
    bool late = false;
    RunLoop::TimerId id = loop.postDelayed(1.0, [&] { late = true; });
    // Both tasks fall within the single advance(2.0), so the cancel at 0.5 must still take effect
    // on a task that the same advance would reach at 1.0.
    loop.postDelayed(0.5, [&] { loop.cancel(id); });
    loop.advance(2.0);
    EXPECT_FALSE(late);
}

TEST_F(RunLoopTest, BackgroundWorkHopsBackToMain) {
    std::thread::id mainId = std::this_thread::get_id(), workerId, resultId;
    int result = 0;
    foundation::dispatch_async(foundation::globalQueue(), [&] {
        workerId = std::this_thread::get_id();
        int value = 42;
        // `value` is copied because it is a local of the background block, which may have returned
        // by the time the main queue runs this.
        foundation::dispatch_async(foundation::mainQueue(), [&, value] {
            resultId = std::this_thread::get_id();
            result = value;
        });
    });
    // Waiting for the background block alone would not be enough, as `result` is set by the block
    // it posts to the main queue.
    ASSERT_TRUE(foundation::drainForTests());
    EXPECT_EQ(result, 42);
    EXPECT_NE(workerId, mainId);
    EXPECT_EQ(resultId, mainId);
}

// The pools' threads give way to the main thread: the global queue's at
// the background niceness, a pool's at the one it was made with (threads
// they start inherit it), a serial queue's and the main thread's not at all.
TEST_F(RunLoopTest, PoolThreadsRunBelowTheMainThread) {
    auto niceness = [] {
        errno = 0;
        // On Linux niceness belongs to a thread, and PRIO_PROCESS accepts a thread id, so this
        // reads the calling thread alone.
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    };
    const int mainNice = niceness();
    // -100 is outside the range of niceness values (-20 to 19), so a task that never ran cannot
    // pass for one that did.
    std::atomic<int> global{-100}, pool{-100}, started{-100}, serial{-100};
    foundation::dispatch_async(foundation::globalQueue(), [&] { global = niceness(); });
    foundation::WorkerPool utility("utility", 1, foundation::kUtilityNiceness);
    utility.async([&] {
        pool = niceness();
        std::thread([&] { started = niceness(); }).join();
    });
    auto q = foundation::makeSerialQueue("session queue");
    q->async([&] { serial = niceness(); });
    ASSERT_TRUE(foundation::drainForTests());
    EXPECT_EQ(niceness(), mainNice);
    // A test process started at a higher niceness keeps it: with the main thread at 15 and a
    // constant of 10, the expected value is 15.
    EXPECT_EQ(global, std::max(mainNice, foundation::kBackgroundNiceness));
    EXPECT_EQ(pool, std::max(mainNice, foundation::kUtilityNiceness));
    EXPECT_EQ(started, pool.load());
    EXPECT_EQ(serial, mainNice);
}

TEST_F(RunLoopTest, SerialQueueRunsInOrderOnOneThread) {
    auto q = foundation::makeSerialQueue("session queue");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    // Guards the containers even if tasks ran on several threads, so that such a failure shows in
    // the checks below and not as a data race.
    std::mutex m;
    for (int i = 0; i < 20; ++i)
        q->async([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    ASSERT_TRUE(foundation::drainForTests());
    // Comes before the order check because an empty vector also counts as sorted.
    ASSERT_EQ(order.size(), 20u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(q->label(), "session queue");
}

TEST_F(RunLoopTest, RealClockLoopRunsUntilQuit) {
    Clock::useReal();
    auto& loop = RunLoop::main();
    int ticks = 0;
    loop.scheduleTimer(0.01, true, [&] {
        // The timer repeats, so without quit() the run() below would not return. Exactly 3 ticks
        // shows that none follows the quit.
        if (++ticks == 3) loop.quit();
    });
    loop.run();
    EXPECT_EQ(ticks, 3);
}

TEST_F(RunLoopTest, WorkerPoolStopLetsTheRunningTaskEndDropsTheQueuedOnesAndJoins) {
    // With one thread, the second task has to stay queued for as long as the first one spins.
    foundation::WorkerPool pool("test", 1);
    std::promise<void> started;
    std::atomic<bool> release{false}, finished{false}, ranLater{false};
    pool.async([&] {
        started.set_value();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    });
    pool.async([&] { ranLater = true; });
    // The first task must be running before stop() is called, or it could be dropped as a queued
    // one and never set `finished`.
    started.get_future().wait();
    EXPECT_EQ(foundation::backgroundTasksInFlight(), 2);  // drainForTests waits for both
    // stop() blocks this thread until the running task ends, so the release has to come from
    // another one. The delay gives stop() time to begin before the worker is free to take the
    // queued task.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    pool.stop();  // returns once the running task has ended
    releaser.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(ranLater);
    pool.async([&] { ranLater = true; });  // a stopped pool takes nothing
    // Dropped and refused tasks must both leave the count at zero, since drainForTests() waits on
    // it.
    EXPECT_EQ(foundation::backgroundTasksInFlight(), 0);
    EXPECT_FALSE(ranLater);
}
