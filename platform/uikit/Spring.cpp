/*
 * Moves a view's frame along the curve of a damped oscillator and reports when it would have come
 * to rest. animateFrame() takes its length from settleTime(), sets the final frame inside
 * View::animate and posts a callback on the main run loop for the moment the spring ends. A map
 * from view to generation number lets that callback tell whether a later spring has replaced its
 * own.
 */
#include "platform/uikit/Spring.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/foundation/RunLoop.h"

namespace uikit {

namespace {

std::vector<SpringAnimation::Record>& records() {
    static std::vector<SpringAnimation::Record> r;
    return r;
}

// The running spring of each view: a generation number per view.
std::map<const View*, unsigned long long>& running() {
    static std::map<const View*, unsigned long long> m;
    return m;
}
// Counted across all views, so a new view at a freed view's address cannot match an old callback.
unsigned long long gGeneration = 0;

// A damped oscillator of unit mass: the natural frequency grows with the
// speed, the damping ratio falls from critical (no bounce) as bounciness grows.
struct Spring {
    double omega, zeta;
    Spring(double bounciness, double speed) {
        omega = 4.0 + std::max(0.0, speed);
        // Bounciness 0 gives 1 (critical damping), 10 gives 1 / 2.5 = 0.4; negative values count
        // as 0.
        zeta = 1.0 / (1.0 + 0.15 * std::max(0.0, bounciness));
    }
    // Distance left to the end, as a fraction of the whole way (1 at t = 0).
    double remaining(double t) const {
        if (t <= 0) return 1;
        // Critical damping needs its own formula: wd below would be 0 and is a divisor.
        if (zeta >= 1) return (1 + omega * t) * std::exp(-omega * t);
        double wd = omega * std::sqrt(1 - zeta * zeta);
        return std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
    }
};

}  // namespace

double SpringAnimation::progressAt(double t, double bounciness, double speed) {
    return 1 - Spring(bounciness, speed).remaining(t);
}

double SpringAnimation::settleTime(double bounciness, double speed) {
    Spring s(bounciness, speed);
    constexpr double kTolerance = 0.002, kStep = 0.001, kLimit = 5;
    double settled = 0;
    // The scan covers all 5 seconds, because a bouncy spring crosses its end and leaves again; the
    // last step outside the tolerance decides.
    for (double t = 0; t <= kLimit; t += kStep)
        if (std::fabs(s.remaining(t)) > kTolerance) settled = t + kStep;
    return std::min(settled, kLimit);
}

Rect SpringAnimation::frameAt(Rect from, Rect to, double t, double bounciness, double speed) {
    double p = progressAt(t, bounciness, speed);
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()), mix(from.height(), to.height())};
}

void SpringAnimation::animateFrame(const ViewPtr& view, Rect from, Rect to, double bounciness, double speed,
                                   double delay, std::function<void(bool)> completion) {
    if (!view) return;
    const double duration = settleTime(bounciness, speed);
    records().push_back({view, from, to, bounciness, speed, delay, duration});
    // At 513 entries the oldest 256 go, leaving 257.
    if (records().size() > 512) records().erase(records().begin(), records().begin() + 256);
    View::animate(duration, std::max(0.0, delay), 0, [&] { view->setFrame(to); });
    const unsigned long long generation = ++gGeneration;
    running()[view.get()] = generation;
    // The weak pointer keeps the pending callback from prolonging the view's life; the raw key is
    // only looked up, not dereferenced.
    std::weak_ptr<View> weak = view;
    const View* key = view.get();
    foundation::RunLoop::main().postDelayed(std::max(0.0, delay) + duration,
                                            [weak, key, generation, completion = std::move(completion)] {
        auto& m = running();
        auto it = m.find(key);
        const bool current = it != m.end() && it->second == generation;
        // A superseded spring leaves the entry alone, since it belongs to the newer one.
        if (current) m.erase(it);
        if (completion) completion(current && !weak.expired());
    });
}

const std::vector<SpringAnimation::Record>& SpringAnimation::recorded() { return records(); }
void SpringAnimation::clearRecorded() { records().clear(); }

}  // namespace uikit
