// The thread rules of workers, hosts and views: real workers run on a worker thread against a
// host and views whose every call is carried to a host thread of their own and waited for, as
// in the desktop program. What they show must be exactly what the recording host shows when
// the same worker runs on the caller's thread; every call must run on the host thread; a stop
// requested on the host thread must be seen by the worker at its next stop point.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/fd.h"
#include "discovery/apply_worker.h"
#include "discovery/list_management.h"
#include "link/tcp/command_codes.h"
#include "support/device_fixtures.h"
#include "support/fake_terminal.h"
#include "support/family_blocks.h"
#include "support/recording_views.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"
#include "support/threaded_host.h"

namespace orvane {
namespace {

using namespace test;
using Transcript = std::vector<std::string>;

// A worker with its own device list and scripted terminals, built afresh for every run.
using Scenario = std::function<void(WorkerHost&, ViewHooks&, CDeviceList&)>;
// Chooses the transcript line after which the host asks for a stop (none when it says no).
using StopRule = std::function<bool(const std::string&)>;

// The transcript with the loopback port numbers of the scripted terminals, which differ from
// run to run, as "port N".
Transcript WithoutPorts(Transcript lines) {
    for (std::string& line : lines) {
        const std::size_t at = line.find("port ");
        if (at == std::string::npos)
            continue;
        const std::size_t from = at + 5;
        std::size_t to = from;
        while (to < line.size() && std::isdigit(static_cast<unsigned char>(line[to])))
            ++to;
        line.replace(from, to - from, "N");
    }
    return lines;
}

Transcript RunOnCallersThread(const Scenario& scenario, const StopRule& stopAfter) {
    CDeviceList list;
    RecordingHost host;
    RecordingViews views(host, list);
    host.onRecord = [&](RecordingHost& h, const std::string& line) {
        if (stopAfter && stopAfter(line))
            h.RequestStop();
    };
    scenario(host, views, list);
    return WithoutPorts(host.Transcript());
}

struct ThreadedRun {
    Transcript transcript;
    int offHostThread = 0; // calls that ran elsewhere than on the host thread
};

ThreadedRun RunOnWorkerThread(const Scenario& scenario, const StopRule& stopAfter) {
    CDeviceList list;
    HostThread hostThread;
    RecordingHost inner;
    RecordingViews innerViews(inner, list);
    std::atomic<int> offHostThread{0};
    inner.onRecord = [&](RecordingHost& h, const std::string& line) {
        if (std::this_thread::get_id() != hostThread.Id())
            ++offHostThread;
        if (stopAfter && stopAfter(line))
            h.RequestStop(); // on the host thread, as the Stop button
    };
    ThreadedHost host(hostThread, inner);
    ThreadedViews views(hostThread, innerViews);
    std::thread worker([&] { scenario(host, views, list); });
    worker.join();

    ThreadedRun run;
    hostThread.Run([&] { run.transcript = WithoutPorts(inner.Transcript()); });
    run.offHostThread = offHostThread.load();
    return run;
}

// The real clock without its pauses (between unconnectable devices, after a connect).
class NoPauses : public Clock {
public:
    void Pause(std::chrono::milliseconds) const override {}
};

DeviceInfo Listed(std::uint32_t id, std::uint16_t port, std::int32_t type = 1) {
    DeviceInfo d = Device(id, type);
    d.ipAddress = inet_addr("127.0.0.1");
    d.port = port;
    d.dhcp = 1;
    d.serverMode = 1;
    d.serverPort = 7005;
    return d;
}

// A family-B terminal that serves block 80 and takes it back.
std::vector<Step> Block80ReadWrite() {
    return {ReadBytes(kRequestSize),
            SendBytes(Reply(kCmdReadBlock, 0, 0, SystemBlockBytes(kBlock80, BlockSettings{}))),
            ReadBytes(kRequestSize),
            SendBytes(Short(kCmdWriteBlock, 0, 0)),
            ReadBytes(RequestSize(12288)),
            SendBytes(Short(kCmdWriteBlock, 0, 0))};
}

// Apply to others: two terminals over TCP, one device type without blocks, one device that
// has left the list.
void ApplyToFour(WorkerHost& host, ViewHooks&, CDeviceList& list) {
    FakeTerminal two(Block80ReadWrite());
    FakeTerminal three(Block80ReadWrite());
    list.AddDevice(Listed(2, two.Port()));
    list.AddDevice(Listed(3, three.Port()));
    list.AddDevice(Listed(9, 1470, 9));
    DeviceSelection targets;
    targets.connectable = {{2, true, {}}, {3, true, {}}, {9, true, {}}};
    targets.unconnectable = {{6, true, {}}};
    NoPauses clock;
    ApplyEndpoint endpoint;
    endpoint.localAddress = "127.0.0.1";
    endpoint.udpLocalPort = 0;
    endpoint.clock = &clock;
    (void)ApplyWorker(host, list, Listed(1, 1470), {true, true, false}, targets, endpoint);
}

// Add by address: a family-B terminal that tells its identity and serves blocks 81 and 80.
void AddFamilyB(WorkerHost& host, ViewHooks& views, CDeviceList& list) {
    FakeTerminal fake(
        {ReadBytes(kRequestSize), SendBytes(Short(kCmdIdentity, 0, 4242, 1)),
         ReadBytes(kRequestSize),
         SendBytes(Reply(kCmdReadBlock, 0, 0,
                         InfoBlock81Bytes({2, 0x4f, 0x56, 0, 0, 1}, "3.2.1", "FP Reader 300"))),
         ReadBytes(kRequestSize),
         SendBytes(Reply(kCmdReadBlock, 0, 0, SystemBlockBytes(kBlock80, BlockSettings{})))});
    (void)AddDeviceWorker(host, views, list, "127.0.0.1", inet_addr("127.0.0.1"), fake.Port());
}

// Add by address where nothing listens: the failure's message box.
void AddNobody(WorkerHost& host, ViewHooks& views, CDeviceList& list) {
    std::uint16_t port = 0;
    {
        // A loopback port that was just free: nothing listens on it.
        const Fd probe(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ASSERT_EQ(::bind(probe.Get(), reinterpret_cast<sockaddr*>(&a), size), 0);
        ASSERT_EQ(::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&a), &size), 0);
        port = ntohs(a.sin_port);
    }
    (void)AddDeviceWorker(host, views, list, "127.0.0.1", inet_addr("127.0.0.1"), port);
}

// A worker of the test's own that reuses its text buffer at once and hands a row, then
// changes the device.
void ReusesItsBuffers(WorkerHost& host, ViewHooks& views, CDeviceList& list) {
    list.AddDevice(Listed(7, 1470));
    std::string buffer = "Reading the configuration of Device 7.";
    host.SetStatusLine1(buffer);
    buffer.assign(300, 'x'); // a longer text: the buffer is reallocated
    host.SetStatusLine2(buffer);
    buffer.assign("short");
    host.SetStatusLine3(buffer, kColourRed);
    buffer.clear();
    DeviceInfo& device = *list.FindDevice(7);
    device.status = DEVICE_CANNOT_READ_CONFIG;
    views.UpdateDeviceRow(device);
    device.status = 0;
    views.ShowDevice(7);
    views.RebuildList();
    host.MessageBox("Cannot open the UDP socket: -1");
    host.AppendOutputLine(std::string(64, 'o'));
    host.Finish();
}

class WorkerThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallTestLinkSettings(); }
};

