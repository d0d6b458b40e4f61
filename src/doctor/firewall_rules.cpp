#include "doctor/firewall_rules.h"

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {
namespace {

using nlohmann::json;

// Whether a condition holds for the terminals' replies.
enum class Tri { False, Unknown, True };

Tri And(Tri a, Tri b) {
    if (a == Tri::False || b == Tri::False)
        return Tri::False;
    if (a == Tri::Unknown || b == Tri::Unknown)
        return Tri::Unknown;
    return Tri::True;
}

Tri Not(Tri a) {
    return a == Tri::True ? Tri::False : a == Tri::False ? Tri::True : Tri::Unknown;
}

constexpr std::int64_t kUdp = 17;

// A value of the datagram: a number (ports, the protocol) or a word (the connection state).
struct Value {
    bool isNumber = true;
    std::int64_t number = 0;
    std::string word;
};

std::optional<std::int64_t> ProtocolNumber(const json& v) {
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (!v.is_string())
        return std::nullopt;
    static const std::map<std::string, std::int64_t> kNames = {
        {"icmp", 1},    {"igmp", 2},       {"tcp", 6},    {"udp", 17},
        {"dccp", 33},   {"gre", 47},       {"esp", 50},   {"ah", 51},
        {"icmpv6", 58}, {"ipv6-icmp", 58}, {"sctp", 132}, {"udplite", 136}};
    const auto it = kNames.find(v.get<std::string>());
    if (it == kNames.end())
        return std::nullopt;
    return it->second;
}

// Whether one element of a match's right-hand side equals the value.
Tri ElementEquals(const json& element, const Value& value, bool protocol) {
    if (element.is_object() && element.contains("range") && element["range"].is_array() &&
        element["range"].size() == 2 && value.isNumber) {
        const json& lo = element["range"][0];
        const json& hi = element["range"][1];
        if (!lo.is_number_integer() || !hi.is_number_integer())
            return Tri::Unknown;
        return value.number >= lo.get<std::int64_t>() && value.number <= hi.get<std::int64_t>()
                   ? Tri::True
                   : Tri::False;
    }
    if (value.isNumber) {
        const auto n = protocol ? ProtocolNumber(element)
                                : (element.is_number_integer()
                                       ? std::optional<std::int64_t>(element.get<std::int64_t>())
                                       : std::nullopt);
        if (!n)
            return Tri::Unknown;
        return *n == value.number ? Tri::True : Tri::False;
    }
    if (!element.is_string())
        return Tri::Unknown;
    return element.get<std::string>() == value.word ? Tri::True : Tri::False;
}

// Whether the value is among the right-hand side (a single element, a list or an anonymous
// set). A named set ("@name") is not read.
Tri Contains(const json& right, const Value& value, bool protocol) {
    if (right.is_string() && !right.get<std::string>().empty() &&
        right.get<std::string>().front() == '@')
        return Tri::Unknown;
    const json* list = nullptr;
    if (right.is_array())
        list = &right;
    else if (right.is_object() && right.contains("set") && right["set"].is_array())
        list = &right["set"];
    if (list == nullptr)
        return ElementEquals(right, value, protocol);
    Tri any = Tri::False;
    for (const json& element : *list) {
        const Tri t = ElementEquals(element, value, protocol);
        if (t == Tri::True)
            return Tri::True;
        if (t == Tri::Unknown)
            any = Tri::Unknown;
    }
    return any;
}

// What the left-hand side of a match reads from the datagram; nullopt when it is not
// understood. `impossible` is set when the match names another layer 4 protocol.
std::optional<Value> LeftValue(const json& left, std::uint16_t port, bool& protocol,
                               bool& impossible) {
    protocol = false;
    impossible = false;
    if (left.is_object() && left.contains("payload") && left["payload"].is_object()) {
        const json& p = left["payload"];
        const std::string proto = p.value("protocol", "");
        const std::string field = p.value("field", "");
        if (proto == "udp" || proto == "th") {
            if (field == "sport" || field == "dport")
                return Value{true, port, {}};
            return std::nullopt;
        }
        if (proto == "ip" && field == "protocol") {
            protocol = true;
            return Value{true, kUdp, {}};
        }
        if (proto == "tcp" || proto == "sctp" || proto == "dccp" || proto == "icmp" ||
            proto == "icmpv6" || proto == "udplite") {
            impossible = true;
            return std::nullopt;
        }
        return std::nullopt;
    }
    if (left.is_object() && left.contains("meta") && left["meta"].is_object()) {
        if (left["meta"].value("key", "") == "l4proto") {
            protocol = true;
            return Value{true, kUdp, {}};
        }
        return std::nullopt;
    }
    if (left.is_object() && left.contains("ct") && left["ct"].is_object() &&
        left["ct"].value("key", "") == "state" && !left["ct"].contains("dir"))
        return Value{false, 0, "new"};
    return std::nullopt;
}

Tri MatchHolds(const json& match, std::uint16_t port) {
    if (!match.is_object() || !match.contains("left") || !match.contains("right"))
        return Tri::Unknown;
    bool protocol = false;
    bool impossible = false;
    const auto value = LeftValue(match["left"], port, protocol, impossible);
    if (impossible)
        return Tri::False;
    if (!value)
        return Tri::Unknown;
    const std::string op = match.value("op", "==");
    const json& right = match["right"];
    if (op == "==" || op == "in")
        return Contains(right, *value, protocol);
    if (op == "!=")
        return Not(Contains(right, *value, protocol));
    if (value->isNumber && right.is_number_integer()) {
        const std::int64_t r = right.get<std::int64_t>();
        const std::int64_t v = value->number;
        const bool holds = op == "<"    ? v < r
                           : op == ">"  ? v > r
                           : op == "<=" ? v <= r
                           : op == ">=" ? v >= r
                                        : false;
        if (op == "<" || op == ">" || op == "<=" || op == ">=")
            return holds ? Tri::True : Tri::False;
    }
    return Tri::Unknown;
}

enum class Action { None, Accept, Drop, Jump, Return, Other };

struct RuleReading {
    Tri holds = Tri::True;
    Action action = Action::None;
};

RuleReading ReadRule(const json& rule, std::uint16_t port) {
    RuleReading r;
    if (!rule.contains("expr") || !rule["expr"].is_array())
        return r;
    for (const json& e : rule["expr"]) {
        if (!e.is_object() || e.empty())
            continue;
        const std::string key = e.begin().key();
        if (key == "match")
            r.holds = And(r.holds, MatchHolds(e["match"], port));
        else if (key == "accept")
            r.action = Action::Accept;
        else if (key == "drop" || key == "reject")
            r.action = Action::Drop;
        else if (key == "jump" || key == "goto")
            r.action = Action::Jump;
        else if (key == "return")
            r.action = Action::Return;
        else if (key == "queue")
            r.action = Action::Other;
        else if (key == "counter" || key == "log" || key == "notrack" || key == "mangle")
            continue; // statements that neither filter nor decide
        else
            r.holds = And(r.holds, Tri::Unknown); // limits, quotas, xt rules, ...
    }
    return r;
}

struct Findings {
    std::vector<std::string> fails;
    std::vector<std::string> warns;
    int chains = 0;
};

std::string ChainName(const json& chain) {
    return chain.value("family", "") + " " + chain.value("table", "") + " " +
           chain.value("name", "");
}

std::string RuleName(const json& chain, const json& rule) {
    return "rule " + std::to_string(rule.value("handle", 0)) + " of chain " + ChainName(chain);
}

void WalkChain(const json& chain, const std::vector<const json*>& rules, std::uint16_t port,
               Findings& findings) {
    ++findings.chains;
    const std::string portText = "UDP " + std::to_string(port);
    bool maybeAccepted = false;
    bool returned = false;
    for (const json* rule : rules) {
        if (returned)
            break;
        const RuleReading r = ReadRule(*rule, port);
        if (r.holds == Tri::False || r.action == Action::None)
            continue;
        const bool sure = r.holds == Tri::True;
        switch (r.action) {
        case Action::Accept:
            if (sure)
                return;
            maybeAccepted = true;
            break;
        case Action::Drop:
            if (sure && !maybeAccepted) {
                findings.fails.push_back(RuleName(chain, *rule) + " drops " + portText);
                return;
            }
            findings.warns.push_back(RuleName(chain, *rule) + " may drop " + portText);
            if (sure)
                return;
            break;
        case Action::Jump:
        case Action::Other:
            findings.warns.push_back(RuleName(chain, *rule) +
                                     " passes the datagrams on; not followed");
            break;
        case Action::Return:
            returned = sure; // back to the hook: the policy decides
            break;
        case Action::None:
            break;
        }
    }
    if (chain.value("policy", "accept") == "drop") {
        if (maybeAccepted)
            findings.warns.push_back("chain " + ChainName(chain) + " drops by policy; only " +
                                     "conditional rules may accept " + portText);
        else
            findings.fails.push_back("chain " + ChainName(chain) +
                                     " drops by policy and no rule accepts " + portText);
    }
}

} // namespace

CheckResult JudgeFirewall(std::string_view nftJson, std::uint16_t port) {
    CheckResult r{"firewall", Verdict::Pass, {}, {}};
    const json doc = json::parse(nftJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("nftables") ||
        !doc["nftables"].is_array()) {
        r.verdict = Verdict::Warn;
        r.detail = "the nftables rule set could not be read";
        r.advice = "check by hand that UDP " + std::to_string(port) + " is accepted on input";
        return r;
    }
    // Base chains on the input hook, each with its rules in listed order.
    std::vector<const json*> chains;
    std::map<std::string, std::vector<const json*>> rulesOf;
    for (const json& item : doc["nftables"]) {
        if (item.contains("chain") && item["chain"].is_object()) {
            const json& c = item["chain"];
            const std::string family = c.value("family", "");
            if (c.value("hook", "") == "input" && (family == "ip" || family == "inet"))
                chains.push_back(&c);
        } else if (item.contains("rule") && item["rule"].is_object()) {
            const json& rule = item["rule"];
            const std::string key = rule.value("family", "") + " " + rule.value("table", "") + " " +
                                    rule.value("chain", "");
            rulesOf[key].push_back(&rule);
        }
    }
    Findings findings;
    for (const json* chain : chains)
        WalkChain(*chain, rulesOf[ChainName(*chain)], port, findings);

    const std::string portText = "UDP " + std::to_string(port);
    if (!findings.fails.empty()) {
        r.verdict = Verdict::Fail;
        r.detail = findings.fails.front();
        r.advice = "accept " + portText + " on input (nft add rule ... udp dport " +
                   std::to_string(port) + " accept) or ask the PC's administrator";
    } else if (!findings.warns.empty()) {
        r.verdict = Verdict::Warn;
        r.detail = findings.warns.front();
        r.advice = "make sure " + portText + " is accepted on input";
    } else {
        r.detail = findings.chains == 0 ? "no nftables input chain"
                                        : std::to_string(findings.chains) +
                                              " input chain(s) read; none drops " + portText;
    }
    return r;
}

} // namespace orvane
