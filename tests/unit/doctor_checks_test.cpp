// The host preflight's judgements over fed kernel texts and nft rule sets.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/host_rights.h"
#include "core/result_codes.h"
#include "doctor/firewall_rules.h"
#include "doctor/proc_texts.h"

namespace orvane {
namespace {

// Feeds hand-written kernel texts and nft JSON to the preflight's judges and checks the verdict,
// detail and advice that come back in a CheckResult. Advice is expected to be empty exactly when
// the verdict is Pass. In the route and firewall tests, Fail stands for something established from
// the text, and Warn for text that could not be read or a rule whose effect could not be decided.
// RuleSet and Rule build the nft documents as plain strings, and later tests rely on that exact
// layout: they address items by index and cut off the closing characters to append more.
TEST(DoctorIcmp, GroupRangeAgainstOurGroups) {
    struct Case {
        const char* range;
        std::vector<std::uint32_t> groups;
        bool raw;
        Verdict verdict;
        const char* detailHas;
    };
    // The cases walk both edges of the range: with "100 200", groups 100, 150 and 200 are inside,
    // while 99 and 201 each lie one step outside. The raw flag is the second way to pass, and it
    // rescues even the malformed "0 x".
    const Case cases[] = {
        // The kernel's default "1 0" is an empty range: only raw ICMP is left.
        {"1\t0\n", {0}, false, Verdict::Fail, "does not hold our groups"},
        {"1\t0\n", {0}, true, Verdict::Pass, "raw ICMP"},
        {"0\t2147483647\n", {1000}, false, Verdict::Pass, "datagram socket allowed (group 1000"},
        // Inclusive at both ends.
        {"100 200", {100}, false, Verdict::Pass, "group 100"},
        {"100 200", {200}, false, Verdict::Pass, "group 200"},
        {"100 200", {99, 201}, false, Verdict::Fail, "100 200"},
        // A supplementary group is enough.
        {"100 200", {65534, 150}, false, Verdict::Pass, "group 150"},
        // An unreadable file does not count as allowed.
        {"", {0}, false, Verdict::Fail, "unreadable"},
        {"0 x", {0}, true, Verdict::Pass, "raw ICMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const CheckResult r = JudgeIcmp(c.range, c.groups, c.raw);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_NE(r.detail.find(c.detailHas), std::string::npos) << r.detail;
        // Checked in both directions: a pass that still gives advice is as wrong as a failure that
        // gives none.
        EXPECT_EQ(r.advice.empty(), c.verdict == Verdict::Pass) << r.advice;
        if (c.verdict == Verdict::Fail) {
            EXPECT_NE(r.advice.find("cap_net_raw"), std::string::npos);
        }
    }
}

// The CapEff line is a hexadecimal bit mask. Bit 12 (0x1000) is cap_net_admin and bit 13 (0x2000)
// is cap_net_raw, so the root mask 1ffffffffff, with bits 0 to 40 set, contains both.
TEST(DoctorRoutes, EffectiveCapabilitySet) {
    const std::string root = "Name:\tx\nCapInh:\t0000000000000000\nCapPrm:\t000001ffffffffff\n"
                             "CapEff:\t000001ffffffffff\n";
    // Permitted but not effective does not count: the kernel checks the effective set.
    const std::string permittedOnly = "CapPrm:\t0000000000001000\nCapEff:\t0000000000000000\n";
    const std::string netAdminOnly = "CapEff:\t0000000000001000\n";
    // The neighbouring bit: raw-socket rights must not be taken for the right to change routes,
    // which an off-by-one in the bit number would do.
    const std::string netRawOnly = "CapEff:\t0000000000002000\n";
    EXPECT_EQ(JudgeRouteRight(root).verdict, Verdict::Pass);
    EXPECT_EQ(JudgeRouteRight(netAdminOnly).verdict, Verdict::Pass);
    for (const std::string& text : {permittedOnly, netRawOnly}) {
        const CheckResult r = JudgeRouteRight(text);
        EXPECT_EQ(r.verdict, Verdict::Fail);
        EXPECT_EQ(r.advice, "needs cap_net_admin: run as root or see orvane-setcap(8)");
    }
    // A missing CapEff line and one that is not hexadecimal leave the right unknown, so the
    // verdict is Warn. Fail is kept for a mask that was read and lacks the bit.
    EXPECT_EQ(JudgeRouteRight("Name:\tx\n").verdict, Verdict::Warn);
    EXPECT_EQ(JudgeRouteRight("CapEff:\tzz\n").verdict, Verdict::Warn);
}

// In this table ports are hexadecimal after the colon: C80A is 200 × 256 + 10 = 51210, and 0035 is
// 53. The inode is the field after uid and timeout, so a parser that miscounts columns would
// return 0, 101 or 1000 instead.
TEST(DoctorUdpPort, InodesOfThePortFromProcNetUdp) {
    const std::string text =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n"
        "  120: 00000000:C80A 00000000:0000 07 00000000:00000000 00:00000000 00000000     0"
        "        0 41234 2 0000000000000000 0\n"
        "  121: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   101"
        "        0 1111 2 0000000000000000 0\n"
        // Port 51210 as the remote end only: not a holder.
        "  122: 0100007F:9C40 0200A8C0:C80A 01 00000000:00000000 00:00000000 00000000     0"
        "        0 2222 2 0000000000000000 0\n"
        "  123: 020012C6:C80A 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000"
        "        0 5555 2 0000000000000000 0\n";
    // Rows 120 and 123 both hold the port, one on the wildcard address and one on a specific
    // address, so the local address plays no part in the search. The inodes come back in the order
    // of the rows.
    EXPECT_EQ(UdpPortInodes(text, 51210), (std::vector<std::uint64_t>{41234, 5555}));
    EXPECT_EQ(UdpPortInodes(text, 53), (std::vector<std::uint64_t>{1111}));
    // No row has this port, so the result is an empty list, the same as for an empty text.
    EXPECT_TRUE(UdpPortInodes(text, 1470).empty());
    EXPECT_TRUE(UdpPortInodes("", 51210).empty());
}

// A rule set of one inet table with one input chain of `policy`, holding `rules` (each the
// JSON array of a rule's expressions).
std::string RuleSet(const std::string& policy, const std::vector<std::string>& rules,
                    const std::string& hook = "input", const std::string& family = "inet") {
    // The order of the items matters to callers: metainfo is at index 0 of the list, the table at
    // 1, the chain at 2 and the first rule at 3. The JSON pointers in
    // OddFieldsInEveryPlaceGiveAVerdict are written against these indexes, so adding an item ahead
    // of the chain would break them.
    std::string s = R"({"nftables":[{"metainfo":{"version":"1.0.6","json_schema_version":1}},)"
                    R"({"table":{"family":")" +
                    family +
                    R"(","name":"filter","handle":1}},)"
                    R"({"chain":{"family":")" +
                    family +
                    R"(","table":"filter","name":"in","handle":1,"type":"filter","hook":")" + hook +
                    R"(","prio":0,"policy":")" + policy + R"("}})";
    // The chain already has handle 1, so rules are numbered from 2. That is why a test with a
    // single rule expects "rule 2" in the detail.
    int handle = 2;
    for (const auto& expr : rules)
        s += R"(,{"rule":{"family":")" + family + R"(","table":"filter","chain":"in","handle":)" +
             std::to_string(handle++) + R"(,"expr":)" + expr + "}}";
    // EveryInputChainIsWalked strips exactly these two closing characters to append more items, so
    // the ending must stay "]}" without trailing spaces.
    return s + "]}";
}

