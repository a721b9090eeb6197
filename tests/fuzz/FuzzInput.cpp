/*
 * Decodes trades, clock values and host faults from the fuzzer's bytes. The decoders draw on one
 * shared Input, so the order of reads is the input format: moving, adding or dropping a read
 * changes what existing inputs mean from that byte on. Since reads past the end give zero, a
 * truncated input still decodes to a complete value. The tallies in totals do not affect what is
 * decoded.
 */
#include "FuzzInput.h"

#include <iterator>
#include <string_view>

#include "Invariants.h"
#include "PluginModel.h"
#include "TradeModel.h"
#include "simhost/GameFacts.h"

namespace fuzz {
namespace {

// decodeFault picks an entry by a byte modulo the list's length, 25 now, so byte 30 gives entry 5;
// adding or moving entries changes the fault an existing input stands for.
constexpr const char* kOperations[] = {
    "UnrealStringWrapper::ToString",
    "UniqueIDWrapper::GetIdString",
    "UniqueIDWrapper::str",
    "OnlineProductWrapper::operator bool",
    "OnlineProductWrapper::GetLongLabel",
    "OnlineProductWrapper::GetInstanceIDV2",
    "ArrayWrapper::Count",
    "ArrayWrapper::Get",
    "ActorWrapper::ActorWrapper",
    "ActorWrapper::operator bool",
    "TradeWrapper::TradeWrapper",
    "TradeWrapper::operator bool",
    "TradeWrapper::GetTradingPlayer",
    "TradeWrapper::GetSendingProducts",
    "TradeWrapper::GetReceivingProducts",
    "TradeWrapper::GetSendingCurrency",
    "TradeWrapper::GetReceivingCurrency",
    "TradeWrapper::GetTradeGuid",
    "ItemsWrapper::GetTradeWrapper",
    "CVarManagerWrapper::log",
    "GameWrapper::HookEventWithCaller",
    "GameWrapper::UnhookEvent",
    "GameWrapper::GetBakkesModPath",
    "GameWrapper::GetUniqueID",
    "GameWrapper::GetItemsWrapper",
};

void noteText(std::string_view text) {
  const bool odd = text.size() > 256 || !testsupport::validUtf8(text) ||
                   std::any_of(text.begin(), text.end(), [](char ch) {
                     // The cast matters where char is signed: byte 0xC3 would be negative there
                     // and pass for a control character.
                     return ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20;
                   });
  if (odd) ++totals.badTexts;
}

simhost::Product product(Input& in) {
  simhost::Product p;
  // A zero byte makes the product invalid, so products read past the input's end are invalid too.
  p.valid = (in.byte() & 7) != 0;
  if (!p.valid) ++totals.invalidProducts;
  p.label = in.text();
  noteText(p.label);
  const std::uint8_t idShape = in.byte();
  p.lowerBits = idShape & 1 ? in.u64() : in.byte();
  p.upperBits = idShape & 2 ? in.u64() : in.byte();
  // Applied after the reads, so this flag does not change how many bytes the ids take.
  if (idShape & 4) p.lowerBits = ~std::uint64_t{0};
  return p;
}

std::vector<simhost::Currency> currencies(Input& in) {
  std::vector<simhost::Currency> list(in.byte() % 3);
  for (simhost::Currency& c : list) {
    c.id = static_cast<std::int32_t>(in.u32());
    c.amount = static_cast<std::int32_t>(in.u32());
  }
  return list;
}

}  // namespace

DecodedTrade decodeTrade(Input& in) {
  DecodedTrade decoded;
  simhost::Trade& trade = decoded.trade;
  trade.partner.idString = in.text();
  trade.partner.str = in.text();
  noteText(trade.partner.idString);
  noteText(trade.partner.str);
  const std::uint8_t shape = in.byte();
  if (shape & 1) {
    for (std::uint32_t& part : trade.guid) part = in.u32();
  } else if (shape & 2) {
    // Bits 2 and 3 pick the part: shape 0x0A gives part 2.
    trade.guid[shape >> 2 & 3] = in.byte();  // one nonzero part at most
  }
  trade.sending.resize(in.byte() % 5);
  for (simhost::Product& p : trade.sending) p = product(in);
  trade.receiving.resize(in.byte() % 5);
  for (simhost::Product& p : trade.receiving) p = product(in);
  trade.sendingCurrency = currencies(in);
  trade.receivingCurrency = currencies(in);
  decoded.open = (shape & 0x80) != 0;
  return decoded;
}

std::int64_t decodeClock(Input& in) {
  constexpr std::int64_t kShutdown = simhost::facts::kTradingShutdown;
  const std::uint8_t choice = in.byte();
  std::int64_t clock = 0;
  switch (choice % 6) {
    case 0:
      clock = static_cast<std::int64_t>(in.u64());
      break;
    case 1:
      clock = kShutdown - 1;
      break;
    case 2:
      clock = kShutdown;
      break;
    case 3:
      clock = kShutdown + 1 + in.byte();
      break;
    case 4:
      // Adds 0 to 31 seconds: choice 250 lands in this case and gives 31.
      clock = kRunningTime + (choice >> 3);
      break;
    default:
      clock = -1 - in.byte();
      break;
  }
  if (clock < 0 || clock >= kShutdown) ++totals.oddClocks;
  return clock;
}

DecodedFault decodeFault(Input& in) {
  const std::uint8_t choice = in.byte();
  // Odd choices take one byte and count calls of any operation, 1 to 48; even ones take a second
  // byte for the name and count 1 to 4, so choice 6 means the 4th call.
  if (choice & 1) return {"", 1 + (choice >> 1) % 48};
  return {kOperations[in.byte() % std::size(kOperations)], 1 + (choice >> 1) % 4};
}

}  // namespace fuzz
