#include "link/frame/cipher.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <openssl/evp.h>

namespace orvane {
namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// A cipher context set up once for one key and direction. Looking the cipher up and expanding
// the key cost more than the cipher itself on the short runs of a frame (a header block, a few
// KiB of payload), so a thread keeps its contexts and each run only puts the vector back.
struct KeyedContext {
    LinkKey key;
    bool encrypt = false;
    CipherCtx ctx;
};

// The calling thread's context for `key` in one direction, made on first use. Each thread has
// its own: a context is never shared between threads.
EVP_CIPHER_CTX* ContextFor(const LinkKey& key, bool encrypt) {
    // Two keys in two directions; a test's own keys take turns in the same slots.
    thread_local std::array<KeyedContext, 4> contexts;
    thread_local std::size_t nextSlot = 0;
    for (KeyedContext& c : contexts) {
        if (c.ctx && c.encrypt == encrypt && c.key.key == key.key && c.key.iv == key.iv)
            return c.ctx.get();
    }
    KeyedContext& slot = contexts[nextSlot];
    nextSlot = (nextSlot + 1) % contexts.size();
    slot.ctx.reset(EVP_CIPHER_CTX_new());
    if (!slot.ctx)
        throw std::bad_alloc();
    if (EVP_CipherInit_ex(slot.ctx.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data(),
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(slot.ctx.get(), 0) != 1) {
        slot.ctx.reset();
        throw std::runtime_error("AES-256-CBC failed");
    }
    slot.key = key;
    slot.encrypt = encrypt;
    return slot.ctx.get();
}

// One AES-256-CBC run without padding over whole blocks, from the key's own vector. `in` and
// `out` may be the same bytes. `lastBlock`, when given, is run as one more block after `in`
// (the zero-filled end of a payload), its result written right behind the rest.
void RunCbc(const LinkKey& key, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
            bool encrypt, const std::uint8_t* lastBlock = nullptr) {
    const std::size_t total = length + (lastBlock ? 16 : 0);
    if (total == 0)
        return;
    EVP_CIPHER_CTX* ctx = ContextFor(key, encrypt);
    int produced = 0;
    int lastBytes = 0;
    int finalBytes = 0;
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, key.iv.data(), encrypt ? 1 : 0) != 1 ||
        (length != 0 && EVP_CipherUpdate(ctx, out, &produced, in, static_cast<int>(length)) != 1) ||
        (lastBlock && EVP_CipherUpdate(ctx, out + length, &lastBytes, lastBlock, 16) != 1) ||
        EVP_CipherFinal_ex(ctx, out + total, &finalBytes) != 1 ||
        static_cast<std::size_t>(produced + lastBytes + finalBytes) != total)
        throw std::runtime_error("AES-256-CBC failed");
}

} // namespace

LinkKey DeriveLinkKey(const std::array<std::uint8_t, 32>& passphrase,
                      const std::array<std::uint8_t, 32>& filler) {
    std::uint8_t input[64];
    std::memcpy(input, passphrase.data(), 32);
    std::memcpy(input + 32, filler.data(), 32);
    LinkKey k;
    unsigned int digestLength = 0;
    if (EVP_Digest(input, sizeof input, k.key.data(), &digestLength, EVP_sha256(), nullptr) != 1 ||
        digestLength != 32)
        throw std::runtime_error("SHA-256 failed");
    for (std::size_t i = 0; i < 16; ++i)
        k.iv[i] = k.key[i] ^ passphrase[i];
    return k;
}

const LinkKeys& EnsureLinkKeys() {
    static std::once_flag once;
    static LinkKeys keys;
    std::call_once(once, [] {
        const LinkSettings& s = CurrentLinkSettings();
        keys.udp = DeriveLinkKey(s.udpPassphrase, s.keyFiller);
        keys.tcp = DeriveLinkKey(s.tcpPassphrase, s.keyFiller);
    });
    return keys;
}

std::size_t EncryptPayload(const LinkKey& key, std::span<const std::uint8_t> plain,
                           std::span<std::uint8_t> out) {
    const std::size_t padded = PaddedLength(plain.size());
    if (out.size() < padded)
        throw std::length_error("EncryptPayload: output too small");
    if (padded == 0)
        return 0;
    // One CBC run: the whole blocks straight from `plain`, then the last partial block filled
    // with zero bytes.
    const std::size_t whole = plain.size() / 16 * 16;
    if (whole == plain.size()) {
        RunCbc(key, plain.data(), whole, out.data(), true);
    } else {
        std::uint8_t last[16] = {};
        std::memcpy(last, plain.data() + whole, plain.size() - whole);
        RunCbc(key, plain.data(), whole, out.data(), true, last);
    }
    return padded;
}

void DecryptBlocks(const LinkKey& key, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out) {
    if (in.size() % 16 != 0 || out.size() < in.size())
        throw std::length_error("DecryptBlocks: not whole blocks");
    // EVP allows the output to be exactly the input, so in-place decryption needs no copy.
    RunCbc(key, in.data(), in.size(), out.data(), false);
}

} // namespace orvane
