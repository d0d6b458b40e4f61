#include "troubleshoot/network_test_worker.h"

#include <atomic>
#include <thread>

#include "core/format_text.h"
#include "core/guarded_run.h"
#include "core/host_rights.h"
#include "core/ipv4_text.h"
#include "troubleshoot/run_result_lines.h"
#include "troubleshoot/serialized_host.h"
#include "troubleshoot/test_plan.h"
#include "troubleshoot/time_text.h"

namespace orvane {
namespace {

// Devices of types 8 and 9 get their ping runs only.
bool HasCommandSide(const DeviceInfo& device) {
    return device.deviceType != 8 && device.deviceType != 9;
}

// A device chosen for the test: a copy of its record, and where its TCP runs go.
struct TestDevice {
    DeviceInfo device;
    std::optional<RunTarget> target;
};

// The checked terminals, each followed by its checked slaves, in tree order.
std::vector<TestDevice> CollectDevices(const CDeviceList& list, const DeviceSelection& selection) {
    std::vector<TestDevice> devices;
    const auto add = [&](std::uint32_t id) {
        const DeviceInfo* device = list.FindDevice(id);
        if (device == nullptr)
            return;
        TestDevice entry{device->RowCopy(), std::nullopt};
        const DeviceInfo* owner =
            device->parentId == 0 ? device : list.FindDevice(device->parentId);
        if (owner != nullptr)
            entry.target = RunTarget{owner->ipAddress, owner->port};
        devices.push_back(std::move(entry));
    };
    for (const auto* group : {&selection.connectable, &selection.unconnectable}) {
        for (const SelectedTerminal& terminal : *group) {
            if (terminal.checked)
                add(terminal.deviceId);
            for (const CheckedItem& slave : terminal.slaves) {
                if (slave.checked)
                    add(slave.deviceId);
            }
        }
    }
    return devices;
}

// The capture beside the test, on a thread of its own; stopped and joined before the test ends,
// however it ends.
class TestCapture {
public:
    TestCapture(WorkerHost& host, CaptureLibrary* library, std::vector<std::uint32_t> hosts,
                std::string logPath, std::string localAddress, const Clock& clock)
        : thread_([this, &host, library, hosts = std::move(hosts), logPath = std::move(logPath),
                   localAddress = std::move(localAddress), &clock] {
              // A fault of the capture ends the capture, not the program: its message goes to
              // the host and the test goes on (the test ends the host, not the capture).
              const auto failure = CatchInternalError("the test's capture", [&] {
                  summary_ =
                      TestCaptureWorker(host, library, hosts, logPath, localAddress, done_, clock);
              });
              if (!failure)
                  return;
              try {
                  host.MessageBox(*failure);
              } catch (...) {
                  // The host itself failed; there is nobody left to tell.
              }
          }) {}
    ~TestCapture() { Stop(); }
    TestCapture(const TestCapture&) = delete;
    TestCapture& operator=(const TestCapture&) = delete;

