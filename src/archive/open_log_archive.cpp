// Choosing and opening the archive's store.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "archive/log_archive.h"
#include "archive/postgres_connection.h"
#include "archive/sql_log_archive.h"
#include "archive/sqlite_connection.h"

namespace orvane {

// rfind with start 0 only tests the beginning of the text. The match is case-sensitive, and
// whatever fails it, a plain path included, is opened as a SQLite file.
bool IsPostgresLocation(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string DefaultArchiveLocation() {
    std::filesystem::path folder;
    // XDG_DATA_HOME counts only as an absolute path; an empty or relative value falls through to
    // HOME. With HOME=/home/u the result is /home/u/.local/share/orvane/archive.sqlite, and with
    // neither set it is relative to the working directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        folder = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".local" / "share";
    else
        folder = ".";
    return (folder / "orvane" / "archive.sqlite").string();
}

ArchiveStatus OpenLogArchive(const std::string& location, std::unique_ptr<LogArchive>& archive) {
    // Emptied first, so every error return leaves the caller without an archive.
    archive.reset();
    const bool postgres = IsPostgresLocation(location);
    const std::string name = postgres ? archive::PostgresDisplayName(location) : location;
    if (postgres && archive::PostgresUrlHasPassword(location))
        return {"archive " + name +
                ": the address holds a password; keep it in ~/.pgpass, PGPASSFILE or "
                "PGPASSWORD instead"};
    try {
        if (postgres) {
            archive = archive::MakeSqlLogArchive(archive::OpenPostgres(location), name);
        } else {
            // The default file's folder is made on first use.
            if (location == DefaultArchiveLocation()) {
                // A folder that cannot be made is not reported here; the open that follows
                // decides.
                std::error_code ignored;
                std::filesystem::create_directories(std::filesystem::path(location).parent_path(),
                                                    ignored);
            }
            archive = archive::MakeSqlLogArchive(archive::OpenSqlite(location), name);
        }
    } catch (const archive::SqlError& e) {
        // Only SqlError becomes a status; other exceptions pass through to the caller.
        return {"archive " + name + ": " + e.what()};
    }
    return {};
}

} // namespace orvane
