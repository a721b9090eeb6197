/*
 * Runs one SQL statement and turns its result into text rows that can be compared without types.
 * Rows are appended to what the caller passes in, and those read before a failing step stay there,
 * so only a true result means the set is complete.
 */
#include "SqlRows.h"

#include <sqlite3.h>

namespace archfuzz {

bool queryRows(sqlite3* db, const char* sql, std::vector<SqlRow>& rows, std::string& error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    SqlRow row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
          row.emplace_back(std::nullopt);
          break;
        case SQLITE_INTEGER:
          row.emplace_back(std::to_string(sqlite3_column_int64(statement, i)));
          break;
        default: {
          // An empty BLOB comes back as a null pointer, so it becomes an empty string here,
          // distinct from NULL.
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
          // SQLite gives a size of zero or more.
          const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
          row.emplace_back(bytes == nullptr ? std::string() : std::string(bytes, size));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  // The message is taken before finalize, while the failed step is still the connection's latest
  // call.
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE;
}

}  // namespace archfuzz
