// orvane-config with capabilities: the options that would load code from a folder of the
// user's choosing are dropped with their values; everything else stays, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/secure_start.h"

namespace orvane::app {
namespace {

TEST(SecureStartTest, DropsOnlyThePluginFolderOptions) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> kept;
    } rows[] = {
        {{"orvane-config"}, {"orvane-config"}},
        {{"orvane-config", "-platform", "offscreen"}, {"orvane-config", "-platform", "offscreen"}},
        {{"orvane-config", "-platformpluginpath", "/tmp/evil", "-platform", "xcb"},
         {"orvane-config", "-platform", "xcb"}},
        {{"orvane-config", "-style", "fusion", "--platformpluginpath", "/tmp/evil"},
         {"orvane-config", "-style", "fusion"}},
        // A trailing option without its folder goes too.
        {{"orvane-config", "-platformpluginpath"}, {"orvane-config"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        std::vector<std::string> storage = row.args;
        std::vector<char*> argv;
        for (std::string& arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int argc = DropCodeLoadingOptions(static_cast<int>(row.args.size()), argv.data());
        ASSERT_EQ(argc, static_cast<int>(row.kept.size()));
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
        for (int i = 0; i < argc; ++i)
            EXPECT_EQ(argv[static_cast<std::size_t>(i)], row.kept[static_cast<std::size_t>(i)]);
    }
}

} // namespace
} // namespace orvane::app
