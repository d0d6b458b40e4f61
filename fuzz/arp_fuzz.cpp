// Captured ARP frames: each frame of the input (a u16 capture length, then the bytes) is read
// as the ARP watch reads what the capture library hands over.

#include <cstring>

#include "fuzz_support.h"
#include "link/capture/arp_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    constexpr std::array<std::uint8_t, 3> kPrefix = {0x02, 0x4F, 0x56};
    Reader in(std::span(data, size));
    std::size_t findings = 0;
    while (!in.Empty()) {
        const auto frame = in.Bytes(in.U16() % 1600);
        const auto finding = ArpFindingFromFrame(frame, kPrefix);
        if (!finding)
            continue;
        ++findings;
        FUZZ_CHECK(frame.size() >= 32);
        FUZZ_CHECK(std::memcmp(frame.data() + 22, kPrefix.data(), kPrefix.size()) == 0);
        FUZZ_CHECK(finding->deviceId >= 0x20000000u && finding->deviceId <= 0x20FFFFFFu);
        FUZZ_CHECK(finding->typeHint == frame[25]);
        FUZZ_CHECK(std::memcmp(&finding->address, frame.data() + 28, 4) == 0);
    }
    FUZZ_CHECK(findings <= size / 32);
    return 0;
}
