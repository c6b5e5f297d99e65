// The leaderboard, the catalogue and its versions, and the title data.
//
// A catalogue version is never edited once stored: adding an item or
// changing a price writes a new version, a copy of an existing one with the
// changes. Purchases keep the version and price they were made at in their
// inventory rows, so no change here touches them. The version the server
// sells from is the setting scripts.catalog_version.
#include <algorithm>
#include <set>

#include "protocol/RecordsJson.h"
#include "server/console/ConsoleContext.h"

namespace chroma::server::console {

namespace {

// The two keys SetTitleDataRoute accepts. ReadTitleData looks up the first as well, to send its
// table in parsed form.
constexpr const char* kDailyRewardKey = "DailyReward";
constexpr const char* kVersionKey = "Version";

// Compares against ASCII ranges by hand, so the result does not depend on the locale and any byte
// of a multi-byte character is refused. "1.4-beta_2" passes; "1/4" and "1 4" do not.
bool ValidVersionName(const std::string& v) {
  if (v.empty() || v.size() > 32) return false;
  for (char ch : v) {
    bool ok = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '.' ||
              ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

// Flattens a store entry to the five fields the console gets. Only the first location counts; a
// profile without one gives an empty CountryCode, so the key is present either way.
json EntryJson(const protocol::LeaderboardEntry& e) {
  std::string country = e.Profile.Locations.empty() ? "" : e.Profile.Locations.front().CountryCode;
  return {{"Position", e.Position},
          {"AccountId", e.AccountId},
          {"DisplayName", e.DisplayName},
          {"StatValue", e.StatValue},
          {"CountryCode", country}};
}

// Returns the parsed table written out again, not the operator's text, so what gets stored has the
// form protocol::ToJson produces. The first broken rule ends the check with InvalidArgument.
Result<std::string> CheckedDailyTable(const std::string& value) {
  auto table = protocol::Parse<std::vector<protocol::DailyRewardData>>(value);
  if (!table) return MakeError(ErrorCode::InvalidArgument, "DailyReward must be a reward table: " + table.error());
  if (table->empty()) return MakeError(ErrorCode::InvalidArgument, "DailyReward needs at least one day");
  std::set<int32_t> days;
  for (const auto& row : table.value()) {
    // insert().second is false for a Day already seen. Days may come in any order and with gaps:
    // 0, 5, 2 passes, while 0, 1, 1 fails on its third row.
    if (row.Day < 0 || !days.insert(row.Day).second)
      return MakeError(ErrorCode::InvalidArgument, "each Day is a distinct number from 0");
    if (row.Type != "Coin" && row.Type != "FeverTicket")
      return MakeError(ErrorCode::InvalidArgument, "Type is \"Coin\" or \"FeverTicket\"");
    if (row.Value < 0 || row.Value2 < 0) return MakeError(ErrorCode::InvalidArgument, "amounts must not be negative");
  }
  return protocol::ToJson(table.value());
}

}  // namespace

// Pages through the score ranking, either from "start" or, when "around" names an account, from a
// place that puts this account mid-page. "start" must still be in range then, but is otherwise
// ignored.
ApiResponse Leaderboard(Context& c, const Call& call) {
  auto start = QueryInteger(call, "start", 0, 0, 1'000'000'000);
  if (!start) return ErrorResponse(start.error());
  auto count = QueryInteger(call, "count", 50, 1, 100);
  if (!count) return ErrorResponse(count.error());
  std::string around = call.query.count("around") ? call.query.at("around") : "";
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    // Both values fit in 32 bits because QueryInteger has bounded them, "start" by 1,000,000,000
    // and "count" by 100.
    int32_t from = static_cast<int32_t>(start.value());
    int32_t n = static_cast<int32_t>(count.value());
    if (!around.empty()) {
      auto position = tx.Position(around, kScoreStatistic);
      if (!position) return Fail(ErrorCode::AccountNotFound, "account " + around + " has no score");
      // Places (n - 1) / 2 entries before the account. With n = 50 that is 24, so position 100
      // starts the page at 76. Near the top the result is cut to 0: position 10 would give -14.
      from = std::max(0, *position - (n - 1) / 2);
    }
    json entries = json::array();
    for (const auto& e : tx.Leaderboard(kScoreStatistic, from, n)) entries.push_back(EntryJson(e));
    return Reply({{"Entries", entries}, {"Ranked", tx.RankedCount(kScoreStatistic)}});
  });
}

ApiResponse ReadCatalog(Context& c, const Call& call) {
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    std::string live = c.backend.CatalogVersionOnSale(tx);
    // The name asked for is not checked against the stored versions: it is echoed in "Version"
    // with whatever items the store returns for it. Without the parameter the version on sale is
    // shown.
    std::string version = call.query.count("version") ? call.query.at("version") : live;
    return Reply({{"Live", live},
                  {"Versions", tx.CatalogVersions()},
                  {"Version", version},
                  {"Items", tx.Catalog(version)}});
  });
}

