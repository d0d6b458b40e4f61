// The help of `orvane`: one entry per command of the dispatch table, the help texts, usage
// errors in one line with the closest valid word, and the man page rendered from the same table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/help_text.h"
#include "cli/usage_check.h"
#include "support/captured_stream.h"

namespace orvane::cli {
namespace {

using test::FileClose;
using test::ReadAll;

// One finished run: the exit status and the full text of both streams. Tests compare these fields
// with expected text, or the output of one run with that of another.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the whole command line in the test process with two temporary files as its streams. The
// arguments go in exactly as given, without any added setting, and the list is new for each call,
// so one run cannot see devices left by another. Both files are read into the result before the
// smart pointers close them.
Result RunOrvane(const std::vector<std::string>& args) {
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    CDeviceList list;
    const int status = RunCli(args, list, out.get(), err.get());
    return {status, ReadAll(out.get()), ReadAll(err.get())};
}

// A command added to the dispatch table without a help entry (or the other way round) fails.
TEST(CliHelpTest, EveryCommandHasHelpAndEveryHelpEntryACommand) {
    // Both name lists are sorted because only membership counts, not the order of the two tables.
    // Comparing whole vectors also catches a name entered twice on one side, since the lengths
    // then differ.
    std::vector<std::string> dispatched = CommandNames();
    std::vector<std::string> documented;
    for (const HelpCommand& command : CliHelp().commands)
        documented.push_back(command.name);
    std::sort(dispatched.begin(), dispatched.end());
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(dispatched, documented);
    for (const HelpCommand& command : CliHelp().commands) {
        // An entry with the right name but no text would pass the comparison above, so the texts
        // are checked apart from it.
        EXPECT_FALSE(command.synopsis.empty()) << command.name;
        EXPECT_FALSE(command.summary.empty()) << command.name;
        for (const HelpOption& option : command.options)
            EXPECT_FALSE(option.text.empty()) << command.name << " " << option.name;
    }
}

TEST(CliHelpTest, EveryCommandPrintsItsHelpThreeWays) {
    for (const std::string& name : CommandNames()) {
        SCOPED_TRACE(name);
        // `help NAME` gives the reference text for the two other ways. It must begin with the
        // usage line of this command, so two empty outputs cannot count as equal.
        const Result asked = RunOrvane({"help", name});
        EXPECT_EQ(asked.status, 0);
        EXPECT_EQ(asked.err, "");
        EXPECT_EQ(asked.out.rfind("usage: orvane " + name, 0), 0u) << asked.out;
        // Before any other argument and after them, even with the link settings missing.
        EXPECT_EQ(RunOrvane({"--link-config", "/nonexistent.conf", name, "--help"}).out, asked.out);
        // The stray `1` is wrong for some commands (`delete-all 1` is a usage error), yet `-h`
        // after it must still give the help.
        EXPECT_EQ(RunOrvane({name, "1", "-h"}).out, asked.out);
        // The dereference relies on each dispatched name having a help entry, which the first test
        // checks.
        for (const HelpOption& option : FindHelpCommand(CliHelp(), name)->options)
            EXPECT_NE(asked.out.find("  " + option.name), std::string::npos) << option.name;
    }
    const Result all = RunOrvane({"help"});
    EXPECT_EQ(all.out, RunOrvane({"--help"}).out);
    // The line break, the two spaces and the space after the name pin down a whole word: the line
    // of `delete-all` does not count as one for `delete`.
    for (const std::string& name : CommandNames())
        EXPECT_NE(all.out.find("\n  " + name + " "), std::string::npos) << name;
}

TEST(CliHelpTest, UsageErrorsAreOneLineWithTheClosestWord) {
    // The closing hint names the most specific help there is: `orvane --help` while no command is
    // known, `orvane log --help` once `log` has been recognised. A suggestion appears only for a
    // near miss, so `ls` and `frobnicate` get none. For `--time=3` the message quotes the option
    // without its value.
    const struct {
        std::vector<std::string> args;
        const char* line;
    } rows[] = {
        {{"serch"}, "orvane: unknown command 'serch'; did you mean 'search'? See 'orvane --help'."},
        {{"dleete", "1"},
         "orvane: unknown command 'dleete'; did you mean 'delete'? See 'orvane --help'."},
        {{"frobnicate"}, "orvane: unknown command 'frobnicate'. See 'orvane --help'."},
        {{"ls"}, "orvane: unknown command 'ls'. See 'orvane --help'."},
        {{}, "orvane: no command given. See 'orvane --help'."},
        {{"--devces", "x", "list"},
         "orvane: unknown option '--devces'; did you mean '--devices'? See 'orvane --help'."},
        {{"--version=2"}, "orvane: --version takes no value. See 'orvane --help'."},
        {{"log", "show", "a.log", "--csv=yes"},
         "orvane: --csv takes no value. See 'orvane log --help'."},
        {{"--local"}, "orvane: --local needs a value. See 'orvane --help'."},
        {{"log", "read", "1", "--catgory", "door"},
         "orvane: unknown option '--catgory' for log; did you mean '--category'? See 'orvane "
         "log --help'."},
        {{"ping", "1", "--time=3"},
         "orvane: unknown option '--time' for ping; did you mean '--times'? See 'orvane ping "
         "--help'."},
        {{"search", "--bogus"},
         "orvane: unknown option '--bogus' for search. See 'orvane search "
         "--help'."},
        {{"log", "read", "1", "--local=198.18.0.1"},
         "orvane: --local goes before the command: 'orvane --local ADDR log ...'. See 'orvane log "
         "--help'."},
        {{"image", "scn", "1"},
         "orvane: unknown image action 'scn'; did you mean 'scan'? See 'orvane image --help'."},
        {{"help", "serch"},
         "orvane: unknown command 'serch'; did you mean 'search'? See 'orvane --help'."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const Result r = RunOrvane(row.args);
        EXPECT_EQ(r.status, kExitUsage);
        // The whole error output is compared, so a second line or a missing line break fails as
        // well as a wrong word.
        EXPECT_EQ(r.err, std::string(row.line) + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// The value of an option is never taken for an option, whatever it looks like.
TEST(CliHelpTest, OptionValuesAreNotCheckedAsOptions) {
    // The real table entry is used, because it is the table that tells which options of `set` take
    // a value.
    const HelpCommand& set = *FindHelpCommand(CliHelp(), "set");
    std::string problem;
    EXPECT_TRUE(
        CheckCommandOptions(set, {"1", "--port", "--ip", "--ip=--x", "--dhcp", "on"}, problem))
        << problem;
    // Here `--port` has taken the `1`, so `--ipp` stands where an option is expected and is
    // refused. In the call above, `--port` takes `--ip` as its value and `--ip=--x` carries its
    // own.
    EXPECT_FALSE(CheckCommandOptions(set, {"1", "--port", "1", "--ipp", "x"}, problem));
    // The text has no program name and no hint; the full lines of the previous test have both
    // around the same wording.
    EXPECT_EQ(problem, "unknown option '--ipp' for set; did you mean '--ip'?");
    // `--help` is the value of `--ip` here and asks for nothing. In the next call the address
    // fills that place, so `--help` counts.
    EXPECT_FALSE(AsksForHelp(set, {"1", "--ip", "--help"}));
    EXPECT_TRUE(AsksForHelp(set, {"1", "--ip", "1.2.3.4", "--help"}));
}

TEST(CliHelpTest, ClosestNameOnlyWhenCloseEnough) {
    // Closeness depends on length as well as on the number of slips: `deletall` lacks two
    // characters of `delete-all` and is matched, `ls` lacks two of `list` and is not. An empty
    // answer means that there is no suggestion.
    const std::vector<std::string> names = {"search",     "refresh",    "list", "delete",
                                            "delete-all", "--category", "--csv"};
    const struct {
        const char* word;
        const char* closest;
    } rows[] = {
        {"serch", "search"},
        {"saerch", "search"},
        {"refesh", "refresh"},
        {"lst", "list"},
        {"deletall", "delete-all"},
        {"--catgory", "--category"},
        {"--cs", "--csv"},
        {"ls", ""},
        {"x", ""},
        {"frobnicate", ""},
        {"", ""},
        {"--", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ClosestName(row.word, names), row.closest) << row.word;
}

TEST(CliHelpTest, ManPageHoldsEveryCommandAndEscapesTroff) {
    const std::string man = ManPage(CliHelp(), "9.9.9");
    EXPECT_EQ(man.rfind(".TH ORVANE 1 \"\" \"orvane 9.9.9\" \"User Commands\"\n.SH NAME\n", 0), 0u);
    for (const HelpCommand& command : CliHelp().commands) {
        // The heading is expected with its hyphens escaped, so `delete-all` is looked for as
        // `delete\-all`; troff may otherwise set a plain hyphen as a typographic one.
        std::string name;
        for (const char c : command.name)
            name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find("\n.SS " + name + "\n"), std::string::npos) << command.name;
    }

    HelpPage page;
    page.program = "tool";
    page.manSection = "1";
    page.summary = "a tool";
    page.synopsis = {"--x", "    --y", "--z"};
    // Troff takes a line starting with a dot or a quote as a request and a backslash as an escape.
    // The page must therefore put `\&` before the first two and write the backslash as `\e`, while
    // the empty line becomes `.PP`.
    page.description = ".starts with a dot\n\n'quoted start and a\\backslash";
    const std::string text = ManPage(page, "1");
    EXPECT_NE(text.find("\n\\&.starts with a dot\n.PP\n\\&'quoted start and a\\ebackslash\n"),
              std::string::npos)
        << text;
    // A continued synopsis line takes no program name.
    EXPECT_NE(text.find("\\fBtool\\fR \\-\\-x\n    \\-\\-y\n\\fBtool\\fR \\-\\-z\n"),
              std::string::npos)
        << text;
    // The plain help aligns the same synopsis: `usage: tool ` is 12 characters wide and the
    // continued line brings 4 spaces of its own, which makes 16 before `--y`. A new form is
    // indented by 7, the width of `usage: `.
    EXPECT_EQ(HelpText(page).rfind("usage: tool --x\n                --y\n       tool --z\n", 0),
              0u);
}

} // namespace
} // namespace orvane::cli
