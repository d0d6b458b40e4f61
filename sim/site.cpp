/*
 * Reads a site file into terminals ready to be played. LoadSite reads the text and ParseSite walks
 * the terminals array; ParseTerminal builds each entry and ParseSlave reuses it for slaves, which
 * follow their parent in the same flat list. The helpers throw on bad input, and ParseSite turns
 * the exception into an error text that names the terminal and slave. Within a terminal the order
 * matters: identity first, then the record, then the blocks made from both.
 */
#include "site.h"

#include "family_blocks.h"

#include <arpa/inet.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/ipv4_text.h"
#include "family_blocks.h"
#include "site_commands.h"
#include "site_json.h"

namespace orvane::sim {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxSlaves = 8; // a terminal's RS485 line carries at most 8 slaves

// The result is in network byte order; what names the key in the error text.
std::uint32_t Address(const json& v, const std::string& what) {
    if (!v.is_string())
        throw SiteError(what + ": not an address text");
    const auto a = ParseIpv4(v.get<std::string>());
    if (!a)
        throw SiteError(what + ": not an IPv4 address");
    return *a;
}

int PrefixOfMask(std::uint32_t maskNet) {
    const std::uint32_t m = ntohl(maskNet);
    int n = 0;
    while (n < 32 && (m & (0x80000000u >> n)))
        ++n;
    if (n < 32 && (m << n) != 0)
        throw SiteError("mask: not a contiguous mask");
    return n;
}

std::array<std::uint8_t, 6> Mac(const std::string& text) {
    std::array<std::uint8_t, 6> mac{};
    unsigned b[6];
    // Filled only if something follows the sixth pair; sscanf then returns 7 instead of 6 and the
    // text is refused.
    char tail;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                    &b[5], &tail) != 6)
        throw SiteError("mac: expected xx:xx:xx:xx:xx:xx");
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<std::uint8_t>(b[i]);
    // The lowest bit of the first byte marks a group address: 01 is refused, 02 passes.
    if (mac[0] & 1)
        throw SiteError("mac: a group address cannot be a terminal's");
    return mac;
}

// An exception's text without the JSON library's "[json.exception.parse_error.101] " tag; a
// parse error's text names the line and column itself.
std::string PlainMessage(const std::exception& e) {
    const std::string text = e.what();
    if (text.rfind("[json.exception.", 0) == 0) {
        const std::size_t end = text.find("] ");
        if (end != std::string::npos)
            return text.substr(end + 2);
    }
    return text;
}

// The dots become dashes because CheckHostName allows no dot. Terminals on the same address
// without a host key get the same name, and so share a host.
std::string HostFromAddress(std::uint32_t ip) {
    std::string s = "ip-" + FormatIpv4(ip);
    for (char& c : s) {
        if (c == '.')
            c = '-';
    }
    return s;
}

// The plan prints the name as one word of a line split by spaces, so a space in it would shift the
// fields after it.
void CheckHostName(const std::string& host) {
    if (host.empty() || host.size() > 40 ||
        host.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
            std::string::npos)
        throw SiteError("host: use 1 to 40 letters, digits, '-' or '_'");
}

Hostile HostileByName(const std::string& name) {
    static const std::pair<const char*, Hostile> kNames[] = {
        {"short", Hostile::Short},
        {"oversized", Hostile::Oversized},
        {"wrongCommand", Hostile::WrongCommand},
        {"wrongSequence", Hostile::WrongSequence},
        {"endlessChunks", Hostile::EndlessChunks},
        {"length989", Hostile::Length989},
    };
    for (const auto& [n, h] : kNames) {
        if (name == n)
            return h;
    }
    throw SiteError("faults.hostile: unknown kind '" + name + "'");
}

