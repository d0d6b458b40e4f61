/*
 * Builds a terminal's blocks from its identity and network record, and carries the settings of a
 * written block back into that record. DefaultFamilyBlock starts from the generated pattern and
 * overwrites the fields it knows, so the MAC, model, firmware and record must be in place first.
 * NoteBlockWritten goes the other way and reads the block from the terminal's own map, so the new
 * bytes must be stored there before the call.
 */
#include "family_blocks.h"

#include <cstdio>
#include <span>

#include "core/bytes.h"
#include "core/ipv4_text.h"
#include "link/records/config_blocks.h"
#include "site.h"

namespace orvane::sim {
namespace {

// Text that does not parse becomes address 0, so a bad record field does not stop a block from
// being built.
std::uint32_t Ipv4Or0(const std::string& text) {
    return ParseIpv4(text).value_or(0);
}

// Decode takes a span of fixed length, and making one from a vector of another length is undefined
// behaviour, so this check has to pass before a block is decoded.
template <typename Block> bool Fits(const std::vector<std::uint8_t>& b) {
    return b.size() == Block::kSize;
}

// Decoding the pattern and encoding the same object again lets the fields not set here keep what
// Decode read from the pattern.
template <typename System>
std::vector<std::uint8_t> SystemFromRecord(const Terminal& t, std::vector<std::uint8_t> b) {
    System s = System::Decode(std::span<const std::uint8_t, System::kSize>(b.data(), b.size()));
    const NetworkRecord108& r = t.record;
    s.dhcp = r.Dhcp();
    s.gateway = Ipv4Or0(r.Gateway());
    s.subnetMask = Ipv4Or0(r.SubnetMask());
    s.serverAddress = Ipv4Or0(r.ServerAddress());
    s.serverPort = r.ServerPort();
    s.serverMode = r.ServerMode();
    s.timeSync = 0;
    s.rs485Mode = 0;
    return s.Encode();
}

// Leaves the record's own address and TCP port as they were; timeSync and rs485Mode are not
// carried over either.
template <typename System> void RecordFromSystem(Terminal& t, const std::vector<std::uint8_t>& b) {
    const System s =
        System::Decode(std::span<const std::uint8_t, System::kSize>(b.data(), b.size()));
    NetworkRecord108& r = t.record;
    r.SetDhcp(s.dhcp);
    r.SetGateway(FormatIpv4(s.gateway));
    r.SetSubnetMask(FormatIpv4(s.subnetMask));
    r.SetServerAddress(FormatIpv4(s.serverAddress));
    // Keeps the low 16 bits: 72541 in the block becomes 7005 in the record.
    r.SetServerPort(static_cast<std::uint16_t>(s.serverPort));
    r.SetServerMode(s.serverMode);
}

} // namespace

std::vector<std::uint8_t> DefaultFamilyBlock(const Terminal& t, std::uint16_t id,
                                             std::size_t size) {
    std::vector<std::uint8_t> b = GeneratedBlock(t.deviceId, id, size);
    const NetworkRecord108& r = t.record;
    // Points into b, so it holds only while b keeps its storage. The branches that use it write in
    // place; those that replace b do not use it.
    std::uint8_t* p = b.data();
    if (id == NetworkBlock16::kBlock && Fits<NetworkBlock16>(b)) {
        auto n = NetworkBlock16::Decode(
            std::span<const std::uint8_t, NetworkBlock16::kSize>(b.data(), b.size()));
        n.dhcp = r.Dhcp();
        n.tcpPort = r.TcpPort();
        n.gateway = r.Gateway();
        n.subnetMask = r.SubnetMask();
        n.serverAddress = r.ServerAddress();
        n.serverMode = r.ServerMode();
        n.serverPort = r.ServerPort();
        n.timeSync = 0;
        const auto out = n.Encode();
        b.assign(out.begin(), out.end());
    } else if (id == InfoBlock65::kBlock && Fits<InfoBlock65>(b)) {
        // Six pairs of digits and five colons make 17 characters, plus the closing zero.
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", t.mac[0], t.mac[1],
                      t.mac[2], t.mac[3], t.mac[4], t.mac[5]);
        StoreFixedText(p + 4, 32, mac);
        StoreFixedText(p + 36, 48, t.model);
        StoreFixedText(p + 84, InfoBlock65::kSize - 84, t.firmware);
    } else if ((id == InfoBlock81::kBlock || id == InfoBlock81::kBlockFamilyC) &&
               Fits<InfoBlock81>(b)) {
        // This layout takes the MAC as six raw bytes, where InfoBlock65 gets it as text.
        std::copy(t.mac.begin(), t.mac.end(), p + 36);
        StoreFixedText(p + 60, 16, t.firmware);
        StoreFixedText(p + 76, InfoBlock81::kSize - 76, t.model);
    } else if (id == SystemBlock80::kBlock && Fits<SystemBlock80>(b)) {
        b = SystemFromRecord<SystemBlock80>(t, std::move(b));
    } else if (id == SystemBlock112::kBlock && Fits<SystemBlock112>(b)) {
        b = SystemFromRecord<SystemBlock112>(t, std::move(b));
    }
    return b;
}

void NoteBlockWritten(Terminal& t, std::uint16_t id) {
    const auto it = t.blocks.find(id);
    if (it == t.blocks.end())
        return;
    const std::vector<std::uint8_t>& b = it->second;
    // A block with another id or an unexpected size matches no branch and leaves the record
    // unchanged.
    if (id == NetworkBlock16::kBlock && Fits<NetworkBlock16>(b)) {
        const auto n = NetworkBlock16::Decode(
            std::span<const std::uint8_t, NetworkBlock16::kSize>(b.data(), b.size()));
        NetworkRecord108& r = t.record;
        r.SetDhcp(n.dhcp);
        r.SetTcpPort(static_cast<std::uint16_t>(n.tcpPort));
        r.SetGateway(n.gateway);
        r.SetSubnetMask(n.subnetMask);
        r.SetServerAddress(n.serverAddress);
        r.SetServerMode(n.serverMode);
        r.SetServerPort(static_cast<std::uint16_t>(n.serverPort));
    } else if (id == SystemBlock80::kBlock && Fits<SystemBlock80>(b)) {
        RecordFromSystem<SystemBlock80>(t, b);
    } else if (id == SystemBlock112::kBlock && Fits<SystemBlock112>(b)) {
        RecordFromSystem<SystemBlock112>(t, b);
    }
}

} // namespace orvane::sim
