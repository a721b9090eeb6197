// One writer for every command's rows: aligned terminal table, tab-separated rows, CSV and JSON
// Lines. Cells hold raw bytes; the writer makes them safe for the chosen form.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace barterquill::trades {

enum class RowFormat { kTable, kTsv, kCsv, kJsonl };

struct Column {
  std::string_view header;  // terminal table header, e.g. "CURRENCY GIVEN"; empty: CSV and
                            // JSON only (an id or epoch that the table shows within another)
  std::string_view key;     // CSV header and JSON member, e.g. "currency_given"
};

struct Cell {
  enum class Kind { kText, kNumber, kNone, kJson };
  std::string text;
  Kind kind = Kind::kText;
  std::string shown;  // the table's and TSV's text, when it differs from `text`

  Cell() : kind(Kind::kNone) {}
  Cell(std::string bytes) : text(std::move(bytes)) {}  // NOLINT: cells read best as plain text
  Cell(const char* bytes) : text(bytes) {}             // NOLINT
  static Cell number(std::int64_t value);
  static Cell number(std::uint64_t value);
  // mutate: equivalent return: an empty brace list value-initializes the Cell through the same
  //   default constructor
  static Cell none() { return Cell(); }
  // A JSON value written as it is into JSON Lines, and as its text elsewhere.
  static Cell json(std::string value);
  // This cell, shown as `display` in the table and TSV.
  Cell shownAs(std::string display) &&;
};

class RowWriter {
 public:
  // The table keeps its rows until finish(), which needs every width; the others stream.
  RowWriter(std::ostream& out, RowFormat format, std::vector<Column> columns);
  // A command's own columns (cli/commands/Columns.h).
  RowWriter(std::ostream& out, RowFormat format, std::span<const Column> columns)
      : RowWriter(out, format, std::vector<Column>(columns.begin(), columns.end())) {}

  void row(std::span<const Cell> cells);
  // A row written out in braces is taken as it stands, its cells not copied into a vector.
  void row(std::initializer_list<Cell> cells) {
    row(std::span<const Cell>(cells.begin(), cells.size()));
  }
  void finish();

 private:
  std::string tableText(const Cell& cell) const;
  void appendTableText(std::string& out, const Cell& cell) const;
  bool inTable(std::size_t column) const;

  std::ostream& out_;
  RowFormat format_;
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> table_;
  std::string line_;  // a streamed row, its capacity kept from row to row
};

}  // namespace barterquill::trades
