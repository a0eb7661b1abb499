// Puts the process in a time zone for the lifetime of the object (TZ set, tzset() called), then
// back in the one it had. POSIX rules such as "CST-8" need no zone files. Not thread-safe: make it
// before the threads of a test start, or where none of them reads the environment.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace amfield::testing {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule) {
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace amfield::testing
