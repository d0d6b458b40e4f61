/*
 * Gives event codes their texts and categories, and turns an event time into date text. The texts
 * are spread at compile time over a table indexed by code, while categories are tested against
 * separate lists of ranges, so a code may have a category without a text or a text without a
 * category. Times are split into days and seconds of the day, and the days become a calendar date
 * by integer arithmetic alone. Nothing here keeps state that changes.
 */
#include "eventlog/event_meaning.h"

#include <array>

#include "core/format_text.h"

namespace orvane {
namespace {

struct EventTextEntry {
    std::uint8_t code;
    std::string_view text;
};

// The event codes a terminal reports and their texts. Codes missing here (38, for instance)
// are shown as unknown.
constexpr std::array<EventTextEntry, kEventTextCount> kEventTexts = {{
    {22, "Enroll Bad Finger"},
    {23, "Enroll Success"},
    {24, "Enroll Fail"},
    {25, "Fingerprint Scan Fail"},
    {32, "Card Enroll Success"},
    {33, "Card Enroll Fail"},
    {39, "Verify Success"},
    {40, "Verify Fail"},
    {43, "Verify Success(ID and Finger)"},
    {44, "Verify Success(ID and PIN)"},
    {45, "Verify Success(Card and Finger)"},
    {46, "Verify Success(Card and PIN)"},
    {47, "Verify Success(Card Only)"},
    {48, "Verify Success(Card and Finger and PIN)"},
    {49, "Verify Success(Finger and PIN)"},
    {55, "Identify Success"},
    {56, "Identify Fail"},
    {71, "Delete Success"},
    {72, "Delete Fail"},
    {73, "Delete All"},
    {84, "Detect Input 0"},
    {85, "Detect Input 1"},
    {98, "Verify Duress"},
    {99, "Identify Duress"},
    {100, "Tamper Switch On"},
    {101, "Tamper Switch Off"},
    {106, "System Reset"},
    {109, "Identify Not granted"},
    {110, "Verify Not granted"},
    {113, "Disabled"},
    {115, "Anti-passback Fail"},
    {116, "Auth count limit"},
    {117, "Auth repeat limit"},
    {118, "Auth Mode Error"},
    {119, "Expired User"},
    {120, "Not granted"},
    {128, "Relay On"},
    {129, "Relay Off"},
    {130, "Door Opened"},
    {132, "Door Closed"},
    {134, "Forced Open Door"},
    {136, "Held Open Door"},
    {138, "Door Relay On"},
    {144, "Event Timeout"},
    {149, "Card Verify Duress"},
    {151, "Card Verify Success"},
    {152, "Card Verify Fail"},
    {153, "Card Anti-passback Fail"},
    {154, "Card Auth count limit"},
    {155, "Card Auth repeat limit"},
    {156, "Card Auth Mode Error"},
    {157, "Card Expired User"},
    {158, "Card Not granted"},
    {160, "Detect Internal Input #0"},
    {161, "Detect Internal Input #1"},
    {162, "Detect Secondary Input #0"},
    {163, "Detect Secondary Input #1"},
    {176, "Detect Kessa #0 Input #0"},
    {177, "Detect Kessa #0 Input #1"},
    {178, "Detect Kessa #0 Input #2"},
    {179, "Detect Kessa #0 Input #3"},
    {180, "Detect Kessa #1 Input #0"},
    {181, "Detect Kessa #1 Input #1"},
    {182, "Detect Kessa #1 Input #2"},
    {183, "Detect Kessa #1 Input #3"},
    {184, "Detect Kessa #2 Input #0"},
    {185, "Detect Kessa #2 Input #1"},
    {186, "Detect Kessa #2 Input #2"},
    {187, "Detect Kessa #2 Input #3"},
    {188, "Detect Kessa #3 Input #0"},
    {189, "Detect Kessa #3 Input #1"},
    {190, "Detect Kessa #3 Input #2"},
    {191, "Detect Kessa #3 Input #3"},
    {192, "Lock Device"},
    {193, "Unlock Device"},
    {194, "Blocked ID (Black list)"},
    {195, "Arm"},
    {196, "Disarm"},
    {197, "Alarm zone Alarm"},
    {198, "Fire zone Alarm"},
    {199, "Alarm zone Alarm clear"},
    {200, "Fire zone Alarm clear"},
    {201, "APB zone Alarm"},
    {202, "EntranceLimit zone Alarm"},
    {203, "APB zone clear"},
    {204, "EntranceLimit zone clear"},
    {210, "Time Change"},
    {211, "Socket Connected"},
    {212, "Socket Disconnected"},
    {213, "Server Socket Connected"},
    {214, "Server Socket Disconnected"},
    {215, "Link Connected"},
    {216, "Link Disconnected"},
    {217, "IP Initializing"},
    {218, "DHCP Initializing"},
    {219, "DHCP Success"},
    {220, "Zone Disconnected"},
    {224, "Held Open Alarm"},
    {225, "Forced Open Alarm"},
    {226, "Held Open Alarm clear"},
    {227, "Forced Open Alarm clear"},
    {249, "Enter Admin Menu"},
}};

// The table spread over all 256 codes, so a lookup is one index (cells are drawn by the
// thousand).
constexpr std::array<std::string_view, 256> BuildTextByCode() {
    // Codes without an entry keep an empty view, which EventText takes as the mark of an unknown
    // code. No entry may therefore have an empty text, and if a code were listed twice the later
    // text would win.
    std::array<std::string_view, 256> byCode{};
    for (const auto& entry : kEventTexts)
        byCode[entry.code] = entry.text;
    return byCode;
}
constexpr auto kTextByCode = BuildTextByCode();

// Both ends are inclusive, so a single code is written as a range with equal ends.
struct CodeRange {
    std::uint8_t first;
    std::uint8_t last;
};

constexpr CodeRange kNetwork[] = {{210, 220}};
// Ranges may cover codes that have no text: 38 passes this category and is shown as "Unknown: 38".
constexpr CodeRange kAuthentication[] = {{38, 42},   {54, 57},   {98, 99},
                                         {109, 120}, {149, 158}, {194, 194}};
// The categories are not exclusive: 194 lies within 160 to 204 and is also listed under
// authentication, so it passes both filters. A code in none of the lists, such as 249, passes only
// All.
constexpr CodeRange kDoor[] = {{84, 85}, {128, 139}, {160, 204}, {224, 227}};
constexpr CodeRange kEnroll[] = {{22, 25}, {70, 73}};

template <std::size_t N> bool InRanges(std::uint8_t code, const CodeRange (&ranges)[N]) {
    for (const auto& r : ranges) {
        if (code >= r.first && code <= r.last)
            return true;
    }
    return false;
}

// Days since 1970-01-01 to a proleptic Gregorian date (the civil calendar's usual algorithm
// on 400-year eras).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Moves day 0 to 1 March of year 0. With years starting in March, the leap day is the last day
    // of its year and does not shift the months before it.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
    // shifted first to round down: day -1 belongs to era -1.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The corrections take out leap days so that dividing by 365 gives a year from 0 to 399. The
    // last term matters on the era's final day: for 146096 the sum would be 146000 without it,
    // giving year 400; with it the result is 399.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and 153 is the number of days in each run of five months from
    // March. For 2000-02-29, dayOfYear is 365, so mp is 1827 / 153 = 11 and the day is 365 - 337 +
    // 1 = 29.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // Values 10 and 11 are January and February, which belong to the next civil year; hence the 1
    // added to the year below.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

// Unlike EventText, this gives an empty view for a code without a text, so the caller can tell
// that it is unknown. The view points at a string literal and stays valid.
std::string_view EventTableText(std::uint8_t code) {
    return kTextByCode[code];
}

std::string EventText(std::uint8_t code) {
    const std::string_view text = kTextByCode[code];
    if (text.empty())
        return FormatText("Unknown: %d", static_cast<int>(code));
    return std::string(text);
}

bool InCategory(std::uint8_t code, EventCategory category) {
    switch (category) {
    case EventCategory::Network:
        return InRanges(code, kNetwork);
    case EventCategory::Authentication:
        return InRanges(code, kAuthentication);
    case EventCategory::Door:
        return InRanges(code, kDoor);
    case EventCategory::Enroll:
        return InRanges(code, kEnroll);
    case EventCategory::All:
    default: // a value above the list's entries accepts every code
        return true;
    }
}

// The seconds are split as they stand, with no time-zone conversion. They are taken as unsigned,
// so values from 2^31 up give dates after January 2038 instead of before 1970; the largest gives
// 2106-02-07 06:28:15.
std::string EventTimeText(std::uint32_t time) {
    const std::int64_t seconds = time;
    const std::int64_t days = seconds / 86400;
    const std::int64_t inDay = seconds % 86400;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // For 3661 seconds into the day the three divisions give 1, 61 % 60 = 1 and 1, shown as
    // 01:01:01.
    return FormatText("%d-%02d-%02d %02d:%02d:%02d", year, month, day,
                      static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                      static_cast<int>(inDay % 60));
}

} // namespace orvane
