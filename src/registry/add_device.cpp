/*
 * Brings a terminal that is reached by address into the device list, or refreshes the row it
 * already has. One TCP connection carries the whole job: the identity command comes first because
 * its device ID decides between updating and adding, and its device type decides which blocks are
 * read next. Block reads go through one buffer, are decoded by a type matching the family, and
 * land directly in the list's own entry, so a later failure keeps earlier fields.
 */
#include "registry/add_device.h"

#include "core/byte_buffer.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "link/records/config_blocks.h"
#include "link/records/device_family.h"
#include "link/tcp/device_commands.h"

namespace orvane {
namespace {

// Reads a block of the family into `buffer`, sized to the block.
int ReadBlock(TcpLink& link, std::uint16_t block, std::size_t size, ByteBuffer& buffer) {
    if (!buffer.Allocate(size))
        return kErrNoBuffer;
    return ReadWholeConfigBlock(link, block, buffer.Span());
}

// The fixed-extent span takes Block::kSize bytes without checking the buffer's length. The chosen
// type must therefore belong to the block the buffer was last sized for.
template <class Block> Block DecodeAs(const ByteBuffer& buffer) {
    return Block::Decode(std::span<const std::uint8_t, Block::kSize>(buffer.data(), Block::kSize));
}

void TakeNetworkBlock(DeviceInfo& d, const NetworkBlock16& b) {
    // Replaces the port the device was reached at: a row added with 1470 whose block holds 1500
    // ends up with 1500.
    d.port = static_cast<std::int32_t>(b.tcpPort);
    d.dhcp = b.dhcp;
    d.subnetMask = InetAddr(b.subnetMask);
    d.gateway = InetAddr(b.gateway);
    d.serverMode = b.serverMode;
    d.serverIp = InetAddr(b.serverAddress);
    d.serverPort = static_cast<std::int32_t>(b.serverPort);
    d.timeSync = b.timeSync;
}

// Serves families B and C alike, through the fields their two block layouts share. The row's port
// is left alone.
void TakeSystemBlock(DeviceInfo& d, const SystemBlockFields& b) {
    d.dhcp = b.dhcp;
    d.subnetMask = b.subnetMask;
    d.gateway = b.gateway;
    d.serverMode = b.serverMode;
    d.serverIp = b.serverAddress;
    d.serverPort = static_cast<std::int32_t>(b.serverPort);
    d.timeSync = b.timeSync;
    d.rs485Mode = static_cast<std::int32_t>(b.rs485Mode);
}

} // namespace

int ReadDeviceDetails(DeviceInfo& device, TcpLink& link) {
    link.deviceId = device.deviceId;
    const TerminalFamily family = FamilyOf(device.deviceType);
    if (family == TerminalFamily::None)
        return kLinkOk;
    const FamilyBlocks blocks = BlocksOf(device.deviceType);

    ByteBuffer buffer;
    if (const int r = ReadBlock(link, blocks.infoBlock, blocks.infoSize, buffer); r != kLinkOk)
        return r;
    if (family == TerminalFamily::A) {
        const auto info = DecodeAs<InfoBlock65>(buffer);
        SetText(device.macText, info.macText);
        SetText(device.modelText, info.model);
        SetText(device.firmwareText, info.firmware);
    } else {
        const auto info = DecodeAs<InfoBlock81>(buffer);
        SetText(device.macText, info.MacText());
        SetText(device.modelText, info.model);
        SetText(device.firmwareText, info.firmware);
    }

    // Refills the same buffer, which is fine because the texts of the information block have
    // already been copied into the device.
    if (const int r = ReadBlock(link, blocks.configBlock, blocks.configSize, buffer); r != kLinkOk)
        return r;
    switch (family) {
    case TerminalFamily::A:
        TakeNetworkBlock(device, DecodeAs<NetworkBlock16>(buffer));
        break;
    case TerminalFamily::B:
        TakeSystemBlock(device, DecodeAs<SystemBlock80>(buffer));
        // Families B and C are finished here, since their RS485 mode came with this block; only
        // family A goes on below.
        return kLinkOk;
    case TerminalFamily::C:
        TakeSystemBlock(device, DecodeAs<SystemBlock112>(buffer));
        return kLinkOk;
    case TerminalFamily::None:
        return kLinkOk;
    }

    // Family A keeps its RS485 mode in a block of its own, where applying settings to other
    // devices writes it; the mode is read from the same 16-bit field.
    device.rs485Mode = -1;
    // With the mode already set to -1, a failure here leaves an updated row without a mode instead
    // of showing its old one.
    if (const int r = ReadBlock(link, blocks.rs485Block, blocks.rs485Size, buffer); r != kLinkOk)
        return r;
    device.rs485Mode = blocks.rs485Block == Rs485Block101::kBlock
                           ? DecodeAs<Rs485Block101>(buffer).mode
                           : DecodeAs<Rs485Block116>(buffer).mode;
    return kLinkOk;
}

namespace {

// The slot whose main device has the ID, as a search re-finds a device; nullptr when none.
DeviceSlot* ListedSlot(CDeviceList& list, std::uint32_t deviceId) {
    for (DeviceSlot& slot : list.Slots()) {
        if (slot.inUse && slot.mainInfo.deviceId == deviceId)
            return &slot;
    }
    return nullptr;
}

} // namespace

int AddDeviceByAddress(CDeviceList& list, std::string_view localAddress, std::uint32_t address,
                       std::uint16_t port, DeviceSlot** added, const Clock& clock,
                       bool* wasListed) {
    // Cleared before anything can fail, so the early returns leave both outputs defined.
    if (added)
        *added = nullptr;
    if (wasListed)
        *wasListed = false;
    TcpLink link;
    link.clock = &clock;
    if (TcpConnect(link, FormatIpv4(address), localAddress, port) != kLinkOk)
        return kErrConnect;
    Identity identity;
    if (ReadIdentity(link, identity) != kLinkOk) {
        TcpClose(link);
        return kErrIdentityFailed;
    }

    DeviceSlot* slot = ListedSlot(list, identity.deviceId);
    if (slot) {
        // One row per device: the row it has takes where it is now.
        DeviceInfo& d = slot->mainInfo;
        d.deviceType = identity.deviceType;
        d.ipAddress = address;
        d.port = port;
        slot->configPending = 1;
        if (wasListed)
            *wasListed = true;
    } else {
        DeviceInfo d;
        d.deviceId = identity.deviceId;
        d.deviceType = identity.deviceType;
        d.ipAddress = address;
        d.port = port;
        // 0 would mean "off" for these modes, so -1 marks them as not read in case the details
        // fail.
        d.dhcp = -1;
        d.serverMode = -1;
        d.serverPort = -1;
        // Until a block tells it, no RS485 mode is known.
        d.rs485Mode = -1;
        slot = list.AddDevice(std::move(d));
    }
    if (slot) {
        (void)ReadDeviceDetails(slot->mainInfo, link); // what was read stays
        if (added)
            *added = slot;
    }
    TcpClose(link);
    return kLinkOk;
}

} // namespace orvane
