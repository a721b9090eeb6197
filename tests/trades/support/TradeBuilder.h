// The one builder of trades for the barterquill-trades tests: Trade values, which the in-process
// tests feed straight in and the round trips have the module write (TradeFixture.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledger/Trade.h"

namespace trades_test {

inline constexpr std::int32_t kCredits = 13;
inline constexpr barterquill::trades::Currency kNoCurrency{};

barterquill::trades::Currency credits(std::int32_t amount);

// An item whose instance id is "lower-upper", the form the module writes.
barterquill::trades::Item item(std::string label, std::uint64_t lower, std::uint64_t upper);

// "0000006A-00000002-00000003-00000004": the GUID the fixture gives the trade with first part
// `first`.
std::string guidText(std::uint32_t first);

// One trade of the local player "local-id-text" with `partner`, sent at `end` after a minute of
// trading, with the GUID of guidText(guid): what we gave, then what we received.
barterquill::trades::Trade trade(std::string partner, std::uint64_t end, std::uint32_t guid,
                                 std::vector<barterquill::trades::Item> given = {},
                                 barterquill::trades::Currency givenCurrency = {},
                                 std::vector<barterquill::trades::Item> received = {},
                                 barterquill::trades::Currency receivedCurrency = {});

}  // namespace trades_test
