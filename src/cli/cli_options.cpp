#include "cli/cli_options.h"

namespace orvane::cli {

const char* const kUsage =
    "usage: orvane [--local ADDR] [--devices FILE.devinfo] [--link-config FILE] [--json]\n"
    "              COMMAND [ARGS...]\n"
    "\n"
    "commands:\n"
    "  interfaces          the local IPv4 addresses, the selected one marked\n"
    "  search              search the subnet and read every found terminal's settings\n"
    "  refresh             re-read the settings of every listed terminal\n"
    "  adv-search          find terminals by their ARP traffic, then read their settings\n"
    "  detect [--passes N] watch for terminals being reset, N passes of ~4 s (default 10)\n"
    "  list [--csv]        print the device list (--csv: as CSV, the list's columns)\n"
    "  show ID [--refresh] one device's settings (--refresh: read them first)\n"
    "  set ID [--dhcp on|off] [--ip A] [--mask M] [--gateway G] [--port N]\n"
    "         [--server on|off] [--server-ip A] [--server-port N]\n"
    "                      change a terminal's network settings, then read them back\n"
    "  add ADDR [--port N] add a terminal by its address and command port (1470), reading\n"
    "                      its identity and settings over TCP\n"
    "  delete ID...        delete devices from the list (a main device with its slaves)\n"
    "  delete-all          delete every device from the list\n"
    "  apply-others SRC --to ID[,ID...] [--dhcp] [--server] [--rs485]\n"
    "                      copy DHCP on, the server settings and the RS485 mode of SRC to\n"
    "                      the listed terminals (those marked Cannot Connect over UDP)\n"
    "  image scan ID [--out F.bmp] | dump ID [--folder D] | trace ID [--folder D]\n"
    "        [--seconds N] | identify ID FILE.dat | get-ac ID [--folder D] | set-485-test ID\n"
    "                      fingerprint diagnostics of one terminal (folder: the current one)\n"
    "  log read ID [--out FILE.log] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "              [--category all|network|authentication|door|enroll] [--csv]\n"
    "                      read a terminal's event log, save it, print the rows that pass\n"
    "  log show FILE.log [--from ..] [--to ..] [--category ..] [--csv]\n"
    "                      print the rows of an event-log file\n"
    "  ping ID... [--times N] [--size N] [--timeout MS] [--interval MS]\n"
    "                      ICMP echo requests to the terminals, with statistics\n"
    "  capture ID... --file F.pcap [--minutes N] [--tcp] [--udp] [--arp]\n"
    "                      capture the terminals' traffic into a .pcap file (default 10 min)\n"
    "  test ID... --log F.test [--level minimal|normal|full|extreme]\n"
    "       [--items ping,connection,data] [--capture]\n"
    "                      load test with a .test log (and a .pcap beside it)\n"
    "  ping, capture and test also take --save-output F.txt (the transcript, CRLF lines)\n"
    "  doctor [--local ADDR] [--json]\n"
    "                      check this PC: adapters, settings file, rights, port, firewall\n"
    "\n"
    "--devices loads the list before the command and saves it afterwards when it changed;\n"
    "a missing file starts an empty list. Exit status: 0 done, 1 failed, 2 bad usage.\n";

bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                     std::string& value, std::string& error) {
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        ++i;
        return true;
    }
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
    }
    value = args[i + 1];
    i += 2;
    return true;
}

namespace {

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

} // namespace

std::optional<GlobalOptions> ParseGlobalOptions(const std::vector<std::string>& argv,
                                                std::string& error) {
    GlobalOptions options;
    std::size_t i = 0;
    while (i < argv.size()) {
        const std::string& arg = argv[i];
        if (arg == "--json") {
            options.json = true;
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        } else if (IsOption(arg, "--local")) {
            if (!TakeOptionValue(argv, i, "--local", options.localAddress, error))
                return std::nullopt;
        } else if (IsOption(arg, "--devices")) {
            if (!TakeOptionValue(argv, i, "--devices", options.devicesFile, error))
                return std::nullopt;
        } else if (IsOption(arg, "--link-config")) {
            if (!TakeOptionValue(argv, i, "--link-config", options.linkConfig, error))
                return std::nullopt;
        } else if (arg.rfind("-", 0) == 0) {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            options.command = arg;
            options.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
            return options;
        }
    }
    error = "no command given";
    return std::nullopt;
}

} // namespace orvane::cli