// {"From": version, "Version": new version, "Reason": text,
//  "Prices": {"ItemId": coins, ...}, "AddItems": [catalogue item, ...]}
ApiResponse NewCatalogVersion(Context& c, const Call& call) {
  auto from = TextOf(call.body, "From", 1, 32);
  if (!from) return ErrorResponse(from.error());
  auto version = TextOf(call.body, "Version", 1, 32);
  if (!version) return ErrorResponse(version.error());
  // Only the new name must meet this rule, as it is about to be stored; "From" is merely looked up
  // below.
  if (!ValidVersionName(version.value()))
    return Fail(ErrorCode::InvalidArgument, "a version name holds 1 to 32 of A-Z, a-z, 0-9, '.', '_', '-'");
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  std::map<std::string, uint32_t> prices;
  if (auto p = call.body.find("Prices"); p != call.body.end() && !p->is_null()) {
    if (!p->is_object()) return Fail(ErrorCode::InvalidArgument, "Prices must map item ids to prices");
    for (auto it = p->begin(); it != p->end(); ++it) {
      // The JSON type test refuses negative numbers, fractions and strings. The limit is tested on
      // the 64-bit value, before the narrowing to uint32_t: 4294967297 would otherwise turn into a
      // price of 1.
      if (!it->is_number_unsigned() || it->get<uint64_t>() > 100'000'000)
        return Fail(ErrorCode::InvalidArgument, "the price of " + it.key() + " must be 0 to 100000000 coins");
      prices[it.key()] = it->get<uint32_t>();
    }
  }
  std::vector<protocol::CatalogItem> added;
  if (auto a = call.body.find("AddItems"); a != call.body.end() && !a->is_null()) {
    // Parse takes text, so this part of the body is written out and read again as typed catalogue
    // items.
    auto items = protocol::Parse<std::vector<protocol::CatalogItem>>(a->dump());
    if (!items) return Fail(ErrorCode::InvalidArgument, "AddItems: " + items.error());
    added = std::move(items).value();
  }
  if (prices.empty() && added.empty()) return Fail(ErrorCode::InvalidArgument, "a new version needs a change");
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    auto items = tx.Catalog(from.value());
    // An empty item list is how a missing version is recognised here and in PutCatalogOnSale, so a
    // version without items counts as not there.
    if (items.empty()) return Fail(ErrorCode::InvalidArgument, "no catalogue version " + from.value());
    // Keeps ReplaceCatalog below from overwriting a stored version. Naming the same version in
    // "From" and "Version" ends here too.
    if (!tx.Catalog(version.value()).empty())
      return Fail(ErrorCode::InvalidArgument, "catalogue version " + version.value() + " exists already");
    // Starts with the ids of the source version and grows with each new item, so one insert
    // catches both a clash with the source and an id given twice in AddItems.
    std::set<std::string> ids;
    for (const auto& item : items) ids.insert(item.ItemId);
    for (const auto& item : added) {
      if (item.ItemId.empty() || item.ItemId.size() > 64 || item.ItemClass.empty())
        return Fail(ErrorCode::InvalidArgument, "a new item needs an ItemId (1 to 64 bytes) and an ItemClass");
      if (!ids.insert(item.ItemId).second)
        return Fail(ErrorCode::InvalidArgument, "item " + item.ItemId + " is in the catalogue already");
    }
    json oldPrices = json::object();
    // Runs before the new items are appended, so "Prices" can only name items of the source
    // version; an id from AddItems gets ItemNotFound.
    for (const auto& entry : prices) {
      // Named, not a structured binding: clang 14 cannot capture one in the lambda below.
      const auto& itemId = entry.first;
      const auto& price = entry.second;
      auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.ItemId == itemId; });
      if (it == items.end()) return Fail(ErrorCode::ItemNotFound, "no item " + itemId + " in version " + from.value());
      auto old = it->VirtualCurrencyPrices.find(kCoins);
      // Must be read before the assignment below replaces it. An item without a coin price is
      // recorded as null and gains one; a change from 100 to 80 is audited as 100 before and 80
      // after.
      oldPrices[itemId] = old == it->VirtualCurrencyPrices.end() ? json(nullptr) : json(old->second);
      it->VirtualCurrencyPrices[kCoins] = price;
    }
    std::vector<std::string> addedIds;
    for (auto& item : added) {
      addedIds.push_back(item.ItemId);
      items.push_back(std::move(item));
    }
    tx.ReplaceCatalog(version.value(), items);
    Audit(tx, c, *call.caller, "catalog.version", version.value(), reason.value(),
          {{"Version", from.value()}, {"Prices", oldPrices}},
          {{"Version", version.value()}, {"Prices", prices}, {"Added", addedIds}});
    tx.Commit();
    // Counts copied and added items together: 10 in the source and 2 new ones give 12.
    return Reply({{"Version", version.value()}, {"Items", items.size()}});
  });
}