// The blocks a terminal of this device type keeps: information and configuration block of its
// family, and the output configuration.
std::map<std::uint16_t, std::size_t> FamilyBlocks(std::uint16_t type) {
    switch (type) {
    case 0:
        return {{65, 168}, {16, 204}, {101, 136}, {98, 6528}};
    case 4:
    case 5:
    case 6:
    case 10:
        return {{65, 168}, {16, 204}, {116, 144}, {98, 6528}};
    case 1:
    case 3:
    case 7:
    case 11:
    case 12:
        return {{81, 236}, {80, 12288}, {98, 6528}};
    case 2:
        return {{113, 236}, {112, 15952}, {98, 6528}};
    default:
        return {{98, 6528}};
    }
}

// Bytes the tool does not interpret get a recognisable pattern, so a test sees them kept.
NetworkRecord108 RecordFromFields(const Terminal& t, const json& j) {
    std::array<std::uint8_t, NetworkRecord108::kSize> raw{};
    // Folds the ID so that terminals tend to differ: ID 0x0102 gives seed 0x03, and bytes 2 and 3
    // become 0xA5 and 0xA6.
    const std::uint8_t seed = static_cast<std::uint8_t>(t.deviceId ^ (t.deviceId >> 8));
    for (std::size_t i : {std::size_t{2}, std::size_t{3}})
        raw[i] = static_cast<std::uint8_t>(0xA0 + i + seed);
    // Setting the lowest bit keeps these bytes from being zero. With seed 0x03, byte 72 is 72 * 7
    // + 3 = 507, stored as 0xFB.
    for (std::size_t i = 72; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(i * 7 + seed) | 1;
    // The pattern is decoded before the setters run, so the named settings replace whatever it put
    // in their place.
    NetworkRecord108 r = NetworkRecord108::Decode(raw);
    r.SetServerMode(Flag(j, "serverMode", "serverMode") ? 1 : 0);
    r.SetDhcp(Flag(j, "dhcp", "dhcp") ? 1 : 0);
    r.SetIpAddress(FormatIpv4(t.ip));
    r.SetGateway(TextField(j, "gateway", "0.0.0.0", "gateway"));
    r.SetSubnetMask(TextField(j, "mask", "255.255.0.0", "mask"));
    r.SetServerAddress(TextField(j, "serverIp", "0.0.0.0", "serverIp"));
    r.SetTcpPort(j.contains("port") ? Bounded<std::uint16_t>(j["port"], "port", 0xFFFF) : 1470);
    r.SetServerPort(j.contains("serverPort")
                        ? Bounded<std::uint16_t>(j["serverPort"], "serverPort", 0xFFFF)
                        : 7005);
    return r;
}

Terminal ParseTerminal(const json& j, const std::array<std::uint8_t, 3>& vendorPrefix) {
    if (!j.is_object())
        throw SiteError("a terminal is not an object");
    Terminal t;
    if (!j.contains("deviceId") || !j.contains("ip"))
        throw SiteError("a terminal needs deviceId and ip");
    t.deviceId = Bounded<std::uint32_t>(j["deviceId"], "deviceId", 0xFFFFFFFFu);
    t.deviceType = j.contains("deviceType")
                       ? Bounded<std::uint16_t>(j["deviceType"], "deviceType", 0xFFFF)
                       : 1;
    t.ip = Address(j["ip"], "ip");
    if (t.ip == 0 || t.ip == kLimitedBroadcast)
        throw SiteError("ip: not a terminal address");
    // The default mask is written here and in RecordFromFields; the two must match, or the prefix
    // and the record would disagree when the key is left out.
    const std::uint32_t mask = Address(j.value("mask", json("255.255.0.0")), "mask");
    t.prefixLength = PrefixOfMask(mask);
    t.host = TextField(j, "host", HostFromAddress(t.ip), "host");
    CheckHostName(t.host);
    t.model = TextField(j, "model", "Reader " + std::to_string(t.deviceType), "model");
    t.firmware = TextField(j, "firmware", "1.0.0", "firmware");
    if (j.contains("mac")) {
        t.mac = Mac(TextValue(j["mac"], "mac"));
    } else {
        // The low 24 bits of the ID follow the vendor prefix: ID 0x00012345 ends in 01:23:45. IDs
        // that differ only in their top byte get the same MAC.
        t.mac = {vendorPrefix[0],
                 vendorPrefix[1],
                 vendorPrefix[2],
                 static_cast<std::uint8_t>(t.deviceId >> 16),
                 static_cast<std::uint8_t>(t.deviceId >> 8),
                 static_cast<std::uint8_t>(t.deviceId)};
    }
    // A record given as hex is taken whole, so keys such as gateway, port or serverIp do not
    // change it.
    if (j.contains("networkRecord")) {
        const auto raw = HexValue(j["networkRecord"], "networkRecord");
        if (raw.size() != NetworkRecord108::kSize)
            throw SiteError("networkRecord: must be 108 bytes");
        t.record = NetworkRecord108::Decode(std::span<const std::uint8_t, 108>(raw.data(), 108));
    } else {
        t.record = RecordFromFields(t, j);
    }
    // A blocks key replaces the family's default set altogether: blocks it does not list are not
    // added.
    if (j.contains("blocks")) {
        for (const auto& [key, value] : j["blocks"].items()) {
            // JSON object keys are text, so the key is wrapped as a JSON value to go through the
            // same range check as other numbers.
            const auto id = Bounded<std::uint16_t>(json(key), "blocks key", 0xFFFF);
            if (value.is_string()) {
                t.blocks[id] = Hex(value.get<std::string>(), "blocks." + key);
            } else if (value.is_object() && value.contains("generate")) {
                // At most 1048576 bytes. Such a block keeps the bare pattern, even under an id
                // whose layout DefaultFamilyBlock would fill in.
                const auto size = Bounded<std::size_t>(value["generate"], "generate", 1 << 20);
                t.blocks[id] = GeneratedBlock(t.deviceId, id, size);
            } else {
                throw SiteError("blocks." + key + ": hex text or {\"generate\": size}");
            }
        }
    } else {
        // Needs the identity and the record set above, since DefaultFamilyBlock copies from both.
        for (const auto& [id, size] : FamilyBlocks(t.deviceType))
            t.blocks[id] = DefaultFamilyBlock(t, id, size);
    }
    if (j.contains("faults")) {
        const json& f = j["faults"];
        if (!f.is_object())
            throw SiteError("faults: not an object");
        t.faults.silentSearch = Flag(f, "silentSearch", "faults.silentSearch");
        // A number left out becomes 0, here and for the two durations below.
        t.faults.dropNth =
            f.contains("dropNth") ? Bounded<unsigned>(f["dropNth"], "dropNth", 0xFFFFFFFFu) : 0;
        t.faults.delayMs =
            f.contains("delayMs") ? Bounded<unsigned>(f["delayMs"], "delayMs", 60000) : 0;
        t.faults.badChecksum = Flag(f, "badChecksum", "faults.badChecksum");
        t.faults.answerTwice = Flag(f, "answerTwice", "faults.answerTwice");
        if (f.contains("hostile"))
            t.faults.hostile = HostileByName(TextValue(f["hostile"], "faults.hostile"));
        if (f.contains("strayFrom"))
            t.faults.strayFrom = Address(f["strayFrom"], "strayFrom");
        t.faults.broadcastReplies = Flag(f, "broadcastReplies", "faults.broadcastReplies");
        t.faults.silentAfterWriteMs =
            f.contains("silentAfterWriteMs")
                ? Bounded<unsigned>(f["silentAfterWriteMs"], "silentAfterWriteMs", 600000)
                : 0;
    }
    // Taken from the finished record, so the port is right whether it came from the port key, the
    // default or a hex record.
    t.commandPort = t.record.TcpPort();
    ParseCommandSide(j, t);
    return t;
}

// An RS485 slave: the keys of a terminal, but its address, host and command port are its
// parent's.
Terminal ParseSlave(const json& j, const Terminal& parent,
                    const std::array<std::uint8_t, 3>& vendorPrefix) {
    if (!j.is_object())
        throw SiteError("a slave is not an object");
    // Refusing these keys means the values copied in below replace nothing the site file gave.
    // Refusing slaves also keeps the nesting to one level.
    for (const char* key : {"ip", "host", "port", "mask", "slaves"}) {
        if (j.contains(key))
            throw SiteError(std::string("slaves: a slave has no ") + key + " of its own");
    }
    json own = j;
    own["ip"] = FormatIpv4(parent.ip);
    own["host"] = parent.host;
    own["port"] = parent.commandPort;
    Terminal t = ParseTerminal(own, vendorPrefix);
    // The copy has no mask key, so ParseTerminal worked out the prefix from the default mask; the
    // parent's real one replaces it.
    t.prefixLength = parent.prefixLength;
    t.parentId = parent.deviceId;
    return t;
}

} // namespace

