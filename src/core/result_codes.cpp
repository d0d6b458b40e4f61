/*
 * Finds a reason by scanning kResultCodes, whose codes are distinct, so at most one row matches.
 */
#include "core/result_codes.h"

namespace orvane {

std::string_view ResultText(int code) {
    for (const ResultCode& row : kResultCodes) {
        if (row.code == code)
            return row.reason;
    }
    return {};
}

} // namespace orvane
