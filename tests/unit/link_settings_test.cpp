// The link settings file: format, error lines and the lookup order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "link/frame/link_settings.h"

namespace orvane {
namespace {

const std::string kGood = "# site keys\n"
                          "udp_passphrase = abcdefghijklmnopqrstuvwxyz#1234\n"
                          "\n"
                          "tcp_passphrase=ABC DEF GHI JKL MNO PQR STU VWX\r\n"
                          "   # indented comment\n"
                          "key_filler     = 00112233445566778899AABBCCDDEEFF"
                          "0123456789abcdef0123456789ABCDEF\n"
                          "vendor_prefix  = 02:4F:56\n";

TEST(LinkSettingsTest, GoodFileIsParsedWithTerminatingNul) {
    std::string error;
    const auto s = ParseLinkSettings(kGood, "site.conf", error);
    ASSERT_TRUE(s.has_value()) << error;
    // Reading the array as a C string relies on the NUL in byte 31, as the 31 characters fill
    // bytes 0 to 30. For tcp_passphrase the comparison also shows that the CR of its line ending
    // was dropped.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->udpPassphrase.data())),
              "abcdefghijklmnopqrstuvwxyz#1234");
    EXPECT_EQ(s->udpPassphrase[31], 0);
    // Inner spaces belong to the pass phrase.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->tcpPassphrase.data())),
              "ABC DEF GHI JKL MNO PQR STU VWX");
    // Two digits make one byte, in the order written. The samples are the first byte, one in the
    // middle, and the last byte of each of the two literals that form the value.
    EXPECT_EQ(s->keyFiller[0], 0x00);
    EXPECT_EQ(s->keyFiller[9], 0x99);
    EXPECT_EQ(s->keyFiller[15], 0xFF);
    EXPECT_EQ(s->keyFiller[31], 0xEF);
    EXPECT_EQ(s->vendorPrefix, (std::array<std::uint8_t, 3>{0x02, 0x4F, 0x56}));
}

