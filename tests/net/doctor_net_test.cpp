// `orvane doctor` in the PC namespace of a bed: as root every check passes; as an ordinary user
// the capture and route checks fail with the right to ask for; a firewall rule of the
// namespace that drops the terminals' replies is named, and the search indeed finds nothing;
// an nft that never answers is given up on, with a warning.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "bed_test.h"

namespace orvane {
namespace {

using namespace test;

constexpr const char* kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [ { "deviceId": "0x20250001", "deviceType": 3, "ip": "198.18.1.20" } ]
})";

class DoctorNet : public CliBedTest {
protected:
    DoctorNet() : CliBedTest(kSite) {}

    // The checks of a `doctor --json` run by name: verdict and advice.
    struct Check {
        std::string verdict;
        std::string detail;
        std::string advice;
    };
    static std::map<std::string, Check> Checks(const ProgramRun& run) {
        std::map<std::string, Check> checks;
        const auto doc = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_TRUE(doc.is_array()) << run.out << run.err;
        if (!doc.is_array())
            return checks;
        for (const auto& c : doc)
            checks[c.at("name").get<std::string>()] = {c.at("verdict").get<std::string>(),
                                                       c.at("detail").get<std::string>(),
                                                       c.at("advice").get<std::string>()};
        return checks;
    }

    void InPc(const std::string& command) {
        ASSERT_EQ(RunCommand("ip netns exec " + ShellQuote(bed_->PcNamespace()) + " " + command), 0)
            << command;
    }
};

