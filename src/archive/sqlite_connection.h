#pragma once
// The archive's SQLite file: WAL journal, statements prepared once per connection.

#include <memory>
#include <string>

#include "archive/sql_connection.h"

namespace orvane::archive {

// Opens `path` for reading and writing, creating it when it does not exist. A file that is
// read-only (no write bit, or not writable by this user) or is not an SQLite database throws
// SqlError before anything is written to it.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);

} // namespace orvane::archive