// Changes only the first occurrence, in a copy of the text. from has to occur in it: otherwise
// find gives npos and std::string::replace throws std::out_of_range, so a row that no longer fits
// kGood fails instead of testing the unchanged text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(LinkSettingsTest, EachBadLineIsNamedWithFileAndLine) {
    // Has to stay equal to the udp pass phrase in kGood, or the search for it in the messages
    // proves nothing.
    const std::string secret = "abcdefghijklmnopqrstuvwxyz#1234";
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } rows[] = {
        {"short pass phrase", Replace(kGood, "#1234", "#123"),
         "site.conf:2: udp_passphrase must be exactly 31 characters, found 30"},
        {"long pass phrase", Replace(kGood, "#1234", "#12345"),
         "site.conf:2: udp_passphrase must be exactly 31 characters, found 32"},
        {"control character", Replace(kGood, "ABC DEF", "ABC\tDEF"),
         "site.conf:4: tcp_passphrase holds a character that is not printable ASCII"},
        {"filler too short", Replace(kGood, "0123456789abcdef0123", "0123456789abcdef012"),
         "site.conf:6: key_filler must be 64 hexadecimal digits, found 63 characters"},
        {"filler bad digit", Replace(kGood, "AABB", "AAGB"),
         "site.conf:6: key_filler holds a character that is not a hexadecimal digit"},
        {"prefix form", Replace(kGood, "02:4F:56", "02-4F-56"),
         "site.conf:7: vendor_prefix must be three bytes as xx:xx:xx"},
        {"prefix digit", Replace(kGood, "02:4F:56", "02:4F:5Z"),
         "site.conf:7: vendor_prefix must be three bytes as xx:xx:xx"},
        {"no equals sign", Replace(kGood, "vendor_prefix  = ", "vendor_prefix "),
         "site.conf:7: expected 'name = value'"},
        {"unknown key", kGood + "colour = red\n", "site.conf:8: unknown setting 'colour'"},
        {"twice", kGood + "vendor_prefix = 02:00:01\n",
         "site.conf:8: vendor_prefix is given twice"},
        {"missing key", Replace(kGood, "vendor_prefix  = 02:4F:56\n", ""),
         "site.conf: vendor_prefix is missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        EXPECT_FALSE(ParseLinkSettings(row.text, "site.conf", error).has_value());
        // The whole message is compared. Faults on a line carry its number, while a missing
        // setting belongs to no line and so names only the file.
        EXPECT_EQ(error, row.message);
        // Ten characters are enough to catch a message that quotes just part of the pass phrase.
        // The rows that alter its end, such as #123 for #1234, still hold these ten.
        EXPECT_EQ(error.find(secret.substr(0, 10)), std::string::npos) << "secret in message";
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(LinkSettingsTest, MissingFileIsOneClearLine) {
    std::string error;
    EXPECT_FALSE(LoadLinkSettingsFile("/nonexistent/orvane/link.conf", error).has_value());
    EXPECT_EQ(error, "/nonexistent/orvane/link.conf: cannot read the link settings file");
}

// Environment for the lookup-order test.
std::map<std::string, std::string> g_env;
// Answers as getenv does, with null for an unset name. The pointer belongs to the string inside
// g_env and holds only until that entry is changed or removed.
const char* FakeEnv(const char* name) {
    const auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

// The steps build on one another: files and variables are added roughly from the weakest place to
// the strongest, and each lookup depends on what the earlier steps left behind. They cannot be
// reordered on their own.
TEST(LinkSettingsTest, LookupOrder) {
    // The process ID keeps test runs that share the temporary folder apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvane-settings-" + std::to_string(::getpid()));
    // These folders start without a link.conf, so the first lookups also show that a folder alone
    // does not count as a find.
    std::filesystem::create_directories(dir / "xdg" / "orvane");
    std::filesystem::create_directories(dir / "home" / ".config" / "orvane");
    // This folder is not created, yet its link.conf is expected as the last resort, so that path
    // is returned without the file having to exist.
    const auto program = dir / "bin";
    // The administrator's file (/etc/orvane/link.conf), here in the scratch folder.
    std::filesystem::create_directories(dir / "etc" / "orvane");
    const auto system = dir / "etc" / "orvane" / "link.conf";

    g_env = {{"HOME", (dir / "home").string()}};
    // Nothing in the user's folder nor in /etc: the file installed beside the program.
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system), program / "link.conf");
    // The administrator's file before the one beside the program.
    std::ofstream(system) << kGood;
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system), system);
    // ~/.config/orvane/link.conf once it exists.
    std::ofstream(dir / "home" / ".config" / "orvane" / "link.conf") << kGood;
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system),
              dir / "home" / ".config" / "orvane" / "link.conf");
    // $XDG_CONFIG_HOME replaces ~/.config; a missing file there falls through to /etc, and
    // without that to the program's.
    g_env["XDG_CONFIG_HOME"] = (dir / "xdg").string();
    // The file under ~/.config still exists here. Getting the system file shows that ~/.config is
    // no longer looked at once XDG_CONFIG_HOME is set.
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system), system);
    std::filesystem::remove(system);
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system), program / "link.conf");
    // Each temporary stream closes at the end of its statement, so both files are on disk before
    // the next lookup.
    std::ofstream(system) << kGood;
    std::ofstream(dir / "xdg" / "orvane" / "link.conf") << kGood;
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system),
              dir / "xdg" / "orvane" / "link.conf");
    // $ORVANE_LINK_CONFIG before both, even when the file does not exist (it is then an error).
    g_env["ORVANE_LINK_CONFIG"] = "/etc/site/keys.conf";
    EXPECT_EQ(LocateLinkSettings("", program, FakeEnv, system), "/etc/site/keys.conf");
    // --link-config before everything.
    EXPECT_EQ(LocateLinkSettings("/tmp/given.conf", program, FakeEnv, system), "/tmp/given.conf");

    std::filesystem::remove_all(dir);
}

TEST(LinkSettingsTest, DefaultFileBesideProgramIsValid) {
    // The build copies config/link.conf beside the binaries.
    std::string error;
    const auto s = LoadLinkSettingsFile(ProgramDirectory() / "link.conf", error);
    ASSERT_TRUE(s.has_value()) << error;
    // The mask keeps the two lowest bits of the first byte: bit 1 marks a locally administered
    // address, bit 0 a multicast one. A first byte of 0x02 gives 0x02 and passes, 0x03 gives 0x03
    // and fails, and 0x00 gives 0 and fails.
    EXPECT_EQ(s->vendorPrefix[0] & 0x03, 0x02) << "locally administered, unicast";
}

} // namespace
} // namespace orvane
