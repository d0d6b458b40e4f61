#pragma once
// Commands that read a terminal's event log. The device type chooses the command pair: 17/18
// for 16-byte event records (types below 4 and type 7), 23/24 for 24-byte records.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/byte_buffer.h"
#include "link/tcp/tcp_frames.h"
#include "link/tcp/tcp_link.h"

namespace orvane {

// Command 20: the number of event records the terminal holds. A status other than 0 gives
// kErrTcpReceive.
[[nodiscard]] int ReadEventRecordCount(TcpLink& link, std::uint32_t& count);

// Command 17 or 23: the log cache into `destination` (3072 bytes give room for it).
// `reply.value` and `reply.length` as received. A status other than 0 gives kErrLogStatus.
[[nodiscard]] int ReadLogCache(TcpLink& link, std::int32_t deviceType,
                               std::span<std::uint8_t> destination, ReplyFields& reply);

// Command 18 or 24: one batch of event records into `destination`, the first batch when
// `nextBatch` is false. `reply.value` is the number of records the batch carried. A status
// other than 0 gives kErrLogStatus; a batch longer than `destination` gives kErrReplyTooLong.
[[nodiscard]] int ReadEventBatch(TcpLink& link, std::int32_t deviceType, bool nextBatch,
                                 std::span<std::uint8_t> destination, ReplyFields& reply);

struct EventLog {
    std::size_t recordSize = 0;
    std::uint32_t count = 0;    // the records the terminal reported
    std::uint32_t received = 0; // the records received; the buffer holds data only up to them
    ByteBuffer records;         // count × recordSize bytes, zero where nothing was received
};

// The whole event log into `log`, which is replaced: the count, then batches until the records
// received reach the count (the first batch is asked for even when the count is 0). What was
// received stays in `log` when a batch fails. Beyond the results of the single commands:
//  kErrReplyTooLong  the count needs a larger buffer than one reply message could fill, or a
//                    batch carries more bytes than the buffer has room left for;
//  kErrTcpTimeout    a batch carries no records, or fewer bytes than its record count, before
//                    the count is reached;
//  kErrNoBuffer      the buffer cannot be allocated.
[[nodiscard]] int ReadEventLog(TcpLink& link, std::int32_t deviceType, EventLog& log);

} // namespace orvane
