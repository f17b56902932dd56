/*
 * Answers calendar questions about dates and turns dates into text and back with ICU. The day,
 * week and month tests each work on a fresh clone from currentCalendar(), so they follow the
 * device locale and the default time zone, while format() and parse() use the locale of the app
 * language. Formatters and the calendar prototype are kept per thread and need no lock; the
 * answers of hasAMPM() are shared between threads behind a mutex. sectiontitle() reads the section
 * back from the seconds of a key date, which is why the week and month starts are cut to whole
 * seconds.
 */
#include "store/VQDate.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"
#include "store/Localization.h"
#include "store/VQPublic.h"

namespace {

using foundation::Date;

// ICU counts milliseconds where Date counts seconds, both from 1970: 1.5 s becomes 1500.
UDate toUDate(Date d) { return d.secondsSince1970 * 1000.0; }
Date fromUDate(UDate u) { return Date{u / 1000.0}; }

icu::Locale deviceLocale() { return icu::Locale(foundation::Environment::localeIdentifier().c_str()); }

// The calendar belongs to the caller, which may set or add fields without affecting anyone else.
std::unique_ptr<icu::Calendar> calendarAt(Date d) {
    auto cal = VQDate::currentCalendar();
    UErrorCode st = U_ZERO_ERROR;
    cal->setTime(toUDate(d), st);
    return cal;
}

int field(Date d, UCalendarDateFields f) {
    UErrorCode st = U_ZERO_ERROR;
    return calendarAt(d)->get(f, st);
}

bool sameYearMonthDay(Date a, Date b) {
    return field(a, UCAL_YEAR) == field(b, UCAL_YEAR) && field(a, UCAL_MONTH) == field(b, UCAL_MONTH) &&
           field(a, UCAL_DATE) == field(b, UCAL_DATE);
}

bool sameYearMonth(Date a, Date b) {
    return field(a, UCAL_YEAR) == field(b, UCAL_YEAR) && field(a, UCAL_MONTH) == field(b, UCAL_MONTH);
}

// Steps by calendar units and not by a fixed number of seconds, so a day added across a clock
// change keeps its local time of day.
Date addCalendar(Date d, UCalendarDateFields f, int amount) {
    auto cal = calendarAt(d);
    UErrorCode st = U_ZERO_ERROR;
    cal->add(f, amount, st);
    return fromUDate(cal->getTime(st));
}

// Building a formatter loads the locale's patterns and symbols: each thread
// keeps the ones it has built, by pattern and locale, and only brings their
// time zone up to date.
icu::SimpleDateFormat* formatterFor(const std::string& pattern, const icu::Locale& locale) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    auto& fmt = formatters[{pattern, locale.getName()}];
    if (!fmt) {
        UErrorCode st = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), locale, st);
        // The slot made by the lookup stays empty after a failure, so the next call with this
        // pattern tries again.
        if (U_FAILURE(st)) return nullptr;
        if (formatters.size() > 64) formatters.clear();  // patterns are few; a bound all the same
        fmt = std::move(made);
        return formatters[{pattern, locale.getName()}].get();
    }
    return fmt.get();
}

// A time of day read on a 12-hour clock is only a time with its AM/PM: a
// pattern with a 12-hour hour ('h', 'K') and no day period ('a', 'b', 'B')
// would read 09:11 for 21:11, so its hours are taken on the 24-hour clock.
// Quoted literals are text, not fields.
std::string withReadableHours(const std::string& pattern) {
    // A first pass decides, a second rewrites: "hh:mm" becomes "HH:mm", "hh:mm a" stays as it is,
    // and in "hh 'h'" only the unquoted letters change. A doubled quote flips the flag twice and
    // so leaves it unchanged.
    bool twelve = false, period = false, quoted = false;
    for (char c : pattern) {
        if (c == '\'') quoted = !quoted;
        else if (!quoted && (c == 'h' || c == 'K')) twelve = true;
        else if (!quoted && (c == 'a' || c == 'b' || c == 'B')) period = true;
    }
    if (!twelve || period) return pattern;
    std::string out = pattern;
    quoted = false;
    for (char& c : out) {
        if (c == '\'') quoted = !quoted;
        else if (!quoted && (c == 'h' || c == 'K')) c = 'H';
    }
    return out;
}

