#pragma once
// Link settings known to the tests, installed once per test program before any key is used.

#include <gtest/gtest.h>

#include <string>

#include "link/frame/link_settings.h"

namespace orvane::test {

inline void InstallTestLinkSettings() {
    static const bool installed = [] {
        const char* text = "udp_passphrase = Udp-pass-phrase/for~unit#test01\n"
                           "tcp_passphrase = Tcp-pass-phrase/for~unit#test02\n"
                           "key_filler = 000102030405060708090a0b0c0d0e0f"
                           "f0e1d2c3b4a5968778695a4b3c2d1e0f\n"
                           "vendor_prefix = 02:4f:56\n";
        std::string error;
        const auto settings = ParseLinkSettings(text, "test.conf", error);
        return settings && InstallLinkSettings(*settings);
    }();
    ASSERT_TRUE(installed);
}

} // namespace orvane::test