ApiResponse ReadTitleData(Context& c, const Call&) {
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    auto all = tx.TitleData();
    json daily = nullptr;
    if (auto it = all.find(kDailyRewardKey); it != all.end()) {
      // The false argument makes parse return a discarded value instead of throwing. Stored text
      // that is not JSON thus gives a null "DailyReward", while "TitleData" still carries the raw
      // text.
      daily = json::parse(it->second, nullptr, false);
      if (daily.is_discarded()) daily = nullptr;
    }
    return Reply({{"TitleData", all}, {"DailyReward", daily}});
  });
}

// {"Key": "DailyReward" | "Version", "Value": text, "Reason": text}
ApiResponse SetTitleDataRoute(Context& c, const Call& call) {
  auto key = TextOf(call.body, "Key", 1, 64);
  if (!key) return ErrorResponse(key.error());
  // The value is text for both keys, so a reward table arrives as JSON inside a JSON string.
  auto value = TextOf(call.body, "Value", 1, 16 * 1024);
  if (!value) return ErrorResponse(value.error());
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  std::string stored;
  if (key.value() == kDailyRewardKey) {
    auto table = CheckedDailyTable(value.value());
    if (!table) return ErrorResponse(table.error());
    stored = table.value();
  } else if (key.value() == kVersionKey) {
    if (value->size() > 32) return Fail(ErrorCode::InvalidArgument, "Version holds at most 32 bytes");
    stored = value.value();
  } else {
    // Refused before a transaction is opened, so this route cannot create other keys.
    return Fail(ErrorCode::InvalidArgument, "the title data keys are DailyReward and Version");
  }
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    // Read ahead of SetTitleData, as the audit row needs the old value; null there means the key
    // was not set yet.
    auto before = tx.FindTitleData(key.value());
    tx.SetTitleData(key.value(), stored);
    Audit(tx, c, *call.caller, "title-data.set", key.value(), reason.value(),
          {{"Value", before ? json(*before) : json(nullptr)}}, {{"Value", stored}});
    tx.Commit();
    return Reply({{"Key", key.value()}, {"Value", stored}});
  });
}

// {"Version": a stored version, "Reason": text}: every process sells from
// it within a second ("Login" without a version, purchases), until another
// is put on sale; scripts.catalog_version is then no longer read.
ApiResponse PutCatalogOnSale(Context& c, const Call& call) {
  auto version = TextOf(call.body, "Version", 1, 32);
  if (!version) return ErrorResponse(version.error());
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    if (tx.Catalog(version.value()).empty())
      return Fail(ErrorCode::InvalidArgument, "no catalogue version " + version.value());
    // Taken before the switch so the audit row names the version being replaced. Choosing the
    // version already on sale is not refused and is audited with the same name on both sides.
    std::string before = c.backend.CatalogVersionOnSale(tx);
    c.backend.PutCatalogOnSaleOnCommit(tx, version.value());
    Audit(tx, c, *call.caller, "catalog.on-sale", version.value(), reason.value(), {{"Version", before}},
          {{"Version", version.value()}});
    tx.Commit();
    return Reply({{"Live", version.value()}});
  });
}

}  // namespace chroma::server::console
