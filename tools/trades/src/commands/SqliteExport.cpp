/*
 * Writes the session's trades into a SQLite database, or only reports an error when built without
 * SQLite. The export fills a temporary file beside the target in a fixed order: tables, rows,
 * indexes and views, commit, close. Only after all of these succeed is the file renamed over the
 * target; otherwise it is removed. Database owns the connection and its statements and keeps the
 * first error, while the bind helpers turn trade fields into column values.
 */
#include "commands/SqliteExport.h"

#include "ByteText.h"

#ifdef BARTERQUILL_TRADES_SQLITE
#include <sqlite3.h>

#include <random>
#include <system_error>
#endif

namespace barterquill::trades {

#ifndef BARTERQUILL_TRADES_SQLITE

bool sqliteExportAvailable() { return false; }

int exportSqlite(Session& session) {
  session.error(
      "error: this build of barterquill-trades has no SQLite export (the Windows build leaves "
      "it out); use --format csv or --format jsonl, or the Linux build");
  return 1;
}

#else

namespace {

namespace fs = std::filesystem;

// Tables first, indexes after the rows (one sort each instead of an update per row), then the
// views. The views price and pair legs as the profit, holdings and journey commands do: a leg
// is priced only when the other side of its trade is currency alone, split evenly (remainder to
// the first items), and a receipt pairs with the next move of the same instance when that is a
// give.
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
  instance_id TEXT NOT NULL
);
)sql";

// `legs` gives every item its share of the other side's currency: 10 over 3 items is 3 each with
// remainder 1, so position 0 gets 4 and positions 1 and 2 get 3. LEAD finds the next move of the
// same instance by trade_id, so rows must be numbered in archive order; within one trade 'given'
// sorts before 'received'. `profit` takes a receipt whose next move is a give, `holdings` one with
// no next move, and a receipt followed by another receipt is in neither. The views see only the
// trades stored in this database.
constexpr char kIndexesAndViews[] = R"sql(
CREATE INDEX items_instance ON items(instance_id);
CREATE INDEX items_trade ON items(trade_id);
CREATE INDEX trades_partner ON trades(partner);
CREATE INDEX trades_end ON trades(end_epoch);

CREATE VIEW journeys AS
SELECT i.instance_id, i.label, t.end_time, t.end_epoch, i.direction, t.partner,
       (SELECT group_concat(o.label, ', ') FROM
          (SELECT label FROM items WHERE trade_id = i.trade_id AND direction <> i.direction
           ORDER BY position) AS o) AS other_items,
       CASE i.direction WHEN 'given' THEN t.received_currency_id ELSE t.given_currency_id END
         AS other_currency_id,
       CASE i.direction WHEN 'given' THEN t.received_currency_amount
                        ELSE t.given_currency_amount END AS other_currency_amount,
       t.trade_id, i.item_id
FROM items i JOIN trades t USING (trade_id);

CREATE VIEW legs AS
SELECT l.*,
       l.other_count = 0 AND l.other_currency_id IS NOT NULL AS priced,
       CASE WHEN l.other_count = 0 AND l.other_currency_id IS NOT NULL THEN
         l.other_currency_amount / l.same_count
           + (l.position < l.other_currency_amount % l.same_count) END AS price,
       l.other_count = 0 AND l.other_currency_id IS NOT NULL AND l.same_count > 1 AS split,
       LEAD(l.item_id) OVER (PARTITION BY l.instance_id
                             ORDER BY l.trade_id, l.direction, l.position) AS next_item_id
FROM (SELECT i.item_id, i.trade_id, i.instance_id, i.label, i.direction, i.position,
             t.end_time, t.end_epoch, t.partner,
             CASE i.direction WHEN 'given' THEN t.items_given ELSE t.items_received END
               AS same_count,
             CASE i.direction WHEN 'given' THEN t.items_received ELSE t.items_given END
               AS other_count,
             CASE i.direction WHEN 'given' THEN t.received_currency_id
                              ELSE t.given_currency_id END AS other_currency_id,
             CASE i.direction WHEN 'given' THEN t.received_currency_amount
                              ELSE t.given_currency_amount END AS other_currency_amount
      FROM items i JOIN trades t USING (trade_id)) AS l;

