/*
 * Copies chosen settings from one device record to a terminal by reading its configuration blocks,
 * changing them and writing them back. ApplyToDevice decides from the target's family which blocks
 * are concerned, opens a BlockChannel and hands it to the block helpers, which need not know
 * whether TCP or UDP carries the data. After each successful write the same change goes into the
 * target's record in the list. The first error ends the work, and a block written before it stays
 * written.
 */
#include "discovery/apply_to_device.h"

#include "core/byte_buffer.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "link/records/device_family.h"
#include "link/tcp/device_commands.h"

namespace orvane {
namespace {

// The way to one target's configuration blocks: a TCP command connection or a sealed UDP
// socket. Closed when it goes out of scope.
class BlockChannel {
public:
    // Keeps references, so the target and the endpoint must outlive the channel. The transport is
    // settled here once; a later change of the target's status does not switch it.
    BlockChannel(const DeviceInfo& target, const ApplyEndpoint& endpoint)
        : target_(target), endpoint_(endpoint), udp_(TransportFor(target) == ApplyTransport::Udp) {
        link_.clock = &endpoint.ClockOrReal();
    }
    ~BlockChannel() { TcpClose(link_); }
    BlockChannel(const BlockChannel&) = delete;
    BlockChannel& operator=(const BlockChannel&) = delete;

    bool Udp() const { return udp_; }

    [[nodiscard]] int Open() {
        if (udp_) {
            const int r = OpenUdpSocket(endpoint_.localAddress, endpoint_.udpLocalPort, socket_);
            if (r == kLinkOk) {
                socket_.SetTargets(endpoint_.udpTargets);
                socket_.SetClock(endpoint_.ClockOrReal());
            }
            return r;
        }
        // Checked before the cast to 16 bits below, which would quietly turn 65537 into port 1.
        if (target_.port < 1 || target_.port > 0xFFFF)
            return kErrConnect;
        const int r = TcpConnect(link_, FormatIpv4(target_.ipAddress), endpoint_.localAddress,
                                 static_cast<std::uint16_t>(target_.port));
        link_.deviceId = target_.deviceId;
        return r;
    }

    // Reads a whole block into `buffer`, which is allocated to the block's size.
    [[nodiscard]] int Read(std::uint16_t block, std::size_t size, ByteBuffer& buffer) {
        if (!buffer.Allocate(size))
            return kErrNoBuffer;
        if (!udp_)
            return ReadWholeConfigBlock(link_, block, buffer.Span());
        std::size_t length = 0;
        const int r = ReadBlockUdp(socket_, target_.ipAddress, target_.deviceId, block,
                                   buffer.Span(), length);
        if (r != kLinkOk)
            return r;
        // A short reply is refused although the read itself succeeded: 79 bytes of an 80-byte
        // block would otherwise be decoded, and written back, with a byte the terminal never sent.
        return length == size ? kLinkOk : kErrBadFrame;
    }

