#include "core/result_codes.h"

namespace orvane {

std::string_view ResultText(int code) {
    // A switch rather than a table: the compiler rejects a code listed twice.
    // clang-format off
    switch (code) {
    case kLinkOk: return "success";
    case kDiscoveryNoReply: return "no reply in time";
    case kErrNetStartup: return "the socket layer could not be started";
    case kErrSocketCreate: return "a socket could not be created";
    case kErrSocketBind: return "the local address could not be bound";
    case kErrSocketNonBlocking: return "a TCP socket could not be made non-blocking";
    case kErrUdpSend: return "a UDP datagram could not be sent";
    case kErrUdpSendShort: return "a UDP datagram was sent short";
    case kErrUdpNoAck: return "a UDP datagram was not acknowledged";
    case kErrUdpNoReply: return "no usable UDP reply in time";
    case kErrBadFrame: return "a malformed or mismatched reply";
    case kErrChecksum: return "checksum mismatch";
    case kErrListAdapters: return "the network adapters could not be listed";
    case kErrStatus: return "the device refused the command";
    case kErrConnect: return "no TCP connection within 2 seconds";
    case kErrTcpSend: return "a TCP send failed";
    case kErrTcpSendShort: return "a TCP send came short";
    case kErrTcpReceive: return "a TCP receive failed or the device refused";
    case kErrTcpTimeout: return "the device sent less than expected in time";
    case kErrIdentityFailed: return "the device did not tell its identity";
    case kErrReplyTooLong: return "the device announced more than may be received";
    case kErrNoBuffer: return "out of memory";
    case kDeviceNotListed: return "no listed device has the ID";
    case kFileCannotOpen: return "the file cannot be opened or created";
    case kFileShortWrite: return "the file could not be written whole";
    case kFileShortRead: return "the file is shorter than it announces";
    case kFileChecksumMismatch: return "the file's checksum does not match";
    case kErrTargetNotListed: return "the device is no longer listed";
    case kDeviceFileOutOfRange: return "the file holds more devices than the list takes";
    case kErrNothingApplied: return "none of the chosen settings can be written to it";
    case kErrParentNotListed: return "the slave's parent device is not listed";
    case kCaptureNoAdapter: return "no capture adapter carries the local address";
    case kCaptureOpenFailed: return "the capture adapter could not be opened";
    case kCaptureFilterFailed: return "the capture filter could not be set";
    case kCaptureFileFailed: return "the capture file could not be opened";
    case kCaptureLibraryMissing: return "the packet-capture library is not installed";
    case kCaptureLibraryNotLoaded: return "the packet-capture library is not loaded";
    case kCaptureFunctionMissing: return "the packet-capture library lacks a function";
    case kCaptureDispatchFailed: return "reading captured packets failed";
    case kErrLogStatus: return "the device refused the log read";
    case kErrPingReplyTooLarge: return "the echo reply did not fit its buffer";
    case kErrPingFailed: return "the echo request failed";
    case kErrRoutesFull: return "four link-local routes are changed already";
    case kErrRouteTableRead: return "the routing table could not be read";
    case kErrRouteNotSet: return "no route of the interface could be changed";
    default: return {};
    }
    // clang-format on
}

} // namespace orvane
