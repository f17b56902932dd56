/*
 * Checks how the notification center delivers posts and ends observations. Observers register
 * under a name, either with a callback whose returned token holds the observation open, or with an
 * owner object that can be removed by its pointer. A post runs the matching handlers before it
 * returns, so a test can check the results straight afterwards. The harder cases change the set of
 * observers from inside a handler, while the post is still going through them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/NotificationCenter.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::ObserverToken;
using foundation::Value;

TEST(NotificationCenter, PostsSynchronouslyWithPayloadOnThePostingThread) {
    NotificationCenter center;
    std::thread::id seen;
    Value got;
    auto token = center.addObserver("SortHadChange", [&](const Notification& n) {
        seen = std::this_thread::get_id();
        got = n.object;
    });
    std::thread poster([&] { center.post("SortHadChange", foundation::Dictionary{{"isiPad", 1}}); });
    // Read before join(), since a joined std::thread reports the default id, which is also what
    // `seen` starts with.
    std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, posterId);
    EXPECT_EQ(got["isiPad"].asInt(), 1);
    center.post("otherName");
    EXPECT_EQ(center.observerCount("SortHadChange"), 1u);
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the first handler, which captures it by reference and resets it in the
    // middle of the post.
    ObserverToken second;
    auto first = center.addObserver("VQNotiDocHadChanged", [&](const Notification&) {
        calls.push_back("first");
        second.reset();
    });
    second = center.addObserver("VQNotiDocHadChanged", [&](const Notification&) { calls.push_back("second"); });
    center.post("VQNotiDocHadChanged");
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    EXPECT_EQ(center.observerCount("VQNotiDocHadChanged"), 1u);
}

TEST(NotificationCenter, OwnerThatDiesDuringAPostIsSkippedAndOneThatUnsubscribesItselfFinishes) {
    NotificationCenter center;
    struct Screen {
        int reloads = 0;
    };
    auto a = std::make_shared<Screen>();
    auto b = std::make_shared<Screen>();
    std::weak_ptr<Screen> weakB = b;
    center.addObserver(a, "VQNotiDocHadChanged", [&, raw = a.get()](const Notification&) {
        raw->reloads++;
        b.reset();  // the other screen goes away while the post runs
        center.removeObserver(raw);  // and this one unsubscribes itself inside its own handler
    });
    // Capturing the shared_ptr itself would add a reference from inside the handler, and weakB
    // could not expire.
    center.addObserver(b, "VQNotiDocHadChanged", [raw = b.get()](const Notification&) { raw->reloads++; });
    center.post("VQNotiDocHadChanged");
    EXPECT_EQ(a->reloads, 1);
    EXPECT_TRUE(weakB.expired());
    center.post("VQNotiDocHadChanged");
    EXPECT_EQ(a->reloads, 1);
    EXPECT_EQ(center.observerCount("VQNotiDocHadChanged"), 0u);
}

TEST(NotificationCenter, TokenEndsObservationWhenDestroyed) {
    NotificationCenter center;
    int n = 0;
    {
        auto token = center.addObserver("clickAdd", [&](const Notification&) { ++n; });
        center.post("clickAdd");
    }
    // The inner scope has closed and destroyed the token, so n stays at 1.
    center.post("clickAdd");
    EXPECT_EQ(n, 1);
}
