/*
 * Implements the commands that concern the terminal itself on top of the exchange patterns. Reads
 * check the transport result first and the reply status second, and take values from the reply
 * only after both. The two writes hand their bytes to AnnouncedWrite, which checks the status of
 * both replies.
 */
#include "link/tcp/device_commands.h"

#include "core/result_codes.h"
#include "link/tcp/command_codes.h"
#include "link/tcp/command_exchange.h"

namespace orvane {

int ReadIdentity(TcpLink& link, Identity& identity) {
    ReplyFields reply;
    if (const int r = ShortExchange(link, kCmdIdentity, 0, 0, reply); r != kLinkOk)
        return r;
    if (reply.status != 0)
        return kErrStatus;
    // The reply's general fields carry the answer here: value is the device ID, extra the device
    // type.
    identity.deviceId = reply.value;
    identity.deviceType = static_cast<std::int32_t>(reply.extra);
    return kLinkOk;
}

int CheckStatus(TcpLink& link) {
    ReplyFields reply;
    if (const int r = ShortExchange(link, kCmdStatusCheck, 0, 0, reply); r != kLinkOk)
        return r;
    return reply.status == 0 ? kLinkOk : kErrStatus;
}

int ReadConfigBlock(TcpLink& link, std::uint16_t block, std::span<std::uint8_t> destination,
                    std::uint32_t& length) {
    ReplyFields reply;
    if (const int r =
            ReplyExchange(link, kCmdReadBlock, block, 0, destination, kShortCommandWaitMs, reply);
        r != kLinkOk)
        return r;
    if (reply.status != 0)
        return kErrStatus;
    length = reply.length;
    return kLinkOk;
}

int ReadWholeConfigBlock(TcpLink& link, std::uint16_t block, std::span<std::uint8_t> destination) {
    std::uint32_t length = 0;
    if (const int r = ReadConfigBlock(link, block, destination, length); r != kLinkOk)
        return r;
    // A 204-byte destination that received 200 bytes gives kErrBadFrame, though those 200 bytes
    // are already in it.
    return length == destination.size() ? kLinkOk : kErrBadFrame;
}

int WriteConfigBlock(TcpLink& link, std::uint16_t block, std::span<const std::uint8_t> data) {
    // The announced value is the block's size, the same number that goes with the data in the
    // second step.
    return AnnouncedWrite(link, kCmdWriteBlock, block, static_cast<std::uint32_t>(data.size()),
                          data, true);
}

int ReadAccessControlSet(TcpLink& link, AccessControlSet& set) {
    // Clears counts and bytes of an earlier read, so a part shorter than its room is followed by
    // zeros. After a failure the set holds the parts read so far.
    set = AccessControlSet{};
    // Part numbers start at 1 and indexes at 0: part 3 fills parts[2], with room for 40960 bytes.
    // The unsigned counter ends the loop on reaching 0.
    for (std::uint16_t part = AccessControlSet::kParts; part >= 1; --part) {
        const std::size_t i = part - 1u;
        ReplyFields reply;
        if (const int r = ReplyExchange(link, kCmdReadAccessControl, part, 0, set.parts[i],
                                        kShortCommandWaitMs, reply);
            r != kLinkOk)
            return r;
        if (reply.status != 0)
            return kErrStatus;
        set.counts[i] = reply.value;
    }
    return kLinkOk;
}

int SetRs485TestConfig(TcpLink& link) {
    // A default-constructed record already holds the test values; change them in the struct's
    // initializers.
    const auto record = Rs485TestRecord{}.Encode();
    return AnnouncedWrite(link, kCmdSetRs485Test, 0, Rs485TestRecord::kSize, record, true);
}

} // namespace orvane
