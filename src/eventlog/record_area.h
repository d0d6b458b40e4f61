#pragma once
// The memory the filter store keeps its records in: exactly the bytes asked for. A large area
// is mapped with all its pages made in one call; touching them one page fault at a time would
// cost more than the filtering itself on a big log. A small one comes from the heap.

#include <cstddef>
#include <cstdint>

namespace orvane {

class RecordArea {
public:
    RecordArea() = default;
    ~RecordArea() { Reset(); }
    RecordArea(const RecordArea&) = delete;
    RecordArea& operator=(const RecordArea&) = delete;

    // Replaces the area with one of `bytes` bytes (none for 0). False when there is no memory
    // for it; the area is then empty.
    [[nodiscard]] bool Allocate(std::size_t bytes);
    void Reset();

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return bytes_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
};

} // namespace orvane
