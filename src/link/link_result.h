#pragma once
// Result codes of the link layer. Operations return 0 for success and one of these negative
// codes for failure; callers show them to the user as they are. The discovery configuration
// read and write return kDiscoveryNoReply (a positive value, not a failure code of the link).

namespace orvane {

inline constexpr int kLinkOk = 0;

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
inline constexpr int kErrTcpTimeout = -116;   // a TCP receive timed out or came short
// A reply chunk announced more than 4096 bytes, or a reply more than the caller's buffer holds.
inline constexpr int kErrReplyTooLong = -118;
inline constexpr int kErrNoBuffer = -200;       // a buffer could not be allocated
inline constexpr int kErrLogStatus = -400;      // a log-cache or event-record read was refused
inline constexpr int kErrRoutesFull = -600;     // four link-local routes are set already
inline constexpr int kErrRouteTableRead = -601; // the routing table could not be read
inline constexpr int kErrRouteNotSet = -603;    // no route of the interface could be changed

// The discovery configuration read and write got no reply within their window.
inline constexpr int kDiscoveryNoReply = 3;

} // namespace orvane
