#pragma once
// Shared pieces of the fuzz targets: a reader that takes the input from the front, a clock of
// virtual time whose readiness waits a scripted peer answers, the link settings every target
// installs, and a file in memory for the loaders that take a path.
//
// The peers read "scripts": a sequence of items, each a kind byte and its fields, so that the
// fuzzer can shape whole sealed frames (sealed here with the right key and checksum, or spoilt
// on purpose) as well as raw bytes. fuzz/make_corpus.cpp writes the same format.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/clock.h"
#include "core/fd.h"
#include "core/result_codes.h"
#include "link/frame/cipher.h"
#include "link/frame/frame.h"
#include "link/frame/link_settings.h"

namespace orvane::fuzz {

// Stops the target with a message when a checked property does not hold; libFuzzer keeps the
// input as a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Takes values from the front of the input, little-endian; past the end every value is zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    bool Empty() const { return pos_ >= data_.size(); }
    std::size_t Left() const { return data_.size() - pos_; }
    std::uint8_t U8() { return Empty() ? 0 : data_[pos_++]; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
    std::uint32_t U32() { return U16() | static_cast<std::uint32_t>(U16()) << 16; }
    // Up to `count` bytes (fewer when the input ends).
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const std::size_t n = std::min(count, Left());
        const auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    std::span<const std::uint8_t> Rest() { return Bytes(Left()); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// Fixed link settings, installed once per process before any key is used.
inline void InstallFuzzLinkSettings() {
    static const bool installed = [] {
        std::string error;
        const auto settings = ParseLinkSettings("udp_passphrase = Fuzz-udp-pass-phrase/0001-abcde\n"
                                                "tcp_passphrase = Fuzz-tcp-pass-phrase/0002-fghij\n"
                                                "key_filler = 00112233445566778899aabbccddeeff"
                                                "ffeeddccbbaa99887766554433221100\n"
                                                "vendor_prefix = 02:4f:56\n",
                                                "fuzz.conf", error);
        if (!settings)
            std::fprintf(stderr, "%s\n", error.c_str());
        return settings && InstallLinkSettings(*settings);
    }();
    if (!installed)
        std::abort();
}

// The scripted side of a readiness wait: asked by the clock before a wait is timed out.
class Peer {
public:
    virtual ~Peer() = default;
    virtual bool Ready(int fd, short events) = 0;
};

// Virtual time: a wait the peer does not answer ends at once and adds its whole time-out (at
// least a millisecond, so every polling loop moves on); a pause adds its duration.
class FeedClock : public Clock {
public:
    explicit FeedClock(Peer& peer) : peer_(peer) {}

    TimePoint Now() const override { return TimePoint(elapsed_); }
    void Pause(std::chrono::milliseconds d) const override {
        elapsed_ += std::max(d, std::chrono::milliseconds(0));
    }
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        if (peer_.Ready(fd, events))
            return true;
        elapsed_ += std::max(timeout, std::chrono::milliseconds(1));
        return false;
    }
    std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_);
    }

private:
    Peer& peer_;
    mutable TimePoint::duration elapsed_{};
};

// A sealed frame from script fields, as a terminal seals its replies: header fields (extra
// included), then the payload. `spoil` bit 0 breaks the checksum, bit 1 the end code, bit 2
// announces a chunk length other than the payload's, bit 3 sends the frame in clear (flags 0).
inline std::vector<std::uint8_t> ScriptedSealedFrame(Reader& in, const LinkKey& key,
                                                     std::size_t payloadMax) {
    FrameHeader fields;
    fields.deviceId = in.U32();
    fields.sequence = in.U16();
    fields.chunkIndex = in.U16();
    fields.chunkCount = in.U16();
    fields.command = in.U16();
    fields.param = in.U16();
    fields.value = in.U32();
    fields.extra = in.U32();
    const std::uint8_t spoil = in.U8();
    const std::uint32_t announced = in.U32();
    const auto payload = in.Bytes(std::min<std::size_t>(in.U16(), payloadMax));
    fields.chunkLength = (spoil & 4) != 0 ? announced : static_cast<std::uint32_t>(payload.size());
    const bool clear = (spoil & 8) != 0;
    fields.flags = clear ? 0 : kFlagEncrypted;
    // A frame in clear carries its payload unpadded.
    const std::size_t carried = clear ? payload.size() : PaddedLength(payload.size());
    std::vector<std::uint8_t> out(kFrameHeaderSize + carried + kFrameTrailerSize);
    const auto header = std::span(out).first<kFrameHeaderSize>();
    fields.Encode(header);
    FrameTrailer trailer;
    trailer.checksum = FrameChecksum(header, payload);
    if (clear) {
        std::copy(payload.begin(), payload.end(), out.begin() + kFrameHeaderSize);
    } else {
        const auto block = header.subspan<kFrameClearBytes, 16>();
        EncryptPayload(key, std::span<const std::uint8_t>(block.data(), block.size()), block);
        EncryptPayload(key, payload, std::span(out).subspan(kFrameHeaderSize));
    }
    if ((spoil & 1) != 0)
        trailer.checksum ^= 1;
    if ((spoil & 2) != 0)
        trailer.endCode[3] ^= 1;
    trailer.Encode(std::span(out).subspan(kFrameHeaderSize + carried).first<kFrameTrailerSize>());
    return out;
}

// A file in memory with the given bytes, reachable by a path for the loaders.
class MemoryFile {
public:
    explicit MemoryFile(std::span<const std::uint8_t> bytes)
        : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (!fd_.Valid())
            std::abort();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_.Get(), bytes.data() + done, bytes.size() - done);
            if (n <= 0 && errno != EINTR)
                std::abort();
            if (n > 0)
                done += static_cast<std::size_t>(n);
        }
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_.Get()); }

private:
    Fd fd_;
};

} // namespace orvane::fuzz
