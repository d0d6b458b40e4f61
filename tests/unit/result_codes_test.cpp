// Every named result code has a short reason; any other value has none.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/result_codes.h"

namespace orvane {
namespace {

TEST(ResultCodesTest, EveryNamedCodeHasItsOwnReasonAndNothingElseHasOne) {
    const int named[] = {
        kLinkOk,
        kDiscoveryNoReply,
        kErrNetStartup,
        kErrSocketCreate,
        kErrSocketBind,
        kErrSocketNonBlocking,
        kErrUdpSend,
        kErrUdpSendShort,
        kErrUdpNoAck,
        kErrUdpNoReply,
        kErrBadFrame,
        kErrChecksum,
        kErrListAdapters,
        kErrStatus,
        kErrConnect,
        kErrTcpSend,
        kErrTcpSendShort,
        kErrTcpReceive,
        kErrTcpTimeout,
        kErrIdentityFailed,
        kErrReplyTooLong,
        kErrNoBuffer,
        kDeviceNotListed,
        kFileCannotOpen,
        kFileShortWrite,
        kFileShortRead,
        kFileChecksumMismatch,
        kErrTargetNotListed,
        kDeviceFileOutOfRange,
        kErrNothingApplied,
        kCaptureNoAdapter,
        kCaptureOpenFailed,
        kCaptureFilterFailed,
        kCaptureFileFailed,
        kCaptureLibraryMissing,
        kCaptureLibraryNotLoaded,
        kCaptureFunctionMissing,
        kCaptureDispatchFailed,
        kErrLogStatus,
        kErrPingReplyTooLarge,
        kErrPingFailed,
        kErrRoutesFull,
        kErrRouteTableRead,
        kErrRouteNotSet,
        kErrParentNotListed,
    };
    std::set<int> codes;
    std::set<std::string> texts;
    for (const int code : named) {
        SCOPED_TRACE(code);
        const std::string text(ResultText(code));
        EXPECT_FALSE(text.empty());
        // A reason follows a message in parentheses: one short line of its own.
        EXPECT_LE(text.size(), 60u);
        EXPECT_EQ(text.find_first_of("()\n"), std::string::npos);
        EXPECT_TRUE(codes.insert(code).second) << "named twice";
        EXPECT_TRUE(texts.insert(text).second) << "the same reason as another code: " << text;
    }
    // The gaps in the numbering, the neighbours of each range and values of other kinds.
    for (const int code :
         {1,    2,    4,    -1,   -99,  -119, -199, -209, -299, -304, -309,
          -401, -500, -502, -504, -599, -602, -604, -699, -701, 1470, -2147483647 - 1}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(ResultText(code).empty());
    }
    // A sample of the reasons as the user reads them.
    EXPECT_EQ(ResultText(kErrConnect), "no TCP connection within 2 seconds");
    EXPECT_EQ(ResultText(kCaptureOpenFailed), "the capture adapter could not be opened");
}

} // namespace
} // namespace orvane
