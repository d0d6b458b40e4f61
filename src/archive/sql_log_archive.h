#pragma once
// The archive's rules on any SQL database: the schema and its migrations, the multiset merge,
// the queries. SQLite and PostgreSQL differ only in their connection and a few column types.

#include <memory>
#include <string>

#include "archive/log_archive.h"
#include "archive/sql_connection.h"

namespace orvane::archive {

// The schema version this program writes.
inline constexpr int kSchemaVersion = 3;

// Brings the schema of `db` up to kSchemaVersion (creating it in an empty database) and returns
// the archive. Throws SqlError for a database that is newer than this program or, for SQLite,
// holds tables but is no archive.
std::unique_ptr<LogArchive> MakeSqlLogArchive(std::unique_ptr<SqlConnection> db, std::string name);

} // namespace orvane::archive