CREATE VIEW profit AS
SELECT a.instance_id, a.label,
       a.end_time AS acquired_time, a.end_epoch AS acquired_epoch, a.partner AS acquired_from,
       CASE WHEN a.priced THEN a.other_currency_id END AS cost_currency_id, a.price AS cost,
       d.end_time AS disposed_time, d.end_epoch AS disposed_epoch, d.partner AS disposed_to,
       CASE WHEN d.priced THEN d.other_currency_id END AS proceeds_currency_id,
       d.price AS proceeds,
       max(d.end_epoch - a.end_epoch, 0) AS held_seconds,
       CASE WHEN a.priced AND d.priced AND a.other_currency_id = d.other_currency_id
            THEN d.price - a.price END AS gain,
       a.split OR d.split AS split,
       NOT (a.priced AND d.priced) AS unpriced,
       d.trade_id AS disposed_trade_id, d.item_id AS disposed_item_id
FROM legs a JOIN legs d ON d.item_id = a.next_item_id
WHERE a.direction = 'received' AND d.direction = 'given';

CREATE VIEW holdings AS
SELECT a.instance_id, a.label, a.end_time AS acquired_time, a.end_epoch AS acquired_epoch,
       a.partner AS acquired_from,
       CASE WHEN a.priced THEN a.other_currency_id END AS cost_currency_id, a.price AS cost,
       a.split AS split, NOT a.priced AS unpriced, a.trade_id AS acquired_trade_id,
       a.item_id AS acquired_item_id
FROM legs a
WHERE a.direction = 'received' AND a.next_item_id IS NULL;
)sql";

// Owns one connection and every statement prepared on it. Each operation returns false or null on
// failure and leaves the reason in error(), so calls can be chained with && and the message read
// once at the end.
class Database {
 public:
  // Statements go first, because sqlite3_close refuses a connection that still has unfinalized
  // ones. After a successful close() the list is empty and `db_` is null, so nothing is released
  // twice.
  ~Database() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
  }

  // On failure SQLite usually still hands back a handle, which holds the message and must be
  // closed; `db_` keeps it for fail() and the destructor.
  bool open(const fs::path& path) {
    const std::string name = pathToUtf8(path);
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      return fail();
    }
    return true;
  }

  // Runs all the semicolon-separated statements in `sql` and stops at the first that fails, which
  // lets a whole schema go in as one string.
  bool exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail();
  }

  // The returned statement stays owned by this object: callers must not finalize it, nor use it
  // after close().
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      fail();
      return nullptr;
    }
    statements_.push_back(statement);
    return statement;
  }

  // For statements that return no rows: a result row would count as failure. The reset makes the
  // statement ready for its next run but keeps its bindings, so a parameter left unbound would
  // repeat the previous row's value.
  bool step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE || fail();
  }

  // Closing explicitly, rather than in the destructor, lets the caller learn of a failure before
  // the file is moved into place.
  bool close() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    statements_.clear();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) return fail();
    db_ = nullptr;
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Keeps only the first message, since later failures may just follow from it. The text must be
  // copied at once, as the next SQLite call can replace it. A null `db_` means SQLite could not
  // even allocate the handle. Returning false lets callers write `|| fail()`.
  bool fail() {
    if (error_.empty()) error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }

  // Null before open() and after a successful close().
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::string error_;
};

