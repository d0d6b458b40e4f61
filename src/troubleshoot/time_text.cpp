/*
 * Formats a time in the local zone, correcting tm's years since 1900 and its months from 0.
 */
#include "troubleshoot/time_text.h"

#include "core/format_text.h"

namespace orvane {

std::string LocalTimeText(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return FormatText("%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
}

} // namespace orvane
