// The TCP command set over the real link code: short replies (with the start-code hunt),
// chunked replies, the identity reply, configuration blocks, the access-control parts, event
// counts, log caches, event batches and whole logs, images, template dumps, trace results and
// the two-step writes. The first input byte chooses the command; a scripted terminal answers.

#include <vector>

#include "link/records/device_family.h"
#include "link/tcp/device_commands.h"
#include "link/tcp/fingerprint_commands.h"
#include "link/tcp/log_commands.h"
#include "stream_peer.h"

namespace orvane::fuzz {
namespace {

// Sizes for the buffer of commands 3 and 4. A parameter byte is taken modulo 8, so 11 picks index
// 3 and gives 12288 bytes.
constexpr std::array<std::size_t, 8> kBlockSizes = {204, 168, 236, 12288, 15952, 136, 144, 64};

// Runs one command and checks what must hold when it reports success; a failure is a normal
// outcome for scripted input. `in` holds the command's parameters only, while the replies come
// through the link from the peer. Fed() counts bytes put into the socket, read by the link or not,
// so it is an upper bound for what a reply can have brought.
void RunCommand(std::uint8_t command, Reader& in, TcpLink& link, const StreamPeer& peer) {
    switch (command) {
    case 0: {
        // 7 and 8 are marks: after a status error both must still be there, so a refused reply may
        // not write into the caller's identity.
        Identity identity{7, 8};
        if (ReadIdentity(link, identity) == kErrStatus)
            FUZZ_CHECK(identity.deviceId == 7 && identity.deviceType == 8);
        break;
    }
    case 1:
        static_cast<void>(CheckStatus(link));
        break;
    case 2: {
        // The room can be anything from 0 to 65535 bytes, so a reply larger than its destination
        // is tried too.
        std::vector<std::uint8_t> destination(in.U16());
        std::uint32_t length = 0;
        if (ReadConfigBlock(link, in.U16(), destination, length) == kLinkOk) {
            FUZZ_CHECK(length <= destination.size());
            FUZZ_CHECK(length <= peer.Fed());
        }
        break;
    }
    case 3: {
        // This read reports no length: success means that the whole destination was filled, so the
        // peer must have fed at least that many bytes.
        std::vector<std::uint8_t> destination(kBlockSizes[in.U8() % kBlockSizes.size()]);
        if (ReadWholeConfigBlock(link, in.U16(), destination) == kLinkOk)
            FUZZ_CHECK(destination.size() <= peer.Fed());
        break;
    }
    case 4: {
        std::vector<std::uint8_t> data(kBlockSizes[in.U8() % kBlockSizes.size()], 0x5A);
        static_cast<void>(WriteConfigBlock(link, in.U16(), data));
        break;
    }
    case 5: {
        AccessControlSet set;
        // A set that was read must survive Encode and Decode unchanged. The size check comes
        // before first<kSize>(), which needs at least that many bytes to be there.
        if (ReadAccessControlSet(link, set) == kLinkOk) {
            for (std::size_t i = 0; i < AccessControlSet::kParts; ++i)
                FUZZ_CHECK(set.parts[i].size() == AccessControlSet::kPartSize[i]);
            const auto bytes = set.Encode();
            FUZZ_CHECK(bytes.size() == AccessControlSet::kSize);
            const auto again =
                AccessControlSet::Decode(std::span(bytes).first<AccessControlSet::kSize>());
            FUZZ_CHECK(again.counts == set.counts && again.parts == set.parts);
        }
        break;
    }
    case 6:
        static_cast<void>(SetRs485TestConfig(link));
        break;
    case 7: {
        std::uint32_t count = 0;
        static_cast<void>(ReadEventRecordCount(link, count));
        break;
    }
    case 8: {
        std::vector<std::uint8_t> destination(kLogCacheMax);
        ReplyFields reply;
        if (ReadLogCache(link, static_cast<std::int8_t>(in.U8()), destination, reply) == kLinkOk)
            FUZZ_CHECK(reply.length <= destination.size());
        break;
    }
    case 9: {
        std::vector<std::uint8_t> destination(in.U16());
        ReplyFields reply;
        if (ReadEventBatch(link, static_cast<std::int8_t>(in.U8()), (in.U8() & 1) != 0, destination,
                           reply) == kLinkOk)
            FUZZ_CHECK(reply.length <= destination.size());
        break;
    }
    case 10: {
        EventLog log;
        const auto deviceType = static_cast<std::int8_t>(in.U8());
        const int r = ReadEventLog(link, deviceType, log);
        FUZZ_CHECK(log.received <= log.count || r != kLinkOk);
        if (r == kLinkOk) {
            FUZZ_CHECK(log.recordSize == EventRecordSize(deviceType));
            FUZZ_CHECK(log.received == log.count);
            // A parsed count never exceeds what the terminal sent.
            FUZZ_CHECK(std::size_t{log.received} * log.recordSize <= peer.Fed());
        }
        break;
    }
    case 11: {
        std::vector<std::uint8_t> destination(kFingerprintImageMax);
        std::uint32_t length = 0;
        if (ScanFingerprintImage(link, destination, length) == kLinkOk)
            FUZZ_CHECK(length <= destination.size() && length <= peer.Fed());
        break;
    }
    case 12: {
        // Every record handed back has to be backed by received bytes: three templates need at
        // least 3 × kSize bytes from the peer.
        std::vector<TemplateRecord> templates;
        if (DumpTemplates(link, templates) == kLinkOk)
            FUZZ_CHECK(templates.size() * TemplateRecord::kSize <= peer.Fed());
        break;
    }
    case 13:
        static_cast<void>(SetTraceMode(link, (in.U8() & 1) != 0));
        break;
    case 14: {
        TraceResult result;
        if (ReceiveTraceResult(link, result) == kLinkOk) {
            // The second encoding is compared with the first, so a field that Decode loses or
            // alters shows up as a difference in the bytes.
            const auto bytes = result.Encode();
            FUZZ_CHECK(bytes.size() <= peer.Fed());
            TraceResult again;
            FUZZ_CHECK(TraceResult::Decode(bytes, again) == kLinkOk);
            FUZZ_CHECK(again.Encode() == bytes);
        }
        break;
    }
    // Command 15 lands here, the one value of the modulo 16 without a case of its own.
    default: {
        std::array<std::uint8_t, kTemplateDataSize> templateData{};
        static_cast<void>(Identify(link, templateData));
        break;
    }
    }
}

} // namespace
} // namespace orvane::fuzz

// The input is one command byte, six parameter bytes, then the script. A first byte of 19 gives 19
// % 16 = 3, the read of a whole configuration block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    InstallFuzzLinkSettings();
    Reader in(std::span(data, size));
    const std::uint8_t command = in.U8() % 16;
    // The command's own parameters come first, then the terminal's script.
    std::vector<std::uint8_t> parameters;
    // The parameters get a reader of their own, so that a command cannot eat into the script. Six
    // bytes are enough: commands 2 and 9 read the most, four each.
    for (const std::uint8_t b : in.Bytes(6))
        parameters.push_back(b);
    Reader parameterReader(parameters);
    // The peer keeps a reference to `in` and reads on from where the parameters ended. The order
    // of these declarations matters: the link is destroyed first, then the clock it points to,
    // then the peer.
    StreamPeer peer(in);
    FeedClock clock(peer);
    TcpLink link;
    link.socket = peer.TakeNear();
    link.deviceId = 0x20000001;
    link.clock = &clock;
    RunCommand(command, parameterReader, link, peer);
    return 0;
}
