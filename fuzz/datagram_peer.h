#pragma once
// A scripted terminal behind a UdpSocket's DatagramIo: each wait for a datagram lets the next
// scripted item arrive, so a datagram comes only after what the exchange sent before it (and a
// DiscardPending drops only what has arrived, as on a socket). Nothing touches the network.
//
// Items: a kind byte, a sender byte (bit 0: from `terminal`, else from another address), then
//   0  raw datagram: u16 length (cut to 1100), the bytes
//   1  sealed datagram under the UDP key (ScriptedSealedFrame), zero-filled to 982 bytes
//   2  discovery frame: u16 command, u32 deviceId, u32 length field, u16 payload size, payload
//   3  silence: this wait sees nothing and times out

#include <deque>
#include <poll.h>
#include <vector>

#include "fuzz_support.h"
#include "link/udp/udp_transport.h"

namespace orvane::fuzz {

inline constexpr std::size_t kMaxScriptedDatagrams = 96;
inline constexpr std::uint32_t kOtherSender = 0x0B0012C6u; // 198.18.0.11, network order

class DatagramPeer : public DatagramIo, public Peer {
public:
    DatagramPeer(Reader& script, std::uint32_t terminal) : script_(script), terminal_(terminal) {}

    ssize_t Send(const Ipv4Endpoint&, std::span<const std::uint8_t> bytes) override {
        ++sent_;
        return static_cast<ssize_t>(bytes.size());
    }
    ssize_t Receive(std::span<std::uint8_t> space, Ipv4Endpoint& from) override {
        if (arrived_.empty())
            return -1;
        const Datagram d = std::move(arrived_.front());
        arrived_.pop_front();
        if (d.bytes.size() > space.size())
            return -1; // dropped whole, as a socket does
        std::copy(d.bytes.begin(), d.bytes.end(), space.begin());
        from = d.from;
        return static_cast<ssize_t>(d.bytes.size());
    }
    void DiscardPending() override { arrived_.clear(); }

    bool Ready(int, short events) override {
        if ((events & POLLOUT) != 0)
            return true;
        if (arrived_.empty() && !script_.Empty() && delivered_ < kMaxScriptedDatagrams)
            Deliver();
        return !arrived_.empty();
    }

    std::size_t Delivered() const { return delivered_; }
    std::size_t Sent() const { return sent_; }

private:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        Ipv4Endpoint from;
    };

    void Deliver() {
        ++delivered_;
        const std::uint8_t kind = script_.U8() % 4;
        Datagram d;
        d.from = {(script_.U8() & 1) != 0 ? terminal_ : kOtherSender, kTerminalUdpPort};
        switch (kind) {
        case 0: {
            const auto bytes = script_.Bytes(script_.U16() % 1101);
            d.bytes.assign(bytes.begin(), bytes.end());
            break;
        }
        case 1:
            d.bytes = ScriptedSealedFrame(script_, EnsureLinkKeys().udp, kSealedChunkPayload);
            d.bytes.resize(std::max(d.bytes.size(), kSealedDatagramSize));
            break;
        case 2: {
            DiscoveryHeader h;
            h.command = script_.U16();
            h.deviceId = script_.U32();
            h.length = script_.U32();
            const auto payload = script_.Bytes(script_.U16() % (kDiscoveryMaxPayload + 1));
            d.bytes.assign(kDiscoveryHeaderSize, 0);
            h.Encode(std::span(d.bytes).first<kDiscoveryHeaderSize>());
            std::copy(kStartCode.begin(), kStartCode.end(), d.bytes.begin());
            d.bytes.insert(d.bytes.end(), payload.begin(), payload.end());
            break;
        }
        default:
            return; // silence
        }
        arrived_.push_back(std::move(d));
    }

    Reader& script_;
    std::uint32_t terminal_;
    std::deque<Datagram> arrived_;
    std::size_t delivered_ = 0;
    std::size_t sent_ = 0;
};

} // namespace orvane::fuzz
