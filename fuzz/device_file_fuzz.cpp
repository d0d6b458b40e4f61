// The device information file (".devinfo"): a loaded file saves to bytes that load again to
// the same list.

#include <algorithm>

#include "fuzz_support.h"
#include "registry/device_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    // The lists are large; one pair serves every input (a load replaces the whole list).
    static CDeviceList first;
    static CDeviceList second;
    const MemoryFile file(std::span(data, size));
    if (LoadDeviceFile(first, file.Path()) != kLinkOk)
        return 0;
    const auto saved = EncodeDeviceFile(first);
    FUZZ_CHECK(saved.size() <= std::max(size, kDeviceFileHeaderSize));
    const MemoryFile again(saved);
    FUZZ_CHECK(LoadDeviceFile(second, again.Path()) == kLinkOk);
    FUZZ_CHECK(EncodeDeviceFile(second) == saved);
    // A load counts every record of the file, also one marked free, which a save leaves out.
    FUZZ_CHECK(second.DeviceCount() <= first.DeviceCount());
    return 0;
}
