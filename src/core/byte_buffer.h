#pragma once
// A zero-filled byte buffer whose allocation may fail without throwing, for buffers sized by
// a count that a peer announced. Large buffers come from calloc, so pages that are never
// written are never touched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace orvane {

class ByteBuffer {
public:
    ByteBuffer() = default;

    // Replaces the contents with `size` zero bytes. Returns false, leaving the buffer empty,
    // when the memory cannot be had.
    [[nodiscard]] bool Allocate(std::size_t size) {
        bytes_.reset();
        size_ = 0;
        if (size == 0)
            return true;
        bytes_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
        if (!bytes_)
            return false;
        size_ = size;
        return true;
    }

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<std::uint8_t> Span() { return {bytes_.get(), size_}; }
    std::span<const std::uint8_t> Span() const { return {bytes_.get(), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};

} // namespace orvane
