#pragma once
// A PostgreSQL server of the test's own, from the Debian package's initdb and pg_ctl: a data
// folder in a temporary folder, listening only on a Unix socket there (no TCP port), run as
// `nobody` when the test runs as root. Stopped and removed when the object goes, whatever the
// tests did.

#include <filesystem>
#include <glob.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/run_program.h"
#include "support/temp_folder.h"

namespace orvane::test {

class PostgresServer {
public:
    PostgresServer() {
        glob_t found{};
        if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0 ||
            found.gl_pathc == 0) {
            ::globfree(&found);
            why_ = "no PostgreSQL server installed (the postgresql package)";
            return;
        }
        bin_ = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path();
        ::globfree(&found);

        // The server refuses to run as root: root hands the folder to nobody.
        folder_ = folder_holder_.Path() / "pg";
        std::filesystem::create_directory(folder_);
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                why_ = "no user nobody to run the server as";
                return;
            }
            std::filesystem::permissions(folder_holder_.Path(),
                                         std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
            if (::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                why_ = "cannot hand the server's folder to nobody";
                return;
            }
            asNobody_ = true;
        }
        const auto data = (folder_ / "data").string();
        if (!Run("initdb",
                 {"-D", data, "-A", "trust", "-U", "orvane", "--no-sync", "-E", "UTF8"})) {
            why_ = "initdb failed";
            return;
        }
        if (!Run("pg_ctl", {"-D", data, "-l", (folder_ / "log").string(), "-w", "-o",
                            "-c listen_addresses= -k " + folder_.string() + " -F", "start"})) {
            why_ = "the server did not start (see its log)";
            return;
        }
        running_ = true;
    }

    ~PostgresServer() {
        if (running_)
            static_cast<void>(Run(
                "pg_ctl", {"-D", (folder_ / "data").string(), "-m", "immediate", "-w", "stop"}));
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Running() const { return running_; }
    // Why it does not run, for the skip.
    const std::string& Why() const { return why_; }

    // The connection URL of database `name` on this server.
    std::string Url(const std::string& name) const {
        return "postgresql:///" + name + "?host=" + folder_.string() + "&user=orvane";
    }

private:
    bool Run(const std::string& tool, std::vector<std::string> args) const {
        std::string program = (bin_ / tool).string();
        if (asNobody_) {
            args.insert(args.begin(),
                        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program});
            program = "/usr/bin/setpriv";
        }
        const ProgramResult r = RunProgram(program, args, std::chrono::minutes(2));
        return r.end == ProgramEnd::Exited && r.exitStatus == 0;
    }

    TempFolder folder_holder_;
    std::filesystem::path folder_;
    std::filesystem::path bin_;
    bool asNobody_ = false;
    bool running_ = false;
    std::string why_;
};

} // namespace orvane::test
