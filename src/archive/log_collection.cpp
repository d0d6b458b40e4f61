#include "archive/log_collection.h"

#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "discovery/device_row.h"
#include "eventlog/event_filter.h"
#include "eventlog/event_log_read.h"
#include "link/records/device_family.h"

namespace orvane {
namespace {

// A host for one read among many: no progress, the failure message kept for the outcome.
class CollectHost final : public WorkerHost {
public:
    explicit CollectHost(const std::function<bool()>& stop) : stop_(stop) {}
    void SetCaption(std::string_view) override {}
    void SetStatusLine(int, std::string_view, Colour) override {}
    void SetMarquee(bool) override {}
    void SetProgressRange(std::uint16_t) override {}
    void SetProgressPosition(int) override {}
    void EnableStop(bool) override {}
    bool StopRequested() const override { return stop_(); }
    void MessageBox(std::string_view text) override { message = text; }
    void AppendOutputLine(std::string_view) override {}
    void Finish() override {}

    std::string message;

private:
    const std::function<bool()>& stop_;
};

// "Cannot read log records! -116 (the device sent less than expected in time)".
std::string FailureText(const std::string& message, int code) {
    const std::string_view reason = ResultText(code);
    std::string text = message + " " + std::to_string(code);
    if (!reason.empty())
        text += " (" + std::string(reason) + ")";
    return text;
}

} // namespace

ArchiveRead ArchiveReadOf(const CDeviceList& list, const DeviceInfo& device,
                          std::int64_t collectedAt) {
    const DeviceInfo* at = device.parentId != 0 ? list.FindDevice(device.parentId) : &device;
    ArchiveRead read;
    read.terminal.deviceId = device.deviceId;
    read.terminal.deviceType = device.deviceType;
    read.terminal.product = ProductText(device);
    if (at)
        read.terminal.address = FormatIpv4(at->ipAddress) + ":" + std::to_string(at->port);
    read.records = std::span<const std::uint8_t>(device.logRecords)
                       .first(HeldRecordCount(device) * EventRecordSize(device.deviceType));
    read.collectedAt = collectedAt;
    return read;
}

std::string CollectOutcomeLine(const CollectOutcome& outcome) {
    if (outcome.result != 0)
        return std::to_string(outcome.deviceId) + "  failed  " + outcome.failure;
    return std::to_string(outcome.deviceId) + "  " + std::to_string(outcome.counts.read) +
           " read  " + std::to_string(outcome.counts.added) + " new";
}

std::string CollectStartedLine(std::uint32_t deviceId) {
    return "Reading the event log of Device " + std::to_string(deviceId) + ".";
}

std::vector<CollectOutcome> CollectLogs(CDeviceList& list, std::span<const std::uint32_t> ids,
                                        LogArchive& archive, std::string_view localAddress,
                                        unsigned jobs, const std::function<bool()>& stop,
                                        const CollectProgress& progress, const Clock& clock) {
    std::vector<CollectOutcome> outcomes(ids.size());
    // Terminals reached through one connection (a parent and its slaves) form one group, read
    // in turn; groups are read side by side.
    std::map<std::uint32_t, std::vector<std::size_t>> byConnection;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        outcomes[i].deviceId = ids[i];
        const DeviceInfo* device = list.FindDevice(ids[i]);
        const std::uint32_t key = device && device->parentId != 0 ? device->parentId : ids[i];
        byConnection[key].push_back(i);
    }
    for (auto& [key, members] : byConnection)
        groups.push_back(std::move(members));

    // The terminals are read side by side; their reads are merged into the archive one after
    // another by a writer of its own, so a reader goes on to its next terminal at once.
    struct Archiving {
        std::size_t outcome;
        std::vector<std::uint8_t> records; // held here: `read` refers to them
        ArchiveRead read;
    };
    std::mutex listLock;     // the list's entries after their reads
    std::mutex progressLock; // the progress calls, one at a time
    std::mutex queueLock;
    std::condition_variable queued;
    std::deque<Archiving> queue;
    bool readersDone = false;
    const auto report = [&](const CollectOutcome& outcome) {
        const std::lock_guard<std::mutex> hold(progressLock);
        if (progress.finished)
            progress.finished(outcome);
    };

