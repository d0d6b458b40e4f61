#pragma once
// Independent reference for byte formats: runs the `openssl` command on bytes written to a
// temporary file and returns what it printed. Tests compare our own output with it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/fd.h"
#include "support/bytes.h"

namespace orvane::test {

// Runs `openssl <args> <input file>` (args ending in "-in" for the commands that want it) and
// returns its binary standard output.
inline std::vector<std::uint8_t> RunOpenssl(const std::string& args,
                                            const std::vector<std::uint8_t>& input) {
    char pattern[] = "/tmp/orvane-openssl-XXXXXX";
    if (const Fd file(mkstemp(pattern)); !file.Valid())
        throw std::runtime_error("mkstemp failed");
    const std::string path = pattern;
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()),
                  static_cast<std::streamsize>(input.size()));
    }
    const std::string command = "openssl " + args + " " + path;
    struct PipeCloser {
        void operator()(FILE* f) const { pclose(f); }
    };
    std::vector<std::uint8_t> output;
    {
        std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
        if (!pipe) {
            std::filesystem::remove(path);
            throw std::runtime_error("cannot run " + command);
        }
        std::uint8_t buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
            output.insert(output.end(), buffer, buffer + n);
    }
    std::filesystem::remove(path);
    return output;
}

inline std::vector<std::uint8_t> OpensslSha256(const std::vector<std::uint8_t>& input) {
    return RunOpenssl("dgst -sha256 -binary", input);
}

// AES-256-CBC without padding: `input` must be whole blocks.
inline std::vector<std::uint8_t> OpensslAesCbc(const std::string& keyHex, const std::string& ivHex,
                                               const std::vector<std::uint8_t>& input,
                                               bool decrypt = false) {
    return RunOpenssl(std::string("enc -aes-256-cbc -nopad") + (decrypt ? " -d" : "") + " -K " +
                          keyHex + " -iv " + ivHex + " -in",
                      input);
}

} // namespace orvane::test
