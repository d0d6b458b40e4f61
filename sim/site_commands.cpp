/*
 * Reads the TCP part of one terminal from a site file's JSON into t.commands and t.tcpFaults.
 * ParseCommandSide is the way in: it hands the larger keys to helpers and reads the small ones
 * itself. Defaults stand wherever a key is missing, and given values pass a range or length check.
 * The device ID becomes the default event seed and goes into the generated templates, and the
 * device type decides the event record size, so both have to be set before the call. A bad value
 * throws SiteError midway and leaves the terminal partly filled.
 */
#include "site_commands.h"

#include <set>

#include "link/records/diagnostic_records.h"
#include "link/records/event_record.h"
#include "site_json.h"
#include "terminal_data.h"

namespace orvane::sim {
namespace {

using nlohmann::json;

constexpr std::uint32_t kDefaultEvents = 20;
constexpr std::uint32_t kDefaultTemplates = 3;
constexpr std::array<std::uint32_t, 3> kDefaultAccessCounts = {5, 2, 9};
// ParseEvents stores just the count and seed of a generated log, so nothing of this size is built
// while parsing. With 24-byte records the limit comes to 96,000,000 bytes of log.
constexpr std::uint32_t kMaxEvents = 4000000;
constexpr std::uint32_t kMaxTemplates = 100000;
constexpr std::size_t kMaxBytes = 1 << 20; // for a log cache, a part, stray bytes
constexpr unsigned kMaxImageSide = 2048;

// A key that is present must fit `max`, so the callers' casts to 8 or 16 bits lose nothing:
// "code": 256 throws instead of becoming 0. A null counts as present and throws too. The fallback
// is returned unchecked.
std::uint32_t Field(const json& j, const char* key, std::uint32_t fallback, std::uint64_t max) {
    return j.contains(key) ? Bounded<std::uint32_t>(j[key], key, max) : fallback;
}

// Encodes the listed events in file order into one buffer of fixed-size records, sized up front:
// three events of 16 bytes give 48. An empty list gives an empty buffer.
std::vector<std::uint8_t> GivenEvents(const json& list, std::size_t recordSize) {
    std::vector<std::uint8_t> out(list.size() * recordSize);
    std::size_t i = 0;
    for (const json& e : list) {
        if (!e.is_object())
            throw SiteError("events: a record is an object");
        EventLogRecord r;
        r.eventCode = static_cast<std::uint8_t>(Field(e, "code", 0, 0xFF));
        r.byte1 = static_cast<std::uint8_t>(Field(e, "byte1", 0, 0xFF));
        r.attendanceCode = static_cast<std::uint16_t>(
            Field(e, "attendance", EventLogRecord::kNoAttendanceCode, 0xFFFF));
        r.time = Field(e, "time", 0, 0xFFFFFFFFu);
        r.userId = Field(e, "user", 0, 0xFFFFFFFFu);
        r.deviceId = Field(e, "device", 0, 0xFFFFFFFFu);
        if (e.contains("tail")) {
            const auto tail = HexValue(e["tail"], "events.tail");
            if (tail.size() != r.tail.size())
                throw SiteError("events.tail: must be 8 bytes");
            std::copy(tail.begin(), tail.end(), r.tail.begin());
        }
        // i++ hands over the old index, so with 24-byte records the third event (i = 2) fills
        // bytes 48 to 71.
        r.Encode(std::span(out).subspan(i++ * recordSize, recordSize));
    }
    return out;
}

std::vector<std::uint8_t> GivenTemplates(const json& list) {
    std::vector<std::uint8_t> out;
    for (const json& e : list) {
        if (!e.is_object())
            throw SiteError("templates: a template is an object");
        TemplateRecord r;
        r.userId = Field(e, "user", 0, 0xFFFFFFFFu);
        r.fingerNumber = static_cast<std::uint16_t>(Field(e, "finger", 0, 0xFFFF));
        r.templateNumber = static_cast<std::uint8_t>(Field(e, "number", 0, 0xFF));
        if (e.contains("data")) {
            const auto data = HexValue(e["data"], "templates.data");
            if (data.size() != r.data.size())
                throw SiteError("templates.data: must be 384 bytes");
            std::copy(data.begin(), data.end(), r.data.begin());
        }
        const auto bytes = r.Encode();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Defaults are set before the key is looked at, so {"generate": 50} without a seed still takes the
// device ID as its seed.
void ParseEvents(const json& j, Terminal& t) {
    CommandData& c = t.commands;
    c.generateEvents = kDefaultEvents;
    c.eventSeed = t.deviceId;
    if (!j.contains("events"))
        return;
    const json& e = j["events"];
    if (e.is_array()) {
        c.events = GivenEvents(e, EventRecordSizeOf(t));
        // Marks c.events as holding the log already, even when the list was empty; generateEvents
        // still has its default of 20 here.
        c.eventsReady = true;
    } else if (e.is_object() && e.contains("generate")) {
        c.generateEvents = Bounded<std::uint32_t>(e["generate"], "events.generate", kMaxEvents);
        if (e.contains("seed"))
            c.eventSeed = Number(e["seed"], "events.seed");
        c.eventGeneration.firstTime =
            Field(e, "firstTime", c.eventGeneration.firstTime, 0xFFFFFFFFu);
        c.eventGeneration.allCodes = Flag(e, "allCodes", "events.allCodes");
    } else {
        throw SiteError("events: a list of records or {\"generate\": N, \"seed\": S, "
                        "\"firstTime\": T, \"allCodes\": true}");
    }
}

void ParseTemplates(const json& j, Terminal& t) {
    if (!j.contains("templates")) {
        t.commands.templates = GeneratedTemplates(t.deviceId, kDefaultTemplates);
        return;
    }
    const json& v = j["templates"];
    if (v.is_array())
        t.commands.templates = GivenTemplates(v);
    else if (v.is_object() && v.contains("generate"))
        t.commands.templates = GeneratedTemplates(
            t.deviceId, Bounded<std::uint32_t>(v["generate"], "templates.generate", kMaxTemplates));
    else
        throw SiteError("templates: a list of templates or {\"generate\": N}");
}

void ParseAccessControl(const json& j, Terminal& t) {
    auto& parts = t.commands.accessControl;
    // The defaults go in first, so a given part may name just what it changes: {"count": 7} as the
    // first part sets the count to 7 and keeps the full size.
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i] = {kDefaultAccessCounts[i], AccessControlSet::kPartSize[i]};
    if (!j.contains("accessControl"))
        return;
    const json& v = j["accessControl"];
    if (!v.is_array() || v.size() != parts.size())
        throw SiteError("accessControl: a list of three parts");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i].count = Field(v[i], "count", parts[i].count, 0xFFFFFFFFu);
        if (v[i].contains("size"))
            parts[i].size = Bounded<std::size_t>(v[i]["size"], "accessControl.size", kMaxBytes);
    }
}

void ParseTcpFaults(const json& j, Terminal& t) {
    if (!j.contains("tcpFaults"))
        return;
    const json& f = j["tcpFaults"];
    if (!f.is_object())
        throw SiteError("tcpFaults: not an object");
    // A misspelled switch is refused, since otherwise the site would run without the fault it asks
    // for. A new switch needs an entry here as well as its own line below.
    static const std::set<std::string> kKeys = {
        "status",       "badChecksum",  "badEndCode",     "strayBytes",      "chunk4097",
        "cutPayload",   "claimedCount", "emptyBatches",   "closeAfterBytes", "refuse",
        "refuseWrites", "shortTrace",   "refuseCommands", "trickleMs"};
    for (const auto& [key, value] : f.items()) {
        if (!kKeys.count(key))
            throw SiteError("tcpFaults: unknown switch '" + key + "'");
    }
    TcpFaults& tf = t.tcpFaults;
    // Number switches are assigned only when given, so a missing one keeps the value TcpFaults
    // starts with; a missing true-or-false switch is set to false.
    if (f.contains("status"))
        tf.status = Bounded<std::uint16_t>(f["status"], "tcpFaults.status", 0xFFFF);
    tf.badChecksum = Flag(f, "badChecksum", "tcpFaults.badChecksum");
    tf.badEndCode = Flag(f, "badEndCode", "tcpFaults.badEndCode");
    if (f.contains("strayBytes"))
        tf.strayBytes = Bounded<std::size_t>(f["strayBytes"], "tcpFaults.strayBytes", kMaxBytes);
    tf.chunk4097 = Flag(f, "chunk4097", "tcpFaults.chunk4097");
    tf.cutPayload = Flag(f, "cutPayload", "tcpFaults.cutPayload");
    if (f.contains("claimedCount"))
        tf.claimedCount =
            Bounded<std::uint32_t>(f["claimedCount"], "tcpFaults.claimedCount", 0xFFFFFFFFu);
    tf.emptyBatches = Flag(f, "emptyBatches", "tcpFaults.emptyBatches");
    tf.refuseWrites = Flag(f, "refuseWrites", "tcpFaults.refuseWrites");
    if (f.contains("closeAfterBytes"))
        tf.closeAfterBytes =
            Bounded<std::uint64_t>(f["closeAfterBytes"], "tcpFaults.closeAfterBytes", 1ull << 40);
    tf.refuse = Flag(f, "refuse", "tcpFaults.refuse");
    tf.shortTrace = Flag(f, "shortTrace", "tcpFaults.shortTrace");
    if (f.contains("trickleMs"))
        tf.trickleMs = Bounded<unsigned>(f["trickleMs"], "tcpFaults.trickleMs", 60000);
    if (f.contains("refuseCommands")) {
        if (!f["refuseCommands"].is_array())
            throw SiteError("tcpFaults.refuseCommands: not a list of commands");
        // Entries go through Number, so the text "0x31" refuses command 49 just as the number 49
        // does.
        for (const json& command : f["refuseCommands"])
            tf.refuseCommands.insert(
                Bounded<std::uint16_t>(command, "tcpFaults.refuseCommands", 0xFFFF));
    }
}

} // namespace

