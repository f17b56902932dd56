#pragma once
// Routes one touch sequence (one finger, as the mouse gives) to the hit view
// and to the recognisers on it and its ancestors, and settles which
// recogniser wins.
#include <memory>
#include <vector>

#include "platform/uikit/Gesture.h"

namespace uikit {

class Window;

class GestureArbiter {
public:
    // A touch at a window point; returns the view the sequence began on.
    static void touch(Window& window, TouchPhase phase, Point windowPoint, double timestamp);
    static bool sequenceActive();
    // The recognisers of the current sequence (tests).
    static std::vector<std::shared_ptr<GestureRecognizer>> participants();
    static void cancelSequence();

    // Called by recognisers.
    static void didRecognize(GestureRecognizer& g);
    static void didFail(GestureRecognizer& g);
    static void addWaiter(GestureRecognizer& g);
    static void resetIfIdle(GestureRecognizer& g);
    static void resetAll();  // tests
};

}  // namespace uikit