TEST_F(WorkerThreadTest, EveryCallRunsOnTheHostThreadAndShowsWhatTheRecordingHostShows) {
    const struct {
        const char* name;
        Scenario scenario;
        std::size_t minimumLines; // guards against a run that shows nothing at all
    } rows[] = {
        {"apply to others", ApplyToFour, 11},
        {"add a device", AddFamilyB, 7},
        {"add a device nobody answers for", AddNobody, 6},
        {"a worker that reuses its buffers", ReusesItsBuffers, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Transcript expected = RunOnCallersThread(row.scenario, {});
        const ThreadedRun run = RunOnWorkerThread(row.scenario, {});
        EXPECT_EQ(run.transcript, expected);
        EXPECT_GE(run.transcript.size(), row.minimumLines);
        EXPECT_EQ(run.offHostThread, 0);
    }
}

TEST_F(WorkerThreadTest, TextsAndRowsArriveIntact) {
    const ThreadedRun run = RunOnWorkerThread(ReusesItsBuffers, {});
    EXPECT_EQ(run.transcript, (Transcript{
                                  "line1: Reading the configuration of Device 7.",
                                  "line2: " + std::string(300, 'x'),
                                  "line3 #ff0000: short",
                                  "UpdateDeviceRow 7 Cannot Read Config",
                                  "ShowDevice 7",
                                  "RebuildList",
                                  "message: Cannot open the UDP socket: -1",
                                  "output: " + std::string(64, 'o'),
                                  "finish",
                              }));
}

TEST_F(WorkerThreadTest, AStopRequestedOnTheHostThreadIsSeenAtTheNextStopPoint) {
    const StopRule afterFirstDevice = [](const std::string& line) {
        return line == "line2: Applied successfully to device 2";
    };
    const Transcript expected = RunOnCallersThread(ApplyToFour, afterFirstDevice);
    ASSERT_EQ(expected, (Transcript{
                            "marquee on",
                            "line1: Applying the configuration to device 2",
                            "line2: Applied successfully to device 2",
                            "marquee off",
                            "finish",
                        }));
    const ThreadedRun run = RunOnWorkerThread(ApplyToFour, afterFirstDevice);
    EXPECT_EQ(run.transcript, expected);
    EXPECT_EQ(run.offHostThread, 0);
}

} // namespace
} // namespace orvane
