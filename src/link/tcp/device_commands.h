#pragma once
// Commands about the terminal itself: identity, status, configuration blocks, the
// access-control configuration and the RS485 test configuration. Each takes the open link,
// whose device ID addresses the terminal, and returns 0 or a link result code.

#include <cstdint>
#include <span>

#include "link/records/diagnostic_records.h"
#include "link/tcp/tcp_link.h"

namespace orvane {

struct Identity {
    std::uint32_t deviceId = 0;
    std::int32_t deviceType = 0;
};

// Command 1. A status other than 0 gives kErrStatus and leaves `identity` unchanged.
[[nodiscard]] int ReadIdentity(TcpLink& link, Identity& identity);

// Command 4. A status other than 0 gives kErrStatus.
[[nodiscard]] int CheckStatus(TcpLink& link);

// Command 48: block `block` into `destination`; `length` is the block length received.
// A status other than 0 gives kErrStatus; a block longer than `destination` gives kErrReplyTooLong.
[[nodiscard]] int ReadConfigBlock(TcpLink& link, std::uint16_t block,
                                  std::span<std::uint8_t> destination, std::uint32_t& length);

// Command 48 for a block of known size: `destination` has the block's size, and a block of any
// other length is not the block asked for (kErrBadFrame, and nothing of it is to be used). A
// read-modify-write never writes back a block that came short.
[[nodiscard]] int ReadWholeConfigBlock(TcpLink& link, std::uint16_t block,
                                       std::span<std::uint8_t> destination);

// Command 49: announce the block and its length, then send it. A status other than 0 in
// either reply gives kErrStatus; after a refused announcement no data is sent.
[[nodiscard]] int WriteConfigBlock(TcpLink& link, std::uint16_t block,
                                   std::span<const std::uint8_t> data);

// Command 89, parts 3, 2 and 1 in that order, each reply into its own part of `set` with its
// entry count. The first failure ends the read; a status other than 0 gives kErrStatus, a part
// longer than its room kErrReplyTooLong.
[[nodiscard]] int ReadAccessControlSet(TcpLink& link, AccessControlSet& set);

// Command 0x600: the fixed RS485 test configuration, written in two steps. A status other
// than 0 in either reply gives kErrStatus.
[[nodiscard]] int SetRs485TestConfig(TcpLink& link);

} // namespace orvane
