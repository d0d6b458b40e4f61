#pragma once
// The link layer's result codes: 0 for success, a negative code for each failure. Callers show
// them to the user as they are ("...: %d"), so the numbers never change.

namespace orvane {

inline constexpr int kLinkOk = 0;

inline constexpr int kErrNetStartup = -100;   // the socket library could not be started
inline constexpr int kErrSocketCreate = -101; // a socket could not be created
inline constexpr int kErrBindLocal = -102;    // binding to the local address failed
inline constexpr int kErrNonBlocking = -103;  // a TCP socket could not be made non-blocking
inline constexpr int kErrUdpSend = -104;      // a sealed UDP datagram could not be sent
inline constexpr int kErrUdpSendShort = -105; // a sealed UDP datagram was sent short
inline constexpr int kErrUdpNoAck = -106;     // a sealed UDP chunk was not acknowledged
inline constexpr int kErrUdpNoReply = -107;   // no usable UDP reply, or a datagram too short
inline constexpr int kErrBadFrame = -108;     // bad start or end code, or a mismatched reply
inline constexpr int kErrChecksum = -109;     // checksum mismatch
inline constexpr int kErrAdapters = -110;     // the local adapters could not be listed
inline constexpr int kErrStatus = -111;       // the terminal replied with a status other than 0
inline constexpr int kErrConnect = -112;      // no TCP connection within 2 seconds
inline constexpr int kErrTcpSend = -113;      // a TCP send failed or its wait ran out
inline constexpr int kErrTcpSendShort = -114; // a TCP send came short
inline constexpr int kErrTcpReceive = -115;   // a TCP receive failed (also some refusals)
inline constexpr int kErrTcpTimeout = -116;   // a TCP receive timed out or came short
inline constexpr int kErrReplyTooLong = -118; // a reply announced more than may be received
inline constexpr int kErrNoMemory = -200;     // a buffer could not be allocated
inline constexpr int kErrLogStatus = -400;    // refused log-cache or event-record read

} // namespace orvane
