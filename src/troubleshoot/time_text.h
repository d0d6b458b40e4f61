#pragma once
// Time stamps of the troubleshooting output: local time as "%d-%02d-%02d %02d:%02d:%02d".

#include <ctime>
#include <string>

namespace orvane {

std::string LocalTimeText(std::time_t when);
inline std::string LocalTimeNow() {
    return LocalTimeText(std::time(nullptr));
}

} // namespace orvane
