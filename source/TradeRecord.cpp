#include "TradeRecord.h"

#include <cstring>
#include <utility>

#include "Barterquill.h"
#include "Clock.h"

void TradeRecord::Reset() noexcept {
  // An empty handle is left as it is: making a new one is a call into the host, and a cancel
  // of a record that holds no trade is the common case.
  if (RemotePlayer.memoryAddress != 0) RemotePlayer = UniqueIDWrapper();
  // Emptied, not replaced: the lists keep their room for the next trade's items.
  LocalProducts.clear();
  LocalInstances.clear();
  LocalCurrencyId = -1;
  LocalCurrencyAmount = 0;
  RemoteProducts.clear();
  RemoteInstances.clear();
  RemoteCurrencyId = -1;
  RemoteCurrencyAmount = 0;
  TradeGuid = GUIDWrapper{};
  TradeGuidFormat = EGuidFormats::Digits;
  TradeStartEpoch = 0;
  TradeEndEpoch = 0;
}

namespace barterquill {

void appendTextElement(std::string& list, std::string_view text) {
  list.push_back('"');
  appendJsonEscaped(list, text);
  list.append("\", ");
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `value` so that they end just before `end`; returns where they
// begin. Eight digits at a time in 32-bit arithmetic, whose four steps do not wait on each other:
// a trade of many items spends much of its time here.
char* putDecimalBefore(char* end, std::uint64_t value) {
  char* at = end;
  while (value >= 100000000) {
    const auto eight = static_cast<std::uint32_t>(value % 100000000);
    value /= 100000000;
    const std::uint32_t high = eight / 10000, low = eight % 10000;
    at -= 8;
    std::memcpy(at, kDigitPairs + 2 * (high / 100), 2);
    std::memcpy(at + 2, kDigitPairs + 2 * (high % 100), 2);
    std::memcpy(at + 4, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(at + 6, kDigitPairs + 2 * (low % 100), 2);
  }
  auto rest = static_cast<std::uint32_t>(value);
  while (rest >= 100) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (rest >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * rest, 2);
  } else {
    *--at = static_cast<char>('0' + rest);
  }
  return at;
}

}  // namespace

void appendInstanceElement(std::string& list, const ProductInstanceID& id) {
  // Built from its end, so the element goes into the list with a single append.
  char element[48];
  char* const end = element + sizeof element;
  char* at = end - 3;
  std::memcpy(at, "\", ", 3);
  at = putDecimalBefore(at, id.upperBits);
  *--at = '-';
  at = putDecimalBefore(at, id.lowerBits);
  *--at = '"';
  list.append(at, static_cast<std::size_t>(end - at));
}

}  // namespace barterquill

namespace {

std::uint64_t now() { return static_cast<std::uint64_t>(barterquill::currentUnixTime()); }

// Appends one label element and one instance element per valid product, so both lists of a
// side always have the same length.
void appendProducts(const ArrayWrapper<OnlineProductWrapper>& products, std::string& labels,
                    std::string& instances) {
  const int count = products.Count();
  for (int index = 0; index < count; ++index) {
    const OnlineProductWrapper product = products.Get(index);
    if (!product) continue;
    const ProductInstanceID id = product.GetInstanceIDV2();
    std::string label = product.GetLongLabel().ToString();
    barterquill::appendTextElement(labels, label);
    barterquill::appendInstanceElement(instances, id);
  }
}

// Ends a completion the way a cancellation does, however the completion is left.
class CancelOnExit {
 public:
  explicit CancelOnExit(Barterquill& plugin) : plugin_(plugin) {}
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;
  ~CancelOnExit() {
    try {
      plugin_.TradeCancel(ActorWrapper(0), nullptr, std::string());
    } catch (...) {
      // Even without a caller handle the record must not carry into the next trade.
      plugin_.tradeRecord.Reset();
      plugin_.tradeInProgress = false;
    }
  }

 private:
  Barterquill& plugin_;
};

}  // namespace

void Barterquill::TradeAccept(ActorWrapper caller, void*, const std::string&) {
  if (tradeInProgress) return;
  tradeInProgress = true;
  tradeRecord.TradeStartEpoch = now();
  const TradeWrapper trade(caller.memoryAddress);
  const UniqueIDWrapper partner = trade.GetTradingPlayer();
  const std::string partnerId = partner.GetIdString();
  // Sized once: building the line by concatenation would grow it twice.
  constexpr std::string_view kPrefix = "(TradeAccept) Monitoring trade with player \"";
  constexpr std::string_view kSuffix = "\"!";
  std::string line;
  line.reserve(kPrefix.size() + partnerId.size() + kSuffix.size());
  line.append(kPrefix).append(partnerId).append(kSuffix);
  cvarManager->log(std::move(line));
}

void Barterquill::TradeUpdate(ActorWrapper caller, void*, const std::string&) {
  if (!caller) return;
  const TradeWrapper trade(caller.memoryAddress);
  if (trade) tradeRecord.TradeGuid = trade.GetTradeGuid();
}

void Barterquill::TradeCancel(ActorWrapper, void*, const std::string&) {
  tradeRecord.Reset();
  tradeInProgress = false;
}

void Barterquill::TradeVerify(ActorWrapper, void*, const std::string&) {
  const TradeWrapper trade = gameWrapper->GetItemsWrapper().GetTradeWrapper();
  if (!trade) {
    cvarManager->log(
        "(TradeVerify) Error: Invalid wrapper! Please contact Quorvane with any information about "
        "your trade!");
    return;
  }
  // From here on the record is being filled: it must be reset on every way out, or the next
  // completion would append to these lists.
  const CancelOnExit cancelOnExit(*this);
  tradeRecord.RemotePlayer = trade.GetTradingPlayer();
  const ArrayWrapper<OnlineProductWrapper> sending = trade.GetSendingProducts();
  const ArrayWrapper<OnlineProductWrapper> receiving = trade.GetReceivingProducts();
  appendProducts(sending, tradeRecord.LocalProducts, tradeRecord.LocalInstances);
  appendProducts(receiving, tradeRecord.RemoteProducts, tradeRecord.RemoteInstances);

  const std::vector<TradeWrapper::Currency> sendingCurrency = trade.GetSendingCurrency();
  const std::vector<TradeWrapper::Currency> receivingCurrency = trade.GetReceivingCurrency();
  if (!sendingCurrency.empty()) {
    tradeRecord.LocalCurrencyId = sendingCurrency.front().CurrencyID;
    tradeRecord.LocalCurrencyAmount = sendingCurrency.front().Quantity;
  }
  if (!receivingCurrency.empty()) {
    tradeRecord.RemoteCurrencyId = receivingCurrency.front().CurrencyID;
    tradeRecord.RemoteCurrencyAmount = receivingCurrency.front().Quantity;
  }
  tradeRecord.TradeEndEpoch = now();
  tradeRecord.TradeGuidFormat = EGuidFormats::UniqueObjectGuid;
  LogTrade(tradeRecord);
}
