#include "TradeRecord.h"

#include <bit>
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
  // A label that needs no escape, as nearly all do, goes in with one append.
  constexpr std::size_t kShort = 64;
  if (text.size() <= kShort && firstToEscape(text) == text.size()) {
    // mutate: equivalent arithmetic: not equivalent, but unseen by the linux build: it writes past
    //   the array for a label of 57 to 64 bytes, which the asan leg reports in unit.trade-text's
    //   AnElementOfEveryLengthIsTheLabelQuotedAndSeparated (tried)
    char element[kShort + 4];
    element[0] = '"';
    std::memcpy(element + 1, text.data(), text.size());
    std::memcpy(element + 1 + text.size(), "\", ", 3);
    list.append(element, text.size() + 4);
    return;
  }
  list.push_back('"');
  appendJsonEscaped(list, text);
  list.append("\", ");
}

namespace {

static_assert(std::endian::native == std::endian::little,
              "digits are built in a word whose lowest byte is the first digit");

// The eight decimal digits of `value` (below 10^8), leading zeros too, one in each byte of the
// word from the lowest: "12345678" for 12345678 once '0' is added to each byte. Every step
// splits all lanes of the word at once, by multiplication: 10^4, then 100, then 10.
constexpr std::uint64_t eightDigits(std::uint32_t value) {
  // Lanes of 32 bits: the first four digits, the last four.
  const std::uint64_t fours = value / 10000 | std::uint64_t{value % 10000} << 32;
  // x * 10486 >> 20 is x / 100 for x below 10^4.
  const std::uint64_t highTwos = (fours * 10486 >> 20) & 0x0000007F0000007Fu;
  // Lanes of 16 bits: the four pairs of digits, the first lowest.
  const std::uint64_t twos = (fours - 100 * highTwos) << 16 | highTwos;
  // x * 103 >> 10 is x / 10 for x below 100.
  const std::uint64_t tens = (twos * 103 >> 10) & 0x000F000F000F000Fu;
  return (twos - 10 * tens) << 8 | tens;
}
static_assert(eightDigits(12345678) == 0x0807060504030201u);
static_assert(eightDigits(99999999) == 0x0909090909090909u);
static_assert(eightDigits(0) == 0);

void storeWord(char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

// Writes the decimal digits of `value` so that they end just before `end`; returns where they
// begin. Up to seven bytes before that are written too. Eight digits at a time: a trade of many
// items spends much of its time here.
char* putDecimalBefore(char* end, std::uint64_t value) {
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  char* at = end;
  while (value >= 100000000) {
    at -= 8;
    storeWord(at, eightDigits(static_cast<std::uint32_t>(value % 100000000)) + kZeros);
    value /= 100000000;
  }
  const std::uint64_t digits = eightDigits(static_cast<std::uint32_t>(value));
  storeWord(at - 8, digits + kZeros);
  // The leading zeros are the lowest bytes that are zero; zero itself keeps one.
  const int leadingZeros = digits == 0 ? 7 : std::countr_zero(digits) / 8;
  return at - (8 - leadingZeros);
}

}  // namespace

void appendInstanceElement(std::string& list, const ProductInstanceID& id) {
  // Built from its end, so the element goes into the list with a single append; 45 bytes at
  // most, and the digits may write seven more in front.
  // mutate: equivalent constant: an instance id's element takes 45 bytes at most, and the digits
  //   write at most seven more in front: 63 bytes hold it too
  char element[64];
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

}  // namespace

class Barterquill::CancelOnExit {
 public:
  explicit CancelOnExit(Barterquill& plugin) : plugin_(plugin) {}
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;
  ~CancelOnExit() {
    try {
      // mutate: equivalent constant: TradeCancel does not look at its caller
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
