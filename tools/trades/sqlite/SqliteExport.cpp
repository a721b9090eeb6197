#include "sqlite/SqliteExport.h"

#ifdef BARTERQUILL_TRADES_SQLITE
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "ledger/ByteText.h"
#include "ledger/Tally.h"
#include "toolcommon/Utf8Path.h"
#endif

namespace barterquill::trades {

#ifndef BARTERQUILL_TRADES_SQLITE

struct SqliteExport::Database {};

bool sqliteExportAvailable() { return false; }

SqliteExport::SqliteExport() = default;
SqliteExport::~SqliteExport() = default;

bool SqliteExport::open(const std::filesystem::path&) {
  error_ = "this build has no SQLite";
  return false;
}

bool SqliteExport::add(const Trade&, const std::string&, Zone) { return false; }
bool SqliteExport::finish() { return false; }
bool SqliteExport::finish(const std::function<bool(sqlite3*)>&) { return false; }

#else

namespace {

namespace fs = std::filesystem;

// Tables first, indexes after the rows (one sort each instead of an update per row), then the
// views. The cost of each item is the ledger's (the cost-recovery rule needs every earlier trade
// of the item's chain, a running state that plain SQL does not keep), written beside the item;
// the views pair legs as the profit, holdings and journey commands do: a receipt pairs with the
// next move of the same instance when that is a give. A journey's other items are joined one
// position at a time: group_concat's order is arbitrary (its ORDER BY argument needs SQLite
// 3.44), even over an ordered subquery.
constexpr char kSchema[] = R"sql(
CREATE TABLE trades (
  trade_id INTEGER PRIMARY KEY,          -- archive order: files by time, then order in file
  file TEXT NOT NULL,
  index_in_file INTEGER NOT NULL,
  end_epoch INTEGER NOT NULL,
  end_time TEXT NOT NULL,
  start_epoch INTEGER,                   -- NULL when the plugin never saw the trade start
  guid TEXT NOT NULL,
  guid_format TEXT NOT NULL,
  local_player TEXT NOT NULL,
  partner TEXT NOT NULL,
  items_given INTEGER NOT NULL,
  items_received INTEGER NOT NULL,
  given_currency_id INTEGER,             -- NULL when no currency went that way
  given_currency_amount INTEGER,
  received_currency_id INTEGER,
  received_currency_amount INTEGER
);
CREATE TABLE items (
  item_id INTEGER PRIMARY KEY,
  trade_id INTEGER NOT NULL REFERENCES trades(trade_id),
  direction TEXT NOT NULL CHECK (direction IN ('given', 'received')),
  position INTEGER NOT NULL,             -- place on its side of the trade, from 0
  label TEXT NOT NULL,                   -- a BLOB when the game's bytes are not UTF-8
  instance_id TEXT NOT NULL,
  -- Received: what it cost. Given: the cost it was held at. NULL when it has none.
  cost_currency_id INTEGER,
  cost INTEGER,
  cost_basis TEXT NOT NULL CHECK (cost_basis IN ('purchase', 'carried', 'none')),
  proceeds_currency_id INTEGER,          -- given: what it fetched; NULL when nothing was realized
  proceeds INTEGER,
  gain INTEGER,                          -- given: proceeds less cost, in one currency
  carried INTEGER NOT NULL,              -- given: 1 when its cost passed on to what it was swapped for
  split INTEGER NOT NULL,                -- its cost (received) or proceeds (given) was shared
  note TEXT NOT NULL                     -- the commands' note: split, carried to, why no cost
);
)sql";

constexpr char kIndexesAndViews[] = R"sql(
CREATE INDEX items_instance ON items(instance_id);
CREATE INDEX items_trade ON items(trade_id);
CREATE INDEX trades_partner ON trades(partner);
CREATE INDEX trades_end ON trades(end_epoch);

CREATE VIEW journeys AS
SELECT i.instance_id, i.label, t.end_time, t.end_epoch, i.direction, t.partner,
       (WITH RECURSIVE o(position, text) AS (
          SELECT position, CAST(label AS TEXT) FROM items
          WHERE trade_id = i.trade_id AND direction <> i.direction AND position = 0
          UNION ALL
          SELECT n.position, o.text || ', ' || n.label FROM o JOIN items n
          ON n.trade_id = i.trade_id AND n.direction <> i.direction
             AND n.position = o.position + 1)
        SELECT text FROM o ORDER BY position DESC LIMIT 1) AS other_items,
       CASE i.direction WHEN 'given' THEN t.received_currency_id ELSE t.given_currency_id END
         AS other_currency_id,
       CASE i.direction WHEN 'given' THEN t.received_currency_amount
                        ELSE t.given_currency_amount END AS other_currency_amount,
       t.trade_id, i.item_id,
       i.cost_currency_id, i.cost, i.cost_basis, i.note
FROM items i JOIN trades t USING (trade_id);

CREATE VIEW legs AS
SELECT i.*, t.end_time, t.end_epoch, t.partner, t.guid,
       LEAD(i.item_id) OVER (PARTITION BY i.instance_id
                             ORDER BY i.trade_id, i.direction, i.position) AS next_item_id
FROM items i JOIN trades t USING (trade_id);

CREATE VIEW profit AS
SELECT a.instance_id, a.label,
       a.end_time AS acquired_time, a.end_epoch AS acquired_epoch, a.partner AS acquired_from,
       a.cost_currency_id, a.cost, a.cost_basis,
       d.end_time AS disposed_time, d.end_epoch AS disposed_epoch, d.partner AS disposed_to,
       d.proceeds_currency_id, d.proceeds,
       max(d.end_epoch - a.end_epoch, 0) AS held_seconds,
       d.gain, a.split OR d.split AS split,
       a.cost IS NULL OR (d.proceeds IS NULL AND NOT d.carried) AS unpriced,
       d.carried, CASE WHEN d.carried THEN d.guid END AS carried_to, d.note,
       d.trade_id AS disposed_trade_id, d.item_id AS disposed_item_id
FROM legs a JOIN legs d ON d.item_id = a.next_item_id
WHERE a.direction = 'received' AND d.direction = 'given';

CREATE VIEW holdings AS
SELECT a.instance_id, a.label, a.end_time AS acquired_time, a.end_epoch AS acquired_epoch,
       a.partner AS acquired_from, a.cost_currency_id, a.cost, a.cost_basis,
       a.split, a.cost IS NULL AS unpriced, a.note, a.trade_id AS acquired_trade_id,
       a.item_id AS acquired_item_id
FROM legs a
WHERE a.direction = 'received' AND a.next_item_id IS NULL;
)sql";

}  // namespace

