#pragma once
// A copy of the test process told to die halfway through some work: the
// test forks, the child runs the work until a stop point kills it, and the
// parent then looks at what the child left on disk.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "tests/support/Wait.h"

namespace testsupport {

// Runs `work` in a forked child; true when the child was killed (SIGKILL)
// within the work bound, false when it ended otherwise or had to be stopped.
// Background work is waited for first: the child has the forking thread
// alone, and a lock a worker held when the process was copied (the queue's
// count, the run loop's) would never be released there. `beforeFork` runs
// after that wait, right before the copy: what the child must open itself is
// closed there.
template <class BeforeFork, class Work>
bool killedInChild(BeforeFork beforeFork, Work work) {
    if (!foundation::drainForTests()) return false;
    beforeFork();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        work();
        ::_exit(0);  // not reached when the stop point was passed
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWorkBoundSeconds);
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(child, &status, WNOHANG) == child) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

}  // namespace testsupport