std::string formatWith(Date date, const std::string& pattern, const icu::Locale& locale) {
    icu::SimpleDateFormat* fmt = formatterFor(withReadableHours(pattern), locale);
    if (!fmt) return "";
    // The zone is read on each call because a kept formatter may have been built before the
    // device's time zone changed.
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createDefault());
    if (fmt->getTimeZone() != *tz) fmt->setTimeZone(*tz);
    icu::UnicodeString out;
    fmt->format(toUDate(date), out);
    std::string s;
    out.toUTF8String(s);
    return s;
}

}  // namespace

std::string VQDate::formatterLocale() { return VQPublic::appLanguage() == 1 ? "zh_CN" : "en_US"; }

std::string VQDate::format(Date date, const std::string& pattern) {
    return formatWith(date, pattern, icu::Locale(formatterLocale().c_str()));
}

bool VQDate::parse(const std::string& text, const std::string& pattern, Date* out) {
    UErrorCode st = U_ZERO_ERROR;
    // Built for this call alone, so the strict setting below does not reach the formatters kept by
    // formatterFor().
    icu::SimpleDateFormat fmt(icu::UnicodeString::fromUTF8(withReadableHours(pattern)),
                              icu::Locale(formatterLocale().c_str()), st);
    if (U_FAILURE(st)) return false;
    // A strict parse refuses fields out of range: "2024/02/30" with "yyyy/MM/dd" fails and does
    // not roll over to 1 March.
    fmt.setLenient(false);
    icu::ParsePosition pos(0);
    auto input = icu::UnicodeString::fromUTF8(text);
    UDate u = fmt.parse(input, pos);
    // The whole text must be used up, so trailing characters count as a mismatch. On every failure
    // *out is left untouched.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return false;
    *out = fromUDate(u);
    return true;
}

Date VQDate::getInternetDate() { return foundation::Clock::now(); }

namespace {

bool localeHasAMPM(const icu::Locale& locale) {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, st));
    if (U_FAILURE(st)) return false;
    // The skeleton "j" asks for the hour in the form the locale prefers; a 12-hour locale such as
    // en_US answers with a pattern holding 'a'. When the generator cannot be made, the locale
    // counts as 24-hour.
    icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString("j"), st);
    // Quoted literals do not count: look for a bare 'a'.
    bool quoted = false;
    for (int i = 0; i < pattern.length(); ++i) {
        char16_t c = pattern.charAt(i);
        if (c == '\'') quoted = !quoted;
        else if (!quoted && c == 'a') return true;
    }
    return false;
}

}  // namespace

// Both answers are made once per device locale (and time zone) and kept:
// a list cell asks for them several times per date it shows.
bool VQDate::hasAMPM() {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    const std::string id = foundation::Environment::localeIdentifier();
    // The lock also covers the building of a new answer, so threads asking at once for the same
    // locale build it one time.
    std::lock_guard lock(mutex);
    auto it = known.find(id);
    if (it == known.end()) it = known.emplace(id, localeHasAMPM(icu::Locale(id.c_str()))).first;
    return it->second;
}

std::unique_ptr<icu::Calendar> VQDate::currentCalendar() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    std::string key = foundation::Environment::localeIdentifier() + "|";
    // toUTF8String() appends, so the key holds both parts, as in "en_GB|Europe/London". A change
    // of either rebuilds the prototype.
    zoneID.toUTF8String(key);
    thread_local std::string kept;
    thread_local std::unique_ptr<icu::Calendar> prototype;
    if (!prototype || kept != key) {
        UErrorCode st = U_ZERO_ERROR;
        // createInstance() takes ownership of the zone, hence the release(); the key had to be
        // made from the zone before this.
        prototype.reset(icu::Calendar::createInstance(zone.release(), deviceLocale(), st));
        if (U_FAILURE(st)) prototype.reset();
        kept = key;
        if (!prototype) return nullptr;
    }
    // Callers get a clone, since they set times and fields on it and the prototype must stay as it
    // was built.
    return std::unique_ptr<icu::Calendar>(prototype->clone());
}

Date VQDate::dateYesterday() { return addCalendar(getInternetDate(), UCAL_DATE, -1); }

