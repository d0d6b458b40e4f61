/*
 * Answers discovery and sealed block requests for the simulated terminals. A datagram read from a
 * socket is sorted by its size, handed to the terminals that socket serves, and answered through
 * Emit, which applies the faults and puts the reply in a queue ordered by due time. Block
 * transfers keep their progress in the terminal's session, where one running counter numbers the
 * datagrams of both sides. A discovery write also queues a report behind its reply, and only
 * SendDue delivers it, so sockets are not rebound in the middle of a read. Open has to succeed
 * before anything is sent.
 */
#include "udp_responder.h"

#include "sim_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/bytes.h"
#include "core/guarded_run.h"
#include "core/ipv4_text.h"
#include "family_blocks.h"
#include "link/udp/discovery.h"
#include "link/udp/sealed_datagram.h"

namespace orvane::sim {
namespace {

// Emit forces these two sizes on whatever datagram was built, for the Short and Oversized faults.
constexpr std::size_t kShortSize = 30;
constexpr std::size_t kOversizedSize = 1400;
constexpr std::size_t kStraySize = 64; // the stray datagram of the strayFrom fault
constexpr std::uint16_t kWrongCommandOffset = 0x100;
constexpr std::uint16_t kWrongSequenceOffset = 100;
constexpr std::uint16_t kEndlessChunkCount = 0xFFFF;
constexpr std::uint32_t kHostileLength = 989;
constexpr std::uint16_t kStatusOk = 0;
constexpr std::uint16_t kStatusFailed = 1;
// 1 << 20 is 1,048,576 bytes; a write announced as longer cannot reach its length and ends with
// kStatusFailed.
constexpr std::size_t kMaxWrite = 1 << 20; // what one block write may bring

// Rounds up, so one byte more than a full chunk makes two. An empty block still counts as one
// chunk, because the reader needs a reply that tells it the length is 0.
std::uint16_t ChunkCount(std::size_t length) {
    const std::size_t n = (length + kSealedChunkPayload - 1) / kSealedChunkPayload;
    return static_cast<std::uint16_t>(std::max<std::size_t>(n, 1));
}

} // namespace

// Keeps references, so the terminals and the state writer must outlive this object. Queued entries
// name terminals by their index in the vector, so its order must not change while any are waiting.
UdpResponder::UdpResponder(std::vector<Terminal>& terminals, const StateWriter& state, bool verbose)
    : terminals_(terminals), state_(state), verbose_(verbose) {}

bool UdpResponder::Open(std::string& error) {
    // The wildcard socket is bound first and Rebind keeps it, so it stays at the front of
    // sockets_, where SocketFor looks for its fallback.
    if (!Bind(INADDR_ANY, error))
        return false;
    for (const Terminal& t : terminals_) {
        // Terminals on the same address share one socket. Unlike in Rebind, an address that cannot
        // be bound here ends the whole opening.
        if (!std::any_of(sockets_.begin(), sockets_.end(),
                         [&](const BoundSocket& b) { return b.address == t.ip; }) &&
            !Bind(t.ip, error))
            return false;
    }
    return true;
}

bool UdpResponder::Bind(std::uint32_t address, std::string& error) {
    UdpSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!s.Valid()) {
        error = "cannot create a UDP socket";
        return false;
    }
    const int on = 1;
    // Lets the wildcard socket and the per-address sockets hold the same port side by side;
    // without it the second bind would fail.
    setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Needed for the broadcastReplies fault: the system refuses a send to the broadcast address on
    // a socket without this option.
    setsockopt(s.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(kTerminalUdpPort);
    if (bind(s.Fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        error = "cannot bind " + FormatIpv4(address) + ":" + std::to_string(kTerminalUdpPort) +
                " (is the address on an interface?)";
        return false;
    }
    sockets_.push_back({std::move(s), address});
    return true;
}

void UdpResponder::Rebind() {
    for (const Terminal& t : terminals_) {
        std::string error;
        // Slaves are passed over because they answer only through their parent. A failed bind is
        // logged and the others go on; that terminal can still be reached by way of the wildcard
        // socket.
        if (t.parentId == 0 &&
            std::none_of(sockets_.begin(), sockets_.end(),
                         [&](const BoundSocket& b) { return b.address == t.ip; }) &&
            !Bind(t.ip, error))
            SimLogFault(error);
    }
    // Runs after the new addresses are bound. Closing sockets changes the descriptors, so a poll
    // list filled by AppendPollFds before this call is out of date.
    std::erase_if(sockets_, [&](const BoundSocket& b) {
        const bool used = b.address == INADDR_ANY ||
                          std::any_of(terminals_.begin(), terminals_.end(),
                                      [&](const Terminal& t) { return t.ip == b.address; });
        return !used;
    });
}

void UdpResponder::AppendPollFds(std::vector<pollfd>& fds) const {
    for (const BoundSocket& b : sockets_)
        fds.push_back({b.socket.Fd(), POLLIN, 0});
}

void UdpResponder::OnReadable(int fd) {
    const auto it = std::find_if(sockets_.begin(), sockets_.end(),
                                 [fd](const BoundSocket& b) { return b.socket.Fd() == fd; });
    // A descriptor that is no longer in sockets_, such as one Rebind closed after the poll list
    // was made, is ignored.
    if (it == sockets_.end())
        return;
    // The limit gives control back to the caller under a steady stream of input, so that queued
    // replies get their turn; poll reports the socket again if datagrams are left.
    for (int i = 0; i < 1024; ++i) {
        std::array<std::uint8_t, 2048> buffer{};
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
        // With MSG_DONTWAIT an empty socket ends the loop here. A result of 0 is an empty
        // datagram, not an end, and is passed on like any other.
        if (n < 0)
            return;
        // A fault in answering one datagram loses that datagram, not the simulator.
        if (const auto failure = CatchInternalError("the UDP side", [&] {
                HandleDatagram(*it, {from.sin_addr.s_addr, ntohs(from.sin_port)},
                               std::span(buffer.data(), static_cast<std::size_t>(n)));
            }))
            SimLogFault(*failure);
    }
}

int UdpResponder::SendDue() {
    for (;;) {
        const int wait = SendDatagramsDue();
        // The datagrams due have been sent by now, so a due entry at the front can only be a
        // report. In every other case the wait just computed is the answer.
        if (queue_.empty() || !queue_.begin()->second.written ||
            queue_.begin()->first > Clock::now())
            return wait;
        // The index is copied and the entry erased before the callback runs, since the callback
        // may rebind sockets or queue more. The loop then goes round again for datagrams that were
        // held behind the report.
        const std::size_t written = queue_.begin()->second.terminal;
        queue_.erase(queue_.begin());
        if (written_)
            written_(written);
    }
}

int UdpResponder::SendDatagramsDue() {
    const auto now = Clock::now();
    while (!queue_.empty() && queue_.begin()->first <= now) {
        const Outgoing& o = queue_.begin()->second;
        if (o.written)
            return 0; // a write taken: SendDue reports it
        // The socket is looked up at sending time. A stray datagram needs a socket bound to
        // exactly its address; without one, SocketOn gives -1 and the datagram is logged as failed
        // and dropped.
        const int fd = o.from != 0 ? SocketOn(o.from) : SocketFor(terminals_[o.terminal]);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = o.to.address;
        a.sin_port = htons(o.to.port);
        if (fd < 0 || sendto(fd, o.bytes.data(), o.bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0)
            Log("send to %s failed", FormatIpv4(o.to.address).c_str());
        // A failed send is erased as well, so it is not tried again and cannot block the entries
        // behind it. The reference o is not valid after this.
        queue_.erase(queue_.begin());
    }
    if (queue_.empty())
        return -1;
    // Rounded up so that the caller does not wake too early: 0.4 ms becomes 1 ms, where cutting it
    // to 0 would make the caller spin until the entry is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(queue_.begin()->first - now);
    return static_cast<int>(std::max<long long>(wait.count(), 0));
}

bool UdpResponder::Serves(const BoundSocket& on, const Terminal& t) const {
    // An RS485 slave is not on the network: only its parent's command port reaches it.
    return t.parentId == 0 && (on.address == INADDR_ANY || on.address == t.ip);
}

int UdpResponder::SocketOn(std::uint32_t address) const {
    for (const BoundSocket& b : sockets_) {
        if (b.address == address)
            return b.socket.Fd();
    }
    return -1;
}

int UdpResponder::SocketFor(const Terminal& t) const {
    for (const BoundSocket& b : sockets_) {
        if (b.address == t.ip)
            return b.socket.Fd();
    }
    // Reached when the terminal's own address could not be bound; the system then picks the source
    // address of the wildcard socket.
    return sockets_.front().socket.Fd();
}

void UdpResponder::Log(const char* format, ...) const {
    if (!verbose_)
        return;
    std::va_list args;
    va_start(args, format);
    SimLogV(format, args);
    va_end(args);
}

void UdpResponder::HandleDatagram(const BoundSocket& on, const Ipv4Endpoint& from,
                                  std::span<std::uint8_t> datagram) {
    // The size alone decides the protocol: a datagram of exactly this size is treated as sealed
    // and does not fall back to discovery when it fails to open.
    if (datagram.size() == kSealedDatagramSize) {
        FrameHeader h;
        if (!OpenSealedHeader(datagram, h))
            return;
        std::array<std::uint8_t, kSealedChunkPayload> payload;
        if (OpenSealedPayload(datagram, h, payload) != kLinkOk) {
            Log("sealed datagram from %s dropped: bad frame", FormatIpv4(from.address).c_str());
            return;
        }
        // The header names the terminal, so it is opened before the search. The first match takes
        // the datagram; a silent, unknown or slave device gives no answer at all.
        for (Terminal& t : terminals_) {
            if (t.deviceId == h.deviceId && Serves(on, t) && !t.Silent()) {
                HandleSealed(t, from, h, std::span(payload.data(), h.chunkLength));
                return;
            }
        }
        return;
    }
    IPPacket packet;
    if (ParseDiscoveryFrame(datagram, packet))
        HandleDiscovery(on, from, packet);
}

void UdpResponder::HandleDiscovery(const BoundSocket& on, const Ipv4Endpoint& from,
                                   const IPPacket& packet) {
    const std::uint16_t command = packet.header.command;
    Log("discovery 0x%04x for %u from %s", command, packet.header.deviceId,
        FormatIpv4(from.address).c_str());
    // Only requests are answered: a terminal that replies by broadcast is heard by the others,
    // and its replies carry the same commands (a search reply has no search marker, a read's
    // reply no item code, a write's reply no record).
    if ((command == kCmdDiscoverySearch && packet.header.searchMarker != 1) ||
        (command == kCmdDiscoveryReadConfig &&
         packet.header.itemCode != kDiscoveryItemNetworkConfig))
        return;
    // A search is answered by each terminal that this socket serves, while a read or write goes on
    // only for the deviceId it names.
    for (std::size_t index = 0; index < terminals_.size(); ++index) {
        Terminal& t = terminals_[index];
        if (!Serves(on, t) || t.Silent())
            continue;
        if (command == kCmdDiscoverySearch) {
            if (t.faults.silentSearch)
                continue;
            std::array<std::uint8_t, kSearchReplySize> reply{};
            StoreLe32(&reply[kSearchReplyDeviceId], t.deviceId);
            StoreLe16(&reply[kSearchReplyDeviceType], t.deviceType);
            reply[kSearchReplyDhcp] = t.record.Dhcp();
            reply[kSearchReplyServerMode] = t.record.ServerMode();
            std::copy(t.mac.begin(), t.mac.end(), reply.begin() + 8);
            StoreLe16(&reply[kSearchReplyPort], t.record.TcpPort());
            // A server address that is not a dotted IPv4 text, such as a host name, is reported as
            // 0.
            const auto server = ParseIpv4(t.record.ServerAddress()).value_or(0);
            StoreLe32(&reply[kSearchReplyServer], Ipv4ToWireValue(server));
            SendDiscoveryReply(t, from, command, reply);
            continue;
        }
        if (t.deviceId != packet.header.deviceId)
            continue;
        if (command == kCmdDiscoveryReadConfig) {
            std::array<std::uint8_t, kNetworkEnvelopeSize + NetworkRecord108::kSize> reply{};
            for (std::size_t i = 0; i < kNetworkEnvelope.size(); ++i)
                StoreLe32(&reply[4 * i], kNetworkEnvelope[i]);
            t.record.Encode(std::span(reply).subspan<kNetworkEnvelopeSize>());
            SendDiscoveryReply(t, from, command, reply);
        } else if (command == kCmdDiscoveryWriteConfig) {
            // A write too short for envelope and record is ignored without a reply, and the stored
            // record stays as it was.
            if (packet.header.length < kNetworkEnvelopeSize + NetworkRecord108::kSize)
                continue;
            // Only the record changes here. The terminal keeps its current address, so the reply
            // still leaves from there; the move is left to whoever receives the report.
            t.record = NetworkRecord108::Decode(
                std::span(packet.payload).subspan<kNetworkEnvelopeSize, NetworkRecord108::kSize>());
            state_.Write(t);
            SendDiscoveryReply(t, from, command, {});
            // Told once the reply has left (a delayed reply first), so it leaves from the
            // address the write was taken on.
            const auto due = Clock::now() + std::chrono::milliseconds(t.faults.delayMs);
            queue_.emplace(due, Outgoing{true, index, 0, {}, {}});
            if (t.faults.silentAfterWriteMs != 0) {
                // The silence is counted from the moment the reply is due: with delayMs 500 and
                // silentAfterWriteMs 2000 it ends 2500 ms from now.
                t.silentUntil = due + std::chrono::milliseconds(t.faults.silentAfterWriteMs);
                Log("terminal %u silent for %u ms", t.deviceId, t.faults.silentAfterWriteMs);
            }
        }
    }
}

void UdpResponder::SendDiscoveryReply(Terminal& t, const Ipv4Endpoint& to, std::uint16_t command,
                                      std::span<const std::uint8_t> payload) {
    const Hostile hostile = t.faults.hostile;
    if (hostile == Hostile::WrongCommand)
        command = static_cast<std::uint16_t>(command + kWrongCommandOffset);
    auto frame = BuildDiscoveryFrame(command, t.deviceId, 0, 0, payload);
    // Overwrites four bytes of the finished frame with 989 and leaves its real size alone, so
    // claim and content disagree.
    if (hostile == Hostile::Length989)
        StoreLe32(&frame[20], kHostileLength);
    // Only the address is replaced; the reply still goes to the port the request came from.
    const Ipv4Endpoint destination =
        t.faults.broadcastReplies ? Ipv4Endpoint{kLimitedBroadcast, to.port} : to;
    Emit(t, destination, std::vector<std::uint8_t>(frame.begin(), frame.end()));
}

// ---- Sealed block exchange ----

void UdpResponder::HandleSealed(Terminal& t, const Ipv4Endpoint& from, const FrameHeader& h,
                                std::span<const std::uint8_t> payload) {
    SealedSession& s = t.session;
    // A datagram belongs to the running transfer only if peer address, command and sequence all
    // match. Otherwise it is judged as a new request, and an accepted one replaces the session,
    // even one in progress.
    const bool continues = s.kind != SealedSession::Kind::None && from.address == s.peer.address &&
                           h.command == s.command && h.sequence == s.expectSequence;
    if (continues && s.kind == SealedSession::Kind::ReadReply) {
        if (h.param != 1 || h.chunkLength != 0)
            return; // not an acknowledgement
        // The acknowledgement used up a number too. For a request with sequence 10, chunk 0 goes
        // out as 11, its acknowledgement must be 12 and chunk 1 goes out as 13.
        ++s.counter;
        ++s.nextChunk;
        // The acknowledgement of the last chunk closes the session without a further reply, except
        // under EndlessChunks, which goes on for as long as the peer acknowledges.
        if (s.nextChunk < s.chunkCount || t.faults.hostile == Hostile::EndlessChunks)
            SendReadChunk(t);
        else
            s.kind = SealedSession::Kind::None;
        return;
    }
    if (continues && s.kind == SealedSession::Kind::WriteData) {
        TakeWriteChunk(t, h, payload);
        return;
    }
    if (h.chunkLength != 0)
        return; // a request carries no payload
    if (h.command == kCmdReadBlockUdp)
        StartRead(t, from, h);
    else if (h.command == kCmdWriteBlockUdp)
        StartWrite(t, from, h);
}

void UdpResponder::StartRead(Terminal& t, const Ipv4Endpoint& from, const FrameHeader& h) {
    SealedSession& s = t.session;
    s = SealedSession{};
    s.peer = from;
    s.command = h.command;
    s.blockId = h.param;
    // The first reply carries the request's sequence plus one; the cast makes 65535 continue with
    // 0.
    s.counter = static_cast<std::uint16_t>(h.sequence + 1);
    Log("block %u read by %s", h.param, FormatIpv4(from.address).c_str());
    const auto block = t.blocks.find(h.param);
    // An unknown block gets a single failed status. The session kind stays None, so no
    // acknowledgement is awaited.
    if (block == t.blocks.end()) {
        FrameHeader fields;
        fields.param = kStatusFailed;
        SendSealed(t, fields, {});
        return;
    }
    s.kind = SealedSession::Kind::ReadReply;
    s.data = block->second;
    s.chunkCount = ChunkCount(s.data.size());
    SendReadChunk(t);
}

void UdpResponder::SendReadChunk(Terminal& t) {
    SealedSession& s = t.session;
    const bool endless = t.faults.hostile == Hostile::EndlessChunks;
    FrameHeader fields;
    fields.chunkIndex = static_cast<std::uint16_t>(s.nextChunk);
    fields.chunkCount = endless ? kEndlessChunkCount : static_cast<std::uint16_t>(s.chunkCount);
    fields.param = kStatusOk;
    fields.value = static_cast<std::uint32_t>(s.data.size());
    std::vector<std::uint8_t> chunk;
    if (endless) {
        chunk.resize(kSealedChunkPayload);
        // Repeats the block's bytes in a circle to fill every chunk, whatever its index; an empty
        // block gives zeros, which also avoids a division by zero.
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] =
                s.data.empty() ? 0 : s.data[(s.nextChunk * chunk.size() + i) % s.data.size()];
    } else {
        // Relies on nextChunk being below chunkCount, which HandleSealed checks; past the end the
        // subtraction would wrap. The last chunk carries just the bytes that remain.
        const std::size_t offset = std::size_t{s.nextChunk} * kSealedChunkPayload;
        const std::size_t length = std::min(kSealedChunkPayload, s.data.size() - offset);
        chunk.assign(s.data.begin() + offset, s.data.begin() + offset + length);
    }
    SendSealed(t, fields, chunk);
    if (chunk.empty())
        s.kind = SealedSession::Kind::None; // nothing to acknowledge: the reply is complete
    else
        s.expectSequence = s.counter;
}

void UdpResponder::StartWrite(Terminal& t, const Ipv4Endpoint& from, const FrameHeader& h) {
    SealedSession& s = t.session;
    s = SealedSession{};
    s.kind = SealedSession::Kind::WriteData;
    s.peer = from;
    s.command = h.command;
    s.blockId = h.param;
    s.announcedLength = h.value;
    s.counter = static_cast<std::uint16_t>(h.sequence + 1);
    Log("block %u write of %u bytes announced by %s", h.param, h.value,
        FormatIpv4(from.address).c_str());
    FrameHeader fields;
    fields.param = kStatusOk;
    SendSealed(t, fields, {});
    // Read after SendSealed has advanced the counter: a request with sequence 20 is answered with
    // 21, so the first data chunk must be 22.
    s.expectSequence = s.counter;
}

void UdpResponder::TakeWriteChunk(Terminal& t, const FrameHeader& h,
                                  std::span<const std::uint8_t> payload) {
    SealedSession& s = t.session;
    ++s.counter;
    // The number of chunks is taken from the first one; later headers do not change it.
    if (s.chunksReceived == 0)
        s.expectChunks = h.chunkCount;
    ++s.chunksReceived;
    // A chunk that would pass the limit is still counted and acknowledged, but its bytes are not
    // kept.
    if (s.received.size() + payload.size() <= kMaxWrite)
        s.received.insert(s.received.end(), payload.begin(), payload.end());
    // An empty chunk gets no acknowledgement. A write of 0 bytes is therefore one empty chunk
    // followed directly by the final status.
    if (!payload.empty()) {
        FrameHeader ack;
        ack.param = 1;
        SendSealed(t, ack, {});
    }
    s.expectSequence = s.counter;
    if (s.chunksReceived < s.expectChunks)
        return;
    FrameHeader reply;
    reply.param = kStatusFailed;
    // The block is replaced only once the received bytes match the announced length; otherwise the
    // old content stays and the peer gets kStatusFailed. The session closes either way.
    if (s.received.size() == s.announcedLength) {
        reply.param = kStatusOk;
        t.blocks[s.blockId] = s.received;
        NoteBlockWritten(t, s.blockId);
        state_.Write(t);
        Log("block %u written, %zu bytes", s.blockId, s.received.size());
    }
    SendSealed(t, reply, {});
    s.kind = SealedSession::Kind::None;
}

void UdpResponder::SendSealed(Terminal& t, FrameHeader fields,
                              std::span<const std::uint8_t> payload) {
    SealedSession& s = t.session;
    const Hostile hostile = t.faults.hostile;
    fields.deviceId = t.deviceId;
    // The session advances by the true numbers. The faults below alter only this header, so the
    // next datagram is still matched against the right sequence and command.
    fields.sequence = s.counter++;
    fields.command = s.command;
    fields.chunkLength = static_cast<std::uint32_t>(payload.size());
    if (hostile == Hostile::WrongCommand)
        fields.command = static_cast<std::uint16_t>(fields.command + kWrongCommandOffset);
    if (hostile == Hostile::WrongSequence)
        fields.sequence = static_cast<std::uint16_t>(fields.sequence + kWrongSequenceOffset);
    if (hostile == Hostile::Length989)
        fields.chunkLength = kHostileLength;

    // Sealed by hand rather than with SealFrame, so a header may claim another length.
    std::vector<std::uint8_t> datagram(kSealedDatagramSize, 0);
    const LinkKey& key = EnsureLinkKeys().udp;
    const auto header = std::span(datagram).first<kFrameHeaderSize>();
    FrameTrailer trailer = SealHeader(header, fields, payload, key);
    const std::size_t padded = EncryptPayload(
        key, payload, std::span(datagram).subspan(kFrameHeaderSize, PaddedLength(payload.size())));
    // Changed after sealing, so the checksum is the only thing wrong with the datagram.
    if (t.faults.badChecksum)
        ++trailer.checksum;
    // The trailer follows the padded payload directly; the rest of the fixed-size datagram stays
    // zero.
    trailer.Encode(
        std::span(datagram).subspan(kFrameHeaderSize + padded).first<kFrameTrailerSize>());
    if (t.faults.strayFrom != 0) {
        // Another address of this host speaks first; queued for the same moment, so it leaves
        // before the terminal's own datagram.
        const auto due = Clock::now() + std::chrono::milliseconds(t.faults.delayMs);
        queue_.emplace(due, Outgoing{false, Index(t), t.faults.strayFrom, s.peer,
                                     std::vector<std::uint8_t>(kStraySize, 0x7B)});
    }
    Emit(t, s.peer, std::move(datagram));
}

void UdpResponder::Emit(Terminal& t, const Ipv4Endpoint& to, std::vector<std::uint8_t> bytes) {
    if (t.faults.hostile == Hostile::Short)
        bytes.resize(kShortSize);
    if (t.faults.hostile == Hostile::Oversized)
        bytes.resize(kOversizedSize, 0);
    const auto due = Clock::now() + std::chrono::milliseconds(t.faults.delayMs);
    const int copies = t.faults.answerTwice ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        // Each copy counts, and so does a dropped one. With answerTwice and dropNth 2, the second
        // copy of the first reply is lost and the first still leaves.
        ++t.datagramsSent;
        if (t.faults.dropNth != 0 && t.datagramsSent == t.faults.dropNth) {
            Log("terminal %u drops its datagram %u", t.deviceId, t.datagramsSent);
            continue;
        }
        queue_.emplace(due, Outgoing{false, Index(t), 0, to, bytes});
    }
    // Replies without delay leave at once, while the socket is still being read. Reports of writes
    // stay in the queue for SendDue.
    SendDatagramsDue();
}

} // namespace orvane::sim
