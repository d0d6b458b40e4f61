// The simulator's site files: what a terminal is built from, and the site files refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/ipv4_text.h"
#include "discovery/arp_merge.h"
#include "family_blocks.h"
#include "site.h"
#include "support/bytes.h"
#include "support/temp_folder.h"

namespace orvane::sim {
namespace {

// These three bytes are passed to every ParseSite and LoadSite call below and to
// ArpFindingFromFrame, so the MAC addresses expected of a terminal without its own "mac" start
// with them.
constexpr std::array<std::uint8_t, 3> kPrefix = {0x02, 0x4f, 0x56};

// Wraps the JSON of a terminal in a whole site and returns the first terminal parsed. Slaves
// become terminals of their own behind it, so a test that looks at them has to call ParseSite
// itself.
Terminal One(const std::string& terminalJson) {
    Site site;
    std::string error;
    EXPECT_TRUE(ParseSite(R"({"terminals": [)" + terminalJson + "]}", kPrefix, site, error))
        << error;
    // EXPECT_TRUE records a failure but does not stop, so a refused site gets here with an empty
    // list, where front() would be undefined. The default Terminal lets the test run on and report
    // its own mismatches too.
    return site.terminals.empty() ? Terminal{} : site.terminals.front();
}

TEST(SimSite, DeviceIdInAnyFormAndTheMacBuiltFromIt) {
    // The same ID as a JSON number, as a hex text and as a decimal text: 537156300 is 0x20045acc.
    for (const char* id : {"537156300", "\"0x20045acc\"", "\"537156300\""}) {
        SCOPED_TRACE(id);
        const Terminal t = One(std::string(R"({"deviceId": )") + id + R"(, "ip": "198.18.1.2"})");
        EXPECT_EQ(t.deviceId, 0x20045accu);
        // The prefix is followed by the low three bytes of the ID: 0x20045acc gives 04, 5a, cc,
        // and its top byte 0x20 is left out.
        EXPECT_EQ(t.mac, (std::array<std::uint8_t, 6>{0x02, 0x4f, 0x56, 0x04, 0x5a, 0xcc}));
        // The site gives no "host", so the name is made from the address, with dashes for the
        // dots.
        EXPECT_EQ(t.host, "ip-198-18-1-2");
    }
}

TEST(SimSite, RecordIsBuiltFromTheFields) {
    const Terminal t = One(R"({"deviceId": 7, "ip": "198.19.5.5", "mask": "255.255.255.0",
        "gateway": "198.19.5.254", "dhcp": true, "serverMode": true, "serverIp": "198.18.0.1",
        "port": 4370, "serverPort": 8000})");
    EXPECT_EQ(t.prefixLength, 24);
    EXPECT_EQ(t.record.Dhcp(), 1);
    EXPECT_EQ(t.record.ServerMode(), 1);
    EXPECT_EQ(t.record.IpAddress(), "198.19.5.5");
    EXPECT_EQ(t.record.Gateway(), "198.19.5.254");
    EXPECT_EQ(t.record.SubnetMask(), "255.255.255.0");
    EXPECT_EQ(t.record.ServerAddress(), "198.18.0.1");
    EXPECT_EQ(t.record.TcpPort(), 4370);
    EXPECT_EQ(t.record.ServerPort(), 8000);
    // The bytes the tool does not interpret carry a pattern, so keeping them shows.
    for (std::size_t i : {2, 3, 72, 107})
        EXPECT_NE(t.record.Bytes()[i], 0) << "byte " << i;
}

TEST(SimSite, BlocksByHexBySizeOrByFamily) {
    // Block numbers are JSON keys and therefore texts: "0x10" is read as hex and means block 16,
    // "98" is read as decimal. The contents are either hex digits in either case or a size to
    // generate.
    Terminal t = One(R"({"deviceId": 7, "ip": "198.18.1.2",
        "blocks": {"0x10": "0a0B", "98": {"generate": 100}}})");
    // No deviceType is given, so no family blocks join the two listed. The count comes before the
    // lookups because operator[] on a standard map adds an empty entry for a missing key.
    EXPECT_EQ(t.blocks.size(), 2u);
    EXPECT_EQ(t.blocks[16], (std::vector<std::uint8_t>{0x0a, 0x0b}));
    EXPECT_EQ(t.blocks[98].size(), 100u);
    t = One(R"({"deviceId": 7, "deviceType": 2, "ip": "198.18.1.2"})");
    // With a deviceType and no "blocks", the terminal gets its family's default blocks, each with
    // a fixed size: 113 and 112 for type 2, and 65, 16 and 116 among those for type 5.
    EXPECT_EQ(t.blocks[113].size(), 236u);
    EXPECT_EQ(t.blocks[112].size(), 15952u);
    t = One(R"({"deviceId": 7, "deviceType": 5, "ip": "198.18.1.2"})");
    EXPECT_EQ(t.blocks[65].size(), 168u);
    EXPECT_EQ(t.blocks[16].size(), 204u);
    EXPECT_EQ(t.blocks[116].size(), 144u);
}

