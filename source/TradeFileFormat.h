// The trade file as the plugin writes it and every reader of the archive expects it: the file's
// name, "TradeDate_<Unix seconds>.json", and the members of each trade object, in the order the
// plugin writes them. Header only, standard library free: tools and tests include it without
// linking the module.
#pragma once

namespace barterquill::tradefile {

inline constexpr char kNamePrefix[] = "TradeDate_";
inline constexpr char kNameSuffix[] = ".json";

inline constexpr char kLocalPlayer[] = "LocalPlayer";
inline constexpr char kLocalProducts[] = "LocalProducts";
inline constexpr char kLocalInstances[] = "LocalInstances";
inline constexpr char kLocalCurrencyId[] = "LocalCurrencyId";
inline constexpr char kLocalCurrencyAmount[] = "LocalCurrencyAmount";
inline constexpr char kRemotePlayer[] = "RemotePlayer";
inline constexpr char kRemoteProducts[] = "RemoteProducts";
inline constexpr char kRemoteInstances[] = "RemoteInstances";
inline constexpr char kRemoteCurrencyId[] = "RemoteCurrencyId";
inline constexpr char kRemoteCurrencyAmount[] = "RemoteCurrencyAmount";
inline constexpr char kTradeGuid[] = "TradeGuid";
inline constexpr char kTradeGuidFormat[] = "TradeGuidFormat";
inline constexpr char kTradeStartEpoch[] = "TradeStartEpoch";
inline constexpr char kTradeEndEpoch[] = "TradeEndEpoch";

// Every member, in file order.
inline constexpr const char* kMembers[] = {
    kLocalPlayer,  kLocalProducts,   kLocalInstances,  kLocalCurrencyId,  kLocalCurrencyAmount,
    kRemotePlayer, kRemoteProducts,  kRemoteInstances, kRemoteCurrencyId, kRemoteCurrencyAmount,
    kTradeGuid,    kTradeGuidFormat, kTradeStartEpoch, kTradeEndEpoch};

}  // namespace barterquill::tradefile
