// Frames and link cipher, checked against the openssl command and against header bytes laid
// out by hand in the tests.

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "link/frame/cipher.h"
#include "link/frame/frame.h"
#include "link/frame/link_settings.h"
#include "support/openssl_tool.h"

namespace orvane {
namespace {

using test::Hex;
using Bytes = std::vector<std::uint8_t>;

// A known settings file; the same text the settings tests parse.
constexpr const char* kSettingsText = "udp_passphrase = Udp-pass-phrase/for~unit#test01\n"
                                      "tcp_passphrase = Tcp-pass-phrase/for~unit#test02\n"
                                      "key_filler = "
                                      "000102030405060708090a0b0c0d0e0f"
                                      "f0e1d2c3b4a5968778695a4b3c2d1e0f\n"
                                      "vendor_prefix = 02:4f:56\n";

LinkSettings TestSettings() {
    std::string error;
    auto s = ParseLinkSettings(kSettingsText, "test.conf", error);
    EXPECT_TRUE(s.has_value()) << error;
    return *s;
}

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InstallLinkSettings(TestSettings())); }
};

Bytes Concat(const std::array<std::uint8_t, 32>& a, const std::array<std::uint8_t, 32>& b) {
    Bytes v(a.begin(), a.end());
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

TEST_F(FrameTest, KeysMatchOpensslDigestAndVectorIsDigestXorPassphrase) {
    const LinkSettings s = TestSettings();
    const LinkKeys& keys = EnsureLinkKeys();
    const struct {
        const char* name;
        const std::array<std::uint8_t, 32>& phrase;
        const LinkKey& key;
    } rows[] = {{"udp", s.udpPassphrase, keys.udp}, {"tcp", s.tcpPassphrase, keys.tcp}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The pass phrase buffer ends with its NUL, which enters the digest.
        EXPECT_EQ(row.phrase[31], 0);
        const Bytes digest = test::OpensslSha256(Concat(row.phrase, s.keyFiller));
        ASSERT_EQ(digest.size(), 32u);
        EXPECT_EQ(Hex(row.key.key), Hex(digest));
        Bytes iv(16);
        for (int i = 0; i < 16; ++i)
            iv[i] = digest[i] ^ row.phrase[i];
        EXPECT_EQ(Hex(row.key.iv), Hex(iv));
    }
    EXPECT_NE(Hex(keys.udp.key), Hex(keys.tcp.key));
    // Settings cannot change once the keys are in use.
    EXPECT_FALSE(InstallLinkSettings(s));
}

// The plain header of a request, laid out by hand from the documented offsets.
Bytes HandHeader(std::uint32_t chunkLength) {
    Bytes h(32, 0);
    const std::uint8_t fixed[] = {
        0x7B, 0x7B, 0x3C, 0x3C, // start code
        0x78, 0x56, 0x34, 0x12, // deviceId 0x12345678
        0x01,                   // flags
        0x05, 0x01,             // sequence 0x0105 at offset 9
        0x00,                   // reserved
        0x02, 0x00,             // chunkIndex 2
        0x03, 0x00,             // chunkCount 3
    };
    std::copy(std::begin(fixed), std::end(fixed), h.begin());
    h[16] = static_cast<std::uint8_t>(chunkLength);
    h[17] = static_cast<std::uint8_t>(chunkLength >> 8);
    h[20] = 0xA2; // command 0x04A2
    h[21] = 0x04;
    h[22] = 0x07; // param 7
    h[24] = 0x44; // value 0x11223344
    h[25] = 0x33;
    h[26] = 0x22;
    h[27] = 0x11;
    return h;
}

FrameHeader HandFields() {
    FrameHeader f;
    f.deviceId = 0x12345678;
    f.sequence = 0x0105;
    f.chunkIndex = 2;
    f.chunkCount = 3;
    f.command = 0x04A2;
    f.param = 7;
    f.value = 0x11223344;
    return f;
}

TEST_F(FrameTest, SealedRequestWithoutPayloadIsFortyBytesMatchingOpenssl) {
    const LinkKey& key = EnsureLinkKeys().udp;
    const Bytes frame = SealFrame(HandFields(), {}, key);
    ASSERT_EQ(frame.size(), 40u);

    const Bytes plain = HandHeader(0);
    // Bytes 0..15 travel in clear and unchanged.
    EXPECT_EQ(Hex(frame.data(), 16), Hex(plain.data(), 16));
    // Bytes 16..31 are one AES-256-CBC block from the key's own vector.
    const Bytes block =
        test::OpensslAesCbc(Hex(key.key), Hex(key.iv), Bytes(plain.begin() + 16, plain.end()));
    EXPECT_EQ(Hex(frame.data() + 16, 16), Hex(block));
    // The trailer follows the header directly: checksum of the plain header, then ">>}}".
    const std::uint32_t sum = std::accumulate(plain.begin(), plain.end(), 0u);
    const std::uint8_t trailer[8] = {static_cast<std::uint8_t>(sum),
                                     static_cast<std::uint8_t>(sum >> 8),
                                     static_cast<std::uint8_t>(sum >> 16),
                                     static_cast<std::uint8_t>(sum >> 24),
                                     0x3E,
                                     0x3E,
                                     0x7D,
                                     0x7D};
    EXPECT_EQ(Hex(frame.data() + 32, 8), Hex(trailer, 8));

    // Sealing again gives the same bytes: nothing chains between calls.
    EXPECT_EQ(Hex(SealFrame(HandFields(), {}, key)), Hex(frame));
}

TEST_F(FrameTest, PayloadIsZeroPaddedToWholeBlocksAndChecksumCountsPlainBytes) {
    const LinkKey& key = EnsureLinkKeys().tcp;
    for (std::size_t length : {16u, 17u}) {
        SCOPED_TRACE(length);
        Bytes payload(length);
        for (std::size_t i = 0; i < length; ++i)
            payload[i] = static_cast<std::uint8_t>(0xA0 + i);
        const Bytes frame = SealFrame(HandFields(), payload, key);
        const std::size_t padded = (length + 15) / 16 * 16;
        ASSERT_EQ(frame.size(), 32 + padded + 8);

        Bytes paddedPlain = payload;
        paddedPlain.resize(padded, 0);
        const Bytes cipher = test::OpensslAesCbc(Hex(key.key), Hex(key.iv), paddedPlain);
        EXPECT_EQ(Hex(frame.data() + 32, padded), Hex(cipher));

        const Bytes plainHeader = HandHeader(static_cast<std::uint32_t>(length));
        const std::uint32_t sum = std::accumulate(plainHeader.begin(), plainHeader.end(), 0u) +
                                  std::accumulate(payload.begin(), payload.end(), 0u);
        const auto trailer =
            FrameTrailer::Decode(std::span<const std::uint8_t, 8>(frame.data() + 32 + padded, 8));
        EXPECT_EQ(trailer.checksum, sum);
        EXPECT_TRUE(trailer.HasEndCode());

        // Opening: the header block decrypts to the plain header; the payload decrypts with
        // openssl to the padded plain bytes.
        Bytes opened(frame.begin(), frame.begin() + 32);
        const FrameHeader h = OpenHeader(std::span<std::uint8_t, 32>(opened.data(), 32), key);
        EXPECT_EQ(Hex(opened), Hex(plainHeader));
        EXPECT_EQ(h.chunkLength, length);
        Bytes ours(padded);
        DecryptBlocks(key, std::span<const std::uint8_t>(frame.data() + 32, padded), ours);
        EXPECT_EQ(Hex(ours), Hex(paddedPlain));
        EXPECT_EQ(
            Hex(test::OpensslAesCbc(Hex(key.key), Hex(key.iv),
                                    Bytes(frame.begin() + 32, frame.begin() + 32 + padded), true)),
            Hex(paddedPlain));
    }
}

TEST_F(FrameTest, ClearHeaderIsReadAsIs) {
    Bytes header = HandHeader(5);
    header[8] = 0; // flags bit 0 clear: nothing encrypted
    const Bytes before = header;
    const FrameHeader h =
        OpenHeader(std::span<std::uint8_t, 32>(header.data(), 32), EnsureLinkKeys().tcp);
    EXPECT_EQ(header, before);
    EXPECT_EQ(h.chunkLength, 5u);
    EXPECT_EQ(h.command, 0x04A2);
    EXPECT_EQ(h.sequence, 0x0105);
    EXPECT_EQ(h.value, 0x11223344u);
}

TEST(ByteSumTest, WrapsModulo2To32) {
    // 16843010 bytes of 0xFF sum to 0xFFFFFFFF + 0xFF + 0xFF - ... : past 2^32 it wraps.
    const std::size_t n = 16843010; // n * 255 = 4294967550 = 2^32 + 254
    const Bytes ff(n, 0xFF);
    EXPECT_EQ(ByteSum(ff), 254u);
    EXPECT_EQ(ByteSum({}), 0u);
}

TEST(ByteSumTest, EqualsAPlainSumAtEveryLengthAndAlignment) {
    // Runs of 0xFF fill the sum's lanes to their limit; the lengths and starting offsets
    // around whole words and around the point where the lanes are folded.
    Bytes data(4200);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 1500) % 2 == 0 ? 0xFF : static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t length :
         {0u, 1u, 7u, 8u, 9u, 15u, 16u, 1023u, 1024u, 1025u, 1031u, 1032u, 2051u, 4096u, 4192u}) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const auto bytes = std::span<const std::uint8_t>(data).subspan(offset, length);
            const std::uint32_t plain = std::accumulate(bytes.begin(), bytes.end(), 0u);
            EXPECT_EQ(ByteSum(bytes), plain) << length << " bytes from " << offset;
        }
    }
}

