#pragma once
// The archive on a PostgreSQL server, through libpq: every value bound, statements prepared
// once per connection.

#include <memory>
#include <string>

#include "archive/sql_connection.h"

namespace orvane::archive {

// The connection URL without its password, for messages.
std::string PostgresDisplayName(const std::string& url);

// True when the connection string carries a password (refused: it would sit in the shell's
// history and the process list).
bool PostgresUrlHasPassword(const std::string& url);

// Connects with `url` (the password from PGPASSFILE, ~/.pgpass or PGPASSWORD). Throws SqlError
// with the server's or libpq's message.
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url);

} // namespace orvane::archive