const std::string kUdpDport51210 =
    R"({"match":{"op":"==","left":{"payload":{"protocol":"udp","field":"dport"}},"right":51210}})";
const std::string kTcpDport22 =
    R"({"match":{"op":"==","left":{"payload":{"protocol":"tcp","field":"dport"}},"right":22}})";
const std::string kEstablished =
    R"({"match":{"op":"in","left":{"ct":{"key":"state"}},"right":["established","related"]}})";
// A source-address condition, which the judge does not evaluate. In front of an accept or a drop
// it turns a firm answer into a Warn, because the rule may or may not apply to the datagram.
const std::string kFromSubnet =
    R"({"match":{"op":"==","left":{"payload":{"protocol":"ip","field":"saddr"}},)"
    R"("right":{"prefix":{"addr":"198.18.0.0","len":15}}}})";

// Joins the expressions in the order given, which is the order nft evaluates them in: matches have
// to come before the accept or drop they guard.
std::string Rule(const std::vector<std::string>& exprs) {
    std::string s = "[";
    for (std::size_t i = 0; i < exprs.size(); ++i)
        s += (i ? "," : "") + exprs[i];
    return s + "]";
}

// Each case asks what happens to a UDP datagram on port 51210. Rules are taken in order and the
// first one certain to apply decides; otherwise the chain's policy does. With [accept 51210, drop
// all UDP] the first rule settles it and the result is Pass, while a drop policy whose only rule
// accepts TCP port 22 falls through to the policy and gives Fail.
TEST(DoctorFirewall, RuleSets) {
    const std::string drop = R"({"drop":null})";
    const std::string reject = R"({"reject":{"type":"icmpx","expr":"port-unreachable"}})";
    const std::string accept = R"({"accept":null})";
    const std::string counter = R"({"counter":{"packets":0,"bytes":0}})";
    // Both operands are spliced in as raw JSON and only the operator gets quotes here. A text
    // operand must therefore bring its own quotes, as "udp" and "@blocked" do, while a port is
    // passed bare.
    const auto match = [](const std::string& left, const std::string& op,
                          const std::string& right) {
        return R"({"match":{"op":")" + op + R"(","left":)" + left + R"(,"right":)" + right + "}}";
    };
    const std::string udpDport = R"({"payload":{"protocol":"udp","field":"dport"}})";
    // "th" is the transport header whatever the protocol, so this match does not mention UDP at
    // all. The range case shows that such a rule still counts, and that the source port is
    // compared as well as the destination port.
    const std::string thSport = R"({"payload":{"protocol":"th","field":"sport"}})";
    // nft can give the protocol by name or by number, so the cases use both "udp" and 17, which is
    // UDP's protocol number.
    const std::string l4proto = R"({"meta":{"key":"l4proto"}})";
    struct Case {
        const char* what;
        std::string json;
        Verdict verdict;
        const char* detailHas;
    };
    const Case cases[] = {
        {"empty ruleset", R"({"nftables":[{"metainfo":{"version":"1.0.6"}}]})", Verdict::Pass,
         "no nftables input chain"},
        {"accepting chain, no rules", RuleSet("accept", {}), Verdict::Pass, "none drops"},
        {"udp dport 51210 drop", RuleSet("accept", {Rule({kUdpDport51210, counter, drop})}),
         Verdict::Fail, "rule 2 of chain inet filter in drops UDP 51210"},
        {"reject counts as a drop", RuleSet("accept", {Rule({kUdpDport51210, reject})}),
         Verdict::Fail, "drops UDP 51210"},
        {"port in an anonymous set",
         RuleSet("accept", {Rule({match(udpDport, "==", R"({"set":[53,51210]})"), drop})}),
         Verdict::Fail, "drops"},
        {"port in a range",
         RuleSet("accept", {Rule({match(thSport, "==", R"({"range":[50000,52000]})"), drop})}),
         Verdict::Fail, "drops"},
        {"other port dropped", RuleSet("accept", {Rule({match(udpDport, "==", "53"), drop})}),
         Verdict::Pass, "none drops"},
        {"all but 51210 dropped", RuleSet("accept", {Rule({match(udpDport, "!=", "51210"), drop})}),
         Verdict::Pass, "none drops"},
        {"tcp rule does not touch udp", RuleSet("accept", {Rule({kTcpDport22, drop})}),
         Verdict::Pass, "none drops"},
        {"all udp dropped by l4proto",
         RuleSet("accept", {Rule({match(l4proto, "==", R"("udp")"), drop})}), Verdict::Fail,
         "drops"},
        {"drop policy, nothing accepts", RuleSet("drop", {Rule({kTcpDport22, accept})}),
         Verdict::Fail, "drops by policy and no rule accepts UDP 51210"},
        {"drop policy, 51210 accepted", RuleSet("drop", {Rule({kUdpDport51210, accept})}),
         Verdict::Pass, "none drops"},
        {"accept before a drop of all udp",
         RuleSet("accept",
                 {Rule({kUdpDport51210, accept}), Rule({match(l4proto, "==", "17"), drop})}),
         Verdict::Pass, "none drops"},
        // Replies to a broadcast search are new to connection tracking.
        {"drop policy, only established accepted", RuleSet("drop", {Rule({kEstablished, accept})}),
         Verdict::Fail, "drops by policy"},
        {"drop policy, accepted from an address range",
         RuleSet("drop", {Rule({kFromSubnet, kUdpDport51210, accept})}), Verdict::Warn,
         "only conditional rules may accept"},
        {"drop under a condition not read",
         RuleSet("accept", {Rule({kFromSubnet, kUdpDport51210, drop})}), Verdict::Warn,
         "may drop UDP 51210"},
        {"named set is not read",
         RuleSet("accept", {Rule({match(udpDport, "==", R"("@blocked")"), drop})}), Verdict::Warn,
         "may drop"},
        {"jump is not followed", RuleSet("accept", {Rule({R"({"jump":{"target":"other"}})"})}),
         Verdict::Warn, "not followed"},
        {"output hook ignored", RuleSet("drop", {Rule({kUdpDport51210, drop})}, "output"),
         Verdict::Pass, "no nftables input chain"},
        {"ip6 family ignored", RuleSet("drop", {}, "input", "ip6"), Verdict::Pass,
         "no nftables input chain"},
        {"ip family read", RuleSet("drop", {}, "input", "ip"), Verdict::Fail, "drops by policy"},
        {"not JSON", "Error: Could not process rule", Verdict::Warn, "could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The port is an argument of the judge, so it has to agree with the 51210 written into the
        // rules above and into the expected details.
        const CheckResult r = JudgeFirewall(c.json, 51210);
        EXPECT_EQ(r.verdict, c.verdict) << r.detail;
        EXPECT_NE(r.detail.find(c.detailHas), std::string::npos) << r.detail;
        EXPECT_EQ(r.advice.empty(), c.verdict == Verdict::Pass);
    }
}

TEST(DoctorFirewall, EveryInputChainIsWalked) {
    // Accepting in one base chain does not save a datagram that another drops.
    std::string json = RuleSet("accept", {Rule({kUdpDport51210, R"({"accept":null})"})});
    json.resize(json.size() - 2); // reopen the list
    // The second chain differs in family, table and name, so its rule must be matched to its chain
    // by all of these and not credited to the first one. Its handle 7 shows in the detail which
    // chain produced the finding.
    json += R"(,{"chain":{"family":"ip","table":"fw","name":"in2","handle":1,"type":"filter",)"
            R"("hook":"input","prio":10,"policy":"accept"}},)"
            R"({"rule":{"family":"ip","table":"fw","chain":"in2","handle":7,"expr":[)" +
            kUdpDport51210 + R"(,{"drop":null}]}}]})";
    const CheckResult r = JudgeFirewall(json, 51210);
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_EQ(r.detail, "rule 7 of chain ip fw in2 drops UDP 51210");
}

// The rule set comes from whatever `nft` is first on the PATH: a field of another type than nft
// writes, in any place the reader looks, gives a verdict and never an exception.
TEST(DoctorFirewall, OddFieldsInEveryPlaceGiveAVerdict) {
    using nlohmann::json;
    const std::string drop = R"({"drop":null})";
    const std::string udpDrop = RuleSet("accept", {Rule({kUdpDport51210, drop})});
    const std::string l4protoDrop = RuleSet(
        "accept",
        {Rule({R"({"match":{"op":"==","left":{"meta":{"key":"l4proto"}},"right":"udp"}})", drop})});
    // The counterpart of kEstablished: a rule that accepts the state "new" covers the first
    // datagram of an exchange, so it counts as a sure accept and overrides the drop policy.
    const std::string newAccepted = RuleSet(
        "drop", {Rule({R"({"match":{"op":"in","left":{"ct":{"key":"state"}},"right":["new"]}})",
                       R"({"accept":null})"})});
    // The three rule sets as they are: the reader understands them.
    ASSERT_EQ(JudgeFirewall(udpDrop, 51210).verdict, Verdict::Fail);
    ASSERT_EQ(JudgeFirewall(l4protoDrop, 51210).verdict, Verdict::Fail);
    ASSERT_EQ(JudgeFirewall(newAccepted, 51210).verdict, Verdict::Pass);

    const std::string unread = "the nftables rule set could not be read: ";
    constexpr auto kText = json::value_t::string;
    constexpr auto kObject = json::value_t::object;
    constexpr auto kList = json::value_t::array;
    // ruleSet is a reference to one of the strings above, so those must outlive the table; a
    // temporary must not be passed here.
    struct Place {
        const std::string& ruleSet;
        const char* pointer;
        json::value_t type;    // what nft writes there
        const char* detailHas; // with a value of another type there
    };
    const Place places[] = {
        // Which chain or rule it is: left out, and the document cannot be judged.
        {udpDrop, "/nftables/2/chain/family", kText, "nftables[2].chain.family is "},
        {udpDrop, "/nftables/2/chain/table", kText, "nftables[2].chain.table is "},
        {udpDrop, "/nftables/2/chain/name", kText, "nftables[2].chain.name is "},
        {udpDrop, "/nftables/2/chain/hook", kText, "nftables[2].chain.hook is "},
        {udpDrop, "/nftables/2/chain/policy", kText, "nftables[2].chain.policy is "},
        {udpDrop, "/nftables/3/rule/family", kText, "nftables[3].rule.family is "},
        {udpDrop, "/nftables/3/rule/table", kText, "nftables[3].rule.table is "},
        {udpDrop, "/nftables/3/rule/chain", kText, "nftables[3].rule.chain is "},
        {udpDrop, "/nftables/3/rule/expr", kList, "nftables[3].rule.expr is "},
        {udpDrop, "/nftables/2/chain", kObject, "nftables[2].chain is "},
        {udpDrop, "/nftables/3", kObject, "nftables[3] is "},
        // A condition of an odd shape may or may not hold.
        {udpDrop, "/nftables/3/rule/expr/0/match/left/payload/protocol", kText,
         "may drop UDP 51210"},
        {udpDrop, "/nftables/3/rule/expr/0/match/left/payload/field", kText, "may drop UDP 51210"},
        {udpDrop, "/nftables/3/rule/expr/0/match/left/payload", kObject, "may drop UDP 51210"},
        {udpDrop, "/nftables/3/rule/expr/0/match/op", kText, "may drop UDP 51210"},
        {udpDrop, "/nftables/3/rule/expr/0/match", kObject, "may drop UDP 51210"},
        {udpDrop, "/nftables/3/rule/expr/0", kObject, "may drop UDP 51210"},
        {l4protoDrop, "/nftables/3/rule/expr/0/match/left/meta/key", kText, "may drop UDP 51210"},
        {l4protoDrop, "/nftables/3/rule/expr/0/match/left/meta", kObject, "may drop UDP 51210"},
        {newAccepted, "/nftables/3/rule/expr/0/match/left/ct/key", kText,
         "only conditional rules may accept UDP 51210"},
        {newAccepted, "/nftables/3/rule/expr/0/match/left/ct", kObject,
         "only conditional rules may accept UDP 51210"},
    };
    // None of these is a text, so all nine are tried wherever nft writes one. Where it writes an
    // object the empty object is skipped, and where it writes a list both lists are skipped.
    const json odd[] = {json(1),     json(-7),      json(1.5),
                        json(1e300), json::array(), json::object(),
                        json(true),  json(nullptr), json::array({"udp"})};
    for (const Place& p : places) {
        for (const json& value : odd) {
            if (value.type() == p.type)
                continue;
            // Parsed afresh for each value so that a single field is odd at a time. The pointer
            // must name a place that exists: on a mutable document the library creates a missing
            // key instead of failing, and the test would then alter something the reader never
            // looks at.
            json doc = json::parse(p.ruleSet);
            doc[json::json_pointer(p.pointer)] = value;
            SCOPED_TRACE(std::string(p.pointer) + " = " + value.dump());
            // Declared outside the macro because EXPECT_NO_THROW runs its statement in a block of
            // its own, and the checks below need the result.
            CheckResult r;
            EXPECT_NO_THROW(r = JudgeFirewall(doc.dump(), 51210));
            EXPECT_EQ(r.verdict, Verdict::Warn) << r.detail;
            EXPECT_NE(r.detail.find(p.detailHas), std::string::npos) << r.detail;
            EXPECT_FALSE(r.advice.empty());
        }
    }
}

TEST(DoctorFirewall, OddDocuments) {
    // A minimal document with the chain at index 0 and its rule at index 1, without metainfo or
    // table. The handle and expressions are inserted as raw JSON, so a case can supply values nft
    // would not write, such as 1e300 or a quoted "7".
    const auto inputRule = [](const std::string& handle, const std::string& expr) {
        return R"({"nftables":[{"chain":{"family":"inet","table":"t","name":"in","hook":"input",)"
               R"("policy":"accept"}},{"rule":{"family":"inet","table":"t","chain":"in",)"
               R"("handle":)" +
               handle + R"(,"expr":)" + expr + "}}]}";
    };
    // There is no match in front of the drop, so the verdict is certain and the handle cases vary
    // only in how the rule is named.
    const std::string dropAll = R"([{"drop":null}])";
    // The right-hand side is the only variable part. When it cannot be compared with a port, the
    // drop remains possible but unproven, hence Warn rather than Fail or Pass.
    const auto udpDportDrop = [](const std::string& right) {
        return R"([{"match":{"op":"==","left":{"payload":{"protocol":"udp","field":"dport"}},)"
               R"("right":)" +
               right + R"(}},{"drop":null}])";
    };
    // Wraps the inner text in that many lists. A reader that recursed once per level could exhaust
    // the stack at these depths. With nothing inside, the innermost list is empty and the text is
    // still valid JSON.
    const auto nested = [](int depth, const std::string& inner) {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    struct Case {
        const char* what;
        std::string json;
        Verdict verdict;
        const char* detail; // exactly, or empty: only the verdict
    };
    // The last case joins two documents: substr(13) cuts the 13 characters {"nftables":[ from
    // inputRule's text, so that its items follow the odd chain in the same list. Note also that a
    // list holding an empty item passes, as it names neither chain nor rule, while a document
    // without the list cannot be judged.
    const Case cases[] = {
        {"the smallest that ended the program", R"({"nftables":[{"chain":{"family":1}}]})",
         Verdict::Warn,
         "the nftables rule set could not be read: nftables[0].chain.family is a number, not a "
         "text"},
        // The handle only names the rule; a number it cannot be is not turned into one.
        {"handle 1e300", inputRule("1e300", dropAll), Verdict::Fail,
         "rule at position 1 of chain inet t in drops UDP 51210"},
        {"fractional handle", inputRule("2.5", dropAll), Verdict::Fail,
         "rule at position 1 of chain inet t in drops UDP 51210"},
        {"handle beyond 63 bits", inputRule("18446744073709551615", dropAll), Verdict::Fail,
         "rule at position 1 of chain inet t in drops UDP 51210"},
        {"largest handle", inputRule("9223372036854775807", dropAll), Verdict::Fail,
         "rule 9223372036854775807 of chain inet t in drops UDP 51210"},
        {"handle as text", inputRule(R"("7")", dropAll), Verdict::Fail,
         "rule at position 1 of chain inet t in drops UDP 51210"},
        // Numbers of a match that no port can be compared with.
        {"port 1e300", inputRule("3", udpDportDrop("1e300")), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"port 51210.0", inputRule("3", udpDportDrop("51210.0")), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"range to 2^64-1", inputRule("3", udpDportDrop(R"({"range":[0,18446744073709551615]})")),
         Verdict::Warn, "rule 3 of chain inet t in may drop UDP 51210"},
        {"range of one", inputRule("3", udpDportDrop(R"({"range":[51210]})")), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"range not a list", inputRule("3", udpDportDrop(R"({"range":5})")), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"set not a list", inputRule("3", udpDportDrop(R"({"set":{"a":1}})")), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"deeply nested right-hand side", inputRule("3", udpDportDrop(nested(5000, "51210"))),
         Verdict::Warn, "rule 3 of chain inet t in may drop UDP 51210"},
        // Empty objects.
        {"empty document", "{}", Verdict::Warn, "the nftables rule set could not be read"},
        {"empty item", R"({"nftables":[{}]})", Verdict::Pass, "no nftables input chain"},
        {"empty chain", R"({"nftables":[{"chain":{}}]})", Verdict::Warn,
         "the nftables rule set could not be read: nftables[0].chain.family is missing"},
        {"empty rule", R"({"nftables":[{"rule":{}}]})", Verdict::Warn,
         "the nftables rule set could not be read: nftables[0].rule.family is missing"},
        {"empty expression", inputRule("3", "[{},{\"drop\":null}]"), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"empty match", inputRule("3", R"([{"match":{}},{"drop":null}])"), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        {"expression not an object", inputRule("3", R"([7,{"drop":null}])"), Verdict::Warn,
         "rule 3 of chain inet t in may drop UDP 51210"},
        // Deep nesting where the items are.
        {"deeply nested item", R"({"nftables":)" + nested(20000, "") + "}", Verdict::Warn,
         "the nftables rule set could not be read: nftables[0] is a list, not an object"},
        {"deeply nested document", nested(20000, ""), Verdict::Warn,
         "the nftables rule set could not be read"},
        {"nftables not a list", R"({"nftables":{"chain":{}}})", Verdict::Warn,
         "the nftables rule set could not be read"},
        // A drop found for certain is still the finding when another part is odd.
        {"sure drop beside an odd chain",
         R"({"nftables":[{"chain":{"family":"inet","table":"t","name":"x","hook":[]}},)" +
             inputRule("4", dropAll).substr(13),
         Verdict::Fail, "rule 4 of chain inet t in drops UDP 51210"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CheckResult r;
        EXPECT_NO_THROW(r = JudgeFirewall(c.json, 51210));
        EXPECT_EQ(r.verdict, c.verdict) << r.detail;
        // Compared whole, unlike the substring checks of the tests above, so that the rule's name
        // and the path to the odd field are pinned to the letter.
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(r.advice.empty(), c.verdict == Verdict::Pass);
    }
}

TEST(HostRights, HintsAndCapabilities) {
    EXPECT_EQ(MissingRightHint(HostRight::NetRaw),
              "needs cap_net_raw: run as root or see orvane-setcap(8)");
    // 0x3000 is bits 12 and 13 together, cap_net_admin and cap_net_raw, so the mask is returned
    // entire rather than reduced to one right.
    EXPECT_EQ(EffectiveCapabilities("CapEff:\t0000000000003000\n"), 0x3000u);
    // Without a CapEff line there is no value rather than 0, since 0 would claim that the process
    // is known to have no rights. The permitted set is not used in its place.
    EXPECT_EQ(EffectiveCapabilities("CapPrm:\t1\n"), std::nullopt);
    EXPECT_EQ(RightForResult(kCaptureOpenFailed), HostRight::NetRaw);
    EXPECT_EQ(RightForResult(kErrRouteNotSet), HostRight::NetAdmin);
    // A failed connect is not put down to a missing right, so no capability is suggested for it.
    EXPECT_EQ(RightForResult(kErrConnect), std::nullopt);
}

} // namespace
} // namespace orvane
