#pragma once
// A point in time, as seconds since 1970-01-01 00:00:00 UTC.
#include <compare>

namespace foundation {

struct Date {
    double secondsSince1970 = 0;

    static Date fromSeconds(double s) { return Date{s}; }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }
    Date addingSeconds(double s) const { return Date{secondsSince1970 + s}; }
    auto operator<=>(const Date&) const = default;
};

}  // namespace foundation
