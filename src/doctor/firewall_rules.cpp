#include "doctor/firewall_rules.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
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

// Every field of the document is read through these: a key that is absent, or that holds
// another JSON type than nft writes there, gives nothing, never an exception.
const json* Member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> Text(const json& object, const char* key) {
    const json* value = Member(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// A whole number that fits in 64 bits; nothing for fractions, larger numbers and other types
// (nft writes integers only).
std::optional<std::int64_t> Integer(const json& value) {
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// The first field of the document that is not what nft writes there, as its place and what
// it holds instead: "nftables[3].chain.family is a number, not a text".
class OddField {
public:
    bool Found() const { return !note_.empty(); }
    const std::string& Note() const { return note_; }

    void Missing(const std::string& place) {
        if (note_.empty())
            note_ = place + " is missing";
    }
    void Holds(const std::string& place, const json& value, const char* wanted) {
        if (note_.empty())
            note_ = place + " is " + TypeText(value) + ", not " + wanted;
    }
    // A text field that must be there.
    std::optional<std::string> NeededText(const json& object, const char* key,
                                          const std::string& place) {
        const json* value = Member(object, key);
        if (value == nullptr) {
            Missing(place + "." + key);
            return std::nullopt;
        }
        if (!value->is_string()) {
            Holds(place + "." + key, *value, "a text");
            return std::nullopt;
        }
        return value->get<std::string>();
    }
    // A text field that may be absent (`fallback` then); another type gives nothing.
    std::optional<std::string> OptionalText(const json& object, const char* key,
                                            const std::string& place, const char* fallback) {
        const json* value = Member(object, key);
        if (value == nullptr)
            return std::string(fallback);
        if (!value->is_string()) {
            Holds(place + "." + key, *value, "a text");
            return std::nullopt;
        }
        return value->get<std::string>();
    }

private:
    static std::string TypeText(const json& value) {
        switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "a list";
        case json::value_t::string:
            return "a text";
        case json::value_t::boolean:
            return "a boolean";
        default:
            return "a number";
        }
    }

    std::string note_;
};

// A value of the datagram: a number (ports, the protocol) or a word (the connection state).
struct Value {
    bool isNumber = true;
    std::int64_t number = 0;
    std::string word;
};

std::optional<std::int64_t> ProtocolNumber(const json& v) {
    if (v.is_number())
        return Integer(v);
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
    if (const json* range = Member(element, "range"); range != nullptr && value.isNumber) {
        if (!range->is_array() || range->size() != 2)
            return Tri::Unknown;
        const auto lo = Integer((*range)[0]);
        const auto hi = Integer((*range)[1]);
        if (!lo || !hi)
            return Tri::Unknown;
        return value.number >= *lo && value.number <= *hi ? Tri::True : Tri::False;
    }
    if (value.isNumber) {
        const auto n = protocol ? ProtocolNumber(element) : Integer(element);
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
    else if (const json* set = Member(right, "set"); set != nullptr && set->is_array())
        list = set;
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
    if (const json* p = Member(left, "payload"); p != nullptr && p->is_object()) {
        const auto proto = Text(*p, "protocol");
        const auto field = Text(*p, "field");
        if (!proto || !field)
            return std::nullopt;
        if (*proto == "udp" || *proto == "th") {
            if (*field == "sport" || *field == "dport")
                return Value{true, port, {}};
            return std::nullopt;
        }
        if (*proto == "ip" && *field == "protocol") {
            protocol = true;
            return Value{true, kUdp, {}};
        }
        if (*proto == "tcp" || *proto == "sctp" || *proto == "dccp" || *proto == "icmp" ||
            *proto == "icmpv6" || *proto == "udplite") {
            impossible = true;
            return std::nullopt;
        }
        return std::nullopt;
    }
    if (const json* meta = Member(left, "meta"); meta != nullptr && meta->is_object()) {
        if (Text(*meta, "key") == "l4proto") {
            protocol = true;
            return Value{true, kUdp, {}};
        }
        return std::nullopt;
    }
    if (const json* ct = Member(left, "ct");
        ct != nullptr && ct->is_object() && Text(*ct, "key") == "state" && !ct->contains("dir"))
        return Value{false, 0, "new"};
    return std::nullopt;
}

Tri MatchHolds(const json& match, std::uint16_t port) {
    const json* left = Member(match, "left");
    const json* right = Member(match, "right");
    if (left == nullptr || right == nullptr)
        return Tri::Unknown;
    bool protocol = false;
    bool impossible = false;
    const auto value = LeftValue(*left, port, protocol, impossible);
    if (impossible)
        return Tri::False;
    if (!value)
        return Tri::Unknown;
    const json* opField = Member(match, "op");
    if (opField != nullptr && !opField->is_string())
        return Tri::Unknown;
    const std::string op = opField != nullptr ? opField->get<std::string>() : "==";
    if (op == "==" || op == "in")
        return Contains(*right, *value, protocol);
    if (op == "!=")
        return Not(Contains(*right, *value, protocol));
    const auto r = Integer(*right);
    if (value->isNumber && r) {
        const std::int64_t v = value->number;
        if (op == "<")
            return v < *r ? Tri::True : Tri::False;
        if (op == ">")
            return v > *r ? Tri::True : Tri::False;
        if (op == "<=")
            return v <= *r ? Tri::True : Tri::False;
        if (op == ">=")
            return v >= *r ? Tri::True : Tri::False;
    }
    return Tri::Unknown;
}

enum class Action { None, Accept, Drop, Jump, Return, Other };

struct RuleReading {
    Tri holds = Tri::True;
    Action action = Action::None;
};

// `expr` is the rule's list of expressions. An expression of a shape not understood (not an
// object, an empty object) is a condition that may or may not hold.
RuleReading ReadRule(const json& expr, std::uint16_t port) {
    RuleReading r;
    for (const json& e : expr) {
        if (!e.is_object() || e.empty()) {
            r.holds = And(r.holds, Tri::Unknown);
            continue;
        }
        const std::string& key = e.begin().key();
        if (key == "match")
            r.holds = And(r.holds, MatchHolds(e.begin().value(), port));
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

// A base chain on the input hook, as read.
struct InputChain {
    std::string name; // "family table name"
    std::string policy;
};

// A rule of a chain, as read: its handle when it has a usable one, and its expressions.
struct ChainRule {
    std::optional<std::int64_t> handle;
    const json* expr = nullptr;
};

struct Findings {
    std::vector<std::string> fails;
    std::vector<std::string> warns;
    int chains = 0;
};

// "rule 12 of chain inet filter input"; a rule without a usable handle is named by its place.
std::string RuleName(const InputChain& chain, const ChainRule& rule, std::size_t position) {
    const std::string which = rule.handle ? "rule " + std::to_string(*rule.handle)
                                          : "rule at position " + std::to_string(position);
    return which + " of chain " + chain.name;
}

void WalkChain(const InputChain& chain, const std::vector<ChainRule>& rules, std::uint16_t port,
               Findings& findings) {
    ++findings.chains;
    const std::string portText = "UDP " + std::to_string(port);
    bool maybeAccepted = false;
    bool returned = false;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (returned)
            break;
        const ChainRule& rule = rules[i];
        const RuleReading r = ReadRule(*rule.expr, port);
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
                findings.fails.push_back(RuleName(chain, rule, i + 1) + " drops " + portText);
                return;
            }
            findings.warns.push_back(RuleName(chain, rule, i + 1) + " may drop " + portText);
            if (sure)
                return;
            break;
        case Action::Jump:
        case Action::Other:
            findings.warns.push_back(RuleName(chain, rule, i + 1) +
                                     " passes the datagrams on; not followed");
            break;
        case Action::Return:
            returned = sure; // back to the hook: the policy decides
            break;
        case Action::None:
            break;
        }
    }
    if (chain.policy == "drop") {
        if (maybeAccepted)
            findings.warns.push_back("chain " + chain.name + " drops by policy; only " +
                                     "conditional rules may accept " + portText);
        else
            findings.fails.push_back("chain " + chain.name +
                                     " drops by policy and no rule accepts " + portText);
    }
}

// The base chains on the input hook and the rules of every chain, in listed order. A field
// that is not what nft writes is noted in `odd`; what it belongs to is left out.
void ReadItems(const json& items, std::vector<InputChain>& chains,
               std::map<std::string, std::vector<ChainRule>>& rulesOf, OddField& odd) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const json& item = items[i];
        const std::string place = "nftables[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            odd.Holds(place, item, "an object");
            continue;
        }
        if (const json* c = Member(item, "chain"); c != nullptr) {
            if (!c->is_object()) {
                odd.Holds(place + ".chain", *c, "an object");
                continue;
            }
            const std::string at = place + ".chain";
            const auto family = odd.NeededText(*c, "family", at);
            const auto table = odd.NeededText(*c, "table", at);
            const auto name = odd.NeededText(*c, "name", at);
            const auto hook = odd.OptionalText(*c, "hook", at, "");
            const auto policy = odd.OptionalText(*c, "policy", at, "accept");
            if (!family || !table || !name || !hook || !policy)
                continue;
            if (*hook == "input" && (*family == "ip" || *family == "inet"))
                chains.push_back({*family + " " + *table + " " + *name, *policy});
        } else if (const json* rule = Member(item, "rule"); rule != nullptr) {
            if (!rule->is_object()) {
                odd.Holds(place + ".rule", *rule, "an object");
                continue;
            }
            const std::string at = place + ".rule";
            const auto family = odd.NeededText(*rule, "family", at);
            const auto table = odd.NeededText(*rule, "table", at);
            const auto chain = odd.NeededText(*rule, "chain", at);
            const json* expr = Member(*rule, "expr");
            if (expr != nullptr && !expr->is_array()) {
                odd.Holds(at + ".expr", *expr, "a list");
                continue;
            }
            if (!family || !table || !chain || expr == nullptr)
                continue; // a rule without expressions decides nothing
            // The handle only names the rule: a fraction or an out-of-range number leaves it
            // nameless rather than turned into some other integer.
            const json* handle = Member(*rule, "handle");
            rulesOf[*family + " " + *table + " " + *chain].push_back(
                {handle != nullptr ? Integer(*handle) : std::nullopt, expr});
        }
    }
}

} // namespace