// The same ID, block and size give the same bytes, so a test can work out what to expect. For ID 1
// and block 16, byte 0 is 1 + 16 * 7 = 113. Byte 256 is 114: 256 * 31 adds nothing to the low
// byte, but the i >> 8 term adds one, so the pattern does not repeat every 256 bytes.
std::vector<std::uint8_t> GeneratedBlock(std::uint32_t deviceId, std::uint16_t blockId,
                                         std::size_t size) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8) + deviceId + blockId * 7u);
    return b;
}

// Clears site before parsing. On failure it may still hold the terminals read before the bad one,
// so use it only after true.
bool ParseSite(const std::string& text, const std::array<std::uint8_t, 3>& vendorPrefix, Site& site,
               std::string& error) {
    site = Site{};
    // Stays -1 until the first terminal is reached, so a fault in the document itself is reported
    // without a terminal number.
    int index = -1;
    try {
        const json doc = json::parse(text);
        if (doc.contains("pc"))
            site.pc = TextValue(doc["pc"], "pc");
        if (!doc.contains("terminals") || !doc["terminals"].is_array())
            throw SiteError("no \"terminals\" array");
        // Shared by terminals and slaves, so an ID must be unique across the whole site.
        std::set<std::uint32_t> ids;
        for (const json& j : doc["terminals"]) {
            ++index;
            site.terminals.push_back(ParseTerminal(j, vendorPrefix));
            if (!ids.insert(site.terminals.back().deviceId).second)
                throw SiteError("deviceId: used twice");
            if (!j.contains("slaves"))
                continue;
            if (!j["slaves"].is_array() || j["slaves"].size() > kMaxSlaves)
                throw SiteError("slaves: a list of at most 8 terminals");
            // A copy, not a reference: adding slaves to the same vector may move its elements.
            const Terminal parent = site.terminals.back();
            for (std::size_t k = 0; k < j["slaves"].size(); ++k) {
                try {
                    site.terminals.push_back(ParseSlave(j["slaves"][k], parent, vendorPrefix));
                    if (!ids.insert(site.terminals.back().deviceId).second)
                        throw SiteError("deviceId: used twice");
                } catch (const std::exception& e) {
                    // The library's tag is stripped here, because PlainMessage looks for it at the
                    // start of the text and would miss it behind the prefix. The outer handler
                    // adds its own part, giving "terminal 2: slave 0: deviceId: used twice".
                    throw SiteError("slave " + std::to_string(k) + ": " + PlainMessage(e));
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        error = (index >= 0 ? "terminal " + std::to_string(index) + ": " : std::string()) +
                PlainMessage(e);
        return false;
    }
}

bool LoadSite(const std::filesystem::path& file, const std::array<std::uint8_t, 3>& vendorPrefix,
              Site& site, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    // An empty file leaves the text empty, and ParseSite then reports a parse error.
    text << in.rdbuf();
    if (!ParseSite(text.str(), vendorPrefix, site, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

} // namespace orvane::sim
