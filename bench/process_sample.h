#pragma once
// What the benchmarks that watch a process for growth read of it: the open descriptors
// (/proc/self/fd), the resident and peak memory (/proc/self/status VmRSS, VmHWM) and the heap
// in use (mallinfo2).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <thread>

namespace orvane::bench {

struct Sample {
    long fds = 0;
    long rssKiB = 0;
    long hwmKiB = 0;
    long heapBytes = 0;
};

inline long OpenDescriptors() {
    long n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            n += entry->d_name[0] != '.';
        ::closedir(dir);
        --n; // the descriptor of the listing itself
    }
    return n;
}

inline long StatusKiB(const std::string& text, const char* field) {
    const std::size_t at = text.find(field);
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + std::strlen(field));
}

inline Sample Measure() {
    Sample s;
    // The least of a few counts: a thread may hold a file open for a moment, and a leaked
    // descriptor stays in every count.
    s.fds = OpenDescriptors();
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        s.fds = std::min(s.fds, OpenDescriptors());
    }
    std::ifstream in("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    s.rssKiB = StatusKiB(status, "VmRSS:");
    s.hwmKiB = StatusKiB(status, "VmHWM:");
    s.heapBytes = static_cast<long>(mallinfo2().uordblks);
    return s;
}

} // namespace orvane::bench
