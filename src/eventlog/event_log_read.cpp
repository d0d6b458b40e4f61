#include "eventlog/event_log_read.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "link/records/device_family.h"
#include "link/tcp/log_commands.h"
#include "link/tcp/tcp_frames.h"
#include "link/tcp/tcp_link.h"

namespace orvane {
namespace {

constexpr std::uint16_t kProgressUpper = 1000;

// Makes `records` `bytes` long. A large log spans thousands of pages, and taking them one page
// fault at a time as the buffer is first written was a large part of a read's time (most of
// it on a virtual machine, where each first touch of a page is costly): the buffer is asked to
// be made of huge pages where the kernel allows that, and its pages are made at once. Only
// hints: where they are refused, the pages come one fault at a time as before.
void ResizeRecords(std::vector<std::uint8_t>& records, std::size_t bytes) {
    records.reserve(bytes);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(records.data());
    const std::uintptr_t first = page > 0 ? (begin + page - 1) / page * page : 0;
    const std::uintptr_t end = page > 0 ? (begin + bytes) / page * page : 0;
    if (end > first) {
        void* const whole = reinterpret_cast<void*>(first);
        madvise(whole, end - first, MADV_HUGEPAGE);
        madvise(whole, end - first, MADV_POPULATE_WRITE);
    }
    records.resize(bytes);
}

// The batches into `records` (count × size bytes). `received` is the number of records that
// arrived whole.
int ReadBatches(WorkerHost& host, TcpLink& link, std::int32_t deviceType, std::uint32_t count,
                std::vector<std::uint8_t>& records, std::uint32_t& received) {
    const std::size_t size = EventRecordSize(deviceType);
    std::uint64_t done = 0;
    bool nextBatch = false;
    int shown = -1; // the progress position shown
    do {
        const std::uint64_t missing = count - done;
        // The room left: a batch that carries more bytes is refused by the receive and writes
        // nothing beyond it.
        const std::span<std::uint8_t> room =
            std::span(records).subspan(static_cast<std::size_t>(done) * size);
        ReplyFields reply;
        if (const int r = ReadEventBatch(link, deviceType, nextBatch, room, reply); r != kLinkOk)
            return r;
        nextBatch = true;
        const std::uint64_t carried = std::min<std::uint64_t>(reply.value, missing);
        // A batch without records before the count is reached would be asked for again
        // without end; one that announces more records than it brought would leave holes.
        if ((reply.value == 0 && missing > 0) || reply.length < carried * size) {
            received = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                done + std::min<std::uint64_t>(reply.length / size, missing), count));
            return kErrTcpTimeout;
        }
        done += reply.value;
        received = static_cast<std::uint32_t>(std::min<std::uint64_t>(done, count));
        // Shown when it moves: a window host carries every call to the window's thread and
        // waits for it, and a large log has thousands of batches to a thousand steps.
        const int position =
            count > 0 ? static_cast<int>(received * std::uint64_t{kProgressUpper} / count) : -1;
        if (position != shown) {
            shown = position;
            host.SetProgressPosition(position);
        }
    } while (done < count);
    return kLinkOk;
}

// Connected: the count, then the batches into the device's entry.
int ReadLog(WorkerHost& host, TcpLink& link, DeviceInfo& device) {
    std::uint32_t count = 0;
    if (const int r = ReadEventRecordCount(link, count); r != kLinkOk)
        return r;
    if (count > kMaxEventLogRecords)
        return kErrReplyTooLong;

    const std::size_t size = EventRecordSize(device.deviceType);
    device.logCount = static_cast<std::int32_t>(count);
    device.logRecords = {}; // the old records go before the new buffer is made
    try {
        ResizeRecords(device.logRecords, std::size_t{count} * size);
    } catch (const std::bad_alloc&) {
        device.logRecords = {};
        return kErrNoBuffer;
    }
    std::uint32_t received = 0;
    const ExchangeDeadline whole(link, LogReadAllowance(count));
    int r = ReadBatches(host, link, device.deviceType, count, device.logRecords, received);
    if (r != kLinkOk && link.clock->Now() >= link.deadline)
        r = kErrLogReadTooSlow;
    if (r != kLinkOk)
        device.logRecords.resize(std::size_t{received} * size); // only what arrived
    return r;
}

} // namespace

std::chrono::milliseconds LogReadAllowance(std::uint32_t count) {
    return kLogReadBaseAllowance +
           std::chrono::milliseconds(std::uint64_t{count} * 1000 / kLogReadFloorRate);
}

int ReadEventLogWorker(WorkerHost& host, CDeviceList& list, std::uint32_t deviceId,
                       std::string_view localAddress, const Clock& clock) {
    host.SetCaption("Read Event Log");
    host.EnableStop(false); // the Part's read has no stop point
    host.SetStatusLine1(FormatText("Reading the event log of Device %u.", deviceId));

    DeviceInfo* device = list.FindDevice(deviceId);
    const DeviceInfo* at = device;
    if (device && device->parentId != 0)
        at = list.FindDevice(device->parentId);
    if (!device || !at) {
        host.MessageBox(kNoDeviceInfoMessage);
        host.Finish();
        return kDeviceNotListed;
    }

    host.SetMarquee(true);
    TcpLink link;
    link.clock = &clock;
    int rc = kErrConnect;
    if (at->port >= 1 && at->port <= 0xFFFF)
        rc = TcpConnect(link, FormatIpv4(at->ipAddress), localAddress,
                        static_cast<std::uint16_t>(at->port));
    if (rc != kLinkOk) {
        device->status |= DEVICE_CANNOT_CONNECT;
        host.MessageBox(kCannotConnectMessage);
        host.Finish();
        return rc;
    }
    link.deviceId = device->deviceId; // a slave is addressed by its own ID

    host.SetMarquee(false);
    host.SetProgressRange(kProgressUpper);
    rc = ReadLog(host, link, *device);
    device->status &= ~DEVICE_CANNOT_CONNECT;
    TcpClose(link);
    if (rc != kLinkOk)
        host.MessageBox(kCannotReadLogMessage);
    host.Finish();
    return rc;
}

} // namespace orvane
