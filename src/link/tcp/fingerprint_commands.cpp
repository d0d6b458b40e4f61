/*
 * Runs the fingerprint diagnostics: scanning an image, dumping stored templates, switching trace
 * mode, collecting a trace result and sending a template to identify. Replies of announced size
 * are limited to kReplyMessageMax before a buffer is allocated, then received and decoded.
 * ReceiveTraceResult sends no request of its own; it waits for what the terminal sends.
 */
#include "link/tcp/fingerprint_commands.h"

#include "core/byte_buffer.h"
#include "core/result_codes.h"
#include "link/tcp/command_codes.h"
#include "link/tcp/command_exchange.h"
#include "link/tcp/tcp_frames.h"

namespace orvane {

int ScanFingerprintImage(TcpLink& link, std::span<std::uint8_t> destination,
                         std::uint32_t& length) {
    ReplyFields reply;
    if (const int r =
            ReplyExchange(link, kCmdScanImage, 1, 0, destination, kScanImageWaitMs, reply);
        r != kLinkOk)
        return r;
    if (reply.status != 0)
        return kErrStatus;
    // Set only on success; the part of `destination` beyond it is not image data.
    length = reply.length;
    return kLinkOk;
}

int DumpTemplates(TcpLink& link, std::vector<TemplateRecord>& templates) {
    ReplyFields announced;
    if (const int r = ShortExchange(link, kCmdDumpTemplates, 0, 0, announced); r != kLinkOk)
        return r;
    const std::uint32_t count = announced.value;
    // Widened before multiplying: a count of 20,000,000 gives 7,920,000,000 bytes, which would
    // wrap in 32 bits and slip under the limit.
    const std::uint64_t bytes = std::uint64_t{count} * TemplateRecord::kSize;
    if (bytes > kReplyMessageMax)
        return kErrReplyTooLong;
    ByteBuffer records;
    if (!records.Allocate(static_cast<std::size_t>(bytes)))
        return kErrNoBuffer;

    // One request may be answered by several replies, so receiving goes on until the announced
    // number of records is in.
    std::uint32_t received = 0;
    while (received < count) {
        ReplyFields reply;
        // Each reply lands right behind the records already held: after 10 of them, at byte 3960.
        // The span also limits the reply to the room that is left.
        const auto rest = records.Span().subspan(std::size_t{received} * TemplateRecord::kSize);
        if (const int r = ReceiveReply(link, rest, kEventBatchWaitMs, reply); r != kLinkOk)
            return r;
        // Keeps received at or below count, so the subtraction cannot wrap and the next subspan
        // stays inside the buffer.
        if (reply.value > count - received)
            return kErrReplyTooLong;
        // A reply without records would make no progress and could keep the loop going forever.
        // The length must also cover the records claimed: 3 records need 1188 bytes.
        if (reply.value == 0 || reply.length < std::uint64_t{reply.value} * TemplateRecord::kSize)
            return kErrTcpTimeout;
        received += reply.value;
    }

    // Decoding starts only once all records are in, and into a local vector, so `templates` keeps
    // its old contents on any error return.
    std::vector<TemplateRecord> decoded;
    decoded.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        decoded.push_back(
            TemplateRecord::Decode(records.Span()
                                       .subspan(std::size_t{i} * TemplateRecord::kSize)
                                       .first<TemplateRecord::kSize>()));
    templates = std::move(decoded);
    return kLinkOk;
}

int SetTraceMode(TcpLink& link, bool on) {
    ReplyFields reply;
    if (const int r = ShortExchange(link, kCmdTraceMode, on ? 1 : 0, 0, reply); r != kLinkOk)
        return r;
    // The status counts only when switching on; switching off succeeds with any status once the
    // short reply has arrived.
    return on && reply.status != 0 ? kErrTcpReceive : kLinkOk;
}

int ReceiveTraceResult(TcpLink& link, TraceResult& result) {
    ReplyFields announced;
    // A short reply comes first and gives the size of the result in its value; the result follows
    // as a second reply.
    if (const int r = ReceiveShortReply(link, kCmdTraceResult, announced); r != kLinkOk)
        return r;
    if (announced.status != 0)
        return kErrTcpReceive;
    if (announced.value > kReplyMessageMax)
        return kErrReplyTooLong;
    ByteBuffer bytes;
    if (!bytes.Allocate(announced.value))
        return kErrNoBuffer;
    ReplyFields reply;
    if (const int r = ReceiveReply(link, bytes.Span(), kTraceResultWaitMs, reply); r != kLinkOk)
        return r;
    // Only the bytes received are decoded, not the whole announced buffer, so a result that came
    // short fails the length check instead of being read from unfilled memory.
    return TraceResult::Decode(bytes.Span().first(reply.length), result);
}

int Identify(TcpLink& link, const std::array<std::uint8_t, kTemplateDataSize>& templateData) {
    // Announces with value 0 rather than the data size, and returns once the template is sent,
    // without waiting for a second reply.
    return AnnouncedWrite(link, kCmdIdentify, 0, 0, templateData, false);
}

} // namespace orvane