CheckResult JudgeFirewall(std::string_view nftJson, std::uint16_t port) {
    CheckResult r{"firewall", Verdict::Pass, {}, {}};
    const std::string portText = "UDP " + std::to_string(port);
    const json doc = json::parse(nftJson, nullptr, false);
    const json* items = doc.is_discarded() ? nullptr : Member(doc, "nftables");
    if (items == nullptr || !items->is_array()) {
        r.verdict = Verdict::Warn;
        r.detail = "the nftables rule set could not be read";
        r.advice = "check by hand that " + portText + " is accepted on input";
        return r;
    }
    std::vector<InputChain> chains;
    std::map<std::string, std::vector<ChainRule>> rulesOf;
    OddField odd;
    ReadItems(*items, chains, rulesOf, odd);
    Findings findings;
    for (const InputChain& chain : chains)
        WalkChain(chain, rulesOf[chain.name], port, findings);

    if (!findings.fails.empty()) {
        r.verdict = Verdict::Fail;
        r.detail = findings.fails.front();
        r.advice = "accept " + portText + " on input (nft add rule ... udp dport " +
                   std::to_string(port) + " accept) or ask the PC's administrator";
    } else if (odd.Found()) {
        // What was left out may have dropped the datagrams.
        r.verdict = Verdict::Warn;
        r.detail = "the nftables rule set could not be read: " + odd.Note();
        r.advice = "check by hand that " + portText + " is accepted on input";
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
