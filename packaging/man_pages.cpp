// Writes the man pages of the three programs and of orvane-setcap, and the bash completion of
// orvane, from the same help pages the programs print. Run by the build:
//   orvane-man-pages DIR
// writes DIR/orvane.1, DIR/orvane-config.1, DIR/orvane-sim.1, DIR/orvane-setcap.8 and
// DIR/orvane.bash-completion.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_help.h"
#include "cli/help_text.h"
#include "core/version.h"
#include "sim_help.h"

namespace {

using namespace orvane;

// Builds the one page that is written out in this file; the other three come from CliHelp, AppHelp
// and SimHelp. The section number given here has to agree with the ending of the file name that
// main chooses, orvane-setcap.8.
HelpPage SetcapHelp() {
    HelpPage page;
    page.program = "orvane-setcap";
    page.manSection = "8";
    page.summary = "give orvane and orvane-config the network rights they need without root";
    page.synopsis = {"[--remove]"};
    page.description =
        "Packet capture, ARP discovery, link-local routes and raw ICMP need the capabilities "
        "cap_net_raw and cap_net_admin. The package does not grant them on its own. "
        "orvane-setcap, run by the administrator, gives them to /usr/bin/orvane and "
        "/usr/bin/orvane-config as file capabilities (setcap cap_net_raw,cap_net_admin+ep) and "
        "prints each command it ran. Every user who can run those programs then has the two "
        "rights through them: use it on a technician's own machine, not on a shared one.\n\n"
        "A package upgrade replaces the programs and with them their capabilities: run "
        "orvane-setcap again afterwards.\n\n"
        "A program with file capabilities runs in the secure mode of the C library: "
        "LD_PRELOAD, LD_LIBRARY_PATH and TMPDIR are ignored, and orvane-config also ignores "
        "QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH and -platformpluginpath.";
    // The middle field is the option's value, empty because neither option takes one.
    page.options = {
        {"--remove", "", "take the capabilities away again"},
        {"--help", "", "print a short usage"},
    };
    page.sections = {
        {"EXIT STATUS", "  0  done\n  1  not run as root, or setcap failed (a file system "
                        "without capabilities)\n  2  bad usage"},
        {"SEE ALSO", "orvane(1), orvane-config(1), setcap(8), capabilities(7)"},
    };
    return page;
}

// The words of a list of values ("on|off" gives "on off"); empty when the value is a
// placeholder ("N", "FILE.log") rather than a choice.
std::string ValueChoices(const std::string& value) {
    // The bar is the only sign of a choice. A placeholder written with a bar, such as "FILE|DIR",
    // would be offered as the two words FILE and DIR.
    if (value.find('|') == std::string::npos)
        return {};
    std::string words = value;
    // Spaces, because compgen -W splits its word list at white space.
    std::replace(words.begin(), words.end(), '|', ' ');
    return words;
}

// The sub-commands of a command, from its synopsis lines: "log read ID ..." and "log show
// FILE.log ..." give "read show". A second word in capitals is an argument, not a sub-command.
std::string SubCommands(const HelpCommand& command) {
    std::string subs;
    for (const std::string& line : command.synopsis) {
        // The space after the name keeps out longer names with the same start: for "log", a line
        // "logs ..." does not match. A line with the bare command name is skipped as well.
        if (line.rfind(command.name + " ", 0) != 0)
            continue;
        // For "log read ID" begin is 4 and the next space is at 8, so the word is the 4 characters
        // "read". When no space follows, as in "log show", find gives npos and the huge count is
        // cut by substr at the end of the line.
        const std::size_t begin = command.name.size() + 1;
        const std::string word = line.substr(begin, line.find(' ', begin) - begin);
        // The first character must be a small letter, which rules out "--all", "[ID]" and "ID";
        // the rest may also have digits and hyphens, so "on|off" fails at the bar. The empty test
        // must come before word[0] is looked at. The casts are needed because islower and isdigit
        // are undefined for negative char values.
        const bool isName = !word.empty() && std::islower(static_cast<unsigned char>(word[0])) &&
                            std::all_of(word.begin(), word.end(), [](char c) {
                                return std::islower(static_cast<unsigned char>(c)) ||
                                       std::isdigit(static_cast<unsigned char>(c)) || c == '-';
                            });
        // Several synopsis lines may share a sub-command, which is listed once. The spaces around
        // both sides make it a comparison of whole words: "read" is not taken as present because
        // "reader" is.
        if (isName && (" " + subs + " ").find(" " + word + " ") == std::string::npos)
            subs += (subs.empty() ? "" : " ") + word;
    }
    return subs;
}

// Completes the command word, then the command's sub-command (log read|show, image scan|...),
// the values of an option that takes one of a few words (--dhcp on|off, --level, --category),
// and the options of the command being typed; anything else completes as a file name.
std::string BashCompletion(const HelpPage& page) {
    // Three generated strings are set into a fixed script: the global options, the command names,
    // and one case arm per command. They end up inside double quotes in bash, so a name or value
    // in the help must not contain a quote, a dollar sign or a backquote.
    std::string globals;
    for (const HelpOption& option : page.options)
        globals += (globals.empty() ? "" : " ") + option.name;
    std::string commands;
    std::string cases;
    for (const HelpCommand& command : page.commands) {
        commands += (commands.empty() ? "" : " ") + command.name;
        // Starting with --help lets each further option be added with a leading space, without a
        // test for an empty list.
        std::string options = "--help";
        std::string valueCases;
        for (const HelpOption& option : command.options) {
            options += " " + option.name;
            // An option --dhcp with the value "on|off" becomes the line: --dhcp) values="on off"
            // ;;
            if (const std::string choices = ValueChoices(option.value); !choices.empty())
                valueCases += "            " + option.name + ") values=\"" + choices + "\" ;;\n";
        }
        // The arm sets only what the command has. The script starts with subs and values empty, so
        // a part left out here makes the matching test further down fail and the next one is
        // tried.
        cases += "        " + command.name + ")\n            opts=\"" + options + "\"\n";
        if (const std::string subs = SubCommands(command); !subs.empty())
            cases += "            subs=\"" + subs + "\"\n";
        if (!valueCases.empty())
            cases += "            case $prev in\n" + valueCases + "            esac\n";
        cases += "            ;;\n";
    }
    // The loop finds the command among the words before the one being typed. It steps over the
    // value of --local, --devices and --link-config, or in "orvane --devices FILE log" it would
    // take FILE for the command; these three names are fixed here, so another global option with a
    // value must be added by hand. Values of the previous option win over sub-commands, then come
    // options, then files. Sub-commands are offered only right after the command: in "orvane log
    // re" at is 1 and COMP_CWORD is 2. The word help is also added here by hand.
    return "# bash completion for orvane (written by the build from its help)\n"
           "_orvane() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    local command='' at=0 opts='' subs='' values='' i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "        --local | --devices | --link-config) ((i++)) ;;\n"
           "        -*) ;;\n"
           "        *) command=${COMP_WORDS[i]}; at=$i; break ;;\n"
           "        esac\n"
           "    done\n"
           "    if [[ -z $command ]]; then\n"
           "        if [[ $cur == -* ]]; then\n"
           "            COMPREPLY=($(compgen -W \"" +
           globals +
           "\" -- \"$cur\"))\n"
           "        else\n"
           "            COMPREPLY=($(compgen -W \"help " +
           commands +
           "\" -- \"$cur\"))\n"
           "        fi\n"
           "        return\n"
           "    fi\n"
           "    case $command in\n" +
           cases + "        help) COMPREPLY=($(compgen -W \"" + commands +
           "\" -- \"$cur\")); return ;;\n"
           "        *) opts='--help' ;;\n"
           "    esac\n"
           "    if [[ -n $values ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$values\" -- \"$cur\"))\n"
           "    elif [[ -n $subs && $COMP_CWORD -eq $((at + 1)) && $cur != -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$subs\" -- \"$cur\"))\n"
           "    elif [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _orvane orvane\n";
}

bool Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may reach the file only now and a full disk
    // would show no earlier. The same test catches a file that could not be opened.
    out.close();
    if (!out) {
        std::fprintf(stderr, "orvane-man-pages: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvane-man-pages DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The error is not looked at: a folder that already exists is no error, and if it cannot be
    // made, the first Write fails and reports it.
    std::filesystem::create_directories(dir, ec);
    // The chain stops at the first file that fails, and files written before it stay. The page
    // orvane.1 and the completion both come from CliHelp, so they list the same commands and
    // options.
    const bool ok = Write(dir / "orvane.1", ManPage(cli::CliHelp(), kVersion)) &&
                    Write(dir / "orvane-config.1", ManPage(app::AppHelp(), kVersion)) &&
                    Write(dir / "orvane-sim.1", ManPage(sim::SimHelp(), kVersion)) &&
                    Write(dir / "orvane-setcap.8", ManPage(SetcapHelp(), kVersion)) &&
                    Write(dir / "orvane.bash-completion", BashCompletion(cli::CliHelp()));
    return ok ? 0 : 1;
}
