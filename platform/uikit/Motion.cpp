#include "platform/uikit/Motion.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace uikit::Motion {

namespace {
double until = 0;  // on the loop's monotonic clock
}

void hold(double seconds) {
    if (seconds <= 0) return;
    const double now = foundation::Clock::monotonic();
    until = until - now < 60 ? std::max(until, now + seconds) : now + seconds;
}

// No animation runs for a minute: an end that far off was set on another
// clock (a test's virtual one) and holds nothing now.
bool running() {
    const double now = foundation::Clock::monotonic();
    return now < until && until - now < 60;
}

void reset() { until = 0; }

}  // namespace uikit::Motion
