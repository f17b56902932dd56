#pragma once
// The tracking-permission prompt. There is no prompt on this platform: the
// answer comes from a setting given at start (--tracking), "not determined"
// until one is given.
#include <functional>

namespace cloud {

class TrackingManager {
public:
    enum class Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

    static void setAnswer(Status status);
    static Status answer();
    // Asks; the completion runs on the global queue with the answer.
    static void requestTrackingAuthorization(std::function<void(Status)> completion);
    // How many times it was asked (tests).
    static int requestCount();
    static void reset();  // tests: not determined, no requests
};

}  // namespace cloud
