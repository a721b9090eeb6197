#include "TradeFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "RunProgram.h"
#include "TestClock.h"
#include "TradeFileFormat.h"
#include "simhost/GameFacts.h"
#include "simhost/HostedModule.h"
#include "simhost/World.h"

namespace trades_test {
namespace {

namespace fs = std::filesystem;

// The game functions a trade runs through, as the module hooks them.
const std::string kNameRequest{simhost::facts::kNameRequest};
const std::string kOfferUpdate{simhost::facts::kProductUpdate};
const std::string kCompletion{simhost::facts::kSend};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "\n  " + line;
  return text;
}

// The built module, loaded into the one simulated host of this process with `host` as the
// host folder, through the host's own driver (which resets the host before the module's code
// goes away, so no callback the module left with the host can outlive it).
class LoadedModule {
 public:
  LoadedModule(const fs::path& host, std::int64_t loadTime) {
    simhost::world().reset();
    simhost::world().setHostFolder(host);
    // The clock file lies in the build's scratch folder, which no other step may have made yet.
    if (const char* clockFile = std::getenv("P_CLOCK_FILE")) {
      fs::create_directories(pathFromArgument(clockFile).parent_path());
    }
    // The module stays inert when loaded past its shutdown date: load it in the trades' time.
    testsupport::setClock(loadTime);
    std::string error;
    hosted_ = simhost::HostedModule::open(pathFromArgument(BARTERQUILL_MODULE), error);
    if (!hosted_) throw std::runtime_error("cannot load the module: " + error);
    hosted_->load();
    // A plugin that loads well says nothing; anything else (past its shutdown date, say) is
    // why no trade file will come.
    if (!simhost::world().console().empty()) {
      throw std::runtime_error("the module said on load:" + joined(simhost::world().console()));
    }
  }

  // onUnload and deleteMe; throws when the plugin left a handle alive or released one twice.
  void unload() {
    hosted_->unload();
    const simhost::HandleAudit audit = hosted_->audit();
    hosted_.reset();
    if (!audit.clean()) throw std::runtime_error("after unloading the module: " + audit.text());
  }

 private:
  std::unique_ptr<simhost::HostedModule> hosted_;
};

void addSide(const FixtureSide& side, std::vector<simhost::Product>& products,
             std::vector<simhost::Currency>& currency) {
  for (const auto& item : side.items) {
    products.push_back({true, item.label, item.lowerBits, item.upperBits});
  }
  if (side.currencyId != -1 || side.currencyAmount != 0) {
    currency.push_back({side.currencyId, side.currencyAmount});
  }
}

simhost::Trade gameTrade(const FixtureTrade& t) {
  simhost::Trade trade;
  trade.partner = {t.partner, t.partner};
  trade.guid = {t.guid[0], t.guid[1], t.guid[2], t.guid[3]};
  addSide(t.given, trade.sending, trade.sendingCurrency);
  addSide(t.received, trade.receiving, trade.receivingCurrency);
  return trade;
}

// Leads one trade through its game events and checks that the module reported its file.
void completeTrade(const FixtureTrade& t) {
  simhost::World& world = simhost::world();
  world.setLocalPlayer({t.localPlayer, t.localPlayer});
  world.clearConsole();
  const std::uintptr_t lobby = world.addTrade(gameTrade(t));
  world.setOpenTrade(lobby);
  std::vector<std::string> expected;
  if (t.startEpoch != 0) {
    testsupport::setClock(static_cast<std::int64_t>(t.startEpoch));
    world.fire(kNameRequest, lobby);
    expected.push_back("(TradeAccept) Monitoring trade with player \"" + t.partner + "\"!");
  }
  world.fire(kOfferUpdate, lobby);
  testsupport::setClock(static_cast<std::int64_t>(t.endEpoch));
  world.fire(kCompletion, lobby);
  world.setOpenTrade(0);
  expected.push_back("(LogTrade) Logged to file: " +
                     tradeFileName(static_cast<std::int64_t>(t.endEpoch)));
  if (world.console() != expected) {
    throw std::runtime_error("trade " + t.guidText() + ": the module's console said" +
                             joined(world.console()) + "\ninstead of" + joined(expected));
  }
}

}  // namespace

std::string FixtureTrade::guidText() const {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", guid[0], guid[1], guid[2], guid[3]);
  return text;
}

fs::path dataFolderOf(const fs::path& host) { return host / "data" / "Barterquill"; }

std::string tradeFileName(std::int64_t epoch) {
  return barterquill::tradefile::kNamePrefix + std::to_string(epoch) +
         barterquill::tradefile::kNameSuffix;
}

std::vector<fs::path> produceTradeFiles(const fs::path& folder,
                                        const std::vector<FixtureTrade>& trades) {
  const fs::path host = folder.parent_path().parent_path();
  if (dataFolderOf(host) != folder) {
    throw std::invalid_argument("not a host's data folder: " + utf8(folder));
  }
  // The host makes its data folder; the module makes its own folder in it.
  fs::create_directories(host / "data");
  if (trades.empty()) return {};

  const FixtureTrade& first = trades.front();
  LoadedModule module(
      host, static_cast<std::int64_t>(first.startEpoch != 0 ? first.startEpoch : first.endEpoch));
  std::vector<fs::path> files;
  for (const auto& trade : trades) {
    completeTrade(trade);
    const fs::path file = folder / tradeFileName(static_cast<std::int64_t>(trade.endEpoch));
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  module.unload();
  return files;
}

fs::path freshDataFolder(const fs::path& host) {
  fs::remove_all(host);
  const fs::path folder = dataFolderOf(host);
  fs::create_directories(folder);
  return folder;
}

fs::path writeArchive(const fs::path& host, const std::vector<FixtureTrade>& trades) {
  const fs::path folder = freshDataFolder(host);
  produceTradeFiles(folder, trades);
  return folder;
}

fs::path writeArchive(const fs::path& host, const std::vector<barterquill::trades::Trade>& trades) {
  return writeArchive(host, fixturesOf(trades));
}

std::vector<FixtureTrade> fixturesOf(const std::vector<barterquill::trades::Trade>& trades) {
  std::vector<FixtureTrade> fixtures;
  for (const auto& trade : trades) fixtures.push_back(fixtureOf(trade));
  return fixtures;
}

FixtureTrade fixtureOf(const barterquill::trades::Trade& trade) {
  const auto side = [](const barterquill::trades::TradeSide& from, FixtureSide& to) {
    for (const auto& item : from.items) {
      FixtureItem fixture{item.label};
      const auto dash = item.instanceId.find('-');
      fixture.lowerBits = std::stoull(item.instanceId.substr(0, dash));
      fixture.upperBits = std::stoull(item.instanceId.substr(dash + 1));
      to.items.push_back(fixture);
    }
    to.currencyId = from.currency.id;
    to.currencyAmount = from.currency.amount;
  };
  FixtureTrade fixture;
  fixture.localPlayer = trade.localPlayer;
  fixture.partner = trade.partner;
  side(trade.given, fixture.given);
  side(trade.received, fixture.received);
  std::sscanf(trade.guid.c_str(), "%8X-%8X-%8X-%8X", &fixture.guid[0], &fixture.guid[1],
              &fixture.guid[2], &fixture.guid[3]);
  fixture.startEpoch = trade.startEpoch;
  fixture.endEpoch = trade.endEpoch;
  return fixture;
}

}  // namespace trades_test
