// Rows of a query over the SQLite export, every value as text: NULL as nullopt, integers in
// decimal, text and BLOBs as their bytes. Comparing such rows with the ledger's needs no types.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace archfuzz {

using SqlRow = std::vector<std::optional<std::string>>;

// False and `error` when the query fails.
bool queryRows(sqlite3* db, const char* sql, std::vector<SqlRow>& rows, std::string& error);

}  // namespace archfuzz
