/*
 * Writes rows of cells as an aligned table, tab-separated lines, CSV or JSON Lines. The last three
 * go out as each row arrives, but table rows are kept until finish(), because a column's width
 * depends on all of them; without that call a table prints nothing. Table and TSV are for reading:
 * they use a cell's display text and skip columns without a header. CSV and JSON Lines carry the
 * cell's own value for those columns too.
 */
#include "cli/RowWriter.h"

#include <algorithm>

#include "ledger/ByteText.h"

namespace barterquill::trades {
namespace {

// Display-safe text is valid UTF-8: count code points, not bytes.
std::size_t columnsOf(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9 and counts
  // as 1.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

Cell Cell::number(std::int64_t value) {
  Cell cell(std::to_string(value));
  cell.kind = Kind::kNumber;
  return cell;
}

Cell Cell::number(std::uint64_t value) {
  Cell cell(std::to_string(value));
  cell.kind = Kind::kNumber;
  return cell;
}

// `value` must already be valid JSON on a single line: JSON Lines output copies it without quoting
// or checking.
Cell Cell::json(std::string value) {
  Cell cell(std::move(value));
  cell.kind = Kind::kJson;
  return cell;
}

// Sets the text for table and TSV only. An empty `display` changes nothing, as appendTableText()
// then uses the cell's own value.
Cell Cell::shownAs(std::string display) && {
  shown = std::move(display);
  return std::move(*this);
}

// Table and CSV start with a header, CSV at once and even if no row follows. TSV and JSON Lines
// have none.
RowWriter::RowWriter(std::ostream& out, RowFormat format, std::vector<Column> columns)
    : out_(out), format_(format), columns_(std::move(columns)) {
  if (format_ == RowFormat::kTable) {
    std::vector<std::string> header;
    for (const Column& c : columns_) {
      if (!c.header.empty()) header.emplace_back(c.header);
    }
    table_.push_back(std::move(header));
  } else if (format_ == RowFormat::kCsv) {
    // RFC 4180: a header row, CR LF after each record.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) out_ << ',';
      out_ << columns_[i].key;
    }
    out_ << "\r\n";
  }
}

bool RowWriter::inTable(std::size_t column) const {
  // A cell beyond the known columns is shown rather than dropped.
  return column >= columns_.size() || !columns_[column].header.empty();
}

std::string RowWriter::tableText(const Cell& cell) const {
  std::string text;
  appendTableText(text, cell);
  return text;
}

void RowWriter::appendTableText(std::string& out, const Cell& cell) const {
  // The display text goes first, so even a cell without a value can show something other than '-'.
  if (!cell.shown.empty()) {
    appendDisplayText(out, cell.shown);
  } else if (cell.kind == Cell::Kind::kNone) {
    out += '-';
  } else {
    appendDisplayText(out, cell.text);
  }
}

void RowWriter::row(std::span<const Cell> cells) {
  switch (format_) {
    case RowFormat::kTable: {
      std::vector<std::string> texts;
      texts.reserve(cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!inTable(i)) continue;
        texts.push_back(tableText(cells[i]));
      }
      table_.push_back(std::move(texts));
      return;
    }
    case RowFormat::kTsv: {
      line_.clear();
      // Tested instead of `i > 0`, because a skipped first column would otherwise leave a tab at
      // the start of the line.
      bool first = true;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!inTable(i)) continue;
        if (!first) line_ += '\t';
        first = false;
        appendTableText(line_, cells[i]);
      }
      line_ += '\n';
      out_ << line_;
      return;
    }
    case RowFormat::kCsv: {
      std::string line;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        // A cell without a value is an empty field; its comma is still written, so later fields
        // keep their places.
        if (cells[i].kind != Cell::Kind::kNone) line += csvField(cells[i].text);
      }
      line += "\r\n";
      out_ << line;
      return;
    }
    case RowFormat::kJsonl: {
      std::string line = "{";
      // Each value needs a key, so cells beyond the columns are left out, and a short row lacks
      // the last keys.
      for (std::size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
        if (i > 0) line += ',';
        line += '"';
        // Written without escaping, so a key must not contain quotes, backslashes or control
        // characters.
        line += columns_[i].key;
        line += "\":";
        switch (cells[i].kind) {
          case Cell::Kind::kText:
            line += jsonString(cells[i].text);
            break;
          case Cell::Kind::kNumber:
          case Cell::Kind::kJson:
            line += cells[i].text;
            break;
          case Cell::Kind::kNone:
            line += "null";
            break;
        }
      }
      line += "}\n";
      out_ << line;
      return;
    }
  }
}

void RowWriter::finish() {
  // A table with only its header had no rows, and nothing is printed for it.
  if (format_ != RowFormat::kTable || table_.size() <= 1) {
    // mutate: equivalent remove: finish() is the last call on every writer, and the kept rows go
    //   with the writer right after
    table_.clear();
    return;
  }
  std::vector<std::size_t> widths;
  for (const auto& cells : table_) {
    // Rows may differ in length; the widths grow to the longest row and never shrink, since
    // resize() gets the larger size.
    widths.resize(std::max(widths.size(), cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      widths[i] = std::max(widths[i], columnsOf(cells[i]));
    }
  }
  for (const auto& cells : table_) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      line += cells[i];
      // Pads to the column's width and two more: "abc" in a column 5 wide gets 4 spaces. The width
      // is the largest of these same cells, so the subtraction cannot go below zero.
      if (i + 1 < cells.size()) line.append(widths[i] - columnsOf(cells[i]) + 2, ' ');
    }
    // An empty last column leaves no padding behind.
    line.erase(line.find_last_not_of(' ') + 1);
    out_ << line << '\n';
  }
  // mutate: equivalent remove: finish() is the last call on every writer, and the kept rows go with
  //   the writer right after
  table_.clear();
}

}  // namespace barterquill::trades