    std::atomic<std::size_t> nextGroup{0};
    const auto readOne = [&](std::size_t i) {
        CollectOutcome& outcome = outcomes[i];
        if (stop()) {
            outcome.result = kCollectNotRead;
            outcome.failure = "not read: the collection was stopped";
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(progressLock);
            if (progress.started)
                progress.started(outcome.deviceId);
        }
        CollectHost host(stop);
        const int rc = ReadEventLogWorker(host, list, outcome.deviceId, localAddress, clock);
        std::optional<Archiving> archiving;
        {
            const std::lock_guard<std::mutex> hold(listLock);
            DeviceInfo* device = list.FindDevice(outcome.deviceId);
            if (rc != 0) {
                outcome.result = rc;
                outcome.failure = FailureText(host.message, rc);
            } else if (stop()) {
                outcome.result = kCollectNotRead;
                outcome.failure = "not archived: the collection was stopped during the read";
            } else {
                archiving.emplace();
                archiving->outcome = i;
                archiving->read =
                    ArchiveReadOf(list, *device, static_cast<std::int64_t>(std::time(nullptr)));
                // The vector's buffer moves with it: the read's span stays valid.
                archiving->records = std::move(device->logRecords);
            }
            if (device)
                std::vector<std::uint8_t>().swap(device->logRecords); // handed on or given up
        }
        if (!archiving) {
            report(outcome);
            return;
        }
        const std::lock_guard<std::mutex> hold(queueLock);
        queue.push_back(std::move(*archiving));
        queued.notify_one();
    };
    // The writer takes every read waiting at once into one pass over the archive: while it
    // merges, the readers queue the next ones, so a quick collection is merged in a few large
    // passes (each read still added whole or not at all) instead of a commit per terminal.
    const auto write = [&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(queueLock);
            queued.wait(hold, [&] { return !queue.empty() || readersDone; });
            if (queue.empty())
                return;
            std::deque<Archiving> batch;
            batch.swap(queue);
            hold.unlock();
            std::vector<ArchiveRead> reads;
            for (const Archiving& each : batch)
                reads.push_back(each.read);
            std::vector<MergeCounts> counts;
            std::vector<ArchiveStatus> statuses;
            try {
                statuses = archive.AddReads(reads, counts);
            } catch (const std::exception& e) {
                statuses.assign(reads.size(), {std::string("internal error: ") + e.what()});
                counts.assign(reads.size(), {});
            }
            for (std::size_t n = 0; n < batch.size(); ++n) {
                CollectOutcome& outcome = outcomes[batch[n].outcome];
                outcome.counts = counts[n];
                if (!statuses[n].Ok()) {
                    outcome.result = kCollectNotArchived;
                    outcome.failure = statuses[n].error;
                }
                report(outcome);
            }
        }
    };
    const auto work = [&] {
        for (std::size_t g = nextGroup++; g < groups.size(); g = nextGroup++) {
            for (const std::size_t i : groups[g]) {
                try {
                    readOne(i);
                } catch (const std::exception& e) {
                    // Nothing of this terminal was archived; the others go on.
                    outcomes[i].result = kCollectNotArchived;
                    outcomes[i].failure = std::string("internal error: ") + e.what();
                }
            }
        }
    };
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), groups.size()));
    std::jthread writer(write);
    {
        std::vector<std::jthread> readers;
        for (unsigned t = 1; t < threads; ++t)
            readers.emplace_back(work);
        work();
    } // joins the readers
    {
        const std::lock_guard<std::mutex> hold(queueLock);
        readersDone = true;
    }
    queued.notify_one();
    writer.join();
    return outcomes;
}

} // namespace orvane