// Where each family keeps the MAC, model and firmware, laid out by hand.
struct InfoLayout {
    // The type put into the site, and the number of the block that carries the identity for that
    // type.
    std::uint16_t deviceType, block;
    // Byte offsets from the start of the block.
    std::size_t macAt, modelAt, firmwareAt;
    // True where the block holds the MAC as upper-case text with colons, false where it holds the
    // six raw bytes.
    bool macAsText;
};

// Reads up to the first zero byte, so the offset must lie inside the block and a zero byte must
// follow it. Comparing the result therefore also checks that the text ends where it should.
std::string TextAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

TEST(SimSite, DefaultInformationBlocksCarryTheIdentity) {
    const InfoLayout cases[] = {
        {5, 65, 4, 36, 84, true},
        {1, 81, 36, 76, 60, false},
        {2, 113, 36, 76, 60, false},
    };
    for (const InfoLayout& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block));
        Terminal t = One(
            R"({"deviceId": 7, "ip": "198.18.1.2", "deviceType": )" + std::to_string(c.deviceType) +
            R"(, "mac": "02:4f:56:aa:bb:cc", "model": "Gate X", "firmware": "4.2.1"})");
        const auto& b = t.blocks[c.block];
        if (c.macAsText) {
            // The site gives the MAC in lower case; the block carries it in upper case.
            EXPECT_EQ(TextAt(b, c.macAt), "02:4F:56:AA:BB:CC");
        } else {
            // Both rows with a raw MAC have macAt 36, the offset written out here; the range
            // covers bytes 36 to 41.
            EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 36, b.begin() + 42),
                      (std::vector<std::uint8_t>{0x02, 0x4f, 0x56, 0xaa, 0xbb, 0xcc}));
        }
        EXPECT_EQ(TextAt(b, c.modelAt), "Gate X");
        EXPECT_EQ(TextAt(b, c.firmwareAt), "4.2.1");
    }
}

// The tail of a terminal object: it starts with a comma and ends with the closing brace, so a test
// puts the device ID and type in front of it and gets the same settings for each family.
constexpr const char* kSettings = R"(, "ip": "198.18.1.2", "mask": "255.255.255.0",
    "gateway": "198.18.1.254", "dhcp": true, "serverMode": true, "serverIp": "198.18.0.1",
    "port": 4370, "serverPort": 8000})";

TEST(SimSite, DefaultNetworkBlock16CarriesTheSettings) {
    Terminal t = One(std::string(R"({"deviceId": 7, "deviceType": 5)") + kSettings);
    const auto& b = t.blocks[16];
    // Bytes 4 and 144 are the block's two flags, both 1 because the site sets dhcp and serverMode
    // to true.
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(test::Get16(b, 8), 4370);
    // This block keeps its addresses as texts that end in a zero byte, unlike blocks 80 and 112 in
    // the next test.
    EXPECT_EQ(TextAt(b, 44), "198.18.1.254");
    EXPECT_EQ(TextAt(b, 76), "255.255.255.0");
    EXPECT_EQ(TextAt(b, 108), "198.18.0.1");
    EXPECT_EQ(b[144], 1);
    EXPECT_EQ(test::Get16(b, 148), 8000);
}

