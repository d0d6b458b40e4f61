#pragma once
// Every result code of the program, in one place. Operations return 0 for success and one of
// the negative codes below for failure; messages show the code as a number ("%d"). The
// discovery configuration read and write return kDiscoveryNoReply, a positive value that is
// not a failure code of the link. Nothing else in the program spells a code as a number.
//
// The list below is the only one: the named constants, ResultText and the table kResultCodes
// are all made from it. Each row is the constant's name, its value and the short plain reason
// a user reads beside the number.

#include <cstddef>
#include <string_view>

// clang-format off
#define ORVANE_RESULT_CODES(X)                                                                     \
    X(kLinkOk, 0, "success")                                                                       \
    /* The discovery configuration read and write got no reply within their window. */            \
    X(kDiscoveryNoReply, 3, "no reply in time")                                                    \
                                                                                                   \
    /* The link: sockets, sealed UDP datagrams, TCP frames and the terminals' replies. */          \
    X(kErrNetStartup, -100, "the socket layer could not be started")                               \
    X(kErrSocketCreate, -101, "a socket could not be created")                                     \
    X(kErrSocketBind, -102, "the local address could not be bound")                                \
    X(kErrSocketNonBlocking, -103, "a TCP socket could not be made non-blocking")                  \
    X(kErrUdpSend, -104, "a UDP datagram could not be sent")                                       \
    X(kErrUdpSendShort, -105, "a UDP datagram was sent short")                                     \
    X(kErrUdpNoAck, -106, "a UDP datagram was not acknowledged")                                   \
    /* Nothing usable within the window, or a datagram too short. */                               \
    X(kErrUdpNoReply, -107, "no usable UDP reply in time")                                         \
    /* A bad start or end code, a mismatched reply or a bad acknowledgement. */                    \
    X(kErrBadFrame, -108, "a malformed or mismatched reply")                                       \
    X(kErrChecksum, -109, "checksum mismatch")                                                     \
    X(kErrListAdapters, -110, "the network adapters could not be listed")                          \
    /* The terminal replied with a status other than 0. */                                         \
    X(kErrStatus, -111, "the device refused the command")                                          \
    X(kErrConnect, -112, "no TCP connection within 2 seconds")                                     \
    /* A TCP send failed or its wait ran out. */                                                   \
    X(kErrTcpSend, -113, "a TCP send failed")                                                      \
    X(kErrTcpSendShort, -114, "a TCP send came short")                                             \
    /* A TCP receive failed; also some refusals. */                                                \
    X(kErrTcpReceive, -115, "a TCP receive failed or the device refused")                          \
    /* A TCP receive timed out or came short; also a terminal that delivered less than it  */      \
    /* announced (a batch without records, a record or result shorter than its own count  */       \
    /* or head). */                                                                                \
    X(kErrTcpTimeout, -116, "the device sent less than expected in time")                          \
    /* Adding by address: no identity from the device. */                                          \
    X(kErrIdentityFailed, -117, "the device did not tell its identity")                            \
    /* A reply chunk announced more than 4096 bytes; also a terminal that announced more  */       \
    /* than may be received (a reply larger than the caller's buffer, a count beyond one  */       \
    /* reply message). */                                                                          \
    X(kErrReplyTooLong, -118, "the device announced more than may be received")                    \
    X(kErrNoBuffer, -200, "out of memory")                                                         \
                                                                                                   \
    /* The device list and the program's own files (device information file, event-log  */         \
    /* file). */                                                                                   \
    /* Deleting: no device has the ID. */                                                          \
    X(kDeviceNotListed, -201, "no listed device has the ID")                                       \
    X(kFileCannotOpen, -202, "the file cannot be opened or created")                               \
    X(kFileShortWrite, -203, "the file could not be written whole")                                \
    /* Fewer bytes than announced. */                                                              \
    X(kFileShortRead, -204, "the file is shorter than it announces")                               \
    X(kFileChecksumMismatch, -205, "the file's checksum does not match")                           \
    /* Apply to others: the target left the list. */                                               \
    X(kErrTargetNotListed, -206, "the device is no longer listed")                                 \
    /* A device information file with more than 512 slots, or a slot with a slave count  */        \
    /* out of 0..8. */                                                                             \
    X(kDeviceFileOutOfRange, -207, "the file holds more devices than the list takes")              \
    /* Apply to others would write nothing of the chosen settings to the target: its  */           \
    /* device type has no configuration block, or only the RS485 mode of a family-A  */            \
    /* device reached over UDP was chosen. (A family-A device over UDP that takes the  */          \
    /* other settings gives 0: its RS485 mode, which only TCP carries, is left out and  */         \
    /* the outcome says so.) */                                                                    \
    X(kErrNothingApplied, -208, "none of the chosen settings can be written to it")                \
                                                                                                   \
    /* The packet-capture library: ARP search and detection, packet capture. */                    \
    /* No adapter list, or no adapter has the local address. */                                   \
    X(kCaptureNoAdapter, -300, "no capture adapter carries the local address")                     \
    X(kCaptureOpenFailed, -301, "the capture adapter could not be opened")                         \
    /* The filter could not be compiled or set. */                                                 \
    X(kCaptureFilterFailed, -302, "the capture filter could not be set")                           \
    X(kCaptureFileFailed, -303, "the capture file could not be opened")                            \
    X(kCaptureLibraryMissing, -305, "the packet-capture library is not installed")                 \
    /* Used while the library is not loaded. */                                                    \
    X(kCaptureLibraryNotLoaded, -306, "the packet-capture library is not loaded")                  \
    X(kCaptureFunctionMissing, -307, "the packet-capture library lacks a function")                \
    X(kCaptureDispatchFailed, -308, "reading captured packets failed")                             \
                                                                                                   \
    /* A log-cache or event-record read was refused. */                                            \
    X(kErrLogStatus, -400, "the device refused the log read")                                      \
                                                                                                   \
    /* The ping test. */                                                                           \
    X(kErrPingReplyTooLarge, -501, "the echo reply did not fit its buffer")                        \
    /* Any other failure of an echo request. */                                                    \
    X(kErrPingFailed, -503, "the echo request failed")                                             \
                                                                                                   \
    /* Link-local routes. */                                                                       \
    X(kErrRoutesFull, -600, "four link-local routes are changed already")                          \
    X(kErrRouteTableRead, -601, "the routing table could not be read")                             \
    X(kErrRouteNotSet, -603, "no route of the interface could be changed")                         \
                                                                                                   \
    /* Fingerprint diagnostics: an RS485 slave's parent, through whose address the slave  */       \
    /* is reached, is not listed. */                                                               \
    X(kErrParentNotListed, -700, "the slave's parent device is not listed")                        \
                                                                                                   \
    /* Event-log reads: the whole read has a deadline from its record count. */                    \
    X(kErrLogReadTooSlow, -720, "the log did not arrive within 60 s plus 1 s per 200 records")
