#pragma once
// Support of the end-to-end tests: a test bed of their own (scripts/testbed) with a unique
// name, entering its PC namespace from the test thread, the simulator's state files, and a
// capture on a bridge port read back with tshark as the independent witness of the wire.
//
// Everything these tests send stays in the namespaces they create.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::test {

// Skips the calling test unless it runs as root.
#define ORVANE_REQUIRE_ROOT()                                                                      \
    do {                                                                                           \
        if (geteuid() != 0)                                                                        \
            GTEST_SKIP() << "needs root: the test creates network namespaces";                     \
    } while (0)

// The link settings of the tests, shared with every simulator they start.
std::string TestLinkConfig();
// Installs TestLinkConfig() in this process once.
void UseTestLinkSettings();

// Runs a shell command; returns its exit status and, if asked, its output (with the error
// stream unless `withErrors` is false).
int RunCommand(const std::string& command, std::string* output = nullptr, bool withErrors = true);

// The word quoted for the shell.
std::string ShellQuote(const std::string& word);

// How a program ended and what it printed on each stream.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program (argv[0] a path) in a network namespace, its two streams kept apart.
ProgramRun RunInNamespace(const std::string& ns, const std::vector<std::string>& argv);

// A name no other bed of this run or of a parallel run uses.
std::string UniqueBedName();

// Puts the calling thread into a network namespace and back into its own when destroyed.
class NetnsGuard {
public:
    explicit NetnsGuard(const std::string& ns);
    ~NetnsGuard();
    NetnsGuard(const NetnsGuard&) = delete;
    NetnsGuard& operator=(const NetnsGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
};

// One test bed for one test: up in the constructor, down in the destructor (also after a
// failed assertion).
class TestBed {
public:
    explicit TestBed(const std::string& siteJson);
    ~TestBed();
    TestBed(const TestBed&) = delete;
    TestBed& operator=(const TestBed&) = delete;

    bool Up() const { return up_; }
    const std::string& Error() const { return error_; }
    const std::string& Name() const { return name_; }
    std::string Namespace(const std::string& part) const { return "ovtb-" + name_ + "-" + part; }
    std::string PcNamespace() const { return Namespace("pc"); }

    // Power-cycles the terminal host that carries `address`: its link goes down and up and it
    // announces itself by ARP. False (with the script's output in Error()) when that fails.
    bool Reset(const std::string& address);

    // The simulator's state file of a terminal (network record and blocks as hex).
    std::optional<nlohmann::json> State(std::uint32_t deviceId) const;
    // The bed's run folder: state files and the simulators' logs (sim-h*.log).
    std::string Dir() const;

private:
    std::string name_;
    std::string siteFile_;
    bool up_ = false;
    std::string error_;
};

// A namespace of its own for a test that needs no terminals, named like a bed's so that
// `scripts/testbed down` removes it too.
class BareNamespace {
public:
    BareNamespace();
    ~BareNamespace();
    BareNamespace(const BareNamespace&) = delete;
    BareNamespace& operator=(const BareNamespace&) = delete;

    bool Created() const { return created_; }
    const std::string& Name() const { return ns_; }
    // Runs `ip -n NAME ARGS`; false (with a test failure) when it fails.
    bool Ip(const std::string& args) const;
    // The output of `ip -n NAME ARGS`.
    std::string IpOutput(const std::string& args) const;

private:
    std::string bed_;
    std::string ns_;
    bool created_ = false;
};

// A datagram seen on the wire.
struct WireDatagram {
    std::string source;
    std::string destination;
    std::vector<std::uint8_t> payload; // the UDP payload
};

// One TCP connection seen on the wire: the bytes each side sent, in stream order.
struct WireStream {
    std::string client; // "address:port" of the side that opened it
    std::string server;
    std::vector<std::uint8_t> fromClient;
    std::vector<std::uint8_t> fromServer;
    bool complete = true; // false when a segment is missing from the capture
};

// tshark capturing one interface of a namespace into a file.
class Capture {
public:
    Capture(const std::string& ns, const std::string& interface, const std::string& filter);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool Started() const { return started_; }
    // Ends the capture and returns the UDP datagrams as tshark reads them from the file.
    std::vector<WireDatagram> Stop();
    // Ends the capture and returns its TCP connections in the order they were opened, each put
    // together from its segments as tshark reads them from the file.
    std::vector<WireStream> StopTcp();

private:
    bool Finish();

    pid_t pid_ = -1;
    std::string file_;
    std::string log_;
    bool started_ = false;
};

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
// Bytes of a hex text; empty when the text is not all hex digit pairs.
std::vector<std::uint8_t> FromHex(const std::string& hex);

} // namespace orvane::test