TEST(SimSite, DefaultSystemBlocksCarryTheSettings) {
    // Addresses as values with the first octet in the lowest byte.
    for (const auto& [type, block, base] : {std::tuple{1, 80, 100}, std::tuple{2, 112, 112}}) {
        // The settings have the same layout in both blocks and differ only in where they start:
        // byte 100 of block 80, byte 112 of block 112. Every offset below counts from that base.
        SCOPED_TRACE("block " + std::to_string(block));
        Terminal t = One(R"({"deviceId": 7, "deviceType": )" + std::to_string(type) + kSettings);
        const auto& b = t.blocks[static_cast<std::uint16_t>(block)];
        // Gives an iterator, so that two calls mark out a field: at(8) to at(12) are the gateway's
        // four bytes, 108 to 111 in block 80.
        const auto at = [&](int offset) { return b.begin() + base + offset; };
        using V = std::vector<std::uint8_t>;
        EXPECT_EQ(b[base], 1) << "DHCP";
        EXPECT_EQ(V(at(8), at(12)), (V{198, 18, 1, 254})) << "gateway";
        EXPECT_EQ(V(at(12), at(16)), (V{255, 255, 255, 0})) << "mask";
        EXPECT_EQ(V(at(16), at(20)), (V{198, 18, 0, 1})) << "server address";
        // The port takes four bytes, lowest first: 0x40, 0x1f is 0x1f40, which is 8000.
        EXPECT_EQ(V(at(20), at(24)), (V{0x40, 0x1f, 0, 0})) << "server port";
        EXPECT_EQ(b[base + 24], 1) << "server mode";
    }
}

// The way back from the tests above: bytes are changed in a block as a write would leave them, and
// NoteBlockWritten must bring the record into line. Terminal a covers the text layout once, t the
// value layout for each of the two system blocks.
TEST(SimSite, WrittenNetworkBlocksChangeTheRecord) {
    // Block 16 holds texts, blocks 80 and 112 address values.
    Terminal a = One(std::string(R"({"deviceId": 7, "deviceType": 5)") + kSettings);
    auto& b16 = a.blocks[16];
    b16[4] = 0;
    // Eleven bytes are the ten characters of the address and the zero that ends it.
    std::memcpy(&b16[108], "198.19.9.9\0", 11);
    b16[144] = 0;
    // The low byte comes first: 0x11, 0x27 is 0x2711.
    b16[148] = 0x11;
    b16[149] = 0x27; // 10001
    // The edits above touch only the block's bytes; the record is expected to follow after this
    // call, so it has to come after the last edit.
    NoteBlockWritten(a, 16);
    for (const auto& [type, block, base] : {std::tuple{1, 80, 100}, std::tuple{2, 112, 112}}) {
        SCOPED_TRACE("block " + std::to_string(block));
        Terminal t = One(R"({"deviceId": 7, "deviceType": )" + std::to_string(type) + kSettings);
        auto& b = t.blocks[static_cast<std::uint16_t>(block)];
        b[base] = 0;
        // Nine bytes for offsets 16 to 24 from the base: the server address, its port in four
        // bytes (0x2711 is 10001) and the server mode flag, now 0.
        const std::uint8_t server[] = {198, 19, 9, 9, 0x11, 0x27, 0, 0, 0};
        std::memcpy(&b[base + 16], server, sizeof server);
        NoteBlockWritten(t, static_cast<std::uint16_t>(block));
        EXPECT_EQ(t.record.ServerPort(), 10001);
        // The terminal's own port was not written, so it keeps the site's value; the gateway and
        // mask below are checked for the same reason.
        EXPECT_EQ(t.record.TcpPort(), 4370);
        EXPECT_EQ(a.record.ServerPort(), 10001);
        for (const Terminal* x : {&a, &t}) {
            EXPECT_EQ(x->record.Dhcp(), 0);
            EXPECT_EQ(x->record.ServerMode(), 0);
            EXPECT_EQ(x->record.ServerAddress(), "198.19.9.9");
            EXPECT_EQ(x->record.Gateway(), "198.18.1.254");
            EXPECT_EQ(x->record.SubnetMask(), "255.255.255.0");
        }
    }
}

