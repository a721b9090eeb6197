// `export --format sqlite --out FILE`: the archive as a SQLite database that players can query.
#pragma once

#include "Session.h"

namespace barterquill::trades {

// False in a build without SQLite (the MinGW build), where the export says so and fails.
bool sqliteExportAvailable();

// Writes the database beside FILE and moves it into place only when it is complete.
int exportSqlite(Session& session);

}  // namespace barterquill::trades
