// orvane-config before its window opens: the options it refuses and the sessions it cannot
// open a window in, as rules and as the program run as a process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/start_checks.h"
#include "core/run_program.h"

namespace orvane::app {
namespace {

// The pointers lead into the strings of args, so the result is good only while args lives
// unchanged. The program name goes first, which makes the vector's size usable as argc.
std::vector<const char*> Argv(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"orvane-config"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return argv;
}

TEST(StartChecksTest, OptionsOfTheProgramAndOfQtPassOthersAreNamed) {
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> unknown;
    } rows[] = {
        {{}, std::nullopt},
        {{"-platform", "offscreen"}, std::nullopt},
        {{"--platform", "offscreen", "-style=fusion", "-reverse"}, std::nullopt},
        {{"-platform", "offscreen", "--help"}, std::nullopt},
        // A value that looks like an option belongs to the option before it.
        {{"-qwindowtitle", "-x"}, std::nullopt},
        {{"--devices", "site.devinfo"}, "--devices"},
        {{"-platform", "offscreen", "-v"}, "-v"},
        {{"-platformx"}, "-platformx"},
        {{"--version=2"}, "--version=2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const auto argv = Argv(row.args);
        EXPECT_EQ(UnknownOption(static_cast<int>(argv.size()), argv.data()), row.unknown);
    }
}

TEST(StartChecksTest, AWindowNeedsADisplayOrAnExplicitPlatform) {
    using Env = std::map<std::string, std::string>;
    // An empty DISPLAY counts the same as none, and -platformtheme must not pass for -platform
    // through the shared prefix. A platform given by variable or by argument is enough without any
    // display.
    const struct {
        Env env;
        std::vector<std::string> args;
        bool window;
    } rows[] = {
        {{}, {}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, false},
        {{{"DISPLAY", ":0"}}, {}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
        {{}, {"-platform", "offscreen"}, true},
        {{}, {"--platform=offscreen"}, true},
        {{}, {"-platformtheme", "gtk3"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const auto argv = Argv(row.args);
        // Stands in for getenv with the row's map, so the display of the session running the tests
        // has no effect. It returns null for an absent name and an empty string for a name set to
        // nothing, which the second row needs.
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = row.env.find(name);
            return it == row.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(HasWindowSystem(static_cast<int>(argv.size()), argv.data(), lookup), row.window);
    }
}

// The program itself, in an environment without any display: what it prints on stderr and its
// exit status. The bound only ends a program that hangs.
ProgramResult RunApp(const std::vector<std::string>& args, const std::string& extraEnv = {}) {
    const char* app = std::getenv("ORVANE_APP");
    // The -i makes env drop the inherited environment, so a DISPLAY or QT_QPA_PLATFORM of the test
    // session does not reach the program.
    std::vector<std::string> argv = {"-i", "PATH=/usr/bin:/bin", "HOME=/nonexistent"};
    // An assignment must stand before the command. An empty string is left out, as env would try
    // to run it as the command.
    if (!extraEnv.empty())
        argv.push_back(extraEnv);
    // The shell takes the program as $0 and the arguments as $@, so they need no quoting, and
    // joins stderr to stdout. Its exec puts the program in the shell's place, so the exit status
    // is the program's own. An unset ORVANE_APP becomes an empty string, because a std::string
    // cannot be built from null.
    argv.insert(argv.end(),
                {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", app != nullptr ? app : ""});
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", argv, std::chrono::minutes(2));
}

TEST(StartChecksTest, TheProgramRefusesOnOneLineInsteadOfAborting) {
    ASSERT_NE(std::getenv("ORVANE_APP"), nullptr) << "ORVANE_APP names orvane-config (ctest)";
    // Status 1 stands for a missing display and 2 for an unknown option. The third row has both
    // troubles and expects 2, so options must be checked before the display.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string env;
        int status;
        std::string output;
    } rows[] = {
        {"no display",
         {},
         "",
         1,
         "orvane-config needs a graphical session (DISPLAY or WAYLAND_DISPLAY); use 'orvane' on "
         "a console\n"},
        {"empty display",
         {},
         "DISPLAY=",
         1,
         "orvane-config needs a graphical session (DISPLAY or WAYLAND_DISPLAY); use 'orvane' on "
         "a console\n"},
        {"unknown option, also without a display",
         {"--devices", "x.devinfo"},
         "",
         2,
         "orvane-config: unknown option '--devices'. See 'orvane-config --help'.\n"},
        {"unknown option with a platform",
         {"-platform", "offscreen", "--json"},
         "",
         2,
         "orvane-config: unknown option '--json'. See 'orvane-config --help'.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ProgramResult run = RunApp(row.args, row.env);
        ASSERT_EQ(run.end, ProgramEnd::Exited) << run.output;
        EXPECT_EQ(run.exitStatus, row.status);
        EXPECT_EQ(run.output, row.output);
    }
    // Help and version need no display.
    const ProgramResult version = RunApp({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // Only the start of the text is fixed: rfind with position 0 finds the name at the very front
    // or not at all.
    EXPECT_EQ(version.output.rfind("orvane-config ", 0), 0u) << version.output;
}

} // namespace
} // namespace orvane::app
