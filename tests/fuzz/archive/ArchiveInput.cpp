/*
 * Turns one fuzz input into a list of named files, choosing the form by its first two characters.
 * After "@#", the remaining bytes drive a generator that writes well-formed trade files; after
 * "@@", the input is cut into files at marks; any other input, even an empty one, becomes a single
 * file holding it whole. Nothing is kept between calls, so the same input gives the same files.
 */
#include "ArchiveInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace archfuzz {

namespace {

// One trade of a generated archive in the plugin's layout, its texts plain ASCII. A sale gives
// the item for currency, a purchase the other way round; currency alone is received for nothing;
// a swap gives the item for another of the same label.
std::string tradeObject(std::uint64_t end, std::size_t index, unsigned kind,
                        const std::string& label, unsigned item, int currency,
                        std::int64_t amount) {
  // A side without an item still writes both arrays with one entry each, and a side without money
  // writes currency -1 and amount 0.
  const auto side = [&](const char* who, std::optional<unsigned> instance, bool money) {
    const std::string id = instance ? std::to_string(*instance) + "-1" : "";
    return std::string("\t\t\"") + who + "Products\": [\"" + (instance ? label : "") +
           "\"],\n\t\t\"" + who + "Instances\": [\"" + id + "\"],\n\t\t\"" + who +
           "CurrencyId\": " + (money ? std::to_string(currency) : "-1") + ",\n\t\t\"" + who +
           "CurrencyAmount\": " + (money ? std::to_string(amount) : "0") + ",\n";
  };
  const bool sale = kind == 0, purchase = kind == 1, alone = kind == 2, swap = kind == 3;
  const std::optional<unsigned> none;
  // The text needs 36 bytes with its terminator as long as index + 1 fits in eight hex digits.
  char guid[40];
  std::snprintf(guid, sizeof guid, "AABBCCDD-12345678-%08zX-00000001", index + 1);
  return "\t{\n\t\t\"LocalPlayer\": \"Steam|76561198000000001|0\",\n" +
         side("Local", sale || swap ? std::optional(item) : none, purchase) +
         "\t\t\"RemotePlayer\": \"Epic|p" + std::to_string(index % 3) + "|0\",\n" +
         side("Remote",
              purchase ? std::optional(item)
              : swap   ? std::optional(item + 4)
                       : none,
              sale || alone) +
         "\t\t\"TradeGuid\": \"" + guid +
         "\",\n\t\t\"TradeGuidFormat\": \"EGuidFormats::UniqueObjectGuid\",\n\t\t"
         "\"TradeStartEpoch\": \"" +
         std::to_string(end - 30) + "\",\n\t\t\"TradeEndEpoch\": \"" + std::to_string(end) +
         "\"\n\t}";
}

}  // namespace

// Four bytes make one trade, and a shorter tail is ignored, so fewer than four give no files.
std::vector<NamedFile> generatedArchive(std::string_view bytes) {
  constexpr std::uint64_t kStart = 1700438400 - 120;  // Sunday 2023-11-19T23:58:00Z
  constexpr const char* kLabels[] = {"Gem", "gem", "Orb", "Key"};
  std::vector<NamedFile> files;
  std::uint64_t name = kStart;  // the last file's
  for (std::size_t at = 0, index = 0; at + 4 <= bytes.size() && index < kMaxGeneratedTrades;
       at += 4, ++index) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    // The top bit turns seconds into hours: 0x05 is 5 seconds, 0x85 is 18000.
    const std::uint64_t step = (b(0) & 0x7Fu) * (b(0) & 0x80u ? 3600u : 1u);
    // A zero step must stay in the current file, or two files would share a name. When bit 0x40
    // joins them instead, the step is dropped.
    const bool sameFile = !files.empty() && (step == 0 || (b(2) & 0x40u) != 0);
    if (!sameFile) {
      if (files.size() == kMaxFiles) break;
      name += step;
      files.push_back(NamedFile{"TradeDate_" + std::to_string(name) + ".json", "[\n"});
    } else {
      files.back().bytes += ",\n";
    }
    // The end falls from 60 seconds before the file's time to 60 after it.
    const std::uint64_t end = name + b(1) % 121 - 60;
    const unsigned kind = b(2) & 3u;
    // Adding 1 keeps the amount above zero. With third byte 0x35 and fourth 2, this is a purchase
    // of "gem" item 3 for 2001 of currency 20.
    const std::int64_t amount = std::int64_t{b(3)} * (b(2) & 0x20u ? 1000 : 1) + 1;
    files.back().bytes += tradeObject(end, index, kind, kLabels[(b(2) >> 2) & 3u], b(3) % 4 + 1,
                                      b(2) & 0x10u ? 20 : 13, amount);
  }
  // Closing the arrays here also covers the file left open when the file limit stops the loop.
  for (NamedFile& file : files) file.bytes += "\n]\n";
  return files;
}

std::vector<NamedFile> decodeArchive(std::string_view input) {
  if (input.substr(0, 2) == "@#") return generatedArchive(input.substr(2));
  constexpr std::string_view kMark = "@@";
  if (input.substr(0, kMark.size()) != kMark)
    return {NamedFile{std::string(kLoneFileName), std::string(input)}};
  std::vector<NamedFile> files;
  std::size_t at = 0;
  while (at < input.size() && files.size() < kMaxFiles) {
    // Here at is on a mark in every round: the prefix check ensures the first, the search below
    // the later ones.
    at += kMark.size();
    const std::size_t lineEnd = std::min(input.find('\n', at), input.size());
    std::string name(input.substr(at, lineEnd - at));
    const std::size_t bytesStart = std::min(lineEnd + 1, input.size());
    // In "@@a\nx\n@@b", file a holds "x" and b is empty. The search starts past the name's own
    // newline, so "@@a\n@@b" is one file whose content is "@@b".
    std::size_t next = input.find("\n@@", bytesStart);
    // The newline before the next mark belongs to the mark, so a file can end without one.
    const std::size_t bytesEnd = next == std::string_view::npos ? input.size() : next;
    next = next == std::string_view::npos ? input.size() : next + 1;
    // The first file of a name wins; a repeat is skipped and doesn't count towards the limit.
    const bool taken =
        std::any_of(files.begin(), files.end(), [&](const NamedFile& f) { return f.name == name; });
    if (!taken) {
      files.push_back(
          NamedFile{std::move(name), std::string(input.substr(bytesStart, bytesEnd - bytesStart))});
    }
    at = next;
  }
  return files;
}

}  // namespace archfuzz
