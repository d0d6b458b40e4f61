// What an event record means: every event text, the category ranges and the time text, as
// known-answer tables taken from the event code list, not from the code under test.

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "eventlog/event_meaning.h"
#include "support/event_records.h"

namespace orvane {
namespace {

// One known answer: a code with the exact text and the categories expected for it. A code without
// a text may be left out of the table, because the sweep at the end of the first test still checks
// its text; what is lost then is the check of its categories.
struct CodeRow {
    // Kept as an int so that a failure trace prints 38 and not the character with that value. The
    // test narrows it to a byte for the calls.
    int code;
    // The whole expected text, also for codes that have none. Those rows spell out the fallback,
    // and its prefix is what keeps them out of the count of texts.
    const char* text;
    // The categories the code belongs to besides All: N network, A authentication, D door,
    // E enroll.
    const char* categories;
};

// The 102 texts, and codes around them: the ends of every range, codes with no text inside
// a range (38), codes with a text outside every range (43 to 49, 249).
constexpr CodeRow kCodes[] = {
    {0, "Unknown: 0", ""},
    {21, "Unknown: 21", ""},
    {22, "Enroll Bad Finger", "E"},
    {23, "Enroll Success", "E"},
    {24, "Enroll Fail", "E"},
    {25, "Fingerprint Scan Fail", "E"},
    {26, "Unknown: 26", ""},
    {32, "Card Enroll Success", ""},
    {33, "Card Enroll Fail", ""},
    {37, "Unknown: 37", ""},
    {38, "Unknown: 38", "A"},
    {39, "Verify Success", "A"},
    {40, "Verify Fail", "A"},
    {41, "Unknown: 41", "A"},
    {42, "Unknown: 42", "A"},
    {43, "Verify Success(ID and Finger)", ""},
    {44, "Verify Success(ID and PIN)", ""},
    {45, "Verify Success(Card and Finger)", ""},
    {46, "Verify Success(Card and PIN)", ""},
    {47, "Verify Success(Card Only)", ""},
    {48, "Verify Success(Card and Finger and PIN)", ""},
    {49, "Verify Success(Finger and PIN)", ""},
    {54, "Unknown: 54", "A"},
    {55, "Identify Success", "A"},
    {56, "Identify Fail", "A"},
    {57, "Unknown: 57", "A"},
    {70, "Unknown: 70", "E"},
    {71, "Delete Success", "E"},
    {72, "Delete Fail", "E"},
    {73, "Delete All", "E"},
    {74, "Unknown: 74", ""},
    {83, "Unknown: 83", ""},
    {84, "Detect Input 0", "D"},
    {85, "Detect Input 1", "D"},
    {86, "Unknown: 86", ""},
    {97, "Unknown: 97", ""},
    {98, "Verify Duress", "A"},
    {99, "Identify Duress", "A"},
    {100, "Tamper Switch On", ""},
    {101, "Tamper Switch Off", ""},
    {106, "System Reset", ""},
    {109, "Identify Not granted", "A"},
    {110, "Verify Not granted", "A"},
    {113, "Disabled", "A"},
    {115, "Anti-passback Fail", "A"},
    {116, "Auth count limit", "A"},
    {117, "Auth repeat limit", "A"},
    {118, "Auth Mode Error", "A"},
    {119, "Expired User", "A"},
    {120, "Not granted", "A"},
    {121, "Unknown: 121", ""},
    {127, "Unknown: 127", ""},
    {128, "Relay On", "D"},
    {129, "Relay Off", "D"},
    {130, "Door Opened", "D"},
    {132, "Door Closed", "D"},
    {134, "Forced Open Door", "D"},
    {136, "Held Open Door", "D"},
    {138, "Door Relay On", "D"},
    {139, "Unknown: 139", "D"},
    {140, "Unknown: 140", ""},
    {144, "Event Timeout", ""},
    {148, "Unknown: 148", ""},
    {149, "Card Verify Duress", "A"},
    {151, "Card Verify Success", "A"},
    {152, "Card Verify Fail", "A"},
    {153, "Card Anti-passback Fail", "A"},
    {154, "Card Auth count limit", "A"},
    {155, "Card Auth repeat limit", "A"},
    {156, "Card Auth Mode Error", "A"},
    {157, "Card Expired User", "A"},
    {158, "Card Not granted", "A"},
    {159, "Unknown: 159", ""},
    {160, "Detect Internal Input #0", "D"},
    {161, "Detect Internal Input #1", "D"},
    {162, "Detect Secondary Input #0", "D"},
    {163, "Detect Secondary Input #1", "D"},
    {164, "Unknown: 164", "D"},
    {175, "Unknown: 175", "D"},
    {176, "Detect Kessa #0 Input #0", "D"},
    {177, "Detect Kessa #0 Input #1", "D"},
    {178, "Detect Kessa #0 Input #2", "D"},
    {179, "Detect Kessa #0 Input #3", "D"},
    {180, "Detect Kessa #1 Input #0", "D"},
    {181, "Detect Kessa #1 Input #1", "D"},
    {182, "Detect Kessa #1 Input #2", "D"},
    {183, "Detect Kessa #1 Input #3", "D"},
    {184, "Detect Kessa #2 Input #0", "D"},
    {185, "Detect Kessa #2 Input #1", "D"},
    {186, "Detect Kessa #2 Input #2", "D"},
    {187, "Detect Kessa #2 Input #3", "D"},
    {188, "Detect Kessa #3 Input #0", "D"},
    {189, "Detect Kessa #3 Input #1", "D"},
    {190, "Detect Kessa #3 Input #2", "D"},
    {191, "Detect Kessa #3 Input #3", "D"},
    {192, "Lock Device", "D"},
    {193, "Unlock Device", "D"},
    {194, "Blocked ID (Black list)", "AD"},
    {195, "Arm", "D"},
    {196, "Disarm", "D"},
    {197, "Alarm zone Alarm", "D"},
    {198, "Fire zone Alarm", "D"},
    {199, "Alarm zone Alarm clear", "D"},
    {200, "Fire zone Alarm clear", "D"},
    {201, "APB zone Alarm", "D"},
    {202, "EntranceLimit zone Alarm", "D"},
    {203, "APB zone clear", "D"},
    {204, "EntranceLimit zone clear", "D"},
    {205, "Unknown: 205", ""},
    {209, "Unknown: 209", ""},
    {210, "Time Change", "N"},
    {211, "Socket Connected", "N"},
    {212, "Socket Disconnected", "N"},
    {213, "Server Socket Connected", "N"},
    {214, "Server Socket Disconnected", "N"},
    {215, "Link Connected", "N"},
    {216, "Link Disconnected", "N"},
    {217, "IP Initializing", "N"},
    {218, "DHCP Initializing", "N"},
    {219, "DHCP Success", "N"},
    {220, "Zone Disconnected", "N"},
    {221, "Unknown: 221", ""},
    {223, "Unknown: 223", ""},
    {224, "Held Open Alarm", "D"},
    {225, "Forced Open Alarm", "D"},
    {226, "Held Open Alarm clear", "D"},
    {227, "Forced Open Alarm clear", "D"},
    {228, "Unknown: 228", ""},
    {248, "Unknown: 248", ""},
    {249, "Enter Admin Menu", ""},
    {250, "Unknown: 250", ""},
    {255, "Unknown: 255", ""},
};

TEST(EventMeaning, TextsAndCategoriesOfEveryCode) {
    // Counts rows, while `listed` holds distinct codes: a code with a text that is entered twice
    // makes this count one too high and fails the comparison with kEventTextCount.
    int withText = 0;
    std::set<int> listed;
    for (const auto& row : kCodes) {
        SCOPED_TRACE(row.code);
        const auto code = static_cast<std::uint8_t>(row.code);
        listed.insert(row.code);
        EXPECT_EQ(EventText(code), row.text);
        // rfind with position 0 can match at the very start only, so this asks whether the text
        // lacks the prefix. "Unknown: 38" gives 0 and is not counted; "Enroll Fail" gives npos and
        // is.
        if (std::string(row.text).rfind("Unknown: ", 0) != 0)
            ++withText;
        // One letter per category, in any number. Code 194 has "AD", so Authentication and Door
        // must accept it while Network and Enroll must refuse it; an empty string means that all
        // four must refuse the code.
        const std::string in = row.categories;
        EXPECT_TRUE(InCategory(code, EventCategory::All));
        EXPECT_EQ(InCategory(code, EventCategory::Network), in.find('N') != std::string::npos);
        EXPECT_EQ(InCategory(code, EventCategory::Authentication),
                  in.find('A') != std::string::npos);
        EXPECT_EQ(InCategory(code, EventCategory::Door), in.find('D') != std::string::npos);
        EXPECT_EQ(InCategory(code, EventCategory::Enroll), in.find('E') != std::string::npos);
        // A value past the list's entries accepts every code, as All does.
        EXPECT_TRUE(InCategory(code, static_cast<EventCategory>(5)));
        EXPECT_TRUE(InCategory(code, static_cast<EventCategory>(1000)));
    }
    // Ties the constant to the table: a text added to the code list needs a row here and a new
    // kEventTextCount together.
    EXPECT_EQ(withText, kEventTextCount);
    // Every other code has no text.
    for (int code = 0; code < 256; ++code) {
        // Code 27, for example, has no row and must read "Unknown: 27". A text given to an
        // unlisted code by mistake shows up here.
        if (!listed.count(code)) {
            EXPECT_EQ(EventText(static_cast<std::uint8_t>(code)),
                      "Unknown: " + std::to_string(code));
        }
    }
}

// The expected texts are the same in each pass of the zone loop, so a conversion that goes through
// local time fails in the second and third zones. POSIX rules count westward: "XST-5:30" is five
// and a half hours ahead of UTC, and "YST10YDT" ten hours behind it, with summer time from the
// second Sunday in March to the first Sunday in November.
TEST(EventMeaning, TimeTextIsUtcWhateverTheZone) {
    // Zones far from UTC, with daylight saving, given as rules (no zone files needed).
    for (const char* zone : {"UTC0", "XST-5:30", "YST10YDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        // Lives until the end of the loop body, so both the fixed times and the sweep below run
        // under this zone.
        const test::ZoneGuard guard(zone);
        // Seconds since 1970 as an unsigned 32-bit value, with both ends of that range. The two
        // dates in 2100 lie 5097600 seconds apart, which is 59 days or 31 + 28, so a February of
        // 29 days would miss the second one.
        const struct {
            std::uint32_t time;
            const char* text;
        } kTimes[] = {
            {0, "1970-01-01 00:00:00"},          {951782400, "2000-02-29 00:00:00"},
            {1700000000, "2023-11-14 22:13:20"}, {0x7FFFFFFF, "2038-01-19 03:14:07"},
            {0x80000000, "2038-01-19 03:14:08"}, // 2^31: the real date, not 1901
            {4102444800, "2100-01-01 00:00:00"}, // 2100 is no leap year
            {4107542400, "2100-03-01 00:00:00"}, {0xFFFFFFFF, "2106-02-07 06:28:15"},
        };
        for (const auto& t : kTimes)
            EXPECT_EQ(EventTimeText(t.time), t.text) << t.time;
        // And against the C library's UTC split, across the whole range.
        for (std::uint64_t t = 0; t <= 0xFFFFFFFFull; t += 86399ull * 37 + 12345) {
            const std::time_t value = static_cast<std::time_t>(t);
            std::tm tm{};
            // gmtime_r ignores the zone and writes into the caller's struct. It returns null when
            // the year cannot be represented, and the fields must not be read then.
            ASSERT_NE(gmtime_r(&value, &tm), nullptr);
            char text[80];
            // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
            std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            // Stops at the first mismatch; one error in the date arithmetic could otherwise report
            // hundreds of samples.
            ASSERT_EQ(EventTimeText(static_cast<std::uint32_t>(t)), text) << t;
        }
    }
}

} // namespace
} // namespace orvane
