#pragma once
// The fixture of the TCP command tests: the bed fixture (the test thread in its PC namespace),
// connections to the simulated terminals' command ports, and the check that the
// simulators wrote no sanitizer or crash report to their logs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bed_test.h"
#include "link/frame/cipher.h"
#include "link/frame/frame.h"
#include "link/tcp/tcp_link.h"
#include "support/wire_frames.h"

namespace orvane::test {

inline constexpr const char* kPcAddress = "198.18.0.1";
inline constexpr std::uint16_t kCommandPort = 1470;

// The request frames that a client sent on one captured connection, one after another.
inline std::vector<DecodedRequest> FramesOf(const Bytes& stream) {
    std::vector<DecodedRequest> frames;
    std::size_t at = 0;
    while (at + kFrameHeaderSize + kFrameTrailerSize <= stream.size()) {
        const Bytes block(stream.begin() + at + 16, stream.begin() + at + 32);
        const std::uint32_t length = Get32(Cbc(EnsureLinkKeys().tcp, block, true), 0);
        if (at + 32 + PaddedLength(length) + 8 > stream.size()) {
            ADD_FAILURE() << "frame at " << at << " runs past the stream";
            break;
        }
        frames.push_back(DecodeRequest(stream, at, EnsureLinkKeys().tcp));
        at += frames.back().frameSize;
    }
    EXPECT_EQ(at, stream.size()) << "bytes after the last whole frame";
    return frames;
}

class TcpBedTest : public BedTest {
protected:
    void TearDown() override {
        if (bed_)
            ExpectCleanSimulatorLogs();
        BedTest::TearDown();
    }

    // A connection from the PC side to a terminal's command port; the frames carry `deviceId`.
    TcpLink Connect(const std::string& address, std::uint32_t deviceId) {
        TcpLink link;
        const int r = TcpConnect(link, address, kPcAddress, kCommandPort);
        EXPECT_EQ(r, 0) << "connect to " << address;
        link.deviceId = deviceId;
        return link;
    }

    // A capture of the PC's port on the bridge, command port traffic only.
    using BedTest::CapturePc;
    std::unique_ptr<Capture> CapturePc() { return CapturePc("tcp port 1470"); }

    // No simulator of the bed died or reported a sanitizer finding while the test ran.
    void ExpectCleanSimulatorLogs() {
        const std::string dir = bed_->Dir();
        std::ifstream pids(dir + "/pids");
        for (std::string pid; std::getline(pids, pid);) {
            std::ifstream cmdline("/proc/" + pid + "/cmdline");
            std::string command;
            std::getline(cmdline, command);
            EXPECT_NE(command.find("orvane-sim"), std::string::npos)
                << "simulator " << pid << " ended";
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sim-", 0) != 0)
                continue;
            const std::string text = ReadFile(entry.path().string());
            for (const char* mark :
                 {"Sanitizer", "runtime error", "terminate called", "Segmentation"})
                EXPECT_EQ(text.find(mark), std::string::npos) << name << ":\n" << text;
        }
    }
};

} // namespace orvane::test