// clang-format on

namespace orvane {

#define ORVANE_RESULT_CODE_CONSTANT(name, value, reason) inline constexpr int name = value;
ORVANE_RESULT_CODES(ORVANE_RESULT_CODE_CONSTANT)
#undef ORVANE_RESULT_CODE_CONSTANT

// One row of the list: the code, its name in the source and its reason.
struct ResultCode {
    int code;
    std::string_view name;
    std::string_view reason;
};

#define ORVANE_RESULT_CODE_ROW(name, value, reason) ResultCode{name, #name, reason},
inline constexpr ResultCode kResultCodes[] = {ORVANE_RESULT_CODES(ORVANE_RESULT_CODE_ROW)};
#undef ORVANE_RESULT_CODE_ROW

namespace detail {

// True when no code, and no reason, is listed twice: a reason names one code alone.
constexpr bool ResultCodesDistinct() {
    constexpr std::size_t count = sizeof kResultCodes / sizeof kResultCodes[0];
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (kResultCodes[i].code == kResultCodes[j].code ||
                kResultCodes[i].reason == kResultCodes[j].reason)
                return false;
        }
    }
    return true;
}

} // namespace detail

static_assert(detail::ResultCodesDistinct(), "a result code or its reason is listed twice");

// A short plain reason for a named code, for a user who sees only the number; an empty view
// for any other value.
[[nodiscard]] std::string_view ResultText(int code);

// The reason of the result code that a message's first line ends in (": <code>", as "Cannot
// search devices: %d"); an empty view when it ends in no named code. Both front ends show it
// beside the message, which itself stays as it is.
[[nodiscard]] std::string_view MessageReason(std::string_view message);

} // namespace orvane
