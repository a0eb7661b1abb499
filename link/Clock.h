// The wall clock, injectable so that tests can set the time.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace amfield {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00 UTC, with a fractional part.
    virtual double secondsSince1970() const = 0;
    // The same in whole microseconds, as the records and the trace count time.
    std::int64_t microsSince1970() const {
        return static_cast<std::int64_t>(std::llround(secondsSince1970() * 1e6));
    }
};

class SystemClock : public Clock {
public:
    double secondsSince1970() const override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(double seconds) : seconds_(seconds) {}
    double secondsSince1970() const override { return seconds_; }
    void set(double seconds) { seconds_ = seconds; }

private:
    double seconds_;
};

}  // namespace amfield
