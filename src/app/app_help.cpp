/*
 * Holds the help text of the desktop program as structured data: summary, synopsis, options and
 * titled sections. The page is built once, on the first call of AppHelp, and callers share that
 * one constant object. Since this is plain text, a change to the program's options, exit codes or
 * file locations has to be repeated here by hand.
 */
#include "app/app_help.h"

namespace orvane::app {
namespace {

HelpPage MakeAppHelp() {
    HelpPage page;
    page.program = "orvane-config";
    page.manSection = "1";
    page.summary = "find, configure and troubleshoot access-control terminals";
    page.synopsis = {"[QT OPTIONS]", "--help", "--version"};
    // Adjacent literals are joined without a separator, so each piece ends with its own space; the
    // \n\n starts a new paragraph.
    page.description =
        "orvane-config is the desktop program a technician works in. Its Network page searches "
        "the segment for terminals (UDP broadcast, or their ARP traffic), reads and changes "
        "their network settings and copies settings to other terminals; its Log page reads a "
        "terminal's event log, filters it, saves and opens .log files and exports CSV; its "
        "Troubleshooting page pings terminals, captures their traffic, runs load tests and "
        "opens the fingerprint diagnostics.\n\n"
        "Long commands run behind a progress dialog whose Stop button (or Escape) asks the work "
        "to stop after the current device. orvane(1) does the same from the command line.";
    // Each entry gives the option, the name of its value (empty if it takes none) and the
    // description.
    page.options = {
        {"--help", "", "print this help and exit"},
        {"--version", "", "print the version and exit"},
        {"-platform", "NAME", "a Qt option: the window system plugin, for example offscreen"},
    };
    // Pairs of title and body, in reading order. EXIT STATUS brings its own line breaks and
    // indentation to keep the codes in a column.
    page.sections = {
        {"LINK SETTINGS",
         "The link settings are looked up as orvane(1) does, without --link-config: "
         "$ORVANE_LINK_CONFIG, $XDG_CONFIG_HOME/orvane/link.conf (default "
         "~/.config/orvane/link.conf), /etc/orvane/link.conf, then link.conf beside the "
         "program. A missing or bad file is shown in a message and the program ends."},
        {"RIGHTS WITHOUT ROOT",
         "Adv. Search, Detect and Capture need the capture rights, the link-local routes and "
         "raw ICMP need cap_net_admin and cap_net_raw: see orvane-setcap(8). A program with "
         "file capabilities runs in the secure mode of the C library, which ignores "
         "LD_PRELOAD, LD_LIBRARY_PATH and TMPDIR; orvane-config then also ignores, with a line "
         "on stderr, QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH and -platformpluginpath, "
         "which would load code of the user's choosing with those rights. -platform and "
         "QT_QPA_PLATFORM still work."},
        {"EXIT STATUS", "  0  the window was closed\n"
                        "  1  no graphical session: no DISPLAY, WAYLAND_DISPLAY,\n"
                        "     QT_QPA_PLATFORM or -platform\n"
                        "  2  an unknown option, or link settings that do not load"},
        {"FILES",
         "~/.config/orvane/orvane-config.conf: the state of the bars and the page selector.\n\n"
         "Styles/orvane-config.qss beside the program: an optional style sheet."},
        {"SEE ALSO", "orvane(1), orvane-sim(1)"},
    };
    return page;
}

} // namespace

const HelpPage& AppHelp() {
    // A function-local static is initialised once even with several threads calling, and the
    // returned reference stays valid until the program ends.
    static const HelpPage page = MakeAppHelp();
    return page;
}

} // namespace orvane::app