void ParseCommandSide(const json& j, Terminal& t) {
    CommandData& c = t.commands;
    ParseEvents(j, t);
    if (j.contains("batchSize"))
        c.batchSize = Bounded<std::size_t>(j["batchSize"], "batchSize", 65535);
    // Tested outside the branch above, so it holds for the default too. Batches of 0 records would
    // never get a client through the log.
    if (c.batchSize == 0)
        throw SiteError("batchSize: at least 1");
    if (j.contains("logCache")) {
        c.logCache = HexValue(j["logCache"], "logCache");
        if (c.logCache->size() > kMaxBytes)
            throw SiteError("logCache: too long");
    }
    if (j.contains("image")) {
        const json& image = j["image"];
        if (!image.is_object())
            throw SiteError("image: not an object");
        // Field checks just the upper limit of 2048, so 0 needs its own test below. The largest
        // image, 2048 x 2048 at 8 bits, is 4194304 bytes.
        c.imageWidth = Field(image, "width", c.imageWidth, kMaxImageSide);
        c.imageHeight = Field(image, "height", c.imageHeight, kMaxImageSide);
        if (c.imageWidth == 0 || c.imageHeight == 0)
            throw SiteError("image: width and height from 1 to 2048");
    }
    ParseTemplates(j, t);
    ParseAccessControl(j, t);
    if (j.contains("traceIntervalMs"))
        c.traceIntervalMs = Bounded<unsigned>(j["traceIntervalMs"], "traceIntervalMs", 60000);
    // TcpResponder::RunTimers schedules trace results by this interval; at 0 each would be due at
    // once and the poll loop would never rest.
    if (c.traceIntervalMs < 10)
        throw SiteError("traceIntervalMs: at least 10");
    ParseTcpFaults(j, t);
}

} // namespace orvane::sim