// The parser puts slaves into the same list as terminals, directly behind their parent: the order
// here is 7, 31, 32, 8, so indexes 1 and 2 are the slaves.
TEST(SimSite, SlavesLiveAtTheirParentsAddressAndPort) {
    Site site;
    std::string error;
    ASSERT_TRUE(ParseSite(R"({"terminals": [{"deviceId": 7, "ip": "198.18.1.2", "port": 4370,
        "host": "reader", "mask": "255.255.255.0",
        "slaves": [{"deviceId": 31, "deviceType": 4}, {"deviceId": 32, "deviceType": 0}]},
        {"deviceId": 8, "ip": "198.18.1.3"}]})",
                          kPrefix, site, error))
        << error;
    // Fatal, because the indexes up to 3 below would otherwise read past the end of a shorter
    // list.
    ASSERT_EQ(site.terminals.size(), 4u);
    for (std::size_t i : {1, 2}) {
        // The slave objects name only an ID and a type; address, host name, port and prefix length
        // must all come from the parent.
        const Terminal& slave = site.terminals[i];
        EXPECT_EQ(slave.parentId, 7u);
        EXPECT_EQ(slave.ip, *ParseIpv4("198.18.1.2"));
        EXPECT_EQ(slave.host, "reader");
        EXPECT_EQ(slave.commandPort, 4370);
        EXPECT_EQ(slave.prefixLength, 24);
    }
    EXPECT_EQ(site.terminals[1].blocks.count(116), 1u); // its own family's blocks
    // Type 0 brings block 101 and type 4 above brings block 116, so the blocks follow the slave's
    // own type and not the parent's.
    EXPECT_EQ(site.terminals[2].blocks.count(101), 1u);
    // A parentId of 0 marks a terminal that is not a slave.
    EXPECT_EQ(site.terminals[0].parentId, 0u);
    EXPECT_EQ(site.terminals[3].parentId, 0u);
}

TEST(SimSite, EventRecordsFollowTheDeviceTypesSize) {
    const char* events = R"("events": [{"code": 1}, {"code": 2, "tail": "0102030405060708"}])";
    Terminal t =
        One(std::string(R"({"deviceId": 7, "deviceType": 3, "ip": "198.18.1.2", )") + events + "}");
    // Two records of 16 bytes. The tail given for the second is accepted but does not make the
    // record longer.
    EXPECT_EQ(t.commands.events.size(), 32u);
    t = One(std::string(R"({"deviceId": 7, "deviceType": 5, "ip": "198.18.1.2", )") + events + "}");
    // Type 5 has records of 24 bytes, 8 more than type 3, which is the length of the tail.
    ASSERT_EQ(t.commands.events.size(), 48u);
    // The second record starts at byte 24 and its tail at byte 16 within it, so the tail 01 to 08
    // fills bytes 40 to 47; this checks its first byte and the next line its last.
    EXPECT_EQ(t.commands.events[24 + 16], 1);
    EXPECT_EQ(t.commands.events[24 + 23], 8);
}

