/*
 * Holds the signed-in player's state and turns server replies into it: balances, catalogue item
 * lists, worn items, reward cycle and mission progress. InitUserData takes the sign-in payload
 * first. SetLoginData then builds on its version, display name and reward table, starts the server
 * clock, and ends with the version check. ClearUserData empties the state before another account
 * signs in. Setters for worn items and balances raise game events, while loading mostly writes the
 * fields directly. Choices that live on the device go through the preferences.
 */
#include "game/data/DataManager.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "game/data/TimeManager.h"
#include "protocol/Contract.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/Links.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"
#include "game/platform/Preferences.h"

namespace chroma {

namespace {

// Used for two different things: in the title data it names the reward table shared by all
// players, in the player data this player's own progress through it.
constexpr const char* kDailyRewardKey = "DailyReward";
constexpr const char* kVersionKey = "Version";
constexpr const char* kRemoveTag = "Remove";
constexpr const char* kAdRemoveItem = "ad";
// Must stay a text that ParseColor3 accepts, and agree with the {0, 1, 2} it falls back to.
constexpr const char* kDefaultColor3 = "[0,1,2]";
// The shortest length of a fresh or restarted cycle. A longer reward table lengthens it.
constexpr size_t kRewardCycleDays = 6;
constexpr size_t kMissionKinds = 5;  // PlayCount .. DailyCheck

// Day and AD lists are read one entry per day of the reward table, so both
// are kept at least as long as the table (and as each other).
void PadRewardProgress(protocol::UserDailyRewardData& data, size_t tableDays) {
  // Taking the maximum means resize only ever grows a list, so no claim is cut off. With 6 days, 4
  // ad entries and a table of 7, both lists end up 7 long and the new entries are 0, meaning
  // unclaimed.
  const size_t n = std::max({data.Day.size(), data.AD.size(), tableDays});
  data.Day.resize(n, 0);
  data.AD.resize(n, 0);
}

// The earliest date stands in for the last claim, so a player without stored progress finds the
// first reward due at once.
protocol::UserDailyRewardData DefaultRewardProgress(size_t tableDays) {
  protocol::UserDailyRewardData data;
  data.Day.assign(kRewardCycleDays, 0);
  data.AD.assign(kRewardCycleDays, 0);
  data.Time = protocol::EarliestDateTime();
  PadRewardProgress(data, tableDays);
  return data;
}

std::vector<int32_t> ParseColor3(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value that is not an array, so it
  // ends in the same fallback as a wrong length.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  std::vector<int32_t> out;
  if (doc.is_array() && doc.size() == 3) {
    for (const auto& v : doc) {
      // Leaving the loop early keeps the list short of three, which selects the default below.
      // "[0,1,2.5]" stops after two entries and yields 0, 1, 2.
      if (!v.is_number_integer()) break;
      const auto n = v.get<int64_t>();
      // The range is checked in 64 bits, before the cast could change an oversized number into
      // another valid-looking index.
      if (n < 0 || n > std::numeric_limits<int32_t>::max()) break;
      out.push_back(static_cast<int32_t>(n));
    }
  }
  if (out.size() == 3) return out;
  Debug::LogWarning("DataManager: stored colour sets \"" + text + "\" are not three indexes; using " + kDefaultColor3);
  return {0, 1, 2};
}

}  // namespace

// Gives each hook a working default, so the class runs before anything is wired. The update alert
// captures this object, so the hook must not be called after it is gone.
DataManager::DataManager() {
  sendDailyMissionReset = [] { Debug::LogWarning("DataManager: no DailyMissionReset sender is wired"); };
  // The alert cannot be dismissed with escape, which leaves the update button as the way on. An
  // exception is logged here, so a missing popup does not break off the login that called the
  // hook.
  openUpdateAlert = [this] {
    try {
      AlertPopup* alert = AlertPopup::Instance();
      alert->isEscpaeClose = false;
      alert->OpenOneButton(Localization::Get().GetTranslation("name_version_update"), [this] { UpdateVersion(); });
    } catch (const std::exception& e) {
      Debug::LogError(std::string("DataManager: cannot open the update alert: ") + e.what());
    }
  };
  openDisplayNamePopup = [] { Debug::LogWarning("DataManager: no display-name popup is wired"); };
}

// ---- properties ---------------------------------------------------------

std::shared_ptr<BodyData> DataManager::currentBody() {
  // Falls back to the first item of the list without storing it or raising an event. The result is
  // still null while the list is empty.
  if (!_currentBody && !bodyItems.empty()) _currentBody = bodyItems.front();
  return _currentBody;
}

void DataManager::currentBody(std::shared_ptr<BodyData> value) {
  // Null takes the item off but leaves the stored index as it was. The event is raised in either
  // case, after the field and preference are up to date, so listeners read the new item.
  _currentBody = std::move(value);
  if (_currentBody) Prefs::SetInt(KEY_USER_BODY, _currentBody->index);
  GameEventManager::Instance()->OnEventItemChanged();
}

std::shared_ptr<FaceData> DataManager::currentFace() {
  if (!_currentFace && !faceItems.empty()) _currentFace = faceItems.front();
  return _currentFace;
}

void DataManager::currentFace(std::shared_ptr<FaceData> value) {
  _currentFace = std::move(value);
  if (_currentFace) Prefs::SetInt(KEY_USER_FACE, _currentFace->index);
  GameEventManager::Instance()->OnEventItemChanged();
}

std::shared_ptr<EffectData> DataManager::currentEffect() {
  if (!_currentEffect && !effectItems.empty()) _currentEffect = effectItems.front();
  return _currentEffect;
}

void DataManager::currentEffect(std::shared_ptr<EffectData> value) {
  _currentEffect = std::move(value);
  if (_currentEffect) Prefs::SetInt(KEY_USER_EFFECT, _currentEffect->index);
  GameEventManager::Instance()->OnEventItemChanged();
}

// Raises the update event even when the value is unchanged. InitUserData and ClearUserData write
// the field directly and so raise none.
void DataManager::coin(int32_t value) {
  _coin = value;
  GameEventManager::Instance()->OnEventCoinUpdate();
}

void DataManager::feverTicket(int32_t value) {
  _feverTicket = value;
  GameEventManager::Instance()->OnEventFeverTicketUpdate();
}

void DataManager::isJoystick(bool value) {
  _isJoystick = value;
  Prefs::SetBool(KEY_JOYSTICK, value);
}

void DataManager::isReview(bool value) {
  _isReview = value;
  Prefs::SetBool(KEY_REVIEW, value);
}

void DataManager::missionPlay(int32_t value) {
  _missionPlay = std::clamp(value, 0, MISSION_PLAY_MAX);
  Prefs::SetInt(KEY_MISSION_PLAY, value);
}

void DataManager::missionScore(int32_t value) {
  _missionScore = std::clamp(value, 0, MISSION_SCORE_MAX);
  Prefs::SetInt(KEY_MISSION_SCORE, value);
}

void DataManager::missionFever(int32_t value) {
  _missionFever = std::clamp(value, 0, MISSION_FEVER_MAX);
  Prefs::SetInt(KEY_MISSION_FEVER, value);
}

// The field and the preference both get the clamped value, so a negative count is stored as 0.
void DataManager::missionAd(int32_t value) {
  _missionAd = std::clamp(value, 0, MISSION_AD_MAX);
  Prefs::SetInt(KEY_MISSION_AD, _missionAd);
}

// ---- sign-in ------------------------------------------------------------

void DataManager::InitUserData(const std::string& id, const protocol::SignInPayload& data) {
  accountId = id;

  // Without a profile the name and country code stay as they were. After ClearUserData that means
  // empty, and an empty name makes CheckVersion ask for one.
  if (data.Profile) {
    displayName = data.Profile->DisplayName;
    if (data.Profile->Locations.empty()) {
      countryCode.clear();
      Debug::LogWarning("DataManager: the player profile has no location; no country code");
    } else {
      countryCode = data.Profile->Locations.front().CountryCode;
    }
  }

  if (auto it = data.TitleData.find(kDailyRewardKey); it != data.TitleData.end()) {
    auto table = protocol::Parse<std::vector<protocol::DailyRewardData>>(it->second);
    if (!table) {
      Debug::LogError("DataManager: title data \"DailyReward\" is unreadable (" + table.error() +
                      "); no daily rewards");
    } else {
      // Entries are keyed by their day number, and Add refuses a key it already holds. Running
      // this twice without ClearUserData would therefore report the days as duplicates and keep
      // the old entries.
      for (const auto& day : table.value())
        if (!dailyRewardDic.Add(day.Day, day))
          Debug::LogWarning("DataManager: day " + std::to_string(day.Day) +
                            " is listed twice in the daily reward table; the first entry is kept");
    }
  }

  // Has to follow the reward table, whose size sets the length of the lists. These defaults stay
  // in force when the stored progress is absent or unreadable.
  userDailyRewardData = DefaultRewardProgress(dailyRewardDic.size());
  if (auto it = data.PlayerData.find(kDailyRewardKey); it != data.PlayerData.end()) {
    auto progress = protocol::Parse<protocol::UserDailyRewardData>(it->second.Value);
    if (progress) {
      userDailyRewardData = progress.value();
      // Stored progress may be older than the current table, so it is lengthened to cover days
      // added since.
      PadRewardProgress(userDailyRewardData, dailyRewardDic.size());
    } else {
      Debug::LogError("DataManager: player data \"DailyReward\" is unreadable (" + progress.error() +
                      "); starting from a fresh reward cycle");
    }
  }

  // Without a required version the app's own is used, so CheckVersion compares equal values and
  // asks for no update.
  if (auto it = data.TitleData.find(kVersionKey); it != data.TitleData.end())
    version = it->second;
  else
    version = OS::Get().AppVersion();

  // A payload without this currency counts as a balance of 0.
  auto co = data.VirtualCurrency.find(std::string(protocol::kCoinCurrency));
  _coin = co != data.VirtualCurrency.end() ? co->second : 0;
}

// Writes the fields directly, because the setters would raise events and store values while the
// state is half cleared. SetLoginData appends to the item lists, so skipping this between accounts
// would leave the old items in them.
void DataManager::ClearUserData() {
  accountId.clear();
  displayName.clear();
  countryCode.clear();
  version.clear();
  rank = -1;
  score = 0;
  userInventory.clear();
  isAdRemove = false;
  coinRewardTime = {};
  feverRewardTime = {};
  _currentBody = nullptr;
  _currentFace = nullptr;
  _currentEffect = nullptr;
  userDailyRewardData = {};
  _coin = 0;
  _feverTicket = 0;
  color3.clear();
  dailyMission.reset();
  _missionPlay = 0;
  _missionScore = 0;
  _missionFever = 0;
  _missionAd = 0;
  dailyRewardDic.clear();
  leaderBoardList.clear();
  isleaderBoard = false;
  bodyItems.clear();
  faceItems.clear();
  effectItems.clear();
  colorItems.clear();
  // Worn items and the colour set are stored per device, not per account, so the next player would
  // otherwise inherit them. The joystick and review choices are left in place.
  for (const std::string* key : {&KEY_USER_BODY, &KEY_USER_FACE, &KEY_USER_EFFECT, &KEY_3COLOR, &KEY_MISSION_PLAY,
                                 &KEY_MISSION_SCORE, &KEY_MISSION_FEVER})
    Prefs::DeleteKey(*key);
}

// Appends one catalogue entry as an item of type T. An entry that cannot be used is logged and
// skipped, so one bad item does not stop the rest from loading.
template <typename T>
void DataManager::BuildItem(const std::shared_ptr<const protocol::CatalogItem>& entry,
                            std::vector<std::shared_ptr<T>>& list) {
  const auto index = ItemData::ParseIndex(entry->ItemId);
  if (!index) {
    Debug::LogError("DataManager: catalogue entry \"" + entry->ItemId + "\" (" + entry->ItemClass +
                    ") has no usable item number; skipped");
    return;
  }
  // A colour item's number is a position in the colour table. ColorManager answers an index beyond
  // the table with its first entry, so an unchecked item would appear in the wrong colours.
  if constexpr (std::is_same_v<T, ColorData>) {
    if (!ColorData::HasColorSetting(*index)) {
      Debug::LogError("DataManager: colour set \"" + entry->ItemId + "\" names colour setting " +
                      std::to_string(*index) + ", which the colour table lacks; skipped");
      return;
    }
  }
  list.push_back(std::make_shared<T>(entry));
}

bool DataManager::InventoryHolds(const std::string& itemId) const {
  return std::any_of(userInventory.begin(), userInventory.end(),
                     [&](const protocol::InventoryItem& e) { return e.ItemId == itemId; });
}

// Three-way order, negative when a comes first: the cheaper item, then the lower index. Item 7 at
// 100 coins precedes item 1 at 200, and at equal prices item 1 precedes item 7.
int DataManager::Sort(const ItemData& a, const ItemData& b) {
  if (a.coin() != b.coin()) return a.coin() < b.coin() ? -1 : 1;
  if (a.index != b.index) return a.index < b.index ? -1 : 1;
  return 0;
}

// Empty before the rules have arrived and for a kind outside the reward list, so callers must
// handle having no reward to show.
std::optional<int32_t> DataManager::MissionReward(int kind) const {
  if (!rules || kind < 0 || static_cast<size_t>(kind) >= rules->MissionRewards.size()) return std::nullopt;
  return rules->MissionRewards[static_cast<size_t>(kind)];
}

// Call after InitUserData, since the reward cycle and version checks below read what it stored.
// The order inside matters too: lists and inventory before worn items, and the clock before any
// day comparison.
void DataManager::SetLoginData(const protocol::LoginData& data) {
  // The leaderboard as sent, and the catalogue built into the four item
  // lists (removed entries skipped), each in price-then-index order.
  leaderBoardList = data.Leaderboard;
  for (const auto& item : data.Catalog) {
    // Only the first tag is looked at, so a removal tag further down the list does not hide the
    // item.
    if (!item.Tags.empty() && item.Tags.front() == kRemoveTag) continue;
    // The item shares ownership of this copy, so it does not depend on the reply staying alive.
    auto entry = std::make_shared<const protocol::CatalogItem>(item);
    if (item.ItemClass == "Body")
      BuildItem(entry, bodyItems);
    else if (item.ItemClass == "Face")
      BuildItem(entry, faceItems);
    else if (item.ItemClass == "Effect")
      BuildItem(entry, effectItems);
    else if (item.ItemClass == "Color")
      BuildItem(entry, colorItems);
  }
  // Sorting needs a strict "comes before", so a result of 0 counts as false. Entries equal in
  // price and index then keep their catalogue order.
  auto byOrder = [](const auto& a, const auto& b) { return Sort(*a, *b) < 0; };
  std::stable_sort(bodyItems.begin(), bodyItems.end(), byOrder);
  std::stable_sort(faceItems.begin(), faceItems.end(), byOrder);
  std::stable_sort(effectItems.begin(), effectItems.end(), byOrder);
  std::stable_sort(colorItems.begin(), colorItems.end(), byOrder);

  // The inventory, and the ad-free entitlement it may hold (never taken back).
  userInventory = data.Inventory;
  if (InventoryHolds(kAdRemoveItem)) isAdRemove = true;

  // The worn body, face and effect, checked against the inventory.
  LoadWornItems();

  // The device's own choices, then the balances and reward times the server keeps.
  _isJoystick = Prefs::GetBool(KEY_JOYSTICK, false);
  _isReview = Prefs::GetBool(KEY_REVIEW, false);
  score = data.Score;
  rank = data.Rank;
  rules = data.Rules;
  coinRewardTime = data.CoinTime;
  feverRewardTime = data.FeverTime;
  _feverTicket = data.FeverTicket;
  color3 = ParseColor3(Prefs::GetString(KEY_3COLOR, kDefaultColor3));

  // The server clock starts from the reply's time.
  TimeManager::Instance()->Init(data.Time);

  // Today's missions: the stored progress when the mission day is still the
  // same, else a new mission day.
  dailyMission = data.DailyMission;
  // The comparison uses the server clock started just above. A reply without mission data also
  // goes to the new-day branch.
  if (dailyMission && TimeManager::WholeDays(dailyMission->Time, TimeManager::Instance()->currentTime()) < 1) {
    _missionPlay = Prefs::GetInt(KEY_MISSION_PLAY, 0);
    _missionScore = Prefs::GetInt(KEY_MISSION_SCORE, 0);
    _missionFever = Prefs::GetInt(KEY_MISSION_FEVER, 0);
    _missionAd = std::clamp(Prefs::GetInt(KEY_MISSION_AD, 0), 0, MISSION_AD_MAX);
  } else {
    StartMissionDay();
  }

  // A finished reward cycle starts again at day 0 (in memory only).
  if (CheckDailyReward() &&
      std::find(userDailyRewardData.Day.begin(), userDailyRewardData.Day.end(), 0) == userDailyRewardData.Day.end()) {
    // The new cycle covers the longer of the two: 6 zeros for a table of 4 days, 8 for a table of
    // 8. The reward time is untouched, so a reward is still due and CheckDailyDay answers 0.
    const size_t days = std::max(kRewardCycleDays, dailyRewardDic.size());
    userDailyRewardData.Day.assign(days, 0);
    userDailyRewardData.AD.assign(days, 0);
  }

  // A forced update, else a name for a player without one.
  CheckVersion();
}

// Needs the sorted lists and the inventory, because the fallback is the front of each list, its
// cheapest item.
void DataManager::LoadWornItems() {
  auto wear = [this](auto& list, auto& field, const std::string& key, auto setter) {
    const int32_t stored = Prefs::GetInt(key, 0);
    // Drops any item worn before, so a stored index that matches nothing is seen as missing.
    field = nullptr;
    for (const auto& item : list)
      if (item->index == stored) {
        field = item;
        break;
      }
    // An item that is missing or not owned is replaced through the setter, which also corrects the
    // preference and raises the event. A valid item was put in the field directly, with neither.
    // With an empty list there is no fallback.
    if ((!field || !InventoryHolds(field->itemId())) && !list.empty()) (this->*setter)(list.front());
  };
  using BodySetter = void (DataManager::*)(std::shared_ptr<BodyData>);
  using FaceSetter = void (DataManager::*)(std::shared_ptr<FaceData>);
  using EffectSetter = void (DataManager::*)(std::shared_ptr<EffectData>);
  // Getter and setter share one name, so the cast to the setter's type selects the overload.
  wear(bodyItems, _currentBody, KEY_USER_BODY, static_cast<BodySetter>(&DataManager::currentBody));
  wear(faceItems, _currentFace, KEY_USER_FACE, static_cast<FaceSetter>(&DataManager::currentFace));
  wear(effectItems, _currentEffect, KEY_USER_EFFECT, static_cast<EffectSetter>(&DataManager::currentEffect));
}

// Resets the local state straight after sending the request, without waiting for a result.
void DataManager::StartMissionDay() {
  if (sendDailyMissionReset) sendDailyMissionReset();
  if (!dailyMission) dailyMission.emplace();
  // Marks the new mission day, which a later login compares with the clock to decide whether
  // progress still counts.
  dailyMission->Time = TimeManager::Instance()->currentTime();
  dailyMission->MissionClear.assign(kMissionKinds, 0);
  dailyMission->MissionAll = false;
  // Going through the setters also stores the zeros, so another login on the same day does not
  // read yesterday's counts.
  missionPlay(0);
  missionScore(0);
  missionFever(0);
  missionAd(0);
}

// Drops the dots and reads the digits as one number, so "1.2.3" gives 123. Any other character, or
// a text without digits, gives no number.
std::optional<int64_t> DataManager::VersionNumber(const std::string& text) {
  int64_t value = 0;
  int digits = 0;
  for (char ch : text) {
    if (ch == '.') continue;
    if (ch < '0' || ch > '9') return std::nullopt;
    // Eighteen digits always fit in 64 signed bits, so the multiplication below cannot overflow.
    if (++digits > 18) return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

void DataManager::CheckVersion() {
  const std::string appVersion = OS::Get().AppVersion();
  const auto required = VersionNumber(version);
  const auto running = VersionNumber(appVersion);
  // An unreadable version on either side does not lock the player out: it is logged and the name
  // check still runs.
  if (!required || !running) {
    Debug::LogWarning("DataManager: cannot compare versions \"" + version + "\" and \"" + appVersion +
                      "\"; no update is asked for");
  } else if (*running < *required) {
    // Returning here keeps the name popup from opening on top of the update alert.
    if (openUpdateAlert) openUpdateAlert();
    return;
  }
  if (displayName.empty() && openDisplayNamePopup) openDisplayNamePopup();
}

void DataManager::SetRankData(const protocol::RankData& data) {
  leaderBoardList = data.leaderboard;
  score = data.score;
  rank = data.rank;
}

// Writes the form ParseColor3 reads: 3, 0 and 5 become "[3,0,5]". An empty set is stored as "[]",
// which the next login replaces with the default.
void DataManager::SaveJoystickColor() {
  std::string text = "[";
  for (size_t i = 0; i < color3.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(color3[i]);
  }
  text += ']';
  Prefs::SetString(KEY_3COLOR, text);
}

// The app quits only once the store link has opened. If it fails, the alert returns, and its
// button leads back here, so the player can try again.
void DataManager::UpdateVersion() {
  Links::Open(GameSettings::Get().storeUrl, [this](bool opened) {
    if (opened)
      OS::Get().Quit();
    else if (openUpdateAlert)
      openUpdateAlert();
  });
}

// ---- day checks ---------------------------------------------------------

bool DataManager::CheckDailyReward() const {
  // Compares against the server clock, so TimeManager must have been initialised first.
  return TimeManager::WholeDays(userDailyRewardData.Time, TimeManager::Instance()->currentTime()) > 0;
}

namespace {

// Searches from the end, so it finds the latest claim: {1,1,0,0,0,0} gives 1. The signed counter
// lets the loop run below 0 and end, and -1 means nothing is claimed.
int LastClaimedDay(const std::vector<int32_t>& days) {
  for (int i = static_cast<int>(days.size()) - 1; i >= 0; --i)
    if (days[static_cast<size_t>(i)] == 1) return i;
  return -1;
}

}  // namespace

// The ad bonus belongs to the day claimed last and lapses as soon as the next daily reward is due.
// With Day {1,1,0} and AD {1,0,0}, day 1 is the last claim and its bonus is still open.
bool DataManager::CheckDailyRewardAD() const {
  if (CheckDailyReward()) return false;
  const int i = LastClaimedDay(userDailyRewardData.Day);
  // No day claimed yet (or a bonus list shorter than the claims): no bonus due.
  if (i < 0 || static_cast<size_t>(i) >= userDailyRewardData.AD.size()) return false;
  return userDailyRewardData.AD[static_cast<size_t>(i)] == 0;
}

// Index of the day to present. With {1,1,0,0,0,0} it is 2, the first unclaimed day, while a reward
// is due, and 1, the day just claimed, otherwise. A full or empty list gives 0 when a reward is
// due, and so does a list without claims when none is.
int32_t DataManager::CheckDailyDay() const {
  const auto& days = userDailyRewardData.Day;
  if (CheckDailyReward()) {
    auto it = std::find(days.begin(), days.end(), 0);
    return it == days.end() ? 0 : static_cast<int32_t>(it - days.begin());
  }
  return std::max(0, LastClaimedDay(days));
}

}  // namespace chroma