    [[nodiscard]] int Write(std::uint16_t block, std::span<const std::uint8_t> data) {
        if (udp_)
            return WriteBlockUdp(socket_, target_.ipAddress, target_.deviceId, block, data);
        return WriteConfigBlock(link_, block, data);
    }

private:
    const DeviceInfo& target_;
    const ApplyEndpoint& endpoint_;
    bool udp_;
    TcpLink link_;
    UdpSocket socket_;
};

// The fixed-size span does not check the length, so the buffer must hold at least Block::kSize
// bytes. ChangeBlock sees to that by reading exactly that many first.
template <class Block> Block DecodeAs(const ByteBuffer& buffer) {
    return Block::Decode(std::span<const std::uint8_t, Block::kSize>(buffer.data(), Block::kSize));
}

// Read, change, write back one block of type `Block`.
template <class Block, class Change>
int ChangeBlock(BlockChannel& channel, std::uint16_t number, Change change) {
    // The change starts from what the terminal holds now, not from a blank block, so settings that
    // were not chosen are not replaced by defaults. A failed read returns before anything is
    // written.
    ByteBuffer buffer;
    if (const int r = channel.Read(number, Block::kSize, buffer); r != kLinkOk)
        return r;
    Block block = DecodeAs<Block>(buffer);
    change(block);
    const auto bytes = block.Encode();
    return channel.Write(number, bytes);
}

// The family's configuration block with the chosen DHCP, server and (families B and C) RS485
// settings.
int WriteConfigBlockOf(BlockChannel& channel, TerminalFamily family, const DeviceInfo& source,
                       const ApplyOptions& options) {
    switch (family) {
    case TerminalFamily::A:
        return ChangeBlock<NetworkBlock16>(channel, kConfigBlockA, [&](NetworkBlock16& b) {
            ApplyToNetworkBlock(b, source, options);
        });
    case TerminalFamily::B:
        return ChangeBlock<SystemBlock80>(channel, kConfigBlockB, [&](SystemBlock80& b) {
            ApplyToSystemBlock(b, source, options);
        });
    case TerminalFamily::C:
        return ChangeBlock<SystemBlock112>(channel, kConfigBlockC, [&](SystemBlock112& b) {
            ApplyToSystemBlock(b, source, options);
        });
    // ApplyToDevice does not call this for a target without a family; the case keeps the switch
    // complete.
    case TerminalFamily::None:
        break;
    }
    return kErrNothingApplied;
}

// Called for family A only. A type whose block number is not that of Rs485Block101 is handled as
// Rs485Block116.
int WriteRs485BlockOf(BlockChannel& channel, std::int32_t deviceType, const DeviceInfo& source) {
    if (BlocksOf(deviceType).rs485Block == Rs485Block101::kBlock)
        return ChangeBlock<Rs485Block101>(channel, Rs485Block101::kBlock,
                                          [&](Rs485Block101& b) { ApplyToRs485Block(b, source); });
    return ChangeBlock<Rs485Block116>(channel, Rs485Block116::kBlock,
                                      [&](Rs485Block116& b) { ApplyToRs485Block(b, source); });
}

} // namespace

// Tests a single status bit, so a target with other problems, such as unread settings, still goes
// over TCP.
ApplyTransport TransportFor(const DeviceInfo& target) {
    return (target.status & DEVICE_CANNOT_CONNECT) != 0 ? ApplyTransport::Udp : ApplyTransport::Tcp;
}

// Families B and C are not affected, as their RS485 settings travel in the configuration block,
// which either transport can write.
bool Rs485ModeLeftOut(const DeviceInfo& target, const ApplyOptions& options) {
    return options.rs485 && FamilyOf(target.deviceType) == TerminalFamily::A &&
           TransportFor(target) == ApplyTransport::Udp;
}

int ApplyToDevice(CDeviceList& list, const DeviceInfo& source, const ApplyOptions& options,
                  std::uint32_t targetId, const ApplyEndpoint& endpoint) {
    DeviceInfo* target = list.FindDevice(targetId);
    if (!target)
        return kErrTargetNotListed;
    const TerminalFamily family = FamilyOf(target->deviceType);

    // What goes into which block. Family A keeps its RS485 mode in a block of its own, which
    // is written over TCP only.
    ApplyOptions inConfig = options;
    // Family A with DHCP and RS485 chosen: over TCP both blocks are written, over UDP only the
    // configuration block. With RS485 alone over UDP neither is left, and the call returns
    // kErrNothingApplied without opening a channel.
    bool rs485Block = false;
    if (family == TerminalFamily::A) {
        inConfig.rs485 = false;
        rs485Block = options.rs485 && !Rs485ModeLeftOut(*target, options);
    }
    const bool configBlock = family != TerminalFamily::None && inConfig.Any();
    if (!configBlock && !rs485Block)
        return kErrNothingApplied;

    BlockChannel channel(*target, endpoint);
    if (const int r = channel.Open(); r != kLinkOk)
        return r;
    if (configBlock) {
        if (const int r = WriteConfigBlockOf(channel, family, source, inConfig); r != kLinkOk)
            return r;
        // Only after the write has succeeded, so the list does not show settings the terminal
        // refused. If the RS485 block fails afterwards, this part stays recorded, because the
        // terminal has taken it.
        ApplyToRecord(*target, source, inConfig);
    }
    if (rs485Block) {
        if (const int r = WriteRs485BlockOf(channel, target->deviceType, source); r != kLinkOk)
            return r;
        // Only the RS485 option is set here; the other chosen settings were recorded with their
        // own block.
        ApplyToRecord(*target, source, ApplyOptions{false, false, true});
    }
    return kLinkOk;
}

} // namespace orvane
