#include "link/frame/cipher.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace orvane {
namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Runs AES-256-CBC without padding over whole blocks, from the key's own vector.
void RunCbc(const LinkKey& key, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
            bool encrypt) {
    if (length == 0)
        return;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::bad_alloc();
    int produced = 0;
    int finalBytes = 0;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.key.data(), key.iv.data(),
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out, &produced, in, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out + produced, &finalBytes) != 1 ||
        static_cast<std::size_t>(produced + finalBytes) != length)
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
    // One CBC run over the payload with its last partial block filled with zero bytes.
    std::vector<std::uint8_t> buffer(padded, 0);
    std::memcpy(buffer.data(), plain.data(), plain.size());
    RunCbc(key, buffer.data(), padded, out.data(), true);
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