TEST(SimSite, RefusesWhatItCannotPlay) {
    const struct {
        // Shown by SCOPED_TRACE when the row fails; it is not compared with the parser's message.
        const char* why;
        // Goes between the brackets of the "terminals" list, so a row can hold more than one
        // terminal, as the one with the device ID twice does. Several numbers lie just past a
        // limit: 4294967296 is 2^32, 65536 is 2^16, and 600001 is ten minutes in milliseconds plus
        // one.
        const char* terminals;
    } rows[] = {
        {"no ip", R"({"deviceId": 1})"},
        {"no device ID", R"({"ip": "198.18.1.2"})"},
        {"broadcast address", R"({"deviceId": 1, "ip": "255.255.255.255"})"},
        {"not an address", R"({"deviceId": 1, "ip": "198.18.1.300"})"},
        {"mask with a hole", R"({"deviceId": 1, "ip": "198.18.1.2", "mask": "255.0.255.0"})"},
        {"device ID twice",
         R"({"deviceId": 1, "ip": "198.18.1.2"}, {"deviceId": 1, "ip": "198.18.1.3"})"},
        {"device ID too large", R"({"deviceId": 4294967296, "ip": "198.18.1.2"})"},
        {"odd hex", R"({"deviceId": 1, "ip": "198.18.1.2", "blocks": {"1": "abc"}})"},
        {"record size", R"({"deviceId": 1, "ip": "198.18.1.2", "networkRecord": "00"})"},
        {"group MAC", R"({"deviceId": 1, "ip": "198.18.1.2", "mac": "01:00:5e:00:00:01"})"},
        {"host name", R"({"deviceId": 1, "ip": "198.18.1.2", "host": "a b"})"},
        {"hostile kind", R"({"deviceId": 1, "ip": "198.18.1.2", "faults": {"hostile": "x"}})"},
        {"silence after a write beyond ten minutes", R"({"deviceId": 1, "ip": "198.18.1.2",
            "faults": {"silentAfterWriteMs": 600001}})"},
        {"slave with an address",
         R"({"deviceId": 1, "ip": "198.18.1.2", "slaves": [{"deviceId": 2, "ip": "198.18.1.3"}]})"},
        {"slave with a port", R"({"deviceId": 1, "ip": "198.18.1.2", "slaves": [{"deviceId": 2,
            "port": 1471}]})"},
        {"slave ID twice", R"({"deviceId": 1, "ip": "198.18.1.2", "slaves": [{"deviceId": 1}]})"},
        {"nine slaves", R"({"deviceId": 1, "ip": "198.18.1.2", "slaves": [{"deviceId": 2},
            {"deviceId": 3}, {"deviceId": 4}, {"deviceId": 5}, {"deviceId": 6}, {"deviceId": 7},
            {"deviceId": 8}, {"deviceId": 9}, {"deviceId": 10}]})"},
        {"unknown TCP fault", R"({"deviceId": 1, "ip": "198.18.1.2",
            "tcpFaults": {"badChecksums": true}})"},
        {"refused commands not a list", R"({"deviceId": 1, "ip": "198.18.1.2",
            "tcpFaults": {"refuseCommands": 48}})"},
        {"refused command beyond 16 bits", R"({"deviceId": 1, "ip": "198.18.1.2",
            "tcpFaults": {"refuseCommands": [65536]}})"},
        {"trickle slower than a byte a minute", R"({"deviceId": 1, "ip": "198.18.1.2",
            "tcpFaults": {"trickleMs": 60001}})"},
        {"batch of 0", R"({"deviceId": 1, "ip": "198.18.1.2", "batchSize": 0})"},
        {"event tail size", R"({"deviceId": 1, "ip": "198.18.1.2", "events": [{"tail": "00"}]})"},
        {"events neither list nor generated", R"({"deviceId": 1, "ip": "198.18.1.2",
            "events": 5})"},
        {"template data size", R"({"deviceId": 1, "ip": "198.18.1.2",
            "templates": [{"data": "0011"}]})"},
        {"two access-control parts", R"({"deviceId": 1, "ip": "198.18.1.2",
            "accessControl": [{}, {}]})"},
        {"image of width 0", R"({"deviceId": 1, "ip": "198.18.1.2", "image": {"width": 0}})"},
        {"trace pace", R"({"deviceId": 1, "ip": "198.18.1.2", "traceIntervalMs": 1})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // New for each row, so that an error text left by the row before cannot satisfy the check
        // below.
        Site site;
        std::string error;
        EXPECT_FALSE(ParseSite(std::string(R"({"terminals": [)") + row.terminals + "]}", kPrefix,
                               site, error));
        EXPECT_FALSE(error.empty());
    }
    Site site;
    std::string error;
    // Text that is not JSON must come back as a plain refusal; an exception leaving ParseSite
    // would fail the test.
    EXPECT_FALSE(ParseSite("{not json", kPrefix, site, error));
}

