// Sealing and opening a 928-byte (one UDP chunk) and a 2048-byte (one TCP chunk) payload,
// next to raw AES-256-CBC over the same bytes, so the cost of the framing shows.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "link/frame/cipher.h"
#include "link/frame/frame.h"
#include "link/frame/link_settings.h"

namespace {

using namespace orvane;

// The key is made once, on the first call, and shared by all three benchmarks; if the settings
// fail to load, the exception leaves it unset and the next call tries again.
const LinkKey& Key() {
    static const LinkKey key = [] {
        std::string error;
        if (!InitLinkSettings("", error))
            throw std::runtime_error(error);
        return EnsureLinkKeys().tcp;
    }();
    return key;
}

void BM_SealFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    // Sized once before the loop, so each pass seals into the same buffer instead of returning a
    // new vector.
    std::vector<std::uint8_t> out(SealedFrameSize(payload.size()));
    FrameHeader h;
    h.deviceId = 1;
    h.command = 49;
    for (auto _ : state) {
        SealFrame(h, payload, Key(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts payload bytes only, without header, padding or trailer, so the framing shows as lower
    // throughput than raw AES.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    FrameHeader h;
    h.deviceId = 1;
    h.command = 49;
    const auto frame = SealFrame(h, payload, Key());
    std::vector<std::uint8_t> work(frame.size());
    std::vector<std::uint8_t> plain(PaddedLength(payload.size()));
    for (auto _ : state) {
        // The header is opened through a writable view of this buffer, so each pass starts from
        // the sealed bytes again. The copy is part of the measured time.
        work = frame;
        auto header = std::span<std::uint8_t, kFrameHeaderSize>(work.data(), kFrameHeaderSize);
        const FrameHeader opened = OpenHeader(header, Key());
        const std::size_t padded = PaddedLength(opened.chunkLength);
        // The blocks follow the 32-byte header, and the 8-byte trailer follows the blocks.
        DecryptBlocks(Key(), std::span<const std::uint8_t>(work.data() + 32, padded), plain);
        const auto trailer =
            FrameTrailer::Decode(std::span<const std::uint8_t, 8>(work.data() + 32 + padded, 8));
        // The checksum needs the opened header and the decrypted chunk, so it comes last; first()
        // leaves out the padding.
        const bool ok =
            trailer.HasEndCode() &&
            trailer.checksum == FrameChecksum(header, std::span(plain).first(opened.chunkLength));
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawAesCbc(benchmark::State& state) {
    // Rounded up to whole blocks, because cipher padding is turned off below and a partial block
    // would make the final call fail.
    const std::vector<std::uint8_t> payload(PaddedLength(static_cast<std::size_t>(state.range(0))),
                                            0x5A);
    std::vector<std::uint8_t> out(payload.size());
    const LinkKey& key = Key();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    for (auto _ : state) {
        int n = 0;
        int f = 0;
        // Starting again from the IV makes each pass a separate message, at the cost of one key
        // setup per pass.
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data());
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, payload.data(),
                          static_cast<int>(payload.size()));
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Both sizes are whole 16-byte AES blocks: 58 and 128.
BENCHMARK(BM_SealFrame)->Arg(928)->Arg(2048);
BENCHMARK(BM_OpenFrame)->Arg(928)->Arg(2048);
BENCHMARK(BM_RawAesCbc)->Arg(928)->Arg(2048);

} // namespace

BENCHMARK_MAIN();