    CaptureSummary Stop() {
        done_.store(true);
        if (thread_.joinable())
            thread_.join();
        return summary_;
    }

private:
    std::atomic<bool> done_{false};
    CaptureSummary summary_;
    std::thread thread_;
};

} // namespace

std::string RunHeader(int index, int count, const DeviceInfo& device, const char* test, int run) {
    return FormatText("[%d/%d] Device %d(%s): %s %d", index, count,
                      static_cast<int>(device.deviceId), FormatIpv4(device.ipAddress).c_str(), test,
                      run);
}

NetworkTestResult NetworkTestWorker(WorkerHost& outer, const CDeviceList& list,
                                    NetworkTestSetup setup) {
    SerializedHost host(outer);
    NetworkTestResult result;
    const TestOptions& options = setup.options;
    const Clock& clock = *setup.clock;
    host.SetCaption("Network Test");
    if (!options.allItems && !options.ping && !options.connection && !options.data) {
        host.MessageBox("Please select test items first!");
        result.ended = true;
        host.Finish();
        return result;
    }
    TestLog log(options.logFile);
    if (!log.Open()) {
        host.MessageBox("Cannot open the log file!");
        result.ended = true;
        host.Finish();
        return result;
    }
    std::optional<TestCapture> capture;
    if (options.packetCapture)
        capture.emplace(host, setup.captureLibrary, TestCaptureHosts(list, setup.selection),
                        options.logFile, setup.localAddress, clock);
    const auto stopCapture = [&] {
        if (capture) {
            host.EnableStop(false);
            result.capture = capture->Stop();
            capture.reset();
        }
    };

    const std::vector<TestDevice> devices = CollectDevices(list, setup.selection);
    if (devices.empty()) {
        host.MessageBox("Please select devices first!");
        stopCapture();
        result.ended = true;
        host.Finish();
        return result;
    }

    const std::string start = "Start networking test at " + LocalTimeNow();
    // A line is appended before it is shown as the status (see PingDevice).
    host.AppendOutputLine(start);
    host.SetStatusLine1(start);
    WriteTestLine(start, 0, 1, nullptr, &log);
    host.AppendOutputLine("");

    const TestPlan plan = BuildTestPlan(options);
    const RunContext context{host, log, clock, setup.localAddress};
    const int count = static_cast<int>(devices.size());
    const auto header = [&](int j, const DeviceInfo& device, const char* test, int k) {
        const std::string line = RunHeader(j, count, device, test, k);
        host.AppendOutputLine(line);
        WriteTestLine(line, 0, 1, &host, &log);
        host.AppendOutputLine("");
    };
    // What a run found, under its header in the output list (the log has its statistics).
    const auto finished = [&](DeviceTestSummary& summary, RunSummary run, const char* test, int k) {
        run.test = test;
        run.run = k;
        const std::vector<std::string> lines = RunResultLines(run);
        for (const std::string& line : lines)
            host.AppendOutputLine(line);
        if (!lines.empty())
            host.AppendOutputLine("");
        summary.runs.push_back(std::move(run));
    };

    for (int j = 1; j <= count; ++j) {
        if (host.StopRequested())
            break;
        const TestDevice& entry = devices[static_cast<std::size_t>(j - 1)];
        const DeviceInfo& device = entry.device;
        DeviceTestSummary summary{device.deviceId, FormatIpv4(device.ipAddress), {}};

        // A slave is not pinged (its address is not its own); its connection and data runs
        // still go through its main device.
        if (plan.pingRunCount > 0 && device.parentId == 0) {
            const std::unique_ptr<EchoSender> echo = setup.openEcho ? setup.openEcho() : nullptr;
            if (!echo) {
                host.MessageBox(WithMissingRight("Cannot get the ping handle!", HostRight::NetRaw));
                stopCapture();
                result.ended = true;
                host.Finish();
                return result;
            }
            for (int k = 1; k <= plan.pingRunCount; ++k) {
                header(j, device, "Ping Test", k);
                finished(summary,
                         RunTestPing(*echo, device.ipAddress,
                                     plan.pingRuns[static_cast<std::size_t>(k - 1)], context),
                         "Ping Test", k);
                if (host.StopRequested())
                    break;
            }
        }
        if (HasCommandSide(device)) {
            for (int k = 1; k <= plan.connectionRunCount; ++k) {
                header(j, device, "Connection Test", k);
                finished(summary,
                         RunConnectionTest(device, entry.target,
                                           plan.connectionRuns[static_cast<std::size_t>(k - 1)],
                                           context),
                         "Connection Test", k);
                if (host.StopRequested())
                    break;
            }
            for (int k = 1; k <= plan.dataRunCount; ++k) {
                header(j, device, "Data Test", k);
                finished(summary,
                         RunDataTest(device, entry.target,
                                     plan.dataRuns[static_cast<std::size_t>(k - 1)], context),
                         "Data Test", k);
                if (host.StopRequested())
                    break;
            }
        }
        result.devices.push_back(std::move(summary));
    }

    // A stopped test says so last in its log, so a log that ends short is not taken for a
    // complete one.
    if (host.StopRequested()) {
        const std::string stopped = "Networking test stopped at " + LocalTimeNow();
        WriteTestLine(stopped, 0, 0, nullptr, &log);
        host.AppendOutputLine(stopped);
    }
    stopCapture();
    // A verdict per tested device before the end line.
    for (const DeviceTestSummary& summary : result.devices)
        host.AppendOutputLine(DeviceVerdictLine(summary.deviceId, summary.address, summary.runs));
    if (!result.devices.empty())
        host.AppendOutputLine("");
    host.AppendOutputLine("End networking test at " + LocalTimeNow());
    host.AppendOutputLine("");
    host.Finish();
    return result;
}

} // namespace orvane
