/*
 * Tests date sections, calendar boundaries, formatting and parsing against a clock that stands
 * still. The fixture sets New York time, a US locale, English and a fixed moment before each test,
 * and the VQDate calls take their idea of "now" and of the calendar from that shared state. Tests
 * may change the clock, zone or language midway, because the fixture's teardown puts them back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"
#include "store/VQDate.h"

using foundation::Clock;
using foundation::Date;
using foundation::Environment;

namespace {

// Local New York times (the zone has a daylight-saving switch on 10 March 2024).
constexpr double kNow = 1710338400;            // Wed 2024-03-13 10:00
constexpr double kToday = 1710302400;          // 2024-03-13 00:00
constexpr double kYesterday = 1710216000;      // 2024-03-12 00:00
constexpr double kYesterdayLate = 1710302399;  // 2024-03-12 23:59:59
// Midnight here is still standard time, while kToday is in daylight time. The two are therefore
// 255600 seconds apart, which is 71 hours and not three times 86400.
constexpr double kWeekStart = 1710046800;      // Sun 2024-03-10 00:00 (US weeks start on Sunday)
constexpr double kLastWeekStart = 1709442000;  // Sun 2024-03-03 00:00
constexpr double kMonthStart = 1709269200;     // 2024-03-01 00:00
constexpr double kLastMonthStart = 1706763600; // 2024-02-01 00:00
constexpr double kMay2023 = 1682913600;        // 2023-05-01 00:00
constexpr double kJan2024 = 1704085200;        // 2024-01-01 00:00

// Pins everything a result depends on, so that "today" and the texts do not vary with the machine
// or the day of the run.
class VQDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Environment::setTimeZone("America/New_York");
        Environment::setLocaleIdentifier("en_US");
        Environment::setPreferredLanguages({"en-US"});
        Clock::useVirtual(Date{kNow});
    }
    void TearDown() override {
        // The virtual clock is process-wide as well and would otherwise stay frozen for tests
        // outside this fixture.
        Clock::useReal();
        Environment::reset();
    }
};

}  // namespace

// The seconds past midnight in a key tell which kind of section it stands for: 1 for this week, 2
// for last week, 3 for this month, 4 for last month and 5 for a named month. The date alone does
// not decide: 1 March reads "This Month" at second 3 but "Today" at second 7. A named month
// carries its year only when that is not the current one, hence "2023 May" but "Jan".
TEST_F(VQDateTest, SectionTitlesOfKeyDates) {
    struct Case {
        double key;
        const char* title;
    } cases[] = {{kToday, "Today"},
                 {kYesterday, "Yesterday"},
                 {kWeekStart + 1, "This Week"},
                 {kLastWeekStart + 2, "Last Week"},
                 {kMonthStart + 3, "This Month"},
                 {kLastMonthStart + 4, "Last Month"},
                 {kMay2023 + 5, "2023 May"},
                 {kJan2024 + 5, "Jan"},
                 {kMonthStart + 7, "Today"}};
    for (const auto& c : cases) EXPECT_EQ(VQDate::sectiontitle(Date{c.key}), c.title) << c.key;

    // The title follows the language at the time of the call; nothing has to be rebuilt after the
    // switch.
    Environment::setPreferredLanguages({"zh-Hans"});
    EXPECT_EQ(VQDate::sectiontitle(Date{kLastWeekStart + 2}), "上周");
}

TEST_F(VQDateTest, DayWeekAndMonthStartsAndTests) {
    EXPECT_EQ(VQDate::getStartTimeInDay(Date{kNow}).secondsSince1970, kToday);
    // The way back from Wednesday to Sunday crosses the daylight-saving switch, so subtracting
    // whole days of 86400 seconds from today's midnight would miss this value by an hour.
    EXPECT_EQ(VQDate::getWeekFirstDay(Date{kNow}).secondsSince1970, kWeekStart);
    EXPECT_EQ(VQDate::getMonthFirstDay(Date{kNow}).secondsSince1970, kMonthStart);
    EXPECT_TRUE(VQDate::isToday(Date{kToday}));
    // One second before today's midnight. The pairs below probe both sides of a boundary in the
    // same way: a period includes its first second, and the second before it belongs to the
    // previous period.
    EXPECT_FALSE(VQDate::isToday(Date{kYesterdayLate}));
    EXPECT_TRUE(VQDate::isYesterday(Date{kYesterdayLate}));
    EXPECT_TRUE(VQDate::isThisWeek(Date{kWeekStart}));
    EXPECT_FALSE(VQDate::isThisWeek(Date{kWeekStart - 1}));
    EXPECT_TRUE(VQDate::isLastWeek(Date{kWeekStart - 1}));
    EXPECT_TRUE(VQDate::isThisMonth(Date{kMonthStart}));
    EXPECT_TRUE(VQDate::isLastMonth(Date{kMonthStart - 1}));
    EXPECT_FALSE(VQDate::isLastMonth(Date{kLastMonthStart - 1}));
    EXPECT_EQ(VQDate::year(Date{kNow}), 2024);
    EXPECT_TRUE(VQDate::isSameYearAsDate(Date{kJan2024}, Date{kNow}));
}

// In January the previous month lies in the previous year, so comparing month numbers within one
// year would not find it.
TEST_F(VQDateTest, LastMonthAcrossTheYearAndTheWeekOfMonthRule) {
    Clock::useVirtual(Date{1704463200});  // Fri 2024-01-05 09:00
    EXPECT_TRUE(VQDate::isLastMonth(Date{1701406800}));              // 2023-12-01
    EXPECT_EQ(VQDate::sectiontitle(Date{1701406800 + 4}), "Last Month");
    // Seven days before Friday 5 January is 29 December. It falls in week 5 of December, which
    // runs from the 24th to the 30th.
    EXPECT_TRUE(VQDate::isLastWeek(Date{1703998800 - 2 * 86400}));   // Fri 2023-12-29
    // Sun 2023-12-31 is in neither: its week-of-month number (6) matches neither week.
    EXPECT_FALSE(VQDate::isLastWeek(Date{1703998800}));
    EXPECT_FALSE(VQDate::isThisWeek(Date{1703998800}));
    // 30 April and 3 May are six days apart but in different weeks of their months.
    EXPECT_FALSE(VQDate::isSameWeekAsDate(Date{1714492800}, Date{1714752000}));
    // 21 March is in week 4 of the month, 13 March in week 3.
    EXPECT_FALSE(VQDate::isSameWeekAsDate(Date{kNow}, Date{kNow + 8 * 86400}));
}

// A gap of zero or of exactly 86400 seconds counts as the same time; a gap of five seconds does
// not. The two dates need not be equal.
TEST_F(VQDateTest, SameTimeMeansWholeDaysApart) {
    EXPECT_TRUE(VQDate::isSameTime(Date{kNow}, Date{kNow + 86400}));
    EXPECT_TRUE(VQDate::isSameTime(Date{kNow}, Date{kNow}));
    EXPECT_FALSE(VQDate::isSameTime(Date{kNow}, Date{kNow + 5}));
}

TEST_F(VQDateTest, FormattingIsAStatelessCallInTheAppLanguage) {
    EXPECT_EQ(VQDate::format(Date{kNow}, "yyyyMMddHHmmss"), "20240313100000");
    EXPECT_EQ(VQDate::format(Date{kNow}, "MMM d"), "Mar 13");
    Date parsed;
    // The text carries no zone, so it is read as New York time and leads back to kNow. The ASSERT
    // guards the comparison that follows.
    ASSERT_TRUE(VQDate::parse("2024-03-13 10:00:00", "yyyy-MM-dd HH:mm:ss", &parsed));
    EXPECT_EQ(parsed.secondsSince1970, kNow);
    EXPECT_FALSE(VQDate::parse("13/03/2024", "yyyy-MM-dd", &parsed));

    // Odd threads ask for one pattern and even threads for another at the same moment. If calls
    // shared a formatter and changed its pattern, some would get the other thread's text.
    // Mismatches go into an atomic counter, which is read only after the joins.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                bool ok = t % 2 ? VQDate::format(Date{kNow}, "HH:mm") == "10:00"
                                : VQDate::format(Date{kNow}, "yyyy") == "2024";
                if (!ok) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);

    // A formatter already made follows a change of time zone.
    Environment::setTimeZone("Asia/Shanghai");
    // The same instant, 14:00 UTC, is 22:00 in Shanghai and 10:00 in New York.
    EXPECT_EQ(VQDate::format(Date{kNow}, "HH:mm"), "22:00");
    Environment::setTimeZone("America/New_York");
    EXPECT_EQ(VQDate::format(Date{kNow}, "HH:mm"), "10:00");

    Environment::setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_EQ(VQDate::formatterLocale(), "zh_CN");
    EXPECT_EQ(VQDate::format(Date{kNow}, "MMM"), "3月");
}

// 21:11 in New York. A time never reads on the 12-hour clock without its
// AM/PM marker, whichever pattern a screen asks for and in either language.
TEST_F(VQDateTest, TwelveHourPatternsWithoutAMPMGiveTheTwentyFourHourTime) {
    const Date evening{kNow + 11 * 3600 + 11 * 60};
    struct Case {
        const char* language;
        const char* pattern;
        const char* text;
    } cases[] = {{"en-US", "yyyy/MM/dd hh:mm", "2024/03/13 21:11"},  // Document Info, backup page
                 {"zh-Hans", "yyyy/MM/dd hh:mm", "2024/03/13 21:11"},
                 {"en-US", "h:mm", "21:11"},
                 {"en-US", "KK:mm", "21:11"},
                 {"en-US", "hh:mm a", "09:11 PM"},  // a marker keeps the 12-hour clock
                 {"zh-Hans", "a hh:mm", "下午 09:11"},
                 {"en-US", "hh 'h' mm", "21 h 11"},  // quoted text is no field
                 {"en-US", "yyyy.MM.dd HH:mm", "2024.03.13 21:11"}};
    // The fields h and KK turn into 24-hour fields only if the pattern has no "a" outside quotes.
    // So "hh:mm a" keeps 09:11, while in "hh 'h' mm" the hour becomes 21 and the quoted letter
    // stays as it is.
    for (const auto& c : cases) {
        Environment::setPreferredLanguages({c.language});
        EXPECT_EQ(VQDate::format(evening, c.pattern), c.text) << c.language << " " << c.pattern;
    }
    Date parsed;
    // Parsing follows the same rule as formatting, so a text written with this pattern can be read
    // back without losing the afternoon.
    ASSERT_TRUE(VQDate::parse("2024/03/13 21:11", "yyyy/MM/dd hh:mm", &parsed));
    EXPECT_EQ(parsed.secondsSince1970, evening.secondsSince1970);
}

// The preferred language stays English throughout; changing the locale alone switches the answer.
TEST_F(VQDateTest, TwelveHourClockFromTheDeviceLocale) {
    EXPECT_TRUE(VQDate::hasAMPM());
    Environment::setLocaleIdentifier("de_DE");
    EXPECT_FALSE(VQDate::hasAMPM());
}
