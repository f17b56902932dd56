#pragma once
// Dates of the app: formatting in the app's language, calendar tests (today,
// yesterday, this week, last month...), starts of days, weeks and months, and
// the titles of the date sections in the document lists.
//
// A section-key date encodes its section in its seconds: the start of today or
// yesterday; the start of the item's week + 1 s (this week) or + 2 s (last
// week); the start of its month + 3 s (this month), + 4 s (last month) or
// + 5 s (older).
#include <memory>
#include <string>

#include <unicode/calendar.h>

#include "platform/foundation/Date.h"

class VQDate {
public:
    using Date = foundation::Date;

    // Formats with the pattern in the app language's locale ("zh_CN" or
    // "en_US") and the device time zone. Stateless: safe from any thread.
    // A 12-hour hour without an AM/PM marker in the pattern is written on the
    // 24-hour clock ("yyyy/MM/dd hh:mm" gives 21:11, never 09:11).
    static std::string format(Date date, const std::string& pattern);
    // Parses with the same locale and time zone; nothing when it does not match.
    static bool parse(const std::string& text, const std::string& pattern, Date* out);
    // The locale of the app's formatter: "zh_CN" when the app language is Chinese, else "en_US".
    static std::string formatterLocale();

    static Date getInternetDate();          // now, from the device clock
    static bool hasAMPM();                  // the device locale's hour pattern is 12-hour
    static std::unique_ptr<icu::Calendar> currentCalendar();  // device locale, local time zone
    static Date dateYesterday();            // now minus one calendar day

    static Date getStartTimeInDay(Date d);
    static bool isToday(Date d);
    static bool isYesterday(Date d);
    static bool isThisWeek(Date d);
    static bool isLastWeek(Date d);
    static bool isThisMonth(Date d);
    static bool isLastMonth(Date d);
    static Date getWeekFirstDay(Date d);
    static Date getMonthFirstDay(Date d);
    // Same week-of-month number and less than seven days apart.
    static bool isSameWeekAsDate(Date a, Date b);
    static bool isSameTime(Date a, Date b);
    static bool isSameYearAsDate(Date a, Date b);
    static int year(Date d);
    static std::string sectiontitle(Date d);
};
