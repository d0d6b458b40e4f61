/*
 * Sends one ICMP echo request over IPv4 and waits for the reply that belongs to it. OpenEchoHandle
 * picks the kind of socket and hands it to an IcmpEchoSender, whose Send builds the packet, sends
 * it and reads packets until one settles the outcome, the time runs out or the socket fails. The
 * raw flag set at opening decides how a received packet is parsed and matched, so it must agree
 * with the socket's kind.
 */
#include "troubleshoot/echo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;

// The bytes are summed as big-endian 16-bit words, an odd last byte counting as the high half of a
// word. For 08 00 00 00 12 34 00 01 the sum is 0x1A35 and the result 0xE5CA.
std::uint16_t InternetChecksum(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (bytes.size() % 2 != 0)
        sum += static_cast<std::uint32_t>(bytes.back() << 8);
    // Carries above 16 bits are added back until none is left. One pass may not do: 0x1FFFF
    // becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::uint16_t Get16Be(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

EchoResult Failure(int error) {
    EchoResult result;
    result.error = error;
    return result;
}

} // namespace

// The clock is held by reference and must outlive the sender. The identifier keeps the low 16 bits
// of the process id: 70000 gives 4464.
IcmpEchoSender::IcmpEchoSender(Fd socket, bool raw, const Clock& clock)
    : socket_(std::move(socket)), raw_(raw), clock_(clock),
      identifier_(static_cast<std::uint16_t>(::getpid())) {}

EchoResult IcmpEchoSender::Send(std::uint32_t address, std::uint32_t dataSize,
                                std::uint32_t timeoutMs, std::size_t replyBufferSize) {
    // A new number per request lets the loop below drop a late reply to an earlier request that
    // timed out; after 65535 it wraps to 0.
    const std::uint16_t sequence = ++sequence_;
    std::vector<std::uint8_t> request(kIcmpHeaderSize + dataSize, 0);
    request[0] = kEchoRequest;
    request[4] = static_cast<std::uint8_t>(identifier_ >> 8);
    request[5] = static_cast<std::uint8_t>(identifier_);
    request[6] = static_cast<std::uint8_t>(sequence >> 8);
    request[7] = static_cast<std::uint8_t>(sequence);
    // Computed while bytes 2 and 3 are still zero, since the sum runs over the checksum field too.
    const std::uint16_t checksum = InternetChecksum(request);
    request[2] = static_cast<std::uint8_t>(checksum >> 8);
    request[3] = static_cast<std::uint8_t>(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    const auto start = clock_.Now();
    const ssize_t sent = ::sendto(socket_.Get(), request.data(), request.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent != static_cast<ssize_t>(request.size()))
        return Failure(sent < 0 ? errno : 0);

    const auto timeout = std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> reply(65536);
    for (;;) {
        // Time is counted from the send, not from the last packet, so skipped packets cannot
        // extend the wait.
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start);
        if (spent >= timeout || !clock_.WaitReady(socket_.Get(), POLLIN, timeout - spent))
            return {EchoOutcome::TimedOut};
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(socket_.Get(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            // Nothing after all, or an ICMP error of an earlier request: wait on.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                errno == EHOSTUNREACH || errno == ECONNREFUSED || errno == ENETUNREACH)
                continue;
            return Failure(errno);
        }
        const std::size_t length = static_cast<std::size_t>(n);
        // Larger than our own receive buffer: too large for any reply buffer.
        if (length > reply.size())
            return {EchoOutcome::ReplyTooLarge};
        std::size_t at = 0;
        if (raw_) {
            // A raw socket delivers the IP header too.
            if (length < 20)
                continue;
            // The low four bits give the header length in 32-bit words: 5 means 20 bytes, so the
            // ICMP part starts at offset 20.
            at = static_cast<std::size_t>(reply[0] & 0x0F) * 4;
        }
        if (length < at + kIcmpHeaderSize)
            continue;
        const std::size_t data = length - at - kIcmpHeaderSize;
        const std::uint8_t* icmp = reply.data() + at;
        if (icmp[0] != kEchoReply || Get16Be(icmp + 6) != sequence)
            continue;
        // A datagram socket's identifier is chosen by the system; it delivers only our replies.
        if (raw_ && Get16Be(icmp + 4) != identifier_)
            continue;
        // A reply with 32 data bytes needs a buffer of at least 68.
        if (data + kEchoReplyOverhead > replyBufferSize)
            return {EchoOutcome::ReplyTooLarge};
        const auto rtt =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() - start);
        return {EchoOutcome::Answered, from.sin_addr.s_addr,
                static_cast<std::uint32_t>(rtt.count()), static_cast<std::uint16_t>(data)};
    }
}

std::unique_ptr<EchoSender> OpenEchoHandle(const Clock& clock) {
    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (socket.Valid())
        return std::make_unique<IcmpEchoSender>(std::move(socket), false, clock);
    Fd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (raw.Valid())
        return std::make_unique<IcmpEchoSender>(std::move(raw), true, clock);
    return nullptr;
}

} // namespace orvane
