#pragma once
// The player profile: the one in-memory copy of what the game knows about the
// signed-in player. Filled at sign-in (InitUserData with the sign-in payload,
// then SetLoginData with the "Login" script's record); afterwards backend
// results write the values they return and the property setters announce the
// changes screens must notice on the event hub.
//
// Balances, the best score, today's mission counters and the ad-free
// entitlement are held masked in memory (ObscuredInt / ObscuredBool). Local
// choices persist in the preferences under the KEY_* names below and "bgm" /
// "effect" (SoundManager).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/ItemData.h"
#include "game/data/OrderedDictionary.h"
#include "game/framework/Singleton.h"
#include "game/platform/Obscured.h"
#include "protocol/DateTime.h"
#include "protocol/Records.h"

namespace chroma {

class DataManager : public Singleton<DataManager> {
 public:
  const std::string CatalogVersion = "1.00";
  std::string version;
  const std::string KEY_USER_BODY = "user_body";
  const std::string KEY_USER_FACE = "user_face";
  const std::string KEY_USER_EFFECT = "user_effect";
  const std::string KEY_JOYSTICK = "user_joystick";
  const std::string KEY_REVIEW = "user_review";
  const std::string KEY_3COLOR = "user_3Color";
  std::string accountId;
  std::string displayName;
  std::string countryCode;
  int32_t rank = -1;
  ObscuredInt score;
  std::vector<protocol::InventoryItem> userInventory;
  ObscuredBool isAdRemove{false};
  protocol::DateTime coinRewardTime{};
  protocol::DateTime feverRewardTime{};

 private:
  std::shared_ptr<BodyData> _currentBody;
  std::shared_ptr<FaceData> _currentFace;
  std::shared_ptr<EffectData> _currentEffect;

 public:
  protocol::UserDailyRewardData userDailyRewardData;

 private:
  ObscuredInt _coin;
  ObscuredInt _feverTicket;
  bool _isJoystick = false;
  bool _isReview = false;

 public:
  std::vector<int32_t> color3;
  const std::string KEY_MISSION_PLAY = "mission_play";
  const std::string KEY_MISSION_SCORE = "mission_score";
  const std::string KEY_MISSION_FEVER = "mission_fever";
  const std::string KEY_MISSION_AD = "mission_ad";
  std::optional<protocol::DailyMission> dailyMission;
  // The server's prices and reward amounts, from "Login"; empty until it
  // answers (or from a server that sends none), and then nothing that needs
  // one is offered.
  std::optional<protocol::GameRules> rules;
  // The reward of a daily mission kind (PlayCount .. All), when known.
  std::optional<int32_t> MissionReward(int kind) const;

 private:
  ObscuredInt _missionPlay;
  ObscuredInt _missionScore;
  ObscuredInt _missionFever;
  ObscuredInt _missionAd;

 public:
  OrderedDictionary<int32_t, protocol::DailyRewardData> dailyRewardDic;
  std::vector<protocol::LeaderboardEntry> leaderBoardList;
  bool isleaderBoard = false;
  std::vector<std::shared_ptr<BodyData>> bodyItems;
  std::vector<std::shared_ptr<FaceData>> faceItems;
  std::vector<std::shared_ptr<EffectData>> effectItems;
  std::vector<std::shared_ptr<ColorData>> colorItems;

  // Upper bounds of today's mission counters (the mission targets).
  static constexpr int32_t MISSION_PLAY_MAX = 3;
  static constexpr int32_t MISSION_SCORE_MAX = 500;
  static constexpr int32_t MISSION_FEVER_MAX = 1;
  static constexpr int32_t MISSION_AD_MAX = 1;

  // Properties. Reading a worn item while none is set wears the first item of
  // its list (no event); writing stores, persists the index and raises
  // EventItemChanged.
  std::shared_ptr<BodyData> currentBody();
  void currentBody(std::shared_ptr<BodyData> value);
  std::shared_ptr<FaceData> currentFace();
  void currentFace(std::shared_ptr<FaceData> value);
  std::shared_ptr<EffectData> currentEffect();
  void currentEffect(std::shared_ptr<EffectData> value);

  int32_t coin() const { return _coin; }
  void coin(int32_t value);  // raises EventCoinUpdate
  int32_t feverTicket() const { return _feverTicket; }
  void feverTicket(int32_t value);  // raises EventFeverTicketUpdate
  bool isJoystick() const { return _isJoystick; }
  void isJoystick(bool value);
  bool isReview() const { return _isReview; }
  void isReview(bool value);

  // Stored clamped to their bounds; the preference keeps the value as passed.
  int32_t missionPlay() const { return _missionPlay; }
  void missionPlay(int32_t value);
  int32_t missionScore() const { return _missionScore; }
  void missionScore(int32_t value);
  int32_t missionFever() const { return _missionFever; }
  void missionFever(int32_t value);
  // Rewarded ads watched to their reward today, wherever they were watched
  // (the ad mission's progress).
  int32_t missionAd() const { return _missionAd; }
  void missionAd(int32_t value);

  // Sign-in, in this order, once per process.
  void InitUserData(const std::string& id, const protocol::SignInPayload& data);
  void SetLoginData(const protocol::LoginData& data);
  void SetRankData(const protocol::RankData& data);
  // Forgets the signed-in player, after the account was deleted: every value
  // of the account (ids, name, balances, inventory, score, rewards, missions,
  // the built item lists) and the preferences that belong to it (worn items,
  // colour set, mission counters). The device's own choices (control side,
  // review, volumes) and the hooks stay. A sign-in fills it again.
  void ClearUserData();

  void SaveJoystickColor();
  // Order of the item lists: by price, then by number.
  // Negative when a comes first, 0 when equal, positive when b comes first.
  static int Sort(const ItemData& a, const ItemData& b);
  // The update alert's action: open the store page, then quit. A store page
  // that cannot be opened quits nothing: the toast names its address and
  // the update alert opens again.
  void UpdateVersion();

  bool CheckDailyReward() const;
  bool CheckDailyRewardAD() const;
  int32_t CheckDailyDay() const;

  // Dotted version text as a number ("1.1.0" -> 110); none when it holds
  // anything but digits and dots, or no digit at all.
  static std::optional<int64_t> VersionNumber(const std::string& text);

  // Sign-in steps that reach other parts of the game; tests may replace them.
  //   sendDailyMissionReset: the "DailyMissionReset" request (nothing waits
  //     for its answer); ServerManager installs it when it is created.
  //   openUpdateAlert: by default the one-button AlertPopup with
  //     "name_version_update" that the back key cannot close, whose button
  //     runs UpdateVersion.
  //   openDisplayNamePopup: the display-name popup, set by the screens; until
  //     then a log line.
  std::function<void()> sendDailyMissionReset;
  std::function<void()> openUpdateAlert;
  std::function<void()> openDisplayNamePopup;

 private:
  friend class Singleton<DataManager>;
  DataManager();
  template <typename T>
  void BuildItem(const std::shared_ptr<const protocol::CatalogItem>& entry, std::vector<std::shared_ptr<T>>& list);
  bool InventoryHolds(const std::string& itemId) const;
  void LoadWornItems();
  void StartMissionDay();
  void CheckVersion();
};

}  // namespace chroma
