// The archive as a SQLite database that players can query: tables trades and items, and views
// journeys, profit and holdings that answer as the commands do.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ledger/Ledger.h"
#include "ledger/TimeText.h"
#include "ledger/Trade.h"

struct sqlite3;
struct sqlite3_stmt;

namespace barterquill::trades {

// False in a build without SQLite (the MinGW build), where open() always fails.
bool sqliteExportAvailable();

// Fills a new database file, one trade at a time in archive order. Each call returns false once
// anything failed, and error() says what; a failed database is for throwing away. Each item's
// cost follows an item's whole chain, so the trades must be the whole archive.
class SqliteExport {
 public:
  SqliteExport();
  ~SqliteExport();
  SqliteExport(const SqliteExport&) = delete;
  SqliteExport& operator=(const SqliteExport&) = delete;

  bool open(const std::filesystem::path& file);
  // `fileName` is the trade file the trade came from; `zone` the zone of the time texts.
  bool add(const Trade& trade, const std::string& fileName, Zone zone);
  // Indexes and views, then the file is complete and closed.
  bool finish();
  // finish(), with `inspect` reading the complete database before it is closed: opened as
  // ":memory:", the export can be queried without a file. `inspect` finalizes what it prepares.
  bool finish(const std::function<bool(sqlite3*)>& inspect);

  const std::string& error() const { return error_; }

 private:
  struct Database;
  std::unique_ptr<Database> db_;
  // One item of the trade in hand, as the ledger costed it.
  struct ItemCost {
    LegPrice cost;
    std::optional<LegPrice> proceeds;  // given only
    std::string note;
  };
  sqlite3_stmt* trades_ = nullptr;
  sqlite3_stmt* items_ = nullptr;
  Ledger ledger_;
  std::vector<ItemCost> costs_;
  long long tradeId_ = 0;
  std::string error_;
};

}  // namespace barterquill::trades
