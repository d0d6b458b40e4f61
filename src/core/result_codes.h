#pragma once
// Every result code of the program, in one place. Operations return 0 for success and one of
// the negative codes below for failure; messages show the code as a number ("%d"). The
// discovery configuration read and write return kDiscoveryNoReply, a positive value that is
// not a failure code of the link. Nothing else in the program spells a code as a number.

#include <string_view>

namespace orvane {

inline constexpr int kLinkOk = 0; // success

// The discovery configuration read and write got no reply within their window.
inline constexpr int kDiscoveryNoReply = 3;

// The link: sockets, sealed UDP datagrams, TCP frames and the terminals' replies.
inline constexpr int kErrNetStartup = -100;        // the socket layer could not be started
inline constexpr int kErrSocketCreate = -101;      // a socket could not be created
inline constexpr int kErrSocketBind = -102;        // binding to the local address failed
inline constexpr int kErrSocketNonBlocking = -103; // a TCP socket could not be made non-blocking
inline constexpr int kErrUdpSend = -104;           // a sealed UDP datagram could not be sent
inline constexpr int kErrUdpSendShort = -105;      // a sealed UDP datagram was sent short
inline constexpr int kErrUdpNoAck = -106;          // a sealed UDP chunk was not acknowledged
inline constexpr int kErrUdpNoReply = -107;        // nothing usable within the window, or too short
inline constexpr int kErrBadFrame = -108;          // bad start/end code, mismatched reply, bad ack
inline constexpr int kErrChecksum = -109;          // checksum mismatch
inline constexpr int kErrListAdapters = -110;      // the local adapters could not be listed
inline constexpr int kErrStatus = -111;       // the terminal replied with a status other than 0
inline constexpr int kErrConnect = -112;      // no TCP connection within 2 seconds
inline constexpr int kErrTcpSend = -113;      // a TCP send failed or its wait ran out
inline constexpr int kErrTcpSendShort = -114; // a TCP send came short
inline constexpr int kErrTcpReceive = -115;   // a TCP receive failed; also some refusals
// A TCP receive timed out or came short; also a terminal that delivered less than it announced
// (a batch without records, a record or result shorter than its own count or head).
inline constexpr int kErrTcpTimeout = -116;
inline constexpr int kErrIdentityFailed = -117; // adding by address: no identity from the device
// A reply chunk announced more than 4096 bytes; also a terminal that announced more than may be
// received (a reply larger than the caller's buffer, a count beyond one reply message).
inline constexpr int kErrReplyTooLong = -118;
inline constexpr int kErrNoBuffer = -200; // a buffer could not be allocated

// The device list and the program's own files (device information file, event-log file).
inline constexpr int kDeviceNotListed = -201;      // deleting: no device has the ID
inline constexpr int kFileCannotOpen = -202;       // cannot open or create the file
inline constexpr int kFileShortWrite = -203;       // a write fell short
inline constexpr int kFileShortRead = -204;        // fewer bytes than announced
inline constexpr int kFileChecksumMismatch = -205; // the byte sum does not match
inline constexpr int kErrTargetNotListed = -206;   // apply to others: the target left the list
// A device information file with more than 512 slots, or a slot with a slave count out of 0..8.
inline constexpr int kDeviceFileOutOfRange = -207;
// Apply to others would write nothing of the chosen settings to the target: its device type has
// no configuration block, or only the RS485 mode of a family-A device reached over UDP was
// chosen. (A family-A device over UDP that takes the other settings gives 0: its RS485 mode,
// which only TCP carries, is left out and the outcome says so.)
inline constexpr int kErrNothingApplied = -208;

// The packet-capture library: ARP search and detection, packet capture.
inline constexpr int kCaptureNoAdapter = -300;        // no adapter list, or none has the address
inline constexpr int kCaptureOpenFailed = -301;       // the adapter could not be opened
inline constexpr int kCaptureFilterFailed = -302;     // the filter could not be compiled or set
inline constexpr int kCaptureFileFailed = -303;       // the capture file could not be opened
inline constexpr int kCaptureLibraryMissing = -305;   // the library is not installed
inline constexpr int kCaptureLibraryNotLoaded = -306; // used while the library is not loaded
inline constexpr int kCaptureFunctionMissing = -307;  // the library lacks a function we need
inline constexpr int kCaptureDispatchFailed = -308;   // reading captured packets failed

inline constexpr int kErrLogStatus = -400; // a log-cache or event-record read was refused

// The ping test.
inline constexpr int kErrPingReplyTooLarge = -501; // the echo reply did not fit its buffer
inline constexpr int kErrPingFailed = -503;        // any other failure of an echo request

// Link-local routes.
inline constexpr int kErrRoutesFull = -600;     // four link-local routes are set already
inline constexpr int kErrRouteTableRead = -601; // the routing table could not be read
inline constexpr int kErrRouteNotSet = -603;    // no route of the interface could be changed

// Fingerprint diagnostics.
// An RS485 slave's parent, through whose address the slave is reached, is not listed.
inline constexpr int kErrParentNotListed = -700;

// A short plain reason for a named code, for a user who sees only the number; an empty view
// for any other value.
[[nodiscard]] std::string_view ResultText(int code);

// The reason of the result code that a message's first line ends in (": <code>", as "Cannot
// search devices: %d"); an empty view when it ends in no named code. Both front ends show it
// beside the message, which itself stays as it is.
[[nodiscard]] std::string_view MessageReason(std::string_view message);

} // namespace orvane