TEST_F(DoctorNet, RootPassesEveryCheck) {
    const ProgramRun run = Run({"doctor", "--json"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto checks = Checks(run);
    EXPECT_EQ(checks.size(), 7u);
    for (const auto& [name, check] : checks)
        EXPECT_EQ(check.verdict, "pass") << name << ": " << check.detail << " / " << check.advice;
    EXPECT_NE(checks.at("adapters").detail.find("198.18.0.1 chosen"), std::string::npos);

    // The plain form: one line per check, each starting with its verdict.
    const ProgramRun plain = Run({"doctor"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("pass  capture "), std::string::npos) << plain.out;

    // A settings file that does not load is a failed check, not bad usage.
    const std::string missing = (folder / "missing.conf").string();
    const ProgramRun broken = RunInNamespace(
        bed_->PcNamespace(), {program, "--link-config", missing, "doctor", "--json"});
    EXPECT_EQ(broken.status, 1) << broken.err;
    const auto brokenChecks = Checks(broken);
    ASSERT_TRUE(brokenChecks.contains("link settings")) << broken.out;
    EXPECT_EQ(brokenChecks.at("link settings").verdict, "fail");
    EXPECT_NE(brokenChecks.at("link settings").detail.find("missing.conf"), std::string::npos)
        << brokenChecks.at("link settings").detail;
}

TEST_F(DoctorNet, OrdinaryUserLacksCaptureAndRouteRights) {
    // The user "nobody" in the same namespace, without any capability.
    const ProgramRun run =
        RunInNamespace(bed_->PcNamespace(), CommandLineAsNobody({"doctor", "--json"}));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const auto checks = Checks(run);
    ASSERT_EQ(checks.size(), 7u) << run.out << run.err;
    EXPECT_EQ(checks.at("capture").verdict, "fail");
    EXPECT_EQ(checks.at("capture").advice,
              "needs cap_net_raw: run as root or see orvane-setcap(8)");
    EXPECT_EQ(checks.at("routes").verdict, "fail");
    EXPECT_EQ(checks.at("routes").advice,
              "needs cap_net_admin: run as root or see orvane-setcap(8)");
    // The bed lets every group open ICMP datagram sockets; the port needs no right.
    EXPECT_EQ(checks.at("icmp").verdict, "pass") << checks.at("icmp").detail;
    EXPECT_EQ(checks.at("udp port").verdict, "pass") << checks.at("udp port").detail;
    EXPECT_EQ(checks.at("link settings").verdict, "pass") << checks.at("link settings").detail;
    // Reading the rule set needs cap_net_admin too: not a pass, but not a finding either.
    EXPECT_EQ(checks.at("firewall").verdict, "warn");
}

TEST_F(DoctorNet, FirewallDropOfTheTerminalsPortIsReported) {
    InPc("nft add table inet doctor_test");
    InPc("nft add chain inet doctor_test in "
         "'{ type filter hook input priority 0; policy accept; }'");
    InPc("nft add rule inet doctor_test in udp dport 51210 drop");

    const ProgramRun run = Run({"doctor", "--json"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const auto checks = Checks(run);
    ASSERT_TRUE(checks.contains("firewall")) << run.out;
    EXPECT_EQ(checks.at("firewall").verdict, "fail");
    EXPECT_NE(checks.at("firewall").detail.find("chain inet doctor_test in drops UDP 51210"),
              std::string::npos)
        << checks.at("firewall").detail;
    EXPECT_FALSE(checks.at("firewall").advice.empty());
    EXPECT_EQ(checks.at("capture").verdict, "pass");

    // The reading is right: the search finds nothing through that rule, and the terminal once
    // the rule is gone.
    const ProgramRun blocked = Orvane({"--json", "search"});
    EXPECT_EQ(blocked.out.find("198.18.1.20"), std::string::npos) << blocked.out;
    InPc("nft delete table inet doctor_test");
    const ProgramRun open = Orvane({"--json", "search"});
    EXPECT_NE(open.out.find("198.18.1.20"), std::string::npos) << open.out << open.err;
}

// The nft that runs is the first on the PATH. One that prints a rule set of a shape nft never
// writes makes the firewall check warn, naming the field, and the program ends as a check that
// warns does: exit status 0 (1 with --strict), not a signal.
TEST_F(DoctorNet, OddRuleSetFromTheNftOnThePathIsAWarning) {
    const auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    {
        std::ofstream nft(bin / "nft");
        nft << "#!/bin/sh\necho '{\"nftables\":[{\"chain\":{\"family\":1}}]}'\n";
    }
    std::filesystem::permissions(bin / "nft", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string pathWithFake =
        "PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    const std::string detail = "the nftables rule set could not be read: nftables[0].chain.family "
                               "is a number, not a text";

    std::vector<std::string> argv = {"/usr/bin/env", pathWithFake};
    const auto json = CommandLine({"doctor", "--json"});
    argv.insert(argv.end(), json.begin(), json.end());
    const ProgramRun run = RunInNamespace(bed_->PcNamespace(), argv);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const auto checks = Checks(run);
    ASSERT_TRUE(checks.contains("firewall")) << run.out;
    EXPECT_EQ(checks.at("firewall").verdict, "warn");
    EXPECT_EQ(checks.at("firewall").detail, detail);
    EXPECT_EQ(checks.at("firewall").advice, "check by hand that UDP 51210 is accepted on input");
    // Only the firewall check is touched by it.
    for (const auto& [name, check] : checks) {
        if (name != "firewall") {
            EXPECT_EQ(check.verdict, "pass") << name << ": " << check.detail;
        }
    }

    argv.resize(2);
    const auto plain = CommandLine({"doctor"});
    argv.insert(argv.end(), plain.begin(), plain.end());
    const ProgramRun text = RunInNamespace(bed_->PcNamespace(), argv);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("warn  firewall       " + detail), std::string::npos) << text.out;

    argv.resize(2);
    const auto strict = CommandLine({"doctor", "--strict"});
    argv.insert(argv.end(), strict.begin(), strict.end());
    const ProgramRun strictRun = RunInNamespace(bed_->PcNamespace(), argv);
    EXPECT_EQ(strictRun.status, 1) << strictRun.err;
    EXPECT_NE(strictRun.out.find("warn  firewall       " + detail), std::string::npos);
}

TEST_F(DoctorNet, AnNftThatNeverAnswersIsGivenUpOn) {
    // A stand-in nft first on the program's PATH (and only on its own) that never answers.
    const std::filesystem::path bin = folder / "bin";
    std::filesystem::create_directories(bin);
    const std::string pidFile = (folder / "nft.pid").string();
    std::ofstream(bin / "nft") << "#!/bin/sh\necho $$ > " << ShellQuote(pidFile)
                               << "\nexec sleep infinity\n";
    std::filesystem::permissions(bin / "nft", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin")};
    const auto rest = CommandLine({"doctor", "--json"});
    argv.insert(argv.end(), rest.begin(), rest.end());

    // The run ends by itself: the test passes when it does, with the verdict (a warning: exit
    // status 0).
    const ProgramRun run = RunInNamespace(bed_->PcNamespace(), argv);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const auto checks = Checks(run);
    ASSERT_TRUE(checks.contains("firewall")) << run.out << run.err;
    EXPECT_EQ(checks.at("firewall").verdict, "warn");
    EXPECT_EQ(checks.at("firewall").detail,
              "nft did not answer within 5 seconds: no nftables rules read");
    EXPECT_EQ(checks.at("firewall").advice,
              "run nft -j list ruleset by hand and look for drops of UDP 51210");
    // The other checks are not held up by it.
    EXPECT_EQ(checks.at("capture").verdict, "pass");
    EXPECT_EQ(checks.at("udp port").verdict, "pass");

    // It was the stand-in that ran, and nothing of it is left.
    const std::string pid = ReadFile(pidFile);
    ASSERT_FALSE(pid.empty()) << "the stand-in nft did not run";
    EXPECT_EQ(kill(std::stoi(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace orvane
