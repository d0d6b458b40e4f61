/*
 * Captures packets from a network adapter into a file, either for a set duration or alongside a
 * running test. Both workers create the file, open a session, pump packets through a shared loop
 * and close the session, reporting through the host as they go. Opening finds the adapter, opens
 * it, sets the filter and opens the dump file, in that order. The loop and the packet routine
 * share a sink that holds the output and the count. Errors travel as result codes in the summary.
 */
#include "troubleshoot/capture_workers.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "core/format_text.h"
#include "core/host_rights.h"
#include "core/host_texts.h"
#include "core/result_codes.h"
#include "troubleshoot/capture_filter.h"
#include "troubleshoot/time_text.h"

namespace orvane {
namespace {

constexpr auto kReadWait = std::chrono::milliseconds(1000);
// Packets batched by the kernel (delivered within the 1000 ms read time-out) in a buffer that
// holds a burst of tens of thousands of small packets while the file is written.
constexpr CaptureOpenOptions kFileCaptureOpen{false, 32 << 20};

// What the packet routine writes to; handed to the library as its user pointer.
struct PacketSink {
    // The function table and dumper are borrowed: both must outlive the pumping, and the session
    // that owns the dumper must stay open.
    const CaptureFunctions* fn = nullptr;
    pcap_dumper_t* dumper = nullptr;
    int packets = 0;
    WorkerHost* host = nullptr; // shows the count every 10 packets; null for the test capture
};

// Runs inside dispatch, on the same thread as the loop, so the count needs no locking. The
// library's dump call takes its dumper as a u_char pointer, hence the cast. With 25 packets the
// status last shows 20; the worker's closing line gives the exact number.
void WritePacket(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    auto* sink = reinterpret_cast<PacketSink*>(user);
    sink->fn->dump(reinterpret_cast<u_char*>(sink->dumper), header, bytes);
    ++sink->packets;
    if (sink->host != nullptr && sink->packets % 10 == 0)
        sink->host->SetStatusLine3(FormatText("Captured Packets: %d", sink->packets));
}

// One packet at a time until the window of `minutes` since `startSeconds` has passed (no
// window when `minutes` is negative) or `stop` says so, tested after each dispatch (and before
// the first when `stopFirst`). 0, or kCaptureDispatchFailed.
int PumpPackets(const CaptureFunctions& fn, pcap_t* handle, const Clock& clock, long long minutes,
                std::int64_t startSeconds, PacketSink& sink, const std::function<bool()>& stop,
                bool stopFirst) {
    // A test that is already over returns here with nothing read, which also skips the final
    // drain.
    if (stopFirst && stop())
        return 0;
    // A limit of one packet per call lets the stop test run between packets even under heavy
    // traffic. The result is the number handled, 0 when none was ready, or negative on an error.
    const auto dispatch = [&] {
        return fn.dispatch(handle, 1, WritePacket, reinterpret_cast<u_char*>(&sink));
    };
    // Every packet the kernel has handed over; bounded in time, so that a flood that never
    // pauses cannot hold the end back.
    Clock::TimePoint deadline{};
    // Reads the deadline by reference, so it has to be set before the first call. Ends with true
    // when nothing is ready or time is up, and with false on a dispatch error.
    const auto drain = [&] {
        for (int rc; clock.Now() < deadline && (rc = dispatch()) != 0;) {
            if (rc < 0)
                return false;
        }
        return true;
    };
    bool read = false;
    // For 1 minute started at second 100 the loop ends once the clock reads 160. With 0 minutes it
    // is not entered, and nothing is drained either.
    while (minutes < 0 || SecondCount(clock) - startSeconds < minutes * 60) {
        read = true;
        const int rc = dispatch();
        if (rc < 0)
            return kCaptureDispatchFailed;
        // Tested before the wait below, so that a stop request does not sit through another idle
        // second. It leaves the loop rather than the function, so the drain still runs.
        if (stop())
            break;
        // Waiting just when nothing was ready keeps an idle capture from spinning without slowing
        // a busy one.
        if (rc == 0)
            WaitForPackets(fn, handle, clock, kReadWait);
    }
    // The kernel hands packets over in batches, at the latest after the read time-out: what
    // reached the adapter before the end is taken too, so that the file and its count hold it.
    if (read) {
        // One deadline of 2000 ms covers both drains and the wait between them. The first drain
        // takes what is ready, the wait gives the kernel time to deliver its last batch, and the
        // second takes that. If the first uses up the time, the second returns at once.
        deadline = clock.Now() + 2 * kReadWait;
        if (!drain())
            return kCaptureDispatchFailed;
        WaitForPackets(fn, handle, clock, kReadWait);
        if (!drain())
            return kCaptureDispatchFailed;
    }
    return 0;
}

// The capture library's own text, when it could not list the adapters, to the error log.
void LogAdapterListError(WorkerHost& host, const std::string& libraryError) {
    if (!libraryError.empty())
        host.LogErrorLine(FormatText(kAdapterListErrorLine, libraryError.c_str()));
}

} // namespace

// Can be called on a session that was not opened or is already closed. The dumper goes before the
// handle it was opened from, and closing it writes out buffered packets.
void CaptureSession::Close() {
    if (handle_ && fn_ != nullptr)
        fn_->breakloop(handle_.get());
    dumper_.reset();
    handle_.reset();
}

// The session is filled in after every step has succeeded. On an early return the local owners
// release what was opened, and the session stays empty.
int OpenCapture(const CaptureFunctions& fn, const std::vector<std::uint32_t>& hosts,
                const std::string& localAddress, const std::string& protocolFilter,
                const std::string& path, CaptureSession& session, std::string& libraryError) {
    session.Close();
    CaptureAdapter adapter;
    if (const int rc = FindCaptureAdapter(fn, localAddress, adapter, libraryError); rc != 0)
        return rc;
    std::string error;
    PcapHandle handle = orvane::OpenCapture(fn, adapter.name, error, kFileCaptureOpen);
    if (!handle)
        return kCaptureOpenFailed;
    std::string filter = BuildCaptureFilter(protocolFilter, hosts);
    if (!SetCaptureFilter(fn, handle.get(), filter.c_str(), adapter.netmask))
        return kCaptureFilterFailed;
    PcapDumper dumper(fn.dump_open(handle.get(), path.c_str()), PcapDumperClose{&fn});
    if (!dumper)
        return kCaptureFileFailed;
    session.fn_ = &fn;
    session.filter_ = std::move(filter);
    session.handle_ = std::move(handle);
    session.dumper_ = std::move(dumper);
    return 0;
}

// Shows that the path can be written before any capture work starts. An existing file is emptied,
// even if opening the adapter fails later. A failing close counts as failure too.
bool CreateEmptyFile(const std::string& path) {
    if (path.empty())
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    return std::fclose(file) == 0;
}

// "run.test" becomes "run.pcap", while "run.txt" becomes "run.txt.pcap". A name that is nothing
// but the suffix is kept and extended, so the result does not lose its base name. The comparison
// is case-sensitive.
std::string TestCapturePath(const std::string& logPath) {
    constexpr std::string_view kLog = ".test";
    if (logPath.size() > kLog.size() &&
        logPath.compare(logPath.size() - kLog.size(), kLog.size(), kLog) == 0)
        return logPath.substr(0, logPath.size() - kLog.size()) + ".pcap";
    return logPath + ".pcap";
}

// Each return path calls Finish once, after the last output. A null function table is accepted and
// reported like any other failure to open.
CaptureSummary CaptureWorker(WorkerHost& host, const CaptureFunctions* fn, const CDeviceList& list,
                             const DeviceSelection& selection, const CaptureOptions& options,
                             const std::string& localAddress, const Clock& clock) {
    CaptureSummary summary;
    summary.file = options.captureFile;
    host.SetCaption("Capture Packets");
    if (!CreateEmptyFile(options.captureFile)) {
        host.MessageBox("Cannot open the capture file!");
        summary.result = kFileCannotOpen;
        host.Finish();
        return summary;
    }
    const std::string protocolFilter = BuildProtocolFilter(options);
    std::vector<std::uint32_t> hosts;
    // Checked slaves add no address here, and IDs no longer in the list are skipped. If no host
    // remains, the filter is the protocol part alone and covers traffic of every host.
    for (const std::uint32_t id : selection.CheckedTerminals()) {
        if (const DeviceInfo* device = list.FindDevice(id))
            hosts.push_back(device->ipAddress);
    }

    // Taken before the adapter is opened, so the time spent opening counts toward the duration.
    const std::int64_t startSeconds = SecondCount(clock);
    const std::string start = "Start capturing packets at " + LocalTimeNow();
    // A line is appended before it is shown as the status, so that a host printing both can
    // tell the status is the line it just printed.
    host.AppendOutputLine(start);
    host.SetStatusLine1(start);
    host.AppendOutputLine("");

    CaptureSession session;
    std::string libraryError;
    const int rc = fn == nullptr ? kCaptureLibraryNotLoaded
                                 : OpenCapture(*fn, hosts, localAddress, protocolFilter,
                                               options.captureFile, session, libraryError);
    LogAdapterListError(host, libraryError);
    summary.result = rc;
    if (rc == 0) {
        summary.filter = session.Filter();
        host.AppendOutputLine("Capture Filter: " + session.Filter());
        host.AppendOutputLine("");
        const std::string duration =
            "Capture Duration: " +
            CountText(host.Voice(), options.durationMinutes, "minute", "minutes");
        host.AppendOutputLine(duration);
        host.SetStatusLine2(duration);
        host.AppendOutputLine("");
        host.SetStatusLine3("Captured Packets: 0");
        PacketSink sink{fn, session.Dumper(), 0, &host};
        const int pumped = PumpPackets(
            *fn, session.Handle(), clock, options.durationMinutes, startSeconds, sink,
            [&host] { return host.StopRequested(); }, false);
        // Stored before the result is examined, so a run that breaks off still reports the packets
        // it had written.
        summary.packets = sink.packets;
        summary.result = pumped;
        if (pumped == 0) {
            const std::string line =
                FormatText("%d packets are captured till %s", sink.packets, LocalTimeNow().c_str());
            host.AppendOutputLine(line);
            host.SetStatusLine3(line);
            host.AppendOutputLine("");
        } else {
            const std::string line = FormatText("Cannot capture packets: %d", pumped);
            host.AppendOutputLine(line);
            host.SetStatusLine3(line, kColourRed);
            host.AppendOutputLine("");
        }
        // Closing before Finish means the file is complete by the time the host learns that the
        // run has ended.
        session.Close();
    } else {
        const std::string line = FormatText("Cannot Capture Packets: %d", rc);
        host.AppendOutputLine(line);
        host.SetStatusLine3(line, kColourRed);
        if (const std::string hint = MissingRightHintFor(rc); !hint.empty())
            host.AppendOutputLine(hint);
        host.AppendOutputLine("");
    }
    host.AppendOutputLine("End capturing packets at " + LocalTimeNow());
    host.AppendOutputLine("");
    host.Finish();
    return summary;
}

// Unlike the plain capture, a checked slave also brings in its terminal, whose address is the one
// used. A terminal with two checked slaves is added once.
std::vector<std::uint32_t> TestCaptureHosts(const CDeviceList& list,
                                            const DeviceSelection& selection) {
    std::vector<std::uint32_t> hosts;
    for (const auto* group : {&selection.connectable, &selection.unconnectable}) {
        for (const SelectedTerminal& terminal : *group) {
            bool wanted = terminal.checked;
            for (const CheckedItem& slave : terminal.slaves)
                wanted = wanted || slave.checked;
            if (!wanted)
                continue;
            if (const DeviceInfo* device = list.FindDevice(terminal.deviceId))
                hosts.push_back(device->ipAddress);
        }
    }
    return hosts;
}

// Runs beside a test and ends when that test sets `done` or the host asks to stop. It sets no
// caption and does not call Finish.
CaptureSummary TestCaptureWorker(WorkerHost& host, CaptureLibrary* library,
                                 const std::vector<std::uint32_t>& hosts,
                                 const std::string& logPath, const std::string& localAddress,
                                 const std::atomic<bool>& done, const Clock& clock) {
    CaptureSummary summary;
    summary.file = TestCapturePath(logPath);
    // Evaluated left to right: the library is not loaded when the file cannot be created. All
    // three causes give the same message and result.
    if (!CreateEmptyFile(summary.file) || library == nullptr || library->Load() != 0) {
        host.MessageBox("Cannot open the capture file!");
        summary.result = kFileCannotOpen;
        return summary;
    }
    const CaptureFunctions& fn = library->Functions();
    CaptureSession session;
    std::string libraryError;
    summary.result = OpenCapture(fn, hosts, localAddress, "", summary.file, session, libraryError);
    LogAdapterListError(host, libraryError);
    if (summary.result != 0) {
        host.AppendOutputLine(FormatText("Cannot capture packets: %d", summary.result));
        if (const std::string hint = MissingRightHintFor(summary.result); !hint.empty())
            host.AppendOutputLine(hint);
        host.AppendOutputLine("");
        return summary;
    }
    summary.filter = session.Filter();
    PacketSink sink{&fn, session.Dumper(), 0, nullptr};
    // With -1 there is no time window, so the start value of 0 is not used. The final true makes
    // the loop test for the end before its first read.
    summary.result = PumpPackets(
        fn, session.Handle(), clock, -1, 0, sink,
        [&host, &done] { return done.load() || host.StopRequested(); }, true);
    summary.packets = sink.packets;
    if (summary.result != 0) {
        host.AppendOutputLine(FormatText("Cannot capture packets: %d", summary.result));
    } else {
        host.AppendOutputLine(
            FormatText("%d packets are captured till %s", sink.packets, LocalTimeNow().c_str()));
    }
    host.AppendOutputLine("");
    session.Close();
    return summary;
}

} // namespace orvane
