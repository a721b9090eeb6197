// The columns of every kind of row the commands write, in one place: each command writes its rows
// with these, and its help (the command table in program/Commands.cpp) lists them from here.
#pragma once

#include "cli/RowWriter.h"

namespace barterquill::trades::columns {

// Cells carry no column name, so a row is matched to its columns by position: adding, removing or
// moving an entry in any of these arrays means changing the command's row in the same way. Every
// column here has a header, so the table leaves none out.
inline constexpr Column kList[] = {{"END", "end_time"},
                                   {"PARTNER", "partner"},
                                   {"GIVEN", "given"},
                                   {"RECEIVED", "received"},
                                   {"CURRENCY GIVEN", "currency_given"},
                                   {"CURRENCY RECEIVED", "currency_received"},
                                   {"GUID", "guid"}};

// As in the list above, the end time has no epoch column beside it, while the export, journey and
// prices rows pair the two.
inline constexpr Column kFind[] = {{"END", "end_time"},    {"DIRECTION", "direction"},
                                   {"LABEL", "label"},     {"INSTANCE", "instance_id"},
                                   {"PARTNER", "partner"}, {"GUID", "guid"}};

// Follows the order of the cells in runSummary(), whose last row puts "(total)" in the partner
// column. The currency columns hold text made from totals per currency id, not a single number to
// add up.
inline constexpr Column kSummary[] = {{"PARTNER", "partner"},
                                      {"TRADES", "trades"},
                                      {"ITEMS GIVEN", "items_given"},
                                      {"ITEMS RECEIVED", "items_received"},
                                      {"CURRENCY GIVEN", "currency_given"},
                                      {"CURRENCY RECEIVED", "currency_received"}};

// export: CSV and JSON Lines alone.
inline constexpr Column kExportItems[] = {{"", "end_time"},    {"", "end_epoch"}, {"", "guid"},
                                          {"", "partner"},     {"", "direction"}, {"", "label"},
                                          {"", "instance_id"}, {"", "file"}};
// A CSV row is flat, so each side of the trade is spread over three columns: a count of items, a
// currency id and an amount.
inline constexpr Column kExportTradesCsv[] = {{"", "end_time"},
                                              {"", "end_epoch"},
                                              {"", "start_epoch"},
                                              {"", "guid"},
                                              {"", "local_player"},
                                              {"", "partner"},
                                              {"", "items_given"},
                                              {"", "items_received"},
                                              {"", "currency_given_id"},
                                              {"", "currency_given_amount"},
                                              {"", "currency_received_id"},
                                              {"", "currency_received_amount"},
                                              {"", "file"}};
// Each side is one member here, "given" or "received", in place of the three CSV columns, and
// guid_format is written in this form alone. A field meant for both forms has to be added to both
// arrays.
inline constexpr Column kExportTradesJsonl[] = {
    {"", "end_time"},    {"", "end_epoch"},    {"", "start_epoch"}, {"", "guid"},
    {"", "guid_format"}, {"", "local_player"}, {"", "partner"},     {"", "given"},
    {"", "received"},    {"", "file"}};

// The empty headers keep the epoch and the two currency ids out of the table, which shows 10 of
// the 13 columns. In CSV and JSON Lines each id stands just before its amount.
inline constexpr Column kJourney[] = {{"INSTANCE", "instance_id"},
                                      {"LABEL", "label"},
                                      {"END", "end_time"},
                                      {"", "end_epoch"},
                                      {"DIRECTION", "direction"},
                                      {"PARTNER", "partner"},
                                      {"OTHER ITEMS", "other_items"},
                                      {"", "other_currency_id"},
                                      {"OTHER CURRENCY", "other_currency_amount"},
                                      {"", "cost_currency_id"},
                                      {"COST", "cost"},
                                      {"BASIS", "cost_basis"},
                                      {"NOTE", "note"}};

// Must match the 17 cells that runProfit() writes; the table shows 12 of them. HELD differs by
// form: an item held from 1000 to 1600 is 600 in held_seconds, but a formatted duration in the
// table. The last column is filled only when the proceeds are carried on, and then holds the GUID
// of the disposing trade.
inline constexpr Column kProfit[] = {{"INSTANCE", "instance_id"},
                                     {"LABEL", "label"},
                                     {"ACQUIRED", "acquired_time"},
                                     {"", "acquired_epoch"},
                                     {"FROM", "acquired_from"},
                                     {"", "cost_currency_id"},
                                     {"COST", "cost"},
                                     {"BASIS", "cost_basis"},
                                     {"DISPOSED", "disposed_time"},
                                     {"", "disposed_epoch"},
                                     {"TO", "disposed_to"},
                                     {"", "proceeds_currency_id"},
                                     {"PROCEEDS", "proceeds"},
                                     {"HELD", "held_seconds"},
                                     {"GAIN", "gain"},
                                     {"NOTE", "note"},
                                     {"", "carried_to"}};
// One row per currency, which runProfit() writes in the table and TSV only; CSV and JSON Lines
// readers add up the profit rows themselves.
inline constexpr Column kProfitTotals[] = {
    {"CURRENCY", "currency_id"}, {"REALIZED GAIN", "gain"}, {"ROWS", "rows"},
    {"UNPRICED", "unpriced"},    {"SPLIT", "split"},        {"CARRIED", "carried"}};
// The table prints an equation under these rows that uses the headers NET, REALIZED GAIN, COST
// HELD and MOVED WITHOUT COST, so renaming one here means changing that sentence in
// writeReconciliation() too. For example, a realized gain of 30, a cost held of 50 and nothing
// moved without cost make a net of -20.
inline constexpr Column kReconciliation[] = {{"CURRENCY", "currency_id"},
                                             {"RECEIVED", "received"},
                                             {"GIVEN", "given"},
                                             {"NET", "net"},
                                             {"REALIZED GAIN", "realized"},
                                             {"COST HELD", "cost_held"},
                                             {"MOVED WITHOUT COST", "moved_without_cost"}};
// No title is printed above these rows, so the header of the time column also says what they are.
// MOVED lists every currency the trade moved without cost, even when --currency picked the trade
// for just one of them.
inline constexpr Column kNoCostTrades[] = {{"TRADE WITHOUT COST", "end_time"},
                                           {"", "end_epoch"},
                                           {"PARTNER", "partner"},
                                           {"GUID", "guid"},
                                           {"MOVED", "moved"},
                                           {"WHY", "why"}};

// The cost and the last price each have their own currency id, since one id could not describe
// both if they differ. The table leaves out both ids and both epochs, showing 10 of the 14
// columns.
inline constexpr Column kHoldings[] = {{"INSTANCE", "instance_id"},
                                       {"LABEL", "label"},
                                       {"ACQUIRED", "acquired_time"},
                                       {"", "acquired_epoch"},
                                       {"FROM", "acquired_from"},
                                       {"", "cost_currency_id"},
                                       {"COST", "cost"},
                                       {"BASIS", "cost_basis"},
                                       {"NOTE", "note"},
                                       {"", "last_price_currency_id"},
                                       {"LAST PRICE", "last_price"},
                                       {"LAST PRICE AT", "last_price_time"},
                                       {"", "last_price_epoch"},
                                       {"LAST LESS COST", "last_less_cost"}};
// COST HELD has the key "cost" here but "cost_held" in the reconciliation, so the same header does
// not mean the same key.
inline constexpr Column kHeldTotals[] = {
    {"CURRENCY", "currency_id"}, {"COST HELD", "cost"}, {"ITEMS", "items"}, {"CARRIED", "carried"}};
// These rows have no cost or acquisition columns: the only date is that of the first giving, with
// its epoch for CSV and JSON Lines.
inline constexpr Column kOpeningStock[] = {{"INSTANCE", "instance_id"},
                                           {"LABEL", "label"},
                                           {"FIRST GIVEN", "first_given_time"},
                                           {"", "first_given_epoch"},
                                           {"TO", "given_to"}};

// The header PRICE goes with the key "amount", and the currency id before it is left out of the
// table, so there the price cell is the only place that can name the currency.
inline constexpr Column kPrices[] = {{"END", "end_time"},         {"", "end_epoch"},
                                     {"DIRECTION", "direction"},  {"LABEL", "label"},
                                     {"INSTANCE", "instance_id"}, {"PARTNER", "partner"},
                                     {"", "currency_id"},         {"PRICE", "amount"}};
// Here the currency id has a header, unlike in the price rows: lowest, median and highest can only
// be compared within one currency, so the table has to show which one a row is about.
inline constexpr Column kPriceSummary[] = {
    {"LABEL", "label"},   {"CURRENCY", "currency_id"}, {"COUNT", "count"},
    {"LOWEST", "lowest"}, {"MEDIAN", "median"},        {"HIGHEST", "highest"},
    {"LAST", "last"},     {"LAST AT", "last_time"},    {"", "last_epoch"}};

}  // namespace barterquill::trades::columns