// The length is passed explicitly, so a zero byte does not cut the text short. SQLITE_TRANSIENT
// makes SQLite copy the bytes, which lets callers pass temporaries such as the result of
// formatTime.
void bindText(sqlite3_stmt* s, int column, const std::string& bytes) {
  sqlite3_bind_text(s, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Bytes that are not UTF-8 would make TEXT that readers cannot decode: they go in as a BLOB.
void bindBytes(sqlite3_stmt* s, int column, const std::string& bytes) {
  if (isValidUtf8(bytes)) {
    bindText(s, column, bytes);
  } else {
    // A TEXT column stores a BLOB unchanged, so the original bytes survive.
    sqlite3_bind_blob(s, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
}

// Fills two neighbouring parameters, the id at `column` and the amount after it: a call with 13
// sets 13 and 14. The NULLs are bound explicitly because the previous trade's values would
// otherwise remain.
void bindCurrency(sqlite3_stmt* s, int column, const Currency& currency) {
  if (currency.present()) {
    sqlite3_bind_int(s, column, currency.id);
    sqlite3_bind_int(s, column + 1, currency.amount);
  } else {
    sqlite3_bind_null(s, column);
    sqlite3_bind_null(s, column + 1);
  }
}

// A name beside the target that no other run picks: the rename is only atomic within a folder.
fs::path temporaryBeside(const fs::path& target) {
  std::random_device random;
  const auto tag = std::to_string(random()) + std::to_string(random());
  // Only the file name is extended, so "out/a.db" becomes "out/a.db.part-" plus digits, still in
  // "out". A bare file name has an empty parent path and stays in the current folder.
  fs::path name = target.filename();
  name += pathFromUtf8(".part-" + tag);
  return target.parent_path() / name;
}

}  // namespace

bool sqliteExportAvailable() { return true; }

// Returns 0 only once the finished database stands under the target name; until the rename, a file
// already there is left untouched.
int exportSqlite(Session& session) {
  const Options& options = session.options();
  const fs::path target = pathFromUtf8(options.outFile);
  const fs::path temporary = temporaryBeside(target);
  std::string problem;
  bool ok = false;
  {
    // This scope ends before the rename or removal below, so the connection is closed by then on
    // the failing paths too.
    Database db;
    sqlite3_int64 tradeId = 0;
    // No rollback journal: a failed export is thrown away whole, never repaired.
    if (db.open(temporary) && db.exec("PRAGMA journal_mode = OFF") && db.exec("BEGIN") &&
        db.exec(kSchema)) {
      // With no column list, the 16 parameters follow the column order of `trades` in kSchema; a
      // column added or moved there needs the same change here and in the bind numbers below.
      sqlite3_stmt* trades =
          db.prepare("INSERT INTO trades VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      // `item_id` is left out, so SQLite assigns it.
      sqlite3_stmt* items = db.prepare(
          "INSERT INTO items (trade_id, direction, position, label, instance_id) "
          "VALUES (?, ?, ?, ?, ?)");
      bool written = trades && items;
      const bool read =
          written && session.forEachTrade([&](const Trade& trade, const TradeFileEntry& file) {
            // The callback cannot stop the walk, so after a failed insert it passes over the
            // remaining trades. This also keeps a later success from setting `written` back to
            // true.
            if (!written) return;
            // Numbers start at 1 and are assigned here rather than by SQLite, because the item
            // rows need the same value.
            ++tradeId;
            sqlite3_bind_int64(trades, 1, tradeId);
            bindBytes(trades, 2, file.name());
            sqlite3_bind_int64(trades, 3, static_cast<sqlite3_int64>(trade.indexInFile));
            sqlite3_bind_int64(trades, 4, static_cast<sqlite3_int64>(trade.endEpoch));
            bindText(trades, 5, formatTime(trade.endEpoch, options.zone));
            // Zero marks an unknown start. Stored as NULL, it stays out of SQL aggregates instead
            // of passing for a time in 1970.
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
            written = db.step(trades);
            // Positions restart at 0 on each side: two items given and one received are stored as
            // given 0, given 1, received 0. A failed insert, of the trade or of an item, ends both
            // loops.
            for (const auto& [side, direction] :
                 {std::pair{&trade.given, "given"}, std::pair{&trade.received, "received"}}) {
              for (std::size_t i = 0; written && i < side->items.size(); ++i) {
                sqlite3_bind_int64(items, 1, tradeId);
                bindText(items, 2, direction);
                sqlite3_bind_int64(items, 3, static_cast<sqlite3_int64>(i));
                bindBytes(items, 4, side->items[i].label);
                bindBytes(items, 5, side->items[i].instanceId);
                written = db.step(items);
              }
            }
          });
      // The order matters: indexes and views join the same transaction as the rows, and the close
      // follows the commit. The first step to fail skips the rest and leaves `ok` false.
      ok = read && written && db.exec(kIndexesAndViews) && db.exec("COMMIT") && db.close();
      // A folder or --strict problem was already reported; a database problem is reported here.
      if (read && !ok) problem = db.error();
    } else {
      problem = db.error();
    }
  }
  std::error_code ec;
  if (ok) {
    // Replaces an existing target in one step, so a reader finds either the old file or the
    // complete new one.
    fs::rename(temporary, target, ec);
    if (ec) problem = "cannot move it into place: " + ec.message();
  }
  if (!ok || ec) {
    // Reusing `ec` loses nothing, since its message is already in `problem`. Removing a file that
    // was never created is not an error.
    fs::remove(temporary, ec);
    if (!problem.empty()) {
      session.error("error: cannot write '" + displayText(options.outFile) + "': " + problem);
    }
    return 1;
  }
  return 0;
}

#endif

}  // namespace barterquill::trades
