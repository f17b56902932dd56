#pragma once
// A spring animation of a view's frame, in the terms of the spring engines
// apps use: bounciness (0 is no overshoot, higher overshoots more) and speed
// (higher settles sooner). Like the other animations here, the view takes its
// final frame at once; the completion runs once the spring would have settled,
// on the run loop's clock. A new spring on the same view supersedes the
// running one, whose completion then gets false.
#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/View.h"

namespace uikit {

class SpringAnimation {
public:
    // The fraction of the way from start to end after t seconds (overshoots above 1 when bouncy).
    static double progressAt(double t, double bounciness, double speed);
    // Seconds until the spring stays within 0.2 % of the way of its end.
    static double settleTime(double bounciness, double speed);

    // Moves the view's frame from `from` to `to`, starting after `delay` seconds.
    static void animateFrame(const ViewPtr& view, Rect from, Rect to, double bounciness, double speed,
                             double delay = 0, std::function<void(bool finished)> completion = nullptr);
    // The frame the spring shows t seconds after its start.
    static Rect frameAt(Rect from, Rect to, double t, double bounciness, double speed);

    struct Record {
        std::weak_ptr<View> view;
        Rect from, to;
        double bounciness = 0, speed = 0, delay = 0, duration = 0;
    };
    // Every spring started (tests).
    static const std::vector<Record>& recorded();
    static void clearRecorded();
};

}  // namespace uikit
