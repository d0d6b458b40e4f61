/*
 * Holds the help of the command line as data: one page with the program's options, its commands
 * and the closing sections. MakeCliHelp fills the page from string literals and a few option rows
 * that several commands share, and CliHelp builds it on the first call and hands out the same page
 * afterwards. Nothing here is computed from the commands themselves, so a default, range or option
 * name that changes in a command has to be changed in these texts too.
 */
#include "cli/help_text.h"

namespace orvane::cli {
namespace {

// One row for the three commands that print a transcript: ping, capture and test. An edit here
// changes the help of all three. The fields of a row are the option's name, the placeholder of its
// value and the description.
const HelpOption kSaveOutput{"--save-output", "F.txt",
                             "also write the transcript as the desktop program's output list "
                             "saves it (CRLF line ends)"};
// The filter rows of log, which takes the whole array, and of archive, which picks rows 0 to 3 by
// index and brings a --json row of its own. The order is therefore part of the meaning. A new row
// put first would move --from to 1, --to to 2 and --category to 3: archive would show the new row
// and lose --csv, with no error from the compiler. A row added at the end reaches log alone. An
// empty second field marks an option that takes no value.
const HelpOption kLogFilter[] = {
    {"--from", "YYYY-MM-DD", "the first local day shown (default 2000-01-01)"},
    {"--to", "YYYY-MM-DD", "the last local day shown (default today)"},
    {"--category", "all|network|authentication|door|enroll",
     "only the events of that category (default all)"},
    {"--csv", "", "RFC 4180 CSV with a header row and an \"Event Code\" column"},
    {"--json", "", "one JSON document: deviceId, count and the rows"},
};

// Fills the page from top to bottom. The fields don't depend on each other, but the option rows
// built in the middle have to exist before the command table that uses them. The long texts are
// adjacent string literals, which the compiler joins as they stand: a piece that lacks its space
// at the end runs two words together, and a comma missing between two entries of a list merges
// them into one text without an error.
HelpPage MakeCliHelp() {
    HelpPage page;
    // The synopsis and the usage forms of the commands leave this name out, while the examples
    // spell it in full as a user would type them. Renaming the program therefore means changing
    // the examples, the description and the sections as well as this line.
    page.program = "orvane";
    // Section 1 of the manual holds user commands. It is kept as text, and the references under
    // SEE ALSO write the section in the same way, in brackets after the name.
    page.manSection = "1";
    // A phrase in lower case without a full stop, the usual form of the NAME line of a manual
    // page. The summaries in the command table end without a full stop too; whole sentences belong
    // in a command's longer text.
    page.summary = "find and configure access-control terminals from the command line";
    // Three ways to call the program in four entries: the second entry begins with four spaces
    // because it continues the first. The usage forms of set, provision, log, archive, ping,
    // capture and test break their long lines in the same way, so an entry without the indent
    // reads as a form of its own.
    page.synopsis = {"[--local ADDR] [--devices FILE.devinfo] [--link-config FILE] [--json]",
                     "    COMMAND [ARGS...]", "help [COMMAND]", "--version"};
    // Two paragraphs, parted by the empty line that "\n\n" makes. The second one states rules that
    // the output code has to keep: DeviceTable and DeviceSettings escape the terminals' texts,
    // DeviceJson passes them on unchanged, and FileMessage hands its text to WithReason for the
    // reason after a code. A change to one of these needs a change here.
    page.description =
        "orvane finds the access-control terminals of a network segment (UDP broadcast, or "
        "their ARP traffic), reads and changes their network settings, reads and filters their "
        "event logs, and troubleshoots them (ping, packet capture, TCP load tests, fingerprint "
        "diagnostics). It does what the desktop program orvane-config does, for scripts.\n\n"
        "Results go to stdout, progress and messages to stderr. Texts that come from a terminal "
        "or a file are printed with control bytes escaped; JSON holds them exactly. A message "
        "that ends in a result code is followed by a short reason in brackets.";
    // The options that belong to the program and not to one command. The word "all" of --local is
    // kAllAdapters, and the four commands named with it are those that SearchEndpoint serves; a
    // command to one device finds its adapter through LocalAddressFor. The texts point to sections
    // by title (FILES, LINK SETTINGS, JSON), so a section that is renamed below has to be renamed
    // here too. RunDoctor reads a --local after its name as well, which is why doctor lists that
    // option again.
    page.options = {
        {"--local", "ADDR",
         "the local IPv4 address to work from (default: the first adapter address that is "
         "not link-local); all: search, refresh, adv-search and watch run on every adapter at "
         "once, "
         "and a command to one device goes through the adapter it was found through"},
        {"--devices", "FILE.devinfo",
         "the device list file to use instead of the default one (see FILES): loaded before the "
         "command and saved afterwards when the list changed (a missing file starts an empty "
         "list; the file is only replaced by a complete new one)"},
        {"--link-config", "FILE", "the link settings file (see LINK SETTINGS)"},
        {"--json", "",
         "print one JSON document on stdout (see JSON); it may also follow the command"},
        {"--help", "", "print this help, or with a command that command's help"},
        {"--version", "", "print the version"},
    };

    // Shared by collect and archive, which take the same kinds of store, so the two can't drift
    // apart. log read describes its own --archive in a shorter row, because there the option adds
    // a second destination to a read and does not choose the store a command works on.
    const HelpOption archiveOption{
        "--archive", "FILE|URL",
        "the archive: an SQLite file, or postgresql://user@host/db (the password from "
        "~/.pgpass, PGPASSFILE or PGPASSWORD; an address holding one is refused)"};
    // Starts with the two rows that only log read takes; their texts begin with "log read:"
    // because log show appears under the same command. A vector is needed here, since a braced
    // list can't take in a whole array such as kLogFilter.
    std::vector<HelpOption> logOptions = {
        {"--out", "FILE.log", "log read: save the whole log in that file"},
        {"--archive", "FILE|URL", "log read: also add what was read to that archive"}};
    // Appended at the end, so the help shows what log read alone takes before what both forms
    // share: --out, --archive, --from, --to, --category, --csv, --json, seven rows in all.
    logOptions.insert(logOptions.end(), std::begin(kLogFilter), std::end(kLogFilter));

    // Each entry holds the command's name, its usage forms, a summary, a longer text, its option
    // rows and examples. An empty text or list means there is nothing to say, and its place must
    // stay, since the fields go by position. Rows with the same name are not always
    // interchangeable: --dhcp takes on or off in set, only off in provision, and no value in
    // apply-others. A new command needs an entry here besides its place in the dispatch table that
    // CommandNames lists.
    page.commands = {
        {"interfaces",
         {"interfaces"},
         "the local IPv4 addresses in adapter order, the selected one marked, each with its "
         "adapter and whether a search can run on it",
         "",
         {},
         {"orvane interfaces"}},
        {"search",
         {"search"},
         "search the subnet, then read the settings of every found terminal",
         "Ctrl-C stops after the device being read; a second Ctrl-C ends the program. The list "
         "is kept (see FILES), so the commands that follow find the terminals by their IDs.",
         {},
         {"orvane search", "orvane --devices site.devinfo search"}},
        {"adv-search",
         {"adv-search"},
         "broadcast the search, watch the segment's ARP traffic for about six seconds, add the "
         "terminals not yet listed, then read their settings",
         "Terminals are recognised by the vendor prefix of their MAC addresses. Capturing needs "
         "root or the capture rights (see RIGHTS WITHOUT ROOT).",
         {},
         {"orvane --devices site.devinfo adv-search"}},
        {"detect",
         {"detect [--passes N]"},
         "watch the ARP traffic while a terminal that nothing finds is power-cycled; adds what "
         "it sees",
         "Capturing needs root or the capture rights (see RIGHTS WITHOUT ROOT).",
         {{"--passes", "N", "passes of about four seconds each, 1 to 9999 (default 10)"}},
         {"orvane --devices site.devinfo detect --passes 5"}},
        {"refresh",
         {"refresh"},
         "re-read the settings of every listed terminal",
         "Ctrl-C stops after the device being read.",
         {},
         {"orvane --devices site.devinfo refresh"}},
        {"watch",
         {"watch [--interval S] [--offline-after N] [--events-only] [--json]"},
         "search the subnet again and again and report what changes: terminals that appear, go "
         "offline, come back or change their settings, and addresses in conflict",
         "Every interval a search runs; the settings of the terminals that are new, came back or "
         "whose search reply differs from the list are read. A terminal is offline after N "
         "searches in a row that it did not answer. The events are appeared, offline, back, "
         "changed (each changed setting with its old and new value) and address-conflict (two "
         "terminals on one IP address), each told once.\n\n"
         "On a terminal the watch is a table redrawn in place: the list's columns, Last Seen and "
         "State (Online, Offline since HH:MM, Not seen), with the latest events under it. With "
         "--json, or when stdout is not a terminal, each event is one JSON object a line (JSON "
         "Lines): \"event\", \"deviceId\" (a number), \"time\" (ISO 8601 with the offset), "
         "\"address\", and \"changes\" [{\"field\", \"old\", \"new\"}], \"deviceIds\" or "
         "\"offlineSince\" and \"lastSeen\" as the event has them.\n\n"
         "Ctrl-C or SIGTERM ends the watch after the current cycle with exit status 130 or 143; "
         "the device list file then takes what the watch learnt, saved once, if it changed.",
         {{"--interval", "S",
           "seconds from the start of one search to the next, 5 to 86400 "
           "(default 10); a cycle that takes longer is followed at once"},
          {"--offline-after", "N",
           "missed searches in a row before offline, 1 to 9999 "
           "(default 3)"},
          {"--events-only", "",
           "on a terminal, print the events as lines of text instead of "
           "the table"},
          {"--json", "", "one JSON object a line for each event"}},
         {"orvane --devices site.devinfo watch", "orvane watch --interval 30 --events-only",
          "orvane --json watch >> site-events.jsonl"}},
        {"list",
         {"list [--csv]"},
         "print the device list (the columns of the desktop program's list)",
         "",
         {{"--csv", "", "RFC 4180 CSV with a header row, the list's captions and cell texts"}},
         {"orvane --devices site.devinfo list", "orvane --json --devices site.devinfo list",
          "orvane --devices site.devinfo list --csv > site.csv"}},
        {"show",
         {"show ID [--refresh]"},
         "print one device's settings",
         "",
         {{"--refresh", "", "read the settings from the device first"}},
         {"orvane --devices site.devinfo show 540100123 --refresh"}},
        {"set",
         {"set ID [--dhcp on|off] [--ip A] [--mask M] [--gateway G] [--port N]",
          "    [--server on|off] [--server-ip A] [--server-port N] [--force]"},
         "write a terminal's network settings, then read them back",
         "set starts from the settings the list holds for the device and changes only what its "
         "options name; it needs a device whose settings were read. --ip, --mask and --gateway "
         "need DHCP off. Settings that cannot work (a port outside 1..65535, a mask that is not "
         "contiguous, an address no host can have) are refused with exit status 2 and nothing "
         "is sent; settings that look like a mistake (a gateway outside the subnet, a new address "
         "of this PC, of another listed device, or one that answers an ARP probe where the "
         "capture right exists) are sent only with --force.",
         {{"--dhcp", "on|off", "DHCP"},
          {"--ip", "A", "the terminal's IPv4 address"},
          {"--mask", "M", "the subnet mask"},
          {"--gateway", "G", "the gateway"},
          {"--port", "N", "the TCP command port"},
          {"--server", "on|off", "server mode"},
          {"--server-ip", "A", "the server's IPv4 address"},
          {"--server-port", "N", "the server's port"},
          {"--force", "", "write settings the check only warns about"}},
         {"orvane --devices site.devinfo set 540100123 --dhcp off --ip 198.18.0.20"}},
        {"add",
         {"add ADDR [--port N]"},
         "add a terminal by its address; its identity and settings are read over TCP",
         "A terminal whose ID is listed already keeps its row: its address, port and settings "
         "are updated.",
         {{"--port", "N", "the terminal's command port (default 1470)"}},
         {"orvane --devices site.devinfo add 198.18.0.20"}},
        {"delete",
         {"delete ID..."},
         "delete devices from the list (a main device with its slaves)",
         "",
         {},
         {"orvane --devices site.devinfo delete 540100123"}},
        {"delete-all",
         {"delete-all"},
         "delete every device from the list",
         "",
         {},
         {"orvane --devices site.devinfo delete-all"}},
        {"apply-others",
         {"apply-others SRC --to ID[,ID...] [--dhcp] [--server] [--rs485]"},
         "copy DHCP on, the server settings and the RS485 mode of SRC to other terminals, one "
         "line per target",
         "Each target's configuration block is read, changed and written back: over TCP, or "
         "over sealed UDP for a terminal marked \"Cannot Connect\". The exit status is 1 when "
         "any target was not applied.",
         {{"--to", "ID[,ID...]", "the target terminals"},
          {"--dhcp", "", "copy DHCP on"},
          {"--server", "", "copy the server settings"},
          {"--rs485", "", "copy the RS485 mode (over TCP only)"}},
         {"orvane --devices site.devinfo apply-others 540100123 --to 33,34 --server"}},
        {"provision",
         {"provision --plan FILE.csv [--dry-run] [--force] [--report FILE.csv] [--jobs N]",
          "provision --from ADDRESS [--mask M] [--gateway G] [--port N] [--dhcp off]",
          "    [--server on|off] [--server-ip A] [--server-port N] ID... [--dry-run [--csv]]",
          "    [--force] [--report FILE.csv] [--jobs N]"},
         "give many terminals their network settings from a plan file or a range of addresses: "
         "checked, written, read back",
         "A plan file is CSV (RFC 4180, a header row, UTF-8, LF or CRLF): the column id (the "
         "device ID, decimal or 0x hexadecimal) and any of ip, mask, gateway, port, dhcp (on or "
         "off), server (on or off), server_ip, server_port and rs485 (Disabled, Host(Old), "
         "Slave(Old), PC Conn., Host, Slave); an empty cell keeps the device's value. Unknown "
         "columns and bad cells are refused with their line and column. --from gives the "
         "devices ADDRESS and the addresses after it, in the device tree's order, with the other "
         "options' values; an address that another listed device or this PC has, or that "
         "answers an ARP probe where the capture right exists, is skipped.\n\n"
         "The whole plan is checked before anything is written, with the checks of set; no two "
         "devices may end with one address, and a device that is not listed is searched for "
         "first. The plan is then shown (the fields that change, current and new) and, unless "
         "--dry-run, each device's network record is written through the discovery exchange, "
         "which reaches it whatever its subnet, its RS485 mode as apply-others writes it, and "
         "the record is read back and compared. One line per device: done, unchanged (already "
         "at its target: nothing is sent), written, not verified (the read-back did not answer; "
         "a warning), or refused with the code and its reason. Exit status 0 when every device "
         "is done or unchanged, 1 otherwise; running the same plan again finishes what failed "
         "and touches nothing that is done. The device list is saved once at the end; Ctrl-C "
         "finishes the devices being written, reports the others as not written and keeps the "
         "list file as it was (exit status 130).",
         {{"--plan", "FILE.csv", "the plan file"},
          {"--from", "ADDRESS", "the first address of the range"},
          {"--mask", "M", "the subnet mask every device of the range gets"},
          {"--gateway", "G", "the gateway"},
          {"--port", "N", "the TCP command port"},
          {"--dhcp", "off", "DHCP off (the range's addresses are fixed ones)"},
          {"--server", "on|off", "server mode"},
          {"--server-ip", "A", "the server's IPv4 address"},
          {"--server-port", "N", "the server's port"},
          {"--dry-run", "", "check and show the plan, write nothing"},
          {"--csv", "",
           "with --dry-run: print the plan as a plan file, to edit and use with "
           "--plan"},
          {"--force", "", "write settings the check only warns about"},
          {"--report", "FILE.csv", "write the result table as CSV"},
          {"--jobs", "N", "devices written at once, 1 to 64 (default 8)"}},
         {"orvane provision --from 198.18.1.100 --mask 255.255.255.0 --gateway 198.18.1.254 "
          "540100123 540100124",
          "orvane provision --from 198.18.1.100 --mask 255.255.255.0 540100123 540100124 "
          "--dry-run --csv > site.csv",
          "orvane provision --plan site.csv --report site-result.csv"}},
        {"image",
         {"image scan ID [--out F.bmp]", "image dump ID [--folder D]",
          "image trace ID [--folder D] [--seconds N]", "image identify ID FILE.dat",
          "image get-ac ID [--folder D]", "image set-485-test ID"},
         "fingerprint diagnostics of one listed terminal",
         "scan saves a fingerprint image (default _temp_finger_image.bmp in the current "
         "directory); dump writes one <ID>_<user>_<finger>_<number>.dat per template; trace "
         "keeps trace mode on until N seconds pass or Ctrl-C and writes three files per result; "
         "identify sends up to 384 bytes of a template; get-ac saves the access-control "
         "configuration as <ID>_acInfo.config; set-485-test writes the fixed RS485 test "
         "configuration. Each data file is written whole or not at all.",
         {{"--out", "F.bmp", "the image file of scan"},
          {"--folder", "D", "where dump, trace and get-ac write (default: the current one)"},
          {"--seconds", "N", "how long trace runs"}},
         {"orvane --devices site.devinfo image scan 540100123 --out finger.bmp",
          "orvane --devices site.devinfo image trace 540100123 --folder trace --seconds 60"}},
        {"log",
         {"log read ID [--out FILE.log] [--from YYYY-MM-DD] [--to YYYY-MM-DD]",
          "    [--category all|network|authentication|door|enroll] [--csv]",
          "log show FILE.log [--from ..] [--to ..] [--category ..] [--csv]"},
         "read a terminal's event log, or open an event-log file, and print the rows that pass "
         "the filter",
         "The five columns of the event list are printed (Date, Device ID, Event, T&A Event, "
         "User ID), and \"Device ID(N records)\" on stderr. Dates are local days; event times "
         "print as UTC. A read that fails keeps the reported count and the records that "
         "arrived.",
         logOptions,
         {"orvane --devices site.devinfo log read 540100123 --out door.log",
          "orvane log show door.log --category door --csv"}},
        {"collect",
         {"collect ID...|--all [--archive FILE|URL] [--jobs N]"},
         "read the whole logs of the terminals, several at once, and add them to the archive",
         "Each terminal's records are added in one transaction, and only those the archive does "
         "not hold yet: a log read again adds only what is new. A slave is read through its "
         "parent, one after another with the parent's other slaves. A whole read may take 60 "
         "seconds and 1 second per 200 records. One line per terminal: records read and new, or "
         "the failure with its reason; exit status 1 unless every terminal was read. Ctrl-C: "
         "the terminals finished stay archived, those being read are not (exit status 130). "
         "Without --archive the archive is $XDG_DATA_HOME/orvane/archive.sqlite.",
         {{"--all", "", "every listed terminal and slave"},
          archiveOption,
          {"--jobs", "N", "terminals read at once, 1 to 64 (default 8)"}},
         {"orvane --devices site.devinfo collect --all",
          "orvane --devices site.devinfo collect 540100123 --archive postgresql://tech@db/site"}},
        {"archive",
         {"archive query [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--category ..] [--device ID]",
          "    [--user ID] [--event CODE] [--csv|--json] [--archive FILE|URL]",
          "archive stats [--archive FILE|URL]", "archive import FILE.log... [--archive FILE|URL]"},
         "query the archive of collected event logs, its terminals, or add event-log files to it",
         "query prints the rows of every terminal in time order, with the event list's columns "
         "(--csv: the event list's CSV; --json: the rows of log --json, each with the terminal "
         "it was read from); without --from and --to every time is shown. stats prints per "
         "terminal the records, the first and last event time and when it was last collected. "
         "import checks each file as log show does. A store that is read-only or no archive is "
         "refused with one line and left unchanged.",
         {archiveOption,
          kLogFilter[0],
          kLogFilter[1],
          kLogFilter[2],
          {"--device", "ID", "query: only the records read from that terminal"},
          {"--user", "ID",
           "query: only that user's records (decimal, or hexadecimal with 0x as "
           "the list shows it)"},
          {"--event", "CODE", "query: only that event code (0 to 255)"},
          kLogFilter[3],
          {"--json", "", "one JSON document: count and the rows"}},
         {"orvane archive query --category door --from 2026-01-01 --csv",
          "orvane archive query --user 0x1234 --json", "orvane archive stats",
          "orvane archive import door.log hall.log"}},
        {"ping",
         {"ping ID... [--times N] [--size N] [--timeout MS] [--interval MS]",
          "    [--save-output F.txt]"},
         "ICMP echo requests to the terminals, with statistics",
         "As ping(8), the exit status is 1 when a terminal gave no reply. A request that could "
         "not be sent says why (\"Unknown Error: -503 (network unreachable)\").",
         {{"--times", "N", "requests per terminal (default 4)"},
          {"--size", "N", "bytes of data (default 32)"},
          {"--timeout", "MS", "how long to wait for each reply, at least 1 (default 2000)"},
          {"--interval", "MS", "the pause after each request, answered or not (default 500)"},
          kSaveOutput},
         {"orvane --devices site.devinfo ping 540100123 --times 10"}},
        {"capture",
         {"capture ID... --file F.pcap [--minutes N] [--tcp] [--udp] [--arp]",
          "    [--save-output F.txt]"},
         "capture the terminals' traffic into a .pcap file; Ctrl-C stops it",
         "Without --tcp, --udp or --arp every protocol is captured. Capturing needs root or the "
         "capture rights (see RIGHTS WITHOUT ROOT).",
         {{"--file", "F.pcap", "the capture file"},
          {"--minutes", "N", "how long to capture (default 10)"},
          {"--tcp", "", "TCP packets"},
          {"--udp", "", "UDP packets"},
          {"--arp", "", "ARP packets"},
          kSaveOutput},
         {"orvane --devices site.devinfo capture 540100123 --file site.pcap --minutes 2"}},
        {"test",
         {"test ID... --log F.test [--level minimal|normal|full|extreme]",
          "    [--items ping,connection,data] [--capture] [--save-output F.txt]"},
         "load test of the terminals, with its .test log",
         "",
         {{"--log", "F.test", "the test log"},
          {"--level", "minimal|normal|full|extreme", "how hard to test"},
          {"--items", "ping,connection,data", "what to test"},
          {"--capture", "", "also capture the traffic into F.pcap beside the log"},
          kSaveOutput},
         {"orvane --devices site.devinfo test 540100123 --log site.test --level full"}},
        {"doctor",
         {"doctor [--local ADDR] [--strict] [--json]"},
         "check this PC: adapters and the chosen address, the link settings file, the capture "
         "and ICMP rights, the route right, UDP port 51210, the nftables rules",
         "One line per check with its verdict and, when it does not pass, what to do. The exit "
         "status is 0 when every check passes or only warns (a check that could not look, such "
         "as the firewall rules without root), 1 when one fails, or with --strict when one "
         "warns. A link settings file that does not load is one of the failed checks, not bad "
         "usage.",
         {{"--local", "ADDR", "judge this local address instead of the one the program picks"},
          {"--strict", "", "count a warning as a failure"},
          {"--json", "", "an array of checks: name, verdict, detail, advice"}},
         {"orvane doctor", "orvane doctor --json", "orvane doctor --strict"}},
    };

    // Pairs of a title and a text. Lines that start with two spaces are laid out by hand, such as
    // the exit codes, the search order of the link settings and the sample settings. The signal
    // codes follow the shell's custom of 128 plus the signal number: 128 + 2 is 130 for SIGINT,
    // 128 + 15 is 143 for SIGTERM, 128 + 1 is 129 for SIGHUP. FILES and ENVIRONMENT describe what
    // ChooseDeviceListFile does, which ignores an XDG_STATE_HOME that is not absolute; the private
    // file matches kPrivateFileMode.
    page.sections = {
        {"EXIT STATUS",
         "  0  done\n"
         "  1  the operation failed: a terminal that did not answer (refresh, show --refresh), "
         "a ping that got no reply from a terminal, a doctor check that failed\n"
         "  2  bad usage or settings: an unknown command or option, a bad value, a missing "
         "option (capture --file, test --log), a --local address that is on no adapter\n"
         "  130, 143, 129  interrupted by SIGINT (Ctrl-C), SIGTERM or SIGHUP: the command stops "
         "after the device being read, the device list file is left as it was and the "
         "link-local routes the program added are removed; watch ends this way, and saves the "
         "list it kept\n\n"
         "Each failure is one line on stderr naming its cause; a message ending in a result code "
         "gets the code's reason in brackets."},
        {"JSON",
         "--json, before the command or among its options, prints one JSON document on stdout "
         "and nothing else there; progress, messages and the transcript of ping, capture and "
         "test go to stderr. Device IDs are numbers; a value not read from the terminal yet is "
         "null. Every command that prints the device list (list, search, adv-search, detect, "
         "refresh, delete, delete-all) prints {\"devices\": [...]}. In the rows of log, "
         "\"deviceId\" is the number and \"deviceIdText\" the hexadecimal text the list "
         "shows. watch prints JSON Lines instead: one event object a line."},
        {"SITE WARNINGS",
         "After search, adv-search and refresh the list is checked for problems of the site: two "
         "terminals on one IP address, a terminal on the PC's own address, a terminal outside "
         "every subnet of the PC's adapters, a gateway outside a terminal's own subnet, DHCP on "
         "without an address. Each is one line on stderr starting with \"orvane: warning:\" and "
         "naming the setting to change; with --json the document is {\"devices\": [...], "
         "\"warnings\": [...]}."},
        {"LINK SETTINGS",
         "Frames are sealed with keys derived from two pass phrases and a key filler that must "
         "match what the site's terminals were given; ARP discovery recognises terminals by the "
         "vendor prefix of their MAC addresses. The first of these files is used:\n\n"
         "  1. --link-config FILE\n"
         "  2. $ORVANE_LINK_CONFIG\n"
         "  3. $XDG_CONFIG_HOME/orvane/link.conf (default ~/.config/orvane/link.conf)\n"
         "  4. /etc/orvane/link.conf\n"
         "  5. link.conf beside the program\n\n"
         "One setting a line, # starts a comment:\n\n"
         "  udp_passphrase = <exactly 31 printable ASCII characters>\n"
         "  tcp_passphrase = <exactly 31 printable ASCII characters>\n"
         "  key_filler     = <64 hexadecimal digits>\n"
         "  vendor_prefix  = <xx:xx:xx>\n\n"
         "A missing file or a bad line stops the program with one line naming the file, the line "
         "and what is wrong. Keep a site's own file readable only by the technician (chmod 600)."},
        {"RIGHTS WITHOUT ROOT",
         "Packet capture (adv-search, detect, capture, test --capture), link-local routes and "
         "raw ICMP need the capabilities cap_net_raw and cap_net_admin. The package does not "
         "grant them. An administrator who wants technicians to work without root runs\n\n"
         "  orvane-setcap\n\n"
         "which gives orvane and orvane-config those two capabilities (setcap "
         "cap_net_raw,cap_net_admin+ep) and prints what it did; orvane-setcap --remove takes "
         "them away again. Anyone who can run the programs then has those rights through them. "
         "Ping works without either when net.ipv4.ping_group_range includes the user's group."},
        {"ENVIRONMENT", "ORVANE_LINK_CONFIG: the link settings file.\n\n"
                        "XDG_CONFIG_HOME: where the user's orvane/link.conf is looked for.\n\n"
                        "XDG_STATE_HOME: where the device list is kept (when absolute)."},
        {"FILES", "$XDG_STATE_HOME/orvane/devices.devinfo (default "
                  "~/.local/state/orvane/devices.devinfo): the device list, used when --devices "
                  "is not given; made on the first save, readable by the user only.\n\n"
                  "/etc/orvane/link.conf: the administrator's link settings.\n\n"
                  "~/.config/orvane/link.conf: the user's link settings."},
        {"SEE ALSO", "orvane-config(1), orvane-sim(1), setcap(8)"},
    };
    // Handed back by value: the caller's static object takes the page over, and the local option
    // rows can go, since the command table was given copies of them.
    return page;
}

} // namespace

// The way to the page from outside, as MakeCliHelp is local to this file. The reference stays good
// until the program's static objects are destroyed, and because it is const, callers who want to
// change a text have to copy it.
const HelpPage& CliHelp() {
    // Built on the first call and not at program start, so a run that never asks for the page
    // doesn't pay for it. The language lets one thread build it while others wait, and later calls
    // skip the work. kSaveOutput and kLogFilter must be initialised by then, which holds for calls
    // made once main has started; a call from another file's static initialiser would have no such
    // guarantee if those rows need initialising at run time.
    static const HelpPage page = MakeCliHelp();
    return page;
}

} // namespace orvane::cli
