// Every named result code has a short reason; any other value has none.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/message_reason.h"
#include "core/result_codes.h"

namespace orvane {
namespace {

TEST(ResultCodesTest, EveryNamedCodeHasItsOwnReasonAndNothingElseHasOne) {
    std::set<int> codes;
    std::set<std::string> texts;
    for (const ResultCode& row : kResultCodes) {
        SCOPED_TRACE(std::string(row.name));
        const std::string text(ResultText(row.code));
        EXPECT_EQ(text, row.reason);
        EXPECT_FALSE(text.empty());
        // A reason follows a message in parentheses: one short line of its own.
        EXPECT_LE(text.size(), 60u);
        EXPECT_EQ(text.find_first_of("()\n"), std::string::npos);
        EXPECT_TRUE(codes.insert(row.code).second) << "named twice";
        EXPECT_TRUE(texts.insert(text).second) << "the same reason as another code: " << text;
    }
    EXPECT_EQ(codes.size(), 46u) << "a code was added or lost";
    // The gaps in the numbering, the neighbours of each range and values of other kinds.
    for (const int code :
         {1,    2,    4,    -1,   -99,  -119, -199, -209, -299, -304, -309, -401,
          -500, -502, -504, -599, -602, -604, -699, -701, -719, -721, 1470, -2147483647 - 1}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(ResultText(code).empty());
    }
    // A sample of the reasons as the user reads them.
    EXPECT_EQ(ResultText(kErrConnect), "no TCP connection within 2 seconds");
    EXPECT_EQ(ResultText(kCaptureOpenFailed), "the capture adapter could not be opened");
}

// The one-line form both front ends show: the message as it is, the reason after the code.
TEST(ResultCodesTest, AMessageTakesTheReasonOfTheCodeItsFirstLineEndsIn) {
    struct Row {
        const char* message;
        const char* shown;
    };
    const Row rows[] = {
        {"Cannot apply to device 520004: -112",
         "Cannot apply to device 520004: -112 (no TCP connection within 2 seconds)"},
        {"Cannot load the log file: -205",
         "Cannot load the log file: -205 (the file's checksum does not match)"},
        // A hint on the next line stays below the reason.
        {"Cannot search devices: -300\nRun orvane-setcap.",
         "Cannot search devices: -300 (no capture adapter carries the local address)\n"
         "Run orvane-setcap."},
        // Numbers that are no named code, and texts that end in no number.
        {"Cannot capture packets: -9999", "Cannot capture packets: -9999"},
        {"Cannot open a UDP socket!", "Cannot open a UDP socket!"},
        {"Cannot apply to device 5: -112 ", "Cannot apply to device 5: -112 "},
        {"Cannot apply to device 5:-112", "Cannot apply to device 5:-112"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(WithReason(row.message), row.shown);
    }
    EXPECT_EQ(MessageCode("Captured Packets: 0"), 0);
    EXPECT_EQ(MessageCode("Cannot apply to device 5: -112\nmore: 3"), -112);
    EXPECT_EQ(MessageCode("Found 3 devices."), std::nullopt);
}

// The values are the ones the terminals, the files and the users know: a sample from each
// range, by name, as the table spells them.
TEST(ResultCodesTest, NamesKeepTheirValues) {
    struct Row {
        int constant;
        std::string_view name;
        int value;
    };
    const Row rows[] = {
        {kLinkOk, "kLinkOk", 0},
        {kDiscoveryNoReply, "kDiscoveryNoReply", 3},
        {kErrNetStartup, "kErrNetStartup", -100},
        {kErrTcpTimeout, "kErrTcpTimeout", -116},
        {kErrReplyTooLong, "kErrReplyTooLong", -118},
        {kErrNoBuffer, "kErrNoBuffer", -200},
        {kErrNothingApplied, "kErrNothingApplied", -208},
        {kCaptureFileFailed, "kCaptureFileFailed", -303},
        {kCaptureLibraryMissing, "kCaptureLibraryMissing", -305},
        {kCaptureDispatchFailed, "kCaptureDispatchFailed", -308},
        {kErrLogStatus, "kErrLogStatus", -400},
        {kErrPingFailed, "kErrPingFailed", -503},
        {kErrRouteNotSet, "kErrRouteNotSet", -603},
        {kErrParentNotListed, "kErrParentNotListed", -700},
        {kErrLogReadTooSlow, "kErrLogReadTooSlow", -720},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.constant, row.value);
        int listed = 0;
        for (const ResultCode& code : kResultCodes) {
            if (code.name == row.name) {
                EXPECT_EQ(code.code, row.value);
                ++listed;
            }
        }
        EXPECT_EQ(listed, 1);
    }
}

} // namespace
} // namespace orvane
