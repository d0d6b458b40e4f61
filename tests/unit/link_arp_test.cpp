// ARP findings from captured frames, and loading the capture library.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "link/capture/arp_discovery.h"
#include "link/capture/arp_probe.h"
#include "link/capture/capture_library.h"
#include "link/host/capture_library_check.h"
#include "link/host/link_context.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The first three bytes of a terminal's hardware address. Frames whose sender does not have all
// three are no finding.
constexpr std::array<std::uint8_t, 3> kPrefix = {0x02, 0x4F, 0x56};

// An Ethernet frame carrying an ARP message from `mac` at `ip`.
Bytes ArpFrame(std::array<std::uint8_t, 6> mac, std::array<std::uint8_t, 4> ip, bool reply) {
    // 14 bytes of Ethernet header and 28 of ARP. Zero filling leaves the target hardware address,
    // bytes 32 to 37, empty.
    Bytes f(42, 0);
    std::fill(f.begin(), f.begin() + 6, 0xFF); // destination
    std::copy(mac.begin(), mac.end(), f.begin() + 6);
    f[12] = 0x08;
    f[13] = 0x06; // ARP
    // Hardware type 1 (Ethernet), protocol type 0x0800 (IPv4), address lengths 6 and 4, then the
    // operation: 1 for a request, 2 for a reply.
    const std::uint8_t arp[] = {0x00, 0x01, 0x08, 0x00,
                                6,    4,    0x00, static_cast<std::uint8_t>(reply ? 2 : 1)};
    std::copy(std::begin(arp), std::end(arp), f.begin() + 14);
    std::copy(mac.begin(), mac.end(), f.begin() + 22);
    std::copy(ip.begin(), ip.end(), f.begin() + 28);
    std::copy(ip.begin(), ip.end(), f.begin() + 38); // gratuitous: target = sender
    return f;
}

