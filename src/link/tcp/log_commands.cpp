/*
 * Asks a terminal for its event log over the TCP command link, as single commands and as one whole
 * read. The record size belonging to the device type picks the command code and also the layout of
 * the buffer. The whole read takes the count first, sizes the buffer from it, then appends
 * batches; a request carries no position, only a flag for first or next, so batches follow one
 * another in order.
 */
#include "link/tcp/log_commands.h"

#include <algorithm>

#include "core/result_codes.h"
#include "link/records/device_family.h"
#include "link/records/event_record.h"
#include "link/tcp/command_codes.h"
#include "link/tcp/command_exchange.h"

namespace orvane {
namespace {

bool ShortRecords(std::int32_t deviceType) {
    return EventRecordSize(deviceType) == EventLogRecord::kShortSize;
}

} // namespace

int ReadEventRecordCount(TcpLink& link, std::uint32_t& count) {
    ReplyFields reply;
    if (const int r = ShortExchange(link, kCmdEventCount, 0, 0, reply); r != kLinkOk)
        return r;
    if (reply.status != 0)
        return kErrTcpReceive;
    count = reply.value;
    return kLinkOk;
}

int ReadLogCache(TcpLink& link, std::int32_t deviceType, std::span<std::uint8_t> destination,
                 ReplyFields& reply) {
    const std::uint16_t command =
        ShortRecords(deviceType) ? kCmdReadLogCache16 : kCmdReadLogCache24;
    if (const int r = ReplyExchange(link, command, 0, 0, destination, kShortCommandWaitMs, reply);
        r != kLinkOk)
        return r;
    // The status is looked at after the whole reply is in, so `reply` and `destination` are
    // already filled when kErrLogStatus is returned.
    return reply.status == 0 ? kLinkOk : kErrLogStatus;
}

int ReadEventBatch(TcpLink& link, std::int32_t deviceType, bool nextBatch,
                   std::span<std::uint8_t> destination, ReplyFields& reply) {
    const std::uint16_t command = ShortRecords(deviceType) ? kCmdReadEvents16 : kCmdReadEvents24;
    if (const int r = ReplyExchange(link, command, nextBatch ? 1 : 0, 0, destination,
                                    kEventBatchWaitMs, reply);
        r != kLinkOk)
        return r;
    return reply.status == 0 ? kLinkOk : kErrLogStatus;
}

int ReadEventLog(TcpLink& link, std::int32_t deviceType, EventLog& log) {
    log = EventLog{};
    log.recordSize = EventRecordSize(deviceType);
    std::uint32_t count = 0;
    if (const int r = ReadEventRecordCount(link, count); r != kLinkOk)
        return r;
    log.count = count;
    // Multiplied in 64 bits because a 32-bit count times the record size can pass 32 bits. With
    // 24-byte records the limit below allows 11184640 of them.
    const std::uint64_t bytes = std::uint64_t{count} * log.recordSize;
    if (bytes > kReplyMessageMax)
        return kErrReplyTooLong;
    if (!log.records.Allocate(static_cast<std::size_t>(bytes)))
        return kErrNoBuffer;

    std::uint64_t done = 0; // records the batches announced so far
    bool nextBatch = false;
    do {
        const std::size_t offset = static_cast<std::size_t>(done) * log.recordSize;
        ReplyFields reply;
        if (const int r = ReadEventBatch(link, deviceType, nextBatch,
                                         log.records.Span().subspan(offset), reply);
            r != kLinkOk)
            return r;
        nextBatch = true;
        const std::uint64_t missing = count - done;
        // With count 100 and 40 records done, 60 are missing; a batch announcing 70 is held to 60,
        // so 24-byte records need at least 1440 bytes. `done` then becomes 110 while `received` is
        // held to 100.
        const std::uint64_t carried = std::min<std::uint64_t>(reply.value, missing);
        // A batch must carry the records it announces; an empty batch before the count is
        // reached would otherwise be asked for again without end.
        if ((reply.value == 0 && missing > 0) || reply.length < carried * log.recordSize)
            return kErrTcpTimeout;
        done += reply.value;
        log.received = static_cast<std::uint32_t>(std::min<std::uint64_t>(done, count));
    } while (done < count);
    return kLinkOk;
}

} // namespace orvane
