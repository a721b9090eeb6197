#include "TradeRecord.h"

#include <utility>

#include "Barterquill.h"
#include "Clock.h"

void TradeRecord::Reset() noexcept {
  RemotePlayer = UniqueIDWrapper();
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

void appendInstanceElement(std::string& list, const ProductInstanceID& id) {
  list.push_back('"');
  appendDecimal(list, id.lowerBits);
  list.push_back('-');
  appendDecimal(list, id.upperBits);
  list.append("\", ");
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