// The last three bytes of the hardware address become the low 24 bits of the device ID below a top
// byte of 0x20: 12 34 56 gives 0x20123456. The first of those three, here 0x12, is also the type
// hint.
TEST(ArpFindingTest, FramesFromTable) {
    const struct {
        const char* what;
        Bytes frame;
        bool found;
        std::uint32_t deviceId;
        std::uint8_t hint;
    } rows[] = {
        {"request from a terminal",
         ArpFrame({0x02, 0x4F, 0x56, 0x12, 0x34, 0x56}, {198, 18, 7, 9}, false), true, 0x20123456,
         0x12},
        {"reply counts too", ArpFrame({0x02, 0x4F, 0x56, 0x78, 0x00, 0x01}, {198, 18, 7, 9}, true),
         true, 0x20780001, 0x78},
        {"foreign prefix", ArpFrame({0x02, 0x4F, 0x57, 0x12, 0x34, 0x56}, {198, 18, 7, 9}, false),
         false, 0, 0},
        {"first prefix byte differs",
         ArpFrame({0x00, 0x4F, 0x56, 0x12, 0x34, 0x56}, {198, 18, 7, 9}, false), false, 0, 0},
        {"truncated before the sender address", Bytes(31, 0x02), false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto f = ArpFindingFromFrame(row.frame, kPrefix);
        ASSERT_EQ(f.has_value(), row.found);
        if (f) {
            EXPECT_EQ(f->deviceId, row.deviceId);
            EXPECT_EQ(f->typeHint, row.hint);
            const std::uint8_t expectedIp[4] = {198, 18, 7, 9};
            // Compares the bytes as they lie in memory, so the check holds on hosts of either byte
            // order.
            EXPECT_EQ(std::memcmp(&f->address, expectedIp, 4), 0) << "network byte order";
        }
    }
}

TEST(CaptureLibraryTest, LoadResults) {
    {
        CaptureLibrary lib;
        EXPECT_EQ(lib.Load({"liborvane-no-such-library.so"}), kCaptureLibraryMissing);
        EXPECT_FALSE(lib.IsLoaded());
    }
    {
        // A library that opens but has none of the functions.
        CaptureLibrary lib;
        // The C math library can be opened on a glibc system but exports no capture functions, so
        // loading gets past the opening and fails at the lookup.
        EXPECT_EQ(lib.Load({"libm.so.6"}), kCaptureFunctionMissing);
        EXPECT_FALSE(lib.IsLoaded());
    }
    {
        CaptureLibrary lib;
        // Without names the default ones are tried, so the capture library has to be installed
        // where this test runs.
        ASSERT_EQ(lib.Load(), 0);
        EXPECT_TRUE(lib.IsLoaded());
        EXPECT_EQ(lib.Load(), 0) << "loading again is a no-op";
        // One Unload is enough after two calls of Load: loads are not counted.
        lib.Unload();
        EXPECT_FALSE(lib.IsLoaded());
    }
}

// The check every command makes before it needs the library: one message, whatever failed, and
// nothing left loaded; none once the library loads.
TEST(CaptureLibraryTest, TheCheckBeforeACommandGivesOneMessageForAnyFailure) {
    const struct {
        const char* why;
        std::vector<std::string> names;
        const char* problem;
    } rows[] = {
        {"not installed", {"liborvane-no-such-library.so"}, "WinPCAP should be installed first!"},
        {"lacks the functions", {"libm.so.6"}, "WinPCAP should be installed first!"},
        {"installed", CaptureLibrary::DefaultNames(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        DestroyLinkContext(); // a freshly started program: nothing loaded
        // The check takes no arguments and works on the library in the shared link context, so the
        // names to try have to be set there first.
        GetLinkContext().captureLibrary.SetNames(row.names);
        EXPECT_EQ(CaptureLibraryProblem(), row.problem);
        // An empty message and a loaded library must go together.
        EXPECT_EQ(GetLinkContext().captureLibrary.IsLoaded(), *row.problem == '\0');
    }
    // Drops the shared context, so that later tests do not inherit the names or the loaded
    // library.
    DestroyLinkContext();
}

// The result -300 alone does not tell why no adapter was found. An empty error means that the list
// was read without a match; a text means that it could not be read. The preset "left over" shows
// that the call clears the string itself.
TEST(CaptureLibraryTest, AddressThatNoAdapterCarries) {
    CaptureLibrary lib;
    ASSERT_EQ(lib.Load(), 0);
    CaptureAdapter adapter;
    std::string error = "left over";
    // Only the adapter list is read; nothing is captured.
    EXPECT_EQ(FindCaptureAdapter(lib.Functions(), "198.19.255.254", adapter, error), -300);
    EXPECT_EQ(error, "") << "the list was read";
    EXPECT_EQ(FindCaptureAdapter(lib.Functions(), "not an address", adapter, error), -300);
    EXPECT_EQ(error, "");
}

TEST(CaptureLibraryTest, AnAdapterListThatCannotBeReadHandsOverTheLibrarysText) {
    // No library is loaded: the adapter list is the only function reached.
    CaptureFunctions fn;
    // Follows the contract of pcap_findalldevs: -1 for failure, with the reason in a buffer of
    // PCAP_ERRBUF_SIZE bytes.
    fn.findalldevs = [](pcap_if_t** list, char* error) {
        *list = nullptr;
        std::snprintf(error, PCAP_ERRBUF_SIZE, "socket: Operation not permitted");
        return -1;
    };
    CaptureAdapter adapter;
    std::string error;
    EXPECT_EQ(FindCaptureAdapter(fn, "198.18.0.1", adapter, error), -300);
    EXPECT_EQ(error, "socket: Operation not permitted");

    // Starts with one entry, so the final check proves that ArpWatch empties the list even when it
    // fails early.
    std::vector<ArpFinding> findings{ArpFinding{}};
    // Cleared so that the text checked below can only come from ArpWatch.
    error.clear();
    ArpCapture capture;
    EXPECT_EQ(ArpWatch(fn, "198.18.0.1", capture, findings, error), -300);
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(error, "socket: Operation not permitted");
    EXPECT_TRUE(findings.empty());
}

// The probe as tshark reads it (text2pcap makes the capture file): a broadcast ARP request from
// the adapter's address that asks for the address and claims none of its own.
TEST(ArpProbeTest, TsharkReadsTheFrameAsAProbe) {
    const auto frame = ArpProbeFrame({0x02, 0x4F, 0x56, 0x01, 0x02, 0x03}, inet_addr("198.18.3.2"));
    test::TempFolder folder;
    {
        // The inner scope closes the file, and so writes it out, before text2pcap opens it.
        std::ofstream dump(folder / "probe.txt");
        // text2pcap expects an offset at the start of a dump line; the whole frame follows on this
        // one line.
        dump << "0000";
        for (const std::uint8_t b : frame) {
            // Room for a space, two hex digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", b);
            dump << hex;
        }
        dump << "\n";
    }
    const std::string pcap = (folder / "probe.pcap").string();
    ASSERT_EQ(std::system(("text2pcap -q " + (folder / "probe.txt").string() + " " + pcap).c_str()),
              0);
    const std::string command =
        "tshark -r " + pcap +
        " -T fields -E separator=, -e eth.dst -e eth.src -e arp.opcode -e arp.src.hw_mac "
        "-e arp.src.proto_ipv4 -e arp.dst.hw_mac -e arp.dst.proto_ipv4 -e arp.isprobe 2>/dev/null";
    // A stream from popen has to be closed with pclose, which also waits for the process.
    std::unique_ptr<FILE, int (*)(FILE*)> tshark(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(tshark, nullptr);
    std::string fields;
    char buffer[512];
    // A line may come in several pieces, so they are joined before the comparison.
    while (std::fgets(buffer, sizeof buffer, tshark.get()) != nullptr)
        fields += buffer;
    // The sender's protocol address is all zeros, which makes the request a probe: other hosts
    // learn no address from it. The fields follow the order of the -e options, and the single line
    // shows that there is just one packet.
    EXPECT_EQ(fields, "ff:ff:ff:ff:ff:ff,02:4f:56:01:02:03,1,02:4f:56:01:02:03,0.0.0.0,"
                      "00:00:00:00:00:00,198.18.3.2,1\n");
}

} // namespace
} // namespace orvane
