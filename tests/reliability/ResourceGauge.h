// What the process holds, read from /proc/self: open file descriptors, threads and resident
// memory. Linux only.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace amfield::testing {

struct ResourceSample {
    std::size_t fds = 0;
    std::size_t threads = 0;
    std::size_t rssKiB = 0;
};

inline std::size_t entriesIn(const char* dir) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(dir)) {
        while (const dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

inline ResourceSample sampleResources() {
    ResourceSample s;
    s.fds = entriesIn("/proc/self/fd") - 1;  // less the one opendir holds while counting
    s.threads = entriesIn("/proc/self/task");
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKiB = std::stoul(line.substr(6));
    }
    return s;
}

// Resident memory is only meaningful without a sanitizer's shadow and quarantine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kRssIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kRssIsMeaningful = false;
#else
inline constexpr bool kRssIsMeaningful = true;
#endif
#else
inline constexpr bool kRssIsMeaningful = true;
#endif

}  // namespace amfield::testing