TEST_F(FrameTest, CipherRunsKeepKeysDirectionsAndThreadsApart) {
    // More keys than a thread keeps contexts for, each used in both directions in turn, on
    // this thread and on four threads at once: every run gives the bytes openssl gives for its
    // key alone, from the key's own vector, whatever ran before it.
    std::vector<LinkKey> keys = {EnsureLinkKeys().udp, EnsureLinkKeys().tcp};
    for (char c : {'a', 'b', 'c', 'd'}) {
        std::array<std::uint8_t, 32> phrase{};
        phrase.fill(static_cast<std::uint8_t>(c));
        phrase[31] = 0;
        keys.push_back(DeriveLinkKey(phrase, TestSettings().keyFiller));
    }
    Bytes plain(4101); // whole blocks and a short last one
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i * 13 + 5);
    Bytes padded = plain;
    padded.resize(PaddedLength(plain.size()), 0);
    std::vector<Bytes> expected;
    for (const LinkKey& k : keys)
        expected.push_back(test::OpensslAesCbc(Hex(k.key), Hex(k.iv), padded));

    const auto mismatches = [&](int rounds) {
        int bad = 0;
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                Bytes sealed(padded.size());
                EncryptPayload(keys[i], plain, sealed);
                Bytes opened(padded.size());
                DecryptBlocks(keys[i], sealed, opened);
                bad += (sealed != expected[i]) + (opened != padded);
            }
        }
        return bad;
    };
    EXPECT_EQ(mismatches(2), 0);
    std::atomic<int> bad{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // All four start together, so that their runs overlap.
            ++ready;
            while (ready.load() < 4)
                std::this_thread::yield();
            bad += mismatches(200);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(DiscoveryFrameTest, SearchRequestLayout) {
    const auto frame = BuildDiscoveryFrame(kCmdDiscoverySearch, 0, 1, 0);
    Bytes expected(1024, 0);
    const std::uint8_t head[] = {0x7B, 0x7B, 0x3C, 0x3C};
    std::copy(std::begin(head), std::end(head), expected.begin());
    expected[18] = 1;    // search marker
    expected[26] = 0x00; // command 0x1000
    expected[27] = 0x10;
    EXPECT_EQ(Hex(frame), Hex(expected));

    const std::uint8_t payload[3] = {9, 8, 7};
    const auto read = BuildDiscoveryFrame(kCmdDiscoveryReadConfig, 0xA1B2C3D4, 0, 4, payload);
    EXPECT_EQ(Hex(read.data() + 8, 4), "d4c3b2a1");
    EXPECT_EQ(Hex(read.data() + 20, 4), "03000000");
    EXPECT_EQ(Hex(read.data() + 26, 2), "0110");
    EXPECT_EQ(Hex(read.data() + 32, 4), "04000000");
    EXPECT_EQ(Hex(read.data() + 36, 4), "09080700");
}

TEST(DiscoveryFrameTest, ParseAcceptsOnlyWellFormedReplies) {
    auto make = [](std::uint32_t length, std::size_t datagramSize, bool goodStart) {
        Bytes d(datagramSize, 0);
        if (d.size() >= 4 && goodStart)
            std::copy(kStartCode.begin(), kStartCode.end(), d.begin());
        if (d.size() >= 24) {
            d[20] = static_cast<std::uint8_t>(length);
            d[21] = static_cast<std::uint8_t>(length >> 8);
        }
        if (d.size() >= 28) {
            d[26] = 0x00;
            d[27] = 0x10;
        }
        if (d.size() > 36)
            d[36] = 0xEE;
        return d;
    };
    const struct {
        const char* what;
        Bytes datagram;
        bool accepted;
    } rows[] = {
        {"full reply, length 988", make(988, 1024, true), true},
        {"length 0", make(0, 36, true), true},
        {"exactly 36 + length", make(32, 68, true), true},
        {"bad start code", make(32, 1024, false), false},
        {"length 989", make(989, 1024, true), false},
        {"length far too large", make(0xFFFF, 1024, true), false},
        {"shorter than 36 + length", make(32, 67, true), false},
        {"shorter than a header", make(0, 20, true), false},
        {"empty", Bytes{}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        IPPacket packet;
        packet.payload.fill(0x55);
        const bool ok = ParseDiscoveryFrame(row.datagram, packet);
        EXPECT_EQ(ok, row.accepted);
        if (ok) {
            EXPECT_EQ(packet.header.command, 0x1000);
            if (packet.header.length > 0) {
                EXPECT_EQ(packet.payload[0], 0xEE);
            }
            // Nothing past the payload is copied.
            EXPECT_EQ(packet.payload[packet.header.length], 0x55);
        }
    }
}

TEST(DiscoveryFrameTest, ParseKeepsOnlyThreeFlagBits) {
    Bytes d(1024, 0);
    std::copy(kStartCode.begin(), kStartCode.end(), d.begin());
    d[12] = 0xFF;
    IPPacket packet;
    ASSERT_TRUE(ParseDiscoveryFrame(d, packet));
    EXPECT_EQ(packet.header.flags, 0x07);
}

} // namespace
} // namespace orvane
