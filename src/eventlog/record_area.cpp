#include "eventlog/record_area.h"

#include <cstdlib>

#include <sys/mman.h>

namespace orvane {
namespace {

// From this size on an area is mapped (the heap would map it too, but page by page).
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

} // namespace

bool RecordArea::Allocate(std::size_t bytes) {
    Reset();
    if (bytes == 0)
        return true;
    if (bytes >= kMapFrom) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            return false;
        data_ = static_cast<std::uint8_t*>(p);
        mapped_ = true;
    } else {
        data_ = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (!data_)
            return false;
    }
    bytes_ = bytes;
    return true;
}

void RecordArea::Reset() {
    if (data_ && mapped_)
        ::munmap(data_, bytes_);
    else
        std::free(data_);
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = false;
}

} // namespace orvane
