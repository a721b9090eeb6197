/*
 * Builds Trade values from a few arguments. The texts made here, "lower-upper" for an instance id
 * and four hyphened hex parts for the GUID, are the forms fixtureOf parses back into numbers.
 */
#include "TradeBuilder.h"

#include <cstdio>

namespace trades_test {

using barterquill::trades::Currency;
using barterquill::trades::Item;
using barterquill::trades::Trade;

Currency credits(std::int32_t amount) { return {kCredits, amount}; }

Item item(std::string label, std::uint64_t lower, std::uint64_t upper) {
  return {std::move(label), std::to_string(lower) + "-" + std::to_string(upper)};
}

std::string guidText(std::uint32_t first) {
  // Four parts of 8 digits and three hyphens take 35 characters, which leaves room for the
  // terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%08X-00000002-00000003-00000004", first);
  return text;
}

Trade trade(std::string partner, std::uint64_t end, std::uint32_t guid, std::vector<Item> given,
            Currency givenCurrency, std::vector<Item> received, Currency receivedCurrency) {
  Trade t;
  t.localPlayer = "local-id-text";
  t.partner = std::move(partner);
  t.given.items = std::move(given);
  t.given.currency = givenCurrency;
  t.received.items = std::move(received);
  t.received.currency = receivedCurrency;
  t.guid = guidText(guid);
  t.guidFormat = "EGuidFormats::UniqueObjectGuid";
  // Unsigned arithmetic: 1700000090 gives 1700000030, but an end below 60 wraps round to a huge
  // start.
  t.startEpoch = end - 60;
  t.endEpoch = end;
  return t;
}

}  // namespace trades_test
