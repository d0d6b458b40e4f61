#pragma once
// One ICMP echo request and what it yields. The real sender is an ICMP datagram socket
// (unprivileged ping, allowed by net.ipv4.ping_group_range), or a raw ICMP socket when datagram
// sockets are not allowed; tests put a sender of their own behind the same interface.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/clock.h"
#include "core/fd.h"

namespace orvane {

enum class EchoOutcome {
    Answered,
    TimedOut,
    ReplyTooLarge, // the reply did not fit the reply buffer
    Failed,        // any other failure
};

struct EchoResult {
    EchoOutcome outcome = EchoOutcome::Failed;
    std::uint32_t source = 0;      // the address that answered, network byte order
    std::uint32_t roundTripMs = 0; // whole milliseconds
    std::uint16_t dataSize = 0;    // echo data bytes of the reply
    int error = 0;                 // errno of a failed request; 0 when there is none
};

class EchoSender {
public:
    virtual ~EchoSender() = default;
    // Sends `dataSize` zero bytes to `address` (network order) and waits up to `timeoutMs` for
    // the reply; a reply larger than `replyBufferSize` bytes (with its ICMP header and the
    // reply record's 28 bytes) is ReplyTooLarge.
    virtual EchoResult Send(std::uint32_t address, std::uint32_t dataSize, std::uint32_t timeoutMs,
                            std::size_t replyBufferSize) = 0;
};

// Bytes a reply takes in the reply buffer besides its data: the reply record and the ICMP header.
inline constexpr std::size_t kEchoReplyOverhead = 28 + 8;

class IcmpEchoSender final : public EchoSender {
public:
    IcmpEchoSender(Fd socket, bool raw, const Clock& clock);
    EchoResult Send(std::uint32_t address, std::uint32_t dataSize, std::uint32_t timeoutMs,
                    std::size_t replyBufferSize) override;
    bool Raw() const { return raw_; }

private:
    Fd socket_;
    bool raw_;
    const Clock& clock_;
    std::uint16_t identifier_;
    std::uint16_t sequence_ = 0;
};

// The echo handle: a datagram ICMP socket, else a raw one; nullptr when neither opens.
std::unique_ptr<EchoSender> OpenEchoHandle(const Clock& clock = RealClock());

} // namespace orvane