Date VQDate::getStartTimeInDay(Date d) {
    auto cal = calendarAt(d);
    UErrorCode st = U_ZERO_ERROR;
    // Clearing the fields lets the calendar find the local midnight itself, also on days that do
    // not last 24 hours. The milliseconds go too, or a fraction of a second would remain.
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    return fromUDate(cal->getTime(st));
}

bool VQDate::isToday(Date d) { return sameYearMonthDay(d, getInternetDate()); }
bool VQDate::isYesterday(Date d) { return sameYearMonthDay(d, dateYesterday()); }

// Both tests are needed. The week number repeats in every month, and the distance alone (604800 s
// is seven days) would accept a Saturday and the Monday after it.
bool VQDate::isSameWeekAsDate(Date a, Date b) {
    if (field(a, UCAL_WEEK_OF_MONTH) != field(b, UCAL_WEEK_OF_MONTH)) return false;
    return std::fabs(a.timeIntervalSince(b)) < 604800;
}

bool VQDate::isThisWeek(Date d) { return isSameWeekAsDate(d, getInternetDate()); }
bool VQDate::isLastWeek(Date d) { return isSameWeekAsDate(d, getInternetDate().addingSeconds(-604800)); }
bool VQDate::isThisMonth(Date d) { return sameYearMonth(d, getInternetDate()); }
// ICU pins the day when the target month is shorter, so one month back from 31 March is the last
// day of February and still falls in last month.
bool VQDate::isLastMonth(Date d) { return sameYearMonth(d, addCalendar(getInternetDate(), UCAL_MONTH, -1)); }

Date VQDate::getWeekFirstDay(Date d) {
    auto cal = calendarAt(d);
    UErrorCode st = U_ZERO_ERROR;
    int weekday = cal->get(UCAL_DAY_OF_WEEK, st);
    // Days since the week began, with 7 added so that the result is not negative. With Monday (2)
    // as first day, a Wednesday (4) gives (4 - 2 + 7) % 7 = 2 and a Sunday (1) gives 6.
    int back = (weekday - cal->getFirstDayOfWeek() + 7) % 7;
    Date day = getStartTimeInDay(d);
    return Date{std::floor(addCalendar(day, UCAL_DATE, -back).secondsSince1970)};
}

Date VQDate::getMonthFirstDay(Date d) {
    auto cal = calendarAt(d);
    UErrorCode st = U_ZERO_ERROR;
    // The day is set first and the time cleared afterwards, so midnight is worked out for the
    // first of the month and not for the day of d.
    cal->set(UCAL_DATE, 1);
    return Date{std::floor(getStartTimeInDay(fromUDate(cal->getTime(st))).secondsSince1970)};
}

bool VQDate::isSameTime(Date a, Date b) {
    auto cal = calendarAt(a);
    UErrorCode st = U_ZERO_ERROR;
    UDate target = toUDate(b);
    // fieldDifference() moves the calendar towards the target by the whole units it counts.
    // Months, weeks and days are thus used up first and only the rest is counted in seconds:
    // 09:00:00 on 3 March and on 5 April leave 0, so dates on different days can match.
    for (auto f : {UCAL_MONTH, UCAL_WEEK_OF_YEAR, UCAL_DATE}) cal->fieldDifference(target, f, st);
    int seconds = cal->fieldDifference(target, UCAL_SECOND, st);
    return U_SUCCESS(st) && seconds == 0;
}

bool VQDate::isSameYearAsDate(Date a, Date b) { return field(a, UCAL_YEAR) == field(b, UCAL_YEAR); }

int VQDate::year(Date d) { return field(d, UCAL_YEAR); }

std::string VQDate::sectiontitle(Date d) {
    if (isToday(d)) return localizedText("date_today");
    if (isYesterday(d)) return localizedText("date_yesterday");
    // Today and yesterday were ruled out above, so a week or month start that falls on one of them
    // already has its title. For the other dates the seconds name the section.
    switch (field(d, UCAL_SECOND)) {
        case 1: return localizedText("date_TW");
        case 2: return localizedText("date_LW");
        case 3: return localizedText("date_TM");
        case 4: return localizedText("date_LM");
        case 5: {
            // Older months of the current year show the month alone, others the year as well. The
            // device locale is used here, unlike in format().
            const char* pattern = year(d) == year(getInternetDate()) ? "MMM" : "yyyy MMM";
            return formatWith(d, pattern, deviceLocale());
        }
        default: return localizedText("date_today");
    }
}