struct SqliteExport::Database {
  ~Database() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    // mutate: equivalent negate: not equivalent on Windows but unseen on Linux, where a file is
    //   removed while open: under Wine trades.ledger's SqliteExportIsCompleteOrAbsent fails with it
    //   (the failed export's partial file stays), tried by hand
    if (db_) sqlite3_close(db_);
  }

  bool open(const fs::path& path) {
    const std::string name = toolcommon::pathToUtf8(path);
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // mutate: equivalent return: open goes on to its first statement on the handle SQLite gives
      //   even when opening fails, which fails too; the first error, kept, is the one reported
      return fail();  // SQLite's handle says why, when it made one
    }
    return true;
  }

  bool exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail();
  }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      fail();
      return nullptr;
    }
    statements_.push_back(statement);
    return statement;
  }

  bool step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE || fail();
  }

  bool close() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    statements_.clear();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) return fail();
    db_ = nullptr;
    return true;
  }

  const std::string& error() const { return error_; }

  bool fail() {
    if (error_.empty()) error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::string error_;
};

namespace {

void bindText(sqlite3_stmt* s, int column, const std::string& bytes) {
  sqlite3_bind_text(s, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Bytes that are not UTF-8 would make TEXT that readers cannot decode: they go in as a BLOB.
void bindBytes(sqlite3_stmt* s, int column, const std::string& bytes) {
  if (isValidUtf8(bytes)) {
    bindText(s, column, bytes);
  } else {
    sqlite3_bind_blob(s, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
}

// A leg's currency id and amount, or NULLs when it has none (a received item has no proceeds).
void bindPrice(sqlite3_stmt* s, int column, const std::optional<LegPrice>& price) {
  if (const Priced* priced = price ? price->priced() : nullptr) {
    sqlite3_bind_int(s, column, priced->currencyId);
    sqlite3_bind_int64(s, column + 1, priced->amount);
  } else {
    sqlite3_bind_null(s, column);
    sqlite3_bind_null(s, column + 1);
  }
}

void bindCurrency(sqlite3_stmt* s, int column, const Currency& currency) {
  if (currency.present()) {
    sqlite3_bind_int(s, column, currency.id);
    sqlite3_bind_int(s, column + 1, currency.amount);
  } else {
    sqlite3_bind_null(s, column);
    sqlite3_bind_null(s, column + 1);
  }
}

}  // namespace

bool sqliteExportAvailable() { return true; }

SqliteExport::SqliteExport()
    : db_(std::make_unique<Database>()),
      ledger_({{}, {}, [this](const ItemMove& move) {
                 costs_.push_back(ItemCost{
                     move.cost, move.proceeds,
                     move.proceeds ? profitNote(move.cost, *move.proceeds, move.trade->guid)
                                   : costNote(move.cost)});
               }}) {}
SqliteExport::~SqliteExport() = default;

bool SqliteExport::open(const std::filesystem::path& file) {
  // No rollback journal: a failed export is thrown away whole, never repaired.
  if (db_->open(file) && db_->exec("PRAGMA journal_mode = OFF") && db_->exec("BEGIN") &&
      db_->exec(kSchema)) {
    trades_ =
        db_->prepare("INSERT INTO trades VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    items_ = db_->prepare(
        "INSERT INTO items (trade_id, direction, position, label, instance_id, cost_currency_id, "
        "cost, cost_basis, proceeds_currency_id, proceeds, gain, carried, split, note) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  }
  // mutate: equivalent relational: the statements are prepared in turn, so the first is missing
  //   only when both are; and after a good open the handle's error is empty, so copying it changes
  //   nothing
  if (trades_ == nullptr || items_ == nullptr) error_ = db_->error();
  return error_.empty();
}

bool SqliteExport::add(const Trade& trade, const std::string& fileName, Zone zone) {
  if (!error_.empty()) return false;
  sqlite3_stmt* trades = trades_;
  sqlite3_stmt* items = items_;
  ++tradeId_;
  sqlite3_bind_int64(trades, 1, tradeId_);
  bindBytes(trades, 2, fileName);
  sqlite3_bind_int64(trades, 3, static_cast<sqlite3_int64>(trade.indexInFile));
  sqlite3_bind_int64(trades, 4, static_cast<sqlite3_int64>(trade.endEpoch));
  bindText(trades, 5, formatTime(trade.endEpoch, zone));
  if (trade.startEpoch == 0) {
    sqlite3_bind_null(trades, 6);
  } else {
    sqlite3_bind_int64(trades, 6, static_cast<sqlite3_int64>(trade.startEpoch));
  }
  bindBytes(trades, 7, trade.guid);
  bindBytes(trades, 8, trade.guidFormat);
  bindBytes(trades, 9, trade.localPlayer);
  bindBytes(trades, 10, trade.partner);
  sqlite3_bind_int64(trades, 11, static_cast<sqlite3_int64>(trade.given.items.size()));
  sqlite3_bind_int64(trades, 12, static_cast<sqlite3_int64>(trade.received.items.size()));
  bindCurrency(trades, 13, trade.given.currency);
  bindCurrency(trades, 15, trade.received.currency);
  bool written = db_->step(trades);
  // The ledger costs the trade's items in the order they are written: given, then received.
  costs_.clear();
  ledger_.add(trade);
  std::size_t next = 0;
  for (const auto& [side, direction] :
       {std::pair{&trade.given, "given"}, std::pair{&trade.received, "received"}}) {
    for (std::size_t i = 0; written && i < side->items.size(); ++i) {
      const ItemCost& c = costs_[next++];
      sqlite3_bind_int64(items, 1, tradeId_);
      bindText(items, 2, direction);
      sqlite3_bind_int64(items, 3, static_cast<sqlite3_int64>(i));
      bindBytes(items, 4, side->items[i].label);
      bindBytes(items, 5, side->items[i].instanceId);
      bindPrice(items, 6, c.cost);
      bindText(items, 8, std::string(costBasisText(costBasis(c.cost))));
      bindPrice(items, 9, c.proceeds);
      if (const std::optional<std::int64_t> gain =
              c.proceeds ? gainOf(c.cost, *c.proceeds) : std::nullopt) {
        sqlite3_bind_int64(items, 11, *gain);
      } else {
        sqlite3_bind_null(items, 11);
      }
      sqlite3_bind_int(items, 12, c.proceeds && c.proceeds->carriedOn() ? 1 : 0);
      // A give is split when its proceeds were shared, a receipt when its cost was.
      const Priced* shared = (c.proceeds ? *c.proceeds : c.cost).priced();
      sqlite3_bind_int(items, 13, shared && shared->split ? 1 : 0);
      bindBytes(items, 14, c.note);
      written = db_->step(items);
    }
  }
  if (!written) error_ = db_->error();
  return written;
}

bool SqliteExport::finish() {
  return finish([](sqlite3*) { return true; });
}

bool SqliteExport::finish(const std::function<bool(sqlite3*)>& inspect) {
  if (!error_.empty()) return false;
  if (db_->exec(kIndexesAndViews) && db_->exec("COMMIT") && inspect(db_->db_) && db_->close()) {
    return true;
  }
  error_ = db_->error().empty() ? "the database's inspection failed" : db_->error();
  return false;
}

#endif

}  // namespace barterquill::trades
