#pragma once
// A point in time: seconds since 1970-01-01 00:00:00 UTC as a double.
#include <compare>

namespace platform {

class Date {
public:
    Date() = default;
    explicit Date(double secondsSince1970) : _seconds(secondsSince1970) {}
    // The wall-clock time now.
    static Date now();

    double timeIntervalSince1970() const { return _seconds; }
    double timeIntervalSinceDate(const Date& other) const { return _seconds - other._seconds; }
    Date dateByAddingTimeInterval(double seconds) const { return Date(_seconds + seconds); }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;

private:
    double _seconds = 0;
};

}  // namespace platform