// A value of another JSON type than the key takes is refused in one line that names the file,
// the terminal (and slave) and the key.
TEST(SimSite, AValueOfTheWrongTypeIsNamed) {
    // The two keys a terminal cannot do without, so that the wrong type a row adds is the only
    // thing to refuse. The braces are left to the rows.
    const std::string ok = R"("deviceId": 1, "ip": "198.18.1.2")";
    const struct {
        // The whole text of the file, since some rows put the error outside the terminals or break
        // the JSON itself.
        std::string site;
        // What must follow the file name, word for word. Terminals and slaves count from 0 and
        // nested keys are joined by a dot: "terminal 1: slave 1: mac" is the second slave of the
        // second terminal. The last row holds the JSON library's own wording and depends on it.
        const char* error;
    } rows[] = {
        {R"({"pc": 5, "terminals": []})", "pc: not a text"},
        {R"({"terminals": [{)" + ok + R"(, "host": 5}]})", "terminal 0: host: not a text"},
        {R"({"terminals": [{)" + ok + R"(, "mac": []}]})", "terminal 0: mac: not a text"},
        {R"({"terminals": [{)" + ok + R"(, "model": null}]})", "terminal 0: model: not a text"},
        {R"({"terminals": [{)" + ok + R"(, "gateway": 5}]})", "terminal 0: gateway: not a text"},
        {R"({"terminals": [{)" + ok + R"(, "dhcp": "yes"}]})",
         "terminal 0: dhcp: not true or false"},
        {R"({"terminals": [{)" + ok + R"(, "networkRecord": 5}]})",
         "terminal 0: networkRecord: not a hex text"},
        {R"({"terminals": [{)" + ok + R"(, "faults": 5}]})", "terminal 0: faults: not an object"},
        {R"({"terminals": [{)" + ok + R"(, "faults": {"silentSearch": 1}}]})",
         "terminal 0: faults.silentSearch: not true or false"},
        {R"({"terminals": [{)" + ok + R"(, "faults": {"hostile": 3}}]})",
         "terminal 0: faults.hostile: not a text"},
        {R"({"terminals": [{)" + ok + R"(, "tcpFaults": {"refuse": "no"}}]})",
         "terminal 0: tcpFaults.refuse: not true or false"},
        {R"({"terminals": [{)" + ok + R"(, "events": {"generate": 1, "allCodes": 1}}]})",
         "terminal 0: events.allCodes: not true or false"},
        {R"({"terminals": [{)" + ok + R"(, "image": []}]})", "terminal 0: image: not an object"},
        {R"({"terminals": [{"deviceId": 1.5, "ip": "198.18.1.2"}]})",
         "terminal 0: deviceId: not a non-negative number"},
        {R"({"terminals": [{"deviceId": 1e300, "ip": "198.18.1.2"}]})",
         "terminal 0: deviceId: not a non-negative number"},
        {R"({"terminals": [{)" + ok + R"(}, {"deviceId": 2, "ip": "198.18.1.3",
            "slaves": [{"deviceId": 3}, {"deviceId": 4, "mac": 1}]}]})",
         "terminal 1: slave 1: mac: not a text"},
        {"{not json", "parse error at line 1, column 3: syntax error while parsing object key - "
                      "invalid literal; last read: '{no'; expected string literal"},
    };
    test::TempFolder folder;
    const auto file = folder / "site.json";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.site);
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // LoadSite opens the file. Opening it again for the next row empties it first.
        std::ofstream(file) << row.site;
        Site site;
        std::string error;
        // A JSON library may report a wrong type by throwing, so the test asks for both: no
        // exception gets out, and the result is false.
        EXPECT_NO_THROW(EXPECT_FALSE(LoadSite(file, kPrefix, site, error)));
        EXPECT_EQ(error, file.string() + ": " + row.error);
    }
}

// The example sites (the demo's, and the one the package ships): a terminal's MAC address
// carries its device ID and a type byte, and what Adv. Search and Detect make of its ARP
// traffic is the terminal the site describes, the same product included.
TEST(SimSite, ExampleSitesTerminalsReadAsThemselvesByArp) {
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    // The variable must name the source folder. The check is fatal because a path cannot be built
    // from a null pointer.
    ASSERT_NE(source, nullptr);
    int checked = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(source) / "sim" / "sites")) {
        if (entry.path().extension() != ".json")
            continue;
        Site site;
        std::string error;
        ASSERT_TRUE(LoadSite(entry.path(), kPrefix, site, error)) << error;
        for (const Terminal& t : site.terminals) {
            SCOPED_TRACE(entry.path().filename().string() + ": " + std::to_string(t.deviceId));
            // An ARP frame is a 14-byte Ethernet header and 28 bytes of ARP. The sender's MAC
            // starts 8 bytes into the ARP part, at byte 22; the rest stays zero, so the finding
            // rests on the MAC alone.
            std::array<std::uint8_t, 42> frame{};
            std::copy(t.mac.begin(), t.mac.end(), frame.begin() + 22);
            const auto finding = ArpFindingFromFrame(frame, kPrefix);
            // Fatal, because the finding is dereferenced below.
            ASSERT_TRUE(finding.has_value()) << "not the vendor's prefix";
            EXPECT_EQ(finding->deviceId, t.deviceId);
            // The two rule sets are checked separately; both must arrive at the type the site
            // gives.
            EXPECT_EQ(ClassifyArpFinding(*finding, ArpRules::AdvancedSearch), t.deviceType);
            EXPECT_EQ(ClassifyArpFinding(*finding, ArpRules::Detect), t.deviceType);
            ++checked;
        }
    }
    // Without this the test would pass when the folder holds no site file or the sites hold no
    // terminals.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace orvane::sim
