/*
 * Turns one request frame into the replies a simulated terminal gives, and changes the terminal
 * and the session on the way. AnswerRequest first asks whether the frame goes on with a two-step
 * write; if so, TakeData gathers the chunks and, after the last one, stores the data and saves the
 * state. Any other frame drops the pending write and goes to the handler of its command, where
 * Announce may open a new one. The session also holds the place in the event log for each terminal
 * and the number of traces sent, which NextTraceResult raises. Fault settings of the terminal turn
 * answers into refusals or false claims.
 */
#include "command_side.h"

#include <algorithm>

#include "core/bytes.h"
#include "family_blocks.h"
#include "link/records/diagnostic_records.h"
#include "link/records/event_record.h"
#include "link/tcp/command_codes.h"
#include "terminal_data.h"

namespace orvane::sim {
namespace {

constexpr std::uint16_t kOk = 0;
constexpr std::uint16_t kRefused = 1;
constexpr std::size_t kTemplatesPerReply = 10;   // 3960 bytes: one chunk
constexpr std::uint32_t kMaxWrite = 1 << 20;     // the most one announced write may bring
constexpr std::uint32_t kShortTraceClaim = 1000; // template bytes a short trace result lacks

Reply Short(std::uint16_t command, std::uint16_t status, std::uint32_t value = 0,
            std::uint32_t extra = 0) {
    // The values follow the order of the fields in Reply, so a change of that order has to be made
    // here and in WithPayload too.
    return {Reply::Kind::Short, command, status, value, extra, {}};
}

Reply WithPayload(std::uint16_t command, std::uint16_t status, std::uint32_t value,
                  std::vector<std::uint8_t> payload) {
    return {Reply::Kind::Payload, command, status, value, 0, std::move(payload)};
}

// Decides which command of each 16/24 pair the terminal answers; the other one is refused.
bool ShortRecords(const Terminal& t) {
    return EventRecordSizeOf(t) == EventLogRecord::kShortSize;
}

std::vector<Reply> LogCache(Terminal& t, std::uint16_t command) {
    // Comparing the two truth values covers both kinds: with long records and the 24 command both
    // sides are false, which is a match. EventBatch does the same.
    const bool mine = (command == kCmdReadLogCache16) == ShortRecords(t);
    if (!mine)
        return {WithPayload(command, kRefused, 0, {})};
    auto cache = LogCacheOf(t);
    // Counted before the cache is moved into the reply. The value sent is a number of records, not
    // of bytes.
    const auto records = static_cast<std::uint32_t>(cache.size() / EventRecordSizeOf(t));
    return {WithPayload(command, kOk, records, std::move(cache))};
}

std::vector<Reply> EventBatch(Terminal& t, CommandSession& s, const FrameHeader& h) {
    const bool mine = (h.command == kCmdReadEvents16) == ShortRecords(t);
    if (!mine)
        return {WithPayload(h.command, kRefused, 0, {})};
    const auto& log = EventLogOf(t);
    const std::size_t size = EventRecordSizeOf(t);
    // A reference into the session, so the change below is kept for the next request. A terminal
    // not yet seen on this connection starts at 0, whatever the parameter says.
    std::size_t& next = s.nextEvent[t.deviceId];
    // Parameter 0 starts again at the first record; any other value goes on from the last batch.
    if (h.param == 0)
        next = 0;
    const std::size_t total = log.size() / size;
    // With 25 records and a batch size of 10, successive requests bring 10, 10, 5 and then 0
    // records. The emptyBatches fault gives 0 each time with status kOk, and the position stays
    // where it is.
    const std::size_t n = t.tcpFaults.emptyBatches
                              ? 0
                              : std::min(t.commands.batchSize, total - std::min(next, total));
    std::vector<std::uint8_t> records(log.begin() + static_cast<std::ptrdiff_t>(next * size),
                                      log.begin() + static_cast<std::ptrdiff_t>((next + n) * size));
    // The position moves when the reply is made, not when it arrives, so repeating a request with
    // a parameter other than 0 brings the next records, not the same ones.
    next += n;
    return {WithPayload(h.command, kOk, static_cast<std::uint32_t>(n), std::move(records))};
}

// The fault changes only the announced number; the records or templates sent afterwards are still
// the real ones.
std::uint32_t CountFor(const Terminal& t, std::size_t real) {
    return t.tcpFaults.claimedCount.value_or(static_cast<std::uint32_t>(real));
}

std::vector<Reply> TemplateDump(const Terminal& t) {
    const auto& all = t.commands.templates;
    const std::size_t count = all.size() / TemplateRecord::kSize;
    // The announcement carries the total, each later reply its own number. For 25 templates that
    // makes four replies: the announcement, then 10, 10 and 5. Without templates the announcement
    // stands alone.
    std::vector<Reply> replies{Short(kCmdDumpTemplates, kOk, CountFor(t, count))};
    for (std::size_t first = 0; first < count; first += kTemplatesPerReply) {
        const std::size_t n = std::min(kTemplatesPerReply, count - first);
        replies.push_back(WithPayload(
            kCmdDumpTemplates, kOk, static_cast<std::uint32_t>(n),
            {all.begin() + static_cast<std::ptrdiff_t>(first * TemplateRecord::kSize),
             all.begin() + static_cast<std::ptrdiff_t>((first + n) * TemplateRecord::kSize)}));
    }
    return replies;
}

std::vector<Reply> ReadBlock(const Terminal& t, std::uint16_t block) {
    const auto it = t.blocks.find(block);
    if (it == t.blocks.end())
        return {WithPayload(kCmdReadBlock, kRefused, 0, {})};
    // The block is copied into the reply, since the terminal keeps its own for later reads.
    return {
        WithPayload(kCmdReadBlock, kOk, static_cast<std::uint32_t>(it->second.size()), it->second)};
}

std::vector<Reply> AccessControl(const Terminal& t, std::uint16_t part) {
    // Parts are numbered from 1, so 0 must be refused before part - 1 is used as an index.
    if (part < 1 || part > t.commands.accessControl.size())
        return {WithPayload(kCmdReadAccessControl, kRefused, 0, {})};
    const AccessControlPart& p = t.commands.accessControl[part - 1u];
    // The value is the entry count set for the part, not the length of the payload.
    return {WithPayload(kCmdReadAccessControl, kOk, p.count,
                        AccessControlBytes(t.deviceId, part, p.size))};
}

// Whether the announcement of a two-step write is taken: the block must exist and keep its
// length, unless the terminal refuses every write; an RS485 test configuration is 64 bytes; an
// identify brings one template.
bool AnnouncementTaken(const Terminal& t, const FrameHeader& h) {
    // The refuseWrites fault concerns block writes only. A block of 204 bytes is taken only with
    // an announced value of 204, so a write can neither create a block nor change its size.
    switch (h.command) {
    case kCmdWriteBlock: {
        const auto it = t.blocks.find(h.param);
        return !t.tcpFaults.refuseWrites && it != t.blocks.end() && it->second.size() == h.value;
    }
    case kCmdSetRs485Test:
        return h.value == Rs485TestRecord::kSize;
    case kCmdIdentify:
        return true;
    default:
        return false;
    }
}

std::vector<Reply> Announce(const Terminal& t, CommandSession& s, const FrameHeader& h) {
    s.pending = {};
    if (!AnnouncementTaken(t, h))
        return {Short(h.command, kRefused)};
    s.pending.active = true;
    s.pending.deviceId = t.deviceId;
    s.pending.command = h.command;
    s.pending.param = h.param;
    // An identify is taken with any announced value, so its length is fixed here instead of being
    // read from the frame.
    s.pending.length = h.command == kCmdIdentify ? kTemplateDataSize : h.value;
    return {Short(h.command, kOk)};
}

bool ContinuesPending(const Terminal& t, const CommandSession& s, const FrameHeader& h) {
    // Terminal, command and parameter must all match the announcement, so data meant for another
    // block or another terminal on the same connection does not end up in this write.
    const auto& p = s.pending;
    // A frame without payload is a new announcement, unless nothing but that is awaited.
    return p.active && p.deviceId == t.deviceId && p.command == h.command && p.param == h.param &&
           (h.chunkLength > 0 || p.length == 0);
}

std::vector<Reply> TakeData(Terminal& t, CommandSession& s, const FrameHeader& h,
                            std::span<const std::uint8_t> payload, const StateWriter& state) {
    auto& p = s.pending;
    // The first chunk alone sets how many are expected. A count of 0 or 1 ends the transfer with
    // that chunk.
    if (p.chunksReceived == 0)
        p.chunksExpected = h.chunkCount;
    ++p.chunksReceived;
    // A chunk that would take the data past 1 MiB is not kept but has been counted, so the
    // transfer still comes to its last chunk.
    if (p.data.size() + payload.size() <= kMaxWrite)
        p.data.insert(p.data.end(), payload.begin(), payload.end());
    // No reply until the last chunk is in.
    if (p.chunksReceived < p.chunksExpected)
        return {};
    // Both the bytes gathered and the value in the last chunk's header must equal the announced
    // length. If 204 bytes were announced and 200 came, a block write is refused and the old block
    // stays.
    const bool whole = p.data.size() == p.length && h.value == p.length;
    std::vector<Reply> replies;
    if (p.command == kCmdWriteBlock) {
        if (whole) {
            t.blocks[p.param] = p.data;
            NoteBlockWritten(t, p.param);
        }
        replies.push_back(Short(p.command, whole ? kOk : kRefused));
    } else if (p.command == kCmdSetRs485Test) {
        if (whole)
            t.commands.rs485Test = p.data;
        replies.push_back(Short(p.command, whole ? kOk : kRefused));
    } else if (p.command == kCmdIdentify && whole) {
        t.commands.identified = p.data; // no reply after the template
    }
    // Saved after the terminal has been changed, and only if it was.
    if (whole)
        state.Write(t);
    // Cleared last, because p refers to the session's own record and the lines above still read
    // from it.
    p = {};
    return replies;
}

// A command the site refuses: its own reply form with a status other than 0.
std::vector<Reply> Refused(const FrameHeader& h) {
    // The form must be the one the command is normally answered with: the client reads a payload
    // reply differently from a short one. The two-step writes are refused in the short form of
    // their announcement.
    switch (h.command) {
    case kCmdIdentity:
    case kCmdStatusCheck:
    case kCmdEventCount:
    case kCmdTraceMode:
    case kCmdDumpTemplates:
    case kCmdWriteBlock:
    case kCmdSetRs485Test:
    case kCmdIdentify:
        return {Short(h.command, kRefused)};
    default:
        return {WithPayload(h.command, kRefused, 0, {})};
    }
}

} // namespace

std::vector<Reply> AnswerRequest(Terminal& t, CommandSession& s, const FrameHeader& h,
                                 std::span<const std::uint8_t> payload, const StateWriter& state) {
    // Asked before the refusal list, so a write whose announcement was taken is finished even if
    // its command is on that list.
    if (ContinuesPending(t, s, h))
        return TakeData(t, s, h, payload, state);
    // Any other frame gives up the write under way. If a status check comes between announcement
    // and data, the data frame is then treated as a new announcement.
    s.pending = {};
    if (t.tcpFaults.refuseCommands.count(h.command) > 0)
        return Refused(h);
    switch (h.command) {
    case kCmdIdentity:
        return {Short(h.command, kOk, t.deviceId, t.deviceType)};
    case kCmdStatusCheck:
        return {Short(h.command, kOk)};
    case kCmdReadLogCache16:
    case kCmdReadLogCache24:
        return LogCache(t, h.command);
    case kCmdEventCount:
        return {Short(h.command, kOk, CountFor(t, EventLogOf(t).size() / EventRecordSizeOf(t)))};
    case kCmdReadEvents16:
    case kCmdReadEvents24:
        return EventBatch(t, s, h);
    case kCmdScanImage: {
        auto image = FingerprintBitmap(t.commands.imageWidth, t.commands.imageHeight, t.deviceId);
        // Taken before the move, which leaves the length of `image` unspecified.
        const auto length = static_cast<std::uint32_t>(image.size());
        return {WithPayload(h.command, kOk, length, std::move(image))};
    }
    case kCmdDumpTemplates:
        return TemplateDump(t);
    case kCmdTraceMode:
        // Only parameter 1 turns tracing on; every other value turns it off. The state is saved at
        // once, so the mode outlasts the connection.
        t.commands.traceMode = h.param == 1;
        state.Write(t);
        return {Short(h.command, kOk)};
    case kCmdReadBlock:
        return ReadBlock(t, h.param);
    case kCmdReadAccessControl:
        return AccessControl(t, h.param);
    case kCmdWriteBlock:
    case kCmdSetRs485Test:
    case kCmdIdentify:
        return Announce(t, s, h);
    default:
        return {Short(h.command, kRefused)};
    }
}

std::vector<Reply> NextTraceResult(const Terminal& t, CommandSession& s) {
    // Raised before use, so the first result of a connection is made with number 1.
    auto result = TraceResultBytes(t.deviceId, ++s.tracesSent);
    // Only the 32-bit little-endian count at offset 24 grows: a claim of 500 becomes 1500 while
    // the result keeps its size. The lengths in both replies below remain the true ones.
    if (t.tcpFaults.shortTrace) // the head claims more template bytes than the result holds
        StoreLe32(result.data() + 24, LoadLe32(result.data() + 24) + kShortTraceClaim);
    const auto length = static_cast<std::uint32_t>(result.size());
    return {Short(kCmdTraceResult, kOk, length),
            WithPayload(kCmdTraceResult, kOk, length, std::move(result))};
}

} // namespace orvane::sim
