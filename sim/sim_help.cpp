/*
 * Holds the help of orvane-sim as data: usage forms, description, options and extra sections.
 * MakeSimHelp fills the page and SimHelp hands out one shared copy. The option parser in
 * sim/main.cpp takes its list of known names from the same page, so a change to the options here
 * also changes what the command line accepts.
 */
#include "sim_help.h"

namespace orvane::sim {
namespace {

HelpPage MakeSimHelp() {
    HelpPage page;
    page.program = "orvane-sim";
    page.manSection = "1";
    page.summary = "simulated access-control terminals for trying and testing orvane";
    // The second entry is the indented continuation of the first, so the five strings show four
    // ways to call the program.
    page.synopsis = {"--site SITE.json [--link-config FILE] [--host NAME] [--state-dir DIR]",
                     "    [--ready-file FILE] [--move-addresses] [--verbose]",
                     "--site SITE.json --plan", "--help", "--version"};
    // The port 1470 repeats the default set in sim/site.cpp, and the address ranges repeat those
    // in the message of PrintPlan; a change to one needs the other.
    page.description =
        "orvane-sim plays the terminals described in a site file: each terminal answers on UDP "
        "port 51210 from its own address, keeps its network record and configuration blocks, "
        "and answers every command of the command set on its TCP command port (1470 unless the "
        "site says otherwise); its RS485 slaves are reached through that port by their own IDs. "
        "A site can give terminals faults on purpose (silent to the search, lost, delayed or "
        "doubled datagrams, bad checksums, malformed replies, TCP replies cut short, refused "
        "connections and more, or silence for a while after a network record is written).\n\n"
        "A terminal that is written a network record with another address, mask or TCP port "
        "answers there from then on, as a real one does; with --move-addresses the simulator "
        "moves the address on the interface (only to an address in the test ranges).\n\n"
        "It is meant for a test bed of network namespaces (scripts/testbed in the source tree), "
        "where every terminal address exists; its addresses must lie in 198.18.0.0/15 or "
        "169.254.0.0/16.";
    // An empty second string goes with an option that takes no value. A name missing here is
    // refused as unknown even if ParseOptions has a branch for it, except --help and --version,
    // which are tested earlier. A name added here without a branch there ends in "needs a value".
    page.options = {
        {"--site", "SITE.json",
         "the site file (its format is described at the top of "
         "sim/site.h in the source tree)"},
        {"--link-config", "FILE", "the link settings file, looked up as orvane(1) does"},
        {"--host", "NAME", "play only the terminals of that host (one namespace of a test bed)"},
        {"--state-dir", "DIR",
         "write each terminal's stored record and blocks to DIR/<deviceId>.json after start "
         "and after every change"},
        {"--ready-file", "FILE", "create FILE once every socket is bound"},
        {"--move-addresses", "",
         "let a terminal that is written another address or mask take it on the network "
         "interface (and give the old one up); for a test bed's host, whose namespace the "
         "simulator has to itself"},
        {"--verbose", "", "log every datagram and command on stderr"},
        {"--plan", "",
         "print the addresses a test bed must create, one host a line, and check that they lie "
         "in the test ranges"},
        {"--help", "", "print this help"},
        {"--version", "", "print the version"},
    };
    // RunSimulator returns these exit codes as plain numbers, so both places must agree. An
    // internal error caught in main also ends with 1.
    page.sections = {
        {"EXIT STATUS", "  0  stopped by SIGTERM or SIGINT, or --plan done\n"
                        "  1  a socket or state file could not be opened\n"
                        "  2  bad usage, settings or site file"},
        {"FILES", "/usr/share/orvane/sites/example.json: an example site of five terminals, "
                  "one of them silent to the search. orvane-sim --site "
                  "/usr/share/orvane/sites/example.json --plan prints the addresses a test bed "
                  "needs for it."},
        {"SEE ALSO", "orvane(1), orvane-config(1)"},
    };
    return page;
}

} // namespace

const HelpPage& SimHelp() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const HelpPage page = MakeSimHelp();
    return page;
}

} // namespace orvane::sim
