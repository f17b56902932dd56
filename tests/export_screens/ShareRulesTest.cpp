// The share sheet's button rules, summary and options line, and the size
// estimate's runs (stale runs dropped, stop keeps partial sums).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "export/VQShareEstimate.h"
#include "export/VQShareRules.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"

namespace {

struct RuleCase {
    const char* name;
    // Filled by position. As the rows use it: ticked pages, documents and folders, then zip on,
    // e-mail mode, page mode, format (0 PDF, 1 JPEG) and the system version, which a row may leave
    // to its default.
    ShareRuleInput in;
    // email print fax more save send zipForcedOn zipEnabled
    bool email, print, fax, more, save, send, zipForced, zipEnabled;
};

TEST(ShareRules, ButtonTable) {
    // Read the rows in pairs. Two documents lose print with 14 as the last number and have it with
    // 16, while two pages in page mode keep it even with 14. Save needs JPEG with zip off, so "one
    // doc as JPEG" has it and "zip on" does not. A ticked folder forces zip on and locks the
    // switch whatever the zip input is.
    const RuleCase cases[] = {
        {"nothing ticked", {0, 0, 0, false, false, false, 0}, false, false, false, false, false, false, false, true},
        {"nothing ticked, e-mail mode", {0, 0, 0, false, true, false, 1}, false, false, false, false, false, false, false, true},
        {"one doc as PDF", {0, 1, 0, false, false, false, 0}, true, true, true, true, false, true, false, true},
        {"one doc as JPEG", {0, 1, 0, false, false, false, 1}, true, true, true, true, true, true, false, true},
        {"zip on", {0, 2, 0, true, false, false, 1}, true, false, false, true, false, true, false, true},
        {"a folder ticked", {0, 0, 1, false, false, false, 1}, true, false, false, true, true, true, true, false},
        {"a folder ticked with zip", {0, 1, 1, true, false, false, 0}, true, false, false, true, false, true, true, false},
        {"a folder in e-mail mode", {0, 0, 1, false, true, false, 0}, true, true, false, true, false, true, true, false},
        {"two docs, old system", {0, 2, 0, false, false, false, 0, 14}, true, false, true, true, false, true, false, true},
        {"two pages, page mode, old system", {2, 0, 0, false, false, true, 0, 14}, true, true, true, true, false, true, false, true},
        {"two docs, current system", {0, 2, 0, false, false, false, 0, 16}, true, true, true, true, false, true, false, true},
    };
    for (const auto& c : cases) {
        auto s = shareButtonRules(c.in);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.email, c.email);
        EXPECT_EQ(s.print, c.print);
        EXPECT_EQ(s.fax, c.fax);
        EXPECT_EQ(s.more, c.more);
        EXPECT_EQ(s.save, c.save);
        EXPECT_EQ(s.send, c.send);
        EXPECT_EQ(s.zipForcedOn, c.zipForced);
        EXPECT_EQ(s.zipEnabled, c.zipEnabled);
    }
}

TEST(ShareRules, SummaryAndOptionsLine) {
    // The texts follow the preferred language, which is shared by the whole process, so it is
    // pinned here and reset at the end for later tests.
    foundation::Environment::setPreferredLanguages({"en-US"});
    EXPECT_EQ(shareSummary(0, 0, 0), "");
    EXPECT_EQ(shareSummary(0, 1, 0), "1 Doc");
    EXPECT_EQ(shareSummary(2, 1, 3), "2 Pages & 1 Doc & 3 Folders");
    EXPECT_EQ(shareOptionsLine(0, 1, 0), "PDF/A4/Original");
    // JPEG leaves the page size out: the middle 1, which gives A4 on the line above, does not
    // show.
    EXPECT_EQ(shareOptionsLine(1, 1, 2), "JPEG/Small");
    EXPECT_EQ(shareOptionsLine(0, 5, 1), "PDF/Business Card/Medium");
    foundation::Environment::setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_NE(shareSummary(1, 1, 0).find(" \u548c "), std::string::npos);
    foundation::Environment::reset();
}

class ShareEstimateTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().reset();
    }
    void TearDown() override {
        foundation::drainForTests();
        foundation::RunLoop::main().reset();
    }
    // Gives n items of one page each, named p0, p1 and so on, so item and page counts agree.
    static std::vector<std::vector<ShareEstimatePage>> items(int n, double size) {
        std::vector<std::vector<ShareEstimatePage>> out;
        for (int i = 0; i < n; ++i) out.push_back({{"p" + std::to_string(i), size}});
        return out;
    }
};

TEST_F(ShareEstimateTest, SumsAllPagesInChunks) {
    VQShareEstimate e;
    std::atomic<int> sized{0};
    // Replaces the image work with sums that are easy to check: 1000 bytes give 500 and 250, so 12
    // pages make 6000 and 3000. The original sum comes from fileSize, not from here.
    e.sizer = [&](const ShareEstimatePage& p, double& m, double& s) {
        ++sized;
        m = p.fileSize / 2;
        s = p.fileSize / 4;
    };
    std::vector<ShareEstimateSums> got;
    e.start(items(12, 1000), [&](const ShareEstimateSums& s) { got.push_back(s); });
    ASSERT_TRUE(foundation::drainForTests());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(sized.load(), 12);
    EXPECT_DOUBLE_EQ(got[0].originSize, 12000);
    EXPECT_DOUBLE_EQ(got[0].mediumSize, 6000);
    EXPECT_DOUBLE_EQ(got[0].smallSize, 3000);
    EXPECT_FALSE(got[0].stopped);
}

// A second start while the first run is still sizing: only the second run's
// sums arrive, and they are not added to the first run's.
TEST_F(ShareEstimateTest, OnlyTheLatestRunIsApplied) {
    VQShareEstimate e;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> firstEntered{false};
    // Runs off the test's thread, so it can block on "slow" while the test goes on to start the
    // second run.
    e.sizer = [&](const ShareEstimatePage& p, double& medium, double& small) {
        if (p.imagePath == "slow") {
            firstEntered = true;
            std::unique_lock<std::mutex> lock(m);
            // With the predicate the wait ends at once if release is already set, so a notify sent
            // before it began is not lost.
            cv.wait(lock, [&] { return release; });
        }
        medium = small = 1;
    };
    std::vector<std::pair<int, ShareEstimateSums>> got;
    std::vector<std::vector<ShareEstimatePage>> first{{{"slow", 5000}}, {{"a", 5000}}};
    e.start(first, [&](const ShareEstimateSums& s) { got.push_back({1, s}); });
    while (!firstEntered) std::this_thread::yield();
    // The first run is still held in its sizer here, so it cannot have reported before being
    // replaced. If its two pages were added in, the sum would be 10300 instead of 300.
    e.start(items(3, 100), [&](const ShareEstimateSums& s) { got.push_back({2, s}); });
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(foundation::drainForTests());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 2);
    EXPECT_DOUBLE_EQ(got[0].second.originSize, 300);
}

TEST_F(ShareEstimateTest, StopKeepsPartialSums) {
    VQShareEstimate e;
    VQShareEstimate* self = &e;
    e.sizer = [self](const ShareEstimatePage& p, double& m, double& s) {
        m = s = 0;
        // The call comes from inside the sizer, so stop must return without waiting for the run to
        // end.
        if (p.imagePath == "p1") self->stop();  // the sheet leaves while page 2 is sized
    };
    std::vector<ShareEstimateSums> got;
    e.start(items(6, 10), [&](const ShareEstimateSums& s) { got.push_back(s); });
    ASSERT_TRUE(foundation::drainForTests());
    // A stopped run still reports once, unlike a run replaced by a later start, which reports
    // nothing.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].stopped);
    // p0 and p1 at 10 bytes each: the page being sized when stop came still counts, p2 to p5 do
    // not.
    EXPECT_DOUBLE_EQ(got[0].originSize, 20);
}

}  // namespace
