#pragma once
// Support of the end-to-end tests on top of bed_core.h: a test bed of their own with a unique
// name whose failures fail the test, the simulator's state files, and a capture on a bridge
// port read back with tshark as the independent witness of the wire. The fixtures are in
// bed_test.h.
//
// Everything these tests send stays in the namespaces they create.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "bed_core.h"
#include "support/bytes.h"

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

// One test bed for one test: up in the constructor, down in the destructor (also after a
// failed assertion); a failure to go down fails the test.
class TestBed : public Bed {
public:
    explicit TestBed(const std::string& siteJson);

    // The simulator's state file of a terminal (network record and blocks as hex).
    std::optional<nlohmann::json> State(std::uint32_t deviceId) const;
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

// tshark capturing one interface of a namespace into a file. Ending it sends a marker frame of
// its own on the interface and waits until the marker is in the file, so that everything before
// it is there too; the marker is left out of what it returns.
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

    std::string ns_;
    std::string interface_;
    pid_t pid_ = -1;
    std::string file_;
    std::string log_;
    bool started_ = false;
};

} // namespace orvane::test
