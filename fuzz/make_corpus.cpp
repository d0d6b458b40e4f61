// Writes the seed corpora of the fuzz targets: make_corpus SOURCE_DIR OUT_DIR makes one folder
// per target under OUT_DIR (fuzz/corpus/ in the tree) with a few small, valid inputs built by
// the same encoders the tests build their fixtures with, in the script format the targets
// read (fuzz_support.h, datagram_peer.h, stream_peer.h).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "eventlog/event_log_file.h"
#include "link/frame/frame.h"
#include "link/records/config_blocks.h"
#include "link/records/diagnostic_records.h"
#include "link/records/event_record.h"
#include "link/records/network_record.h"
#include "link/udp/discovery.h"
#include "registry/device_file.h"

namespace orvane::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The writing side of Reader (fuzz_support.h).
class Writer {
public:
    // Takes a wide argument and keeps the low eight bits, so callers can pass a shifted value
    // without masking it first.
    Writer& U8(std::uint32_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Low byte first, to match Reader::U16: 0x1234 goes out as 34 12. Bits above the sixteenth are
    // dropped, which U32 relies on when it passes its whole value for the low half.
    Writer& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
    Writer& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
    Writer& Raw(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // A 16-bit length, then the bytes. The length wraps above 65535 while the bytes are still
    // written in full, so keep payloads below that or the reader loses its place in the script.
    Writer& Sized(const Bytes& b) { return U16(static_cast<std::uint32_t>(b.size())).Raw(b); }
    // Refers to the writer's own buffer. In a chain on a temporary Writer it stays valid until the
    // end of the full expression, long enough for Corpus::Add to write it out.
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

// The UDP seeds fill this by position, as in {id, 0, 0, 2, ...}, so reordering or inserting
// members silently changes their frames. The defaults describe a single-chunk frame: chunk 0 of 1.
struct Fields {
    std::uint32_t deviceId = 0x20000001;
    std::uint16_t sequence = 0;
    std::uint16_t chunkIndex = 0;
    std::uint16_t chunkCount = 1;
    std::uint16_t command = 0;
    std::uint16_t param = 0;
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
};

// The fields of ScriptedSealedFrame.
void Sealed(Writer& w, const Fields& f, const Bytes& payload = {}) {
    // The order and widths must follow the reads in ScriptedSealedFrame one for one; a field moved
    // on one side alone shifts everything after it. The fixed part takes 29 bytes before the
    // payload.
    w.U32(f.deviceId).U16(f.sequence).U16(f.chunkIndex).U16(f.chunkCount).U16(f.command);
    // The zero after `extra` is the spoil byte, so the frame is sealed intact. The announced
    // length that follows is ignored unless spoil bit 2 is set, but the reader still consumes its
    // four bytes, so it has to be written.
    w.U16(f.param).U32(f.value).U32(f.extra).U8(0).U32(0).Sized(payload);
}

// Repeatable filler that differs from byte to byte: Pattern(4, 1) gives 1, 8, 15, 22. Values wrap
// at 256, and as 7 is odd the sequence repeats only after 256 bytes.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}
    // Truncates an existing file, so a second run replaces the seeds in place, and two seeds with
    // the same target and name would leave just the later one.
    void Add(const std::string& target, const std::string& name, const Bytes& bytes) {
        fs::create_directories(root_ / target);
        std::ofstream out(root_ / target / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Stores the characters as they are, with no terminating NUL added.
    void Add(const std::string& target, const std::string& name, const std::string& text) {
        Add(target, name, Bytes(text.begin(), text.end()));
    }

private:
    fs::path root_;
};

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- datagrams (discovery_fuzz, udp_sealed_fuzz) ----

void DiscoveryItem(Writer& w, std::uint16_t command, const Bytes& payload) {
    // The payload size is written twice, as a 32-bit field of its own and as the 16-bit length
    // from Sized; here the two agree. The device id is fixed, even where the payload names another
    // device.
    w.U8(2).U8(1).U16(command).U32(0x20000001).U32(static_cast<std::uint32_t>(payload.size()));
    w.Sized(payload);
}

// Fields not set below stay zero.
Bytes SearchReply(std::uint32_t deviceId, std::uint16_t type) {
    Bytes p(kSearchReplySize, 0);
    StoreLe32(p.data() + kSearchReplyDeviceId, deviceId);
    StoreLe16(p.data() + kSearchReplyDeviceType, type);
    p[kSearchReplyDhcp] = 1;
    StoreLe16(p.data() + kSearchReplyPort, 1470);
    // Stored low byte first, this becomes C0 A8 00 01, the order in which a dotted address is
    // read.
    StoreLe32(p.data() + kSearchReplyServer, 0x0100A8C0);
    return p;
}

// Shared by the read-config and write-config seeds and by the network-record seed of records_fuzz,
// so a change here alters all three.
Bytes ExampleRecord() {
    NetworkRecord108 r;
    r.SetIpAddress("198.18.1.10");
    r.SetGateway("198.18.0.254");
    r.SetSubnetMask("255.255.0.0");
    r.SetServerAddress("198.18.0.1");
    r.SetTcpPort(1470);
    r.SetServerPort(7005);
    r.SetDhcp(1);
    return Bytes(r.Bytes().begin(), r.Bytes().end());
}

void DiscoverySeeds(Corpus& c) {
    const auto frame =
        BuildDiscoveryFrame(kCmdDiscoverySearch, 0x20000001, 0, 0, SearchReply(0x20000001, 1));
    // The frame follows the first byte directly, with neither an item kind nor a length in front
    // of it.
    c.Add("discovery_fuzz", "parse-search-reply",
          Writer().U8(0).Raw(Bytes(frame.begin(), frame.end())).Get());

    Writer search;
    search.U8(1);
    DiscoveryItem(search, kCmdDiscoverySearch, SearchReply(0x20010203, 1));
    DiscoveryItem(search, kCmdDiscoverySearch, SearchReply(0x20010204, 17));
    search.U8(3).U8(0);
    // This item has the read-config command but a payload in the search-reply layout, unlike the
    // two items before it.
    DiscoveryItem(search, kCmdDiscoveryReadConfig, SearchReply(0x20010205, 4));
    c.Add("discovery_fuzz", "search-two-replies", search.Get());

    Bytes envelope(kNetworkEnvelopeSize);
    // Word i lands at byte 4 * i, so the envelope size must be at least four times the number of
    // words.
    for (std::size_t i = 0; i < kNetworkEnvelope.size(); ++i)
        StoreLe32(envelope.data() + 4 * i, kNetworkEnvelope[i]);
    // The reply payload is the envelope words followed directly by the record, with no length
    // between them.
    Bytes reply = envelope;
    const Bytes record = ExampleRecord();
    reply.insert(reply.end(), record.begin(), record.end());
    Writer read;
    read.U8(2).U32(0x20000001);
    DiscoveryItem(read, kCmdDiscoverySearch, SearchReply(0x20000001, 1));
    DiscoveryItem(read, kCmdDiscoveryReadConfig, reply);
    c.Add("discovery_fuzz", "read-config", read.Get());

    Writer write;
    // The record goes in raw, without a length, and before the device id; in the read-config seed
    // the id comes straight after the first byte.
    write.U8(3).Raw(record).U32(0x20000001);
    DiscoveryItem(write, kCmdDiscoveryWriteConfig, {});
    c.Add("discovery_fuzz", "write-config", write.Get());
}

// A datagram item has a second byte between its kind and the frame fields. The TCP items written
// by Frame do not, so the two helpers are not interchangeable.
void SealedDatagram(Writer& w, const Fields& f, const Bytes& payload = {}) {
    w.U8(1).U8(1);
    Sealed(w, f, payload);
}

void UdpSeeds(Corpus& c) {
    constexpr std::uint32_t id = 0x20000001;
    Writer two;
    // The size field is 1856, twice 928, while the two chunks below carry 928 + 100 = 1028 bytes.
    two.U8(0).U32(id).U16(2 * 928);
    SealedDatagram(two, {id, 0, 0, 2, kCmdReadBlockUdp, 0, 0, 0}, Pattern(928, 1));
    // Chunk 1 of 2, with sequence number 2: the sequence and the chunk index are separate fields
    // and do not advance together here.
    SealedDatagram(two, {id, 2, 1, 2, kCmdReadBlockUdp, 0, 0, 0}, Pattern(100, 2));
    c.Add("udp_sealed_fuzz", "receive-two-chunks", two.Get());

    Writer broadcast;
    broadcast.U8(1).U32(id).U16(928);
    broadcast.U8(0).U8(1).Sized(Pattern(20, 3)); // a stray datagram first
    SealedDatagram(broadcast, {id, 0, 0, 1, kCmdReadBlockUdp, 0, 0, 0}, Pattern(204, 4));
    c.Add("udp_sealed_fuzz", "broadcast-receive", broadcast.Get());

    Writer read;
    read.U8(2).U32(id).U16(1024).U16(16);
    // The value field, 204, equals the payload length; change both together.
    SealedDatagram(read, {id, 1, 0, 1, kCmdReadBlockUdp, 0, 204, 0}, Pattern(204, 5));
    c.Add("udp_sealed_fuzz", "read-block", read.Get());

    Writer write;
    write.U8(4).U32(id).U16(204).U8(1).U16(16);
    // The three replies carry sequence numbers 1, 3 and 4, and the middle one alone has param 1.
    // None has a payload.
    SealedDatagram(write, {id, 1, 0, 1, kCmdWriteBlockUdp, 0, 0, 0});
    SealedDatagram(write, {id, 3, 0, 1, kCmdWriteBlockUdp, 1, 0, 0});
    SealedDatagram(write, {id, 4, 0, 1, kCmdWriteBlockUdp, 0, 0, 0});
    c.Add("udp_sealed_fuzz", "write-block", write.Get());
}

// ---- the TCP command set (tcp_fuzz) ----

void Frame(Writer& w, const Fields& f, const Bytes& payload = {}) {
    w.U8(1);
    Sealed(w, f, payload);
}

// The rest keeps the defaults of Fields: device 0x20000001, sequence 0, chunk 0 of 1.
Fields Short(std::uint16_t command, std::uint32_t value = 0, std::uint32_t extra = 0) {
    Fields f;
    f.command = command;
    f.value = value;
    f.extra = extra;
    return f;
}

// Used both as a TCP reply and as a records_fuzz seed. Encode derives the bytes from the members,
// so the lengths inside stay consistent when a pattern size is changed.
Bytes TraceBytes() {
    TraceResult r;
    r.startTimeMs = 1000;
    r.endTimeMs = 1400;
    r.matchResult = 1;
    r.templateData = Pattern(16, 9);
    r.matches = {{1, 2, 3}};
    r.bitmap = Pattern(40, 10);
    return r.Encode();
}

void TcpSeeds(Corpus& c) {
    // Lays out each TCP seed as a command byte, six parameter bytes and then the peer's script,
    // which therefore starts at offset 7.
    const auto seed = [&c](const std::string& name, std::uint8_t command, const Bytes& parameters,
                           const auto& script) {
        Writer w;
        w.U8(command);
        Bytes p = parameters;
        // Pads short parameter lists with zeros, so {2, 81, 0} becomes 2, 81, 0, 0, 0, 0. A list
        // longer than six would be cut.
        p.resize(6, 0);
        w.Raw(p);
        script(w);
        c.Add("tcp_fuzz", name, w.Get());
    };
    seed("identity", 0, {}, [](Writer& w) { Frame(w, Short(1, 0x20000001, 4)); });
    seed("identity-after-stray-bytes", 0, {}, [](Writer& w) {
        w.U8(0).Sized(Pattern(30, 11));
        Frame(w, Short(1, 0x20000001, 4));
    });
    seed("status", 1, {}, [](Writer& w) { Frame(w, Short(4)); });
    // Read as little-endian 16-bit values the parameters are 1024 and 16, the same pair the UDP
    // read-block seed writes.
    seed("read-block", 2, {0x00, 0x04, 16, 0}, [](Writer& w) {
        NetworkBlock16 b;
        b.gateway = "198.18.0.254";
        const auto bytes = b.Encode();
        Frame(w, Short(48), Bytes(bytes.begin(), bytes.end()));
    });
    // The same Fields object serves both frames, so the chunk count stays 2 while the index moves
    // from 0 to 1. The chunks add up to 200 + 36 = 236 bytes.
    seed("read-whole-block-two-chunks", 3, {2, 81, 0}, [](Writer& w) {
        Fields f = Short(48);
        f.chunkCount = 2;
        Frame(w, f, Pattern(200, 12));
        f.chunkIndex = 1;
        Frame(w, f, Pattern(36, 13));
    });
    seed("write-block", 4, {0, 16, 0}, [](Writer& w) {
        Frame(w, Short(49));
        Frame(w, Short(49));
    });
    seed("access-control", 5, {}, [](Writer& w) {
        Frame(w, Short(89, 9), Pattern(64, 14));
        Frame(w, Short(89, 2), Pattern(32, 15));
        Frame(w, Short(89, 5), Pattern(48, 16));
    });
    seed("rs485-test", 6, {}, [](Writer& w) {
        Frame(w, Short(0x600));
        Frame(w, Short(0x600));
    });
    seed("event-count", 7, {}, [](Writer& w) { Frame(w, Short(20, 3)); });
    // Value 3 goes with 48 bytes, 16 for each; the event-batch seed below has value 2 with 48
    // bytes, 24 for each.
    seed("log-cache", 8, {1}, [](Writer& w) { Frame(w, Short(17, 3), Pattern(48, 17)); });
    seed("event-batch", 9, {0x00, 0x10, 5, 1},
         [](Writer& w) { Frame(w, Short(24, 2), Pattern(48, 18)); });
    // The first reply's value, 3, is the sum of the two that follow: 2 with 32 bytes, then 1 with
    // 16 bytes. Keep the three in step when changing one.
    seed("event-log", 10, {1}, [](Writer& w) {
        Frame(w, Short(20, 3));
        Frame(w, Short(18, 2), Pattern(32, 19));
        Frame(w, Short(18, 1), Pattern(16, 20));
    });
    seed("scan-image", 11, {}, [](Writer& w) { Frame(w, Short(38, 120), Pattern(120, 21)); });
    // Value 2 matches the two copies of one encoded record in the second payload; the first frame
    // carries the value alone.
    seed("dump-templates", 12, {}, [](Writer& w) {
        Frame(w, Short(43, 2));
        TemplateRecord t;
        t.userId = 7;
        const auto one = t.Encode();
        Bytes two(one.begin(), one.end());
        two.insert(two.end(), one.begin(), one.end());
        Frame(w, Short(43, 2), two);
    });
    seed("trace-on", 13, {1}, [](Writer& w) { Frame(w, Short(44)); });
    seed("trace-result", 14, {}, [](Writer& w) {
        const Bytes result = TraceBytes();
        // The first reply gives the encoded size in its value field and has no payload; the second
        // carries exactly that many bytes.
        Frame(w, Short(45, static_cast<std::uint32_t>(result.size())));
        Frame(w, Short(45), result);
    });
    seed("identify", 15, {}, [](Writer& w) { Frame(w, Short(46)); });
    // Two raw bytes instead of a sealed frame, then a lone item of kind 4 with no fields after it.
    seed("peer-closes", 1, {}, [](Writer& w) { w.U8(0).Sized({0x7B, 0x7B}).U8(4); });
}

// ---- records (records_fuzz) ----

void RecordSeeds(Corpus& c) {
    // The leading byte of each seed, 0 to 12, is the case number in records_fuzz, which takes it
    // modulo 13. Adding a case there changes the modulus, and reordering cases needs the same
    // change here.
    NetworkBlock16 network;
    network.dhcp = 1;
    network.tcpPort = 1470;
    network.gateway = "198.18.0.254";
    network.subnetMask = "255.255.0.0";
    network.serverAddress = "198.18.0.1";
    const auto n16 = network.Encode();
    c.Add("records_fuzz", "block16", Writer().U8(0).Raw(Bytes(n16.begin(), n16.end())).Get());
    // Texts are copied without a terminator; the zero fill supplies it. The offsets match the
    // field sizes records_fuzz checks: 32 bytes from 4, 48 from 36, and the rest from 84.
    Bytes info65(InfoBlock65::kSize, 0);
    const std::string mac = "02:4f:56:01:02:03", model = "FP Reader 300", fw = "3.2.1";
    std::copy(mac.begin(), mac.end(), info65.begin() + 4);
    std::copy(model.begin(), model.end(), info65.begin() + 36);
    std::copy(fw.begin(), fw.end(), info65.begin() + 84);
    c.Add("records_fuzz", "block65", Writer().U8(1).Raw(info65).Get());
    // Here the firmware comes before the model: 16 bytes from 60, so the model starts at 76.
    Bytes info81(InfoBlock81::kSize, 0);
    std::copy(fw.begin(), fw.end(), info81.begin() + 60);
    std::copy(model.begin(), model.end(), info81.begin() + 76);
    c.Add("records_fuzz", "block81", Writer().U8(2).Raw(info81).Get());
    c.Add("records_fuzz", "block80-head", Writer().U8(3).Raw(Pattern(256, 22)).Get());
    c.Add("records_fuzz", "block112-head", Writer().U8(4).Raw(Pattern(256, 23)).Get());
    // Two bytes are enough, because the target fills the rest of the block with zeros. In the
    // block116 seed below, the four zero bytes put the value 3 at offset 4.
    c.Add("records_fuzz", "block101", Writer().U8(5).U16(2).Get());
    c.Add("records_fuzz", "block116", Writer().U8(6).U32(0).U16(3).Get());
    c.Add("records_fuzz", "network-record", Writer().U8(7).Raw(ExampleRecord()).Get());
    c.Add("records_fuzz", "event16", Writer().U8(8).Raw(Pattern(16, 24)).Get());
    c.Add("records_fuzz", "event24", Writer().U8(9).Raw(Pattern(24, 25)).Get());
    c.Add("records_fuzz", "template", Writer().U8(10).Raw(Pattern(64, 26)).Get());
    c.Add("records_fuzz", "trace-result", Writer().U8(11).Raw(TraceBytes()).Get());
    // The head is 4 + 60 = 64 bytes, starting with a little-endian 5. The target decodes the same
    // bytes a second time as an RS485 test record.
    c.Add("records_fuzz", "access-control-head", Writer().U8(12).U32(5).Raw(Pattern(60, 27)).Get());
}

// ---- files ----

Bytes ArpFrame(std::array<std::uint8_t, 6> mac, std::array<std::uint8_t, 4> ip) {
    // 42 bytes are a 14-byte Ethernet header and a 28-byte ARP body. The destination is broadcast.
    Bytes f(42, 0);
    std::fill(f.begin(), f.begin() + 6, 0xFF);
    std::copy(mac.begin(), mac.end(), f.begin() + 6);
    f[12] = 0x08;
    f[13] = 0x06;
    // Ethernet hardware, IPv4 protocol, address lengths 6 and 4, and operation 1, a request.
    const std::uint8_t arp[] = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 1};
    std::copy(std::begin(arp), std::end(arp), f.begin() + 14);
    std::copy(mac.begin(), mac.end(), f.begin() + 22);
    std::copy(ip.begin(), ip.end(), f.begin() + 28);
    // The target address repeats the sender's, which makes this an ARP announcement. The target
    // MAC at offset 32 stays zero.
    std::copy(ip.begin(), ip.end(), f.begin() + 38);
    return f;
}

DeviceInfo Device(std::uint32_t id, std::int32_t type) {
    DeviceInfo d;
    d.deviceId = id;
    d.deviceType = type;
    d.ipAddress = 0x0A0112C6; // 198.18.1.10
    // Low byte first like the address above: FF FF 00 00, a 16-bit network prefix.
    d.subnetMask = 0x0000FFFF;
    d.port = 1470;
    return d;
}

void FileSeeds(Corpus& c, const fs::path& source) {
    Writer arp;
    // This MAC starts with 02 4F 56, the vendor prefix the fuzz link settings install; the second
    // frame's MAC does not. Each frame takes 44 bytes with its length.
    arp.Sized(ArpFrame({0x02, 0x4F, 0x56, 0x12, 0x34, 0x56}, {198, 18, 7, 9}));
    arp.Sized(ArpFrame({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {198, 18, 7, 10}));
    c.Add("arp_fuzz", "two-frames", arp.Get());

    // Never cleared between the two seeds, so the second file holds both devices. Being static, it
    // would also keep them for a further call of this function.
    static CDeviceList list;
    static_cast<void>(list.AddDevice(Device(0x20010203, 1)));
    c.Add("device_file_fuzz", "one-device", EncodeDeviceFile(list));
    static_cast<void>(list.AddDevice(Device(0x20010204, 4)));
    c.Add("device_file_fuzz", "two-devices", EncodeDeviceFile(list));

    for (const std::int32_t type : {1, 4}) {
        DeviceInfo d = Device(0x20010203, type);
        d.logCount = 3;
        // Type 1 gets 16-byte records and type 4 gets 24-byte ones, so the three records take 48
        // or 72 bytes. The count of 3 in the device entry has to match.
        const std::size_t size = type == 1 ? 16 : 24;
        Bytes file(kEventLogRecordsOffset);
        EncodeDeviceEntry(d, std::span(file).first<kDeviceEntrySize>());
        const Bytes records = Pattern(3 * size, 28);
        // The sum covers the records alone, not the device entry, and must be taken over the same
        // bytes that are appended below.
        StoreLe32(file.data() + kEventLogHeaderSize, static_cast<std::uint32_t>(ByteSum(records)));
        file.insert(file.end(), records.begin(), records.end());
        c.Add("eventlog_file_fuzz", "three-records-type" + std::to_string(type), file);
    }

    // Covers an empty line in the middle and a last line without a line end.
    c.Add("transcript_fuzz", "lines",
          std::string("Reply from 198.18.1.10: bytes=32 time<1ms\r\n"
                      "\r\nRequest timed out.\r\nlast line"));
    // The tail mixes line ends: CR LF, a bare LF, then CR CR LF.
    c.Add("transcript_fuzz", "long-line", std::string(1030, 'x') + "\r\n\n\r\r\n");

    // Both files are read from the source tree at run time, so editing them changes these seeds on
    // the next run.
    c.Add("link_settings_fuzz", "default", ReadText(source / "config/link.conf"));
    c.Add("link_settings_fuzz", "tests", ReadText(source / "tests/net/link-test.conf"));

    c.Add("sim_site_fuzz", "example", ReadText(source / "sim/sites/example.json"));
    // Device ids appear in both forms, as a number (537002499 is 0x20020203) and as a hex string.
    // The line breaks of the raw literal are part of the seed.
    c.Add("sim_site_fuzz", "command-side",
          std::string(R"({"pc": "198.18.0.1/16", "terminals": [{"deviceId": 537002499,
 "deviceType": 7, "ip": "198.18.1.10", "slaves": [{"deviceId": "0x20010209", "deviceType": 8}],
 "events": {"generate": 5, "seed": 3}, "batchSize": 2, "templates": {"generate": 1},
 "image": {"width": 8, "height": 8}, "accessControl": [{"count": 1, "size": 16},
 {"count": 2, "size": 8}, {"count": 0, "size": 0}], "blocks": {"16": {"generate": 204}},
 "faults": {"dropNth": 2, "hostile": "short"}, "tcpFaults": {"strayBytes": 3,
 "refuseCommands": [48]}}]})"));
}

} // namespace
} // namespace orvane::fuzz

int main(int argc, char** argv) {
    using namespace orvane::fuzz;
    // Both folders are required; anything else prints the usage and exits with 2 before a file is
    // written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path source = argv[1];
    Corpus corpus(argv[2]);
    // The groups write to different targets and share no state, so their order does not matter.
    // FileSeeds alone needs the source folder.
    DiscoverySeeds(corpus);
    UdpSeeds(corpus);
    TcpSeeds(corpus);
    RecordSeeds(corpus);
    FileSeeds(corpus, source);
    return 0;
}
