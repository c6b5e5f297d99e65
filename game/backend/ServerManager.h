#pragma once
// The game's only client of the game backend: sign-in and profile load, every
// server-side script call, the cosmetic purchase, the leaderboard and the
// display name. Calls follow one convention: the argument object is built in
// dicSave and captured when the call is issued; a reply carries the script's
// result and its log list (a non-empty list is a refusal where a call checks
// it); blocking calls show the server indicator until their reply or error.
// Replies and errors arrive on the main thread through the backend client.
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/backend/BackendClient.h"
#include "game/data/ItemData.h"
#include "game/framework/eDailyMissionType.h"
#include "game/framework/Singleton.h"
#include "protocol/Contract.h"
#include "protocol/Records.h"

namespace chroma {

class ServerManager : public MonoSingleton<ServerManager> {
 public:
  using ScriptValue = std::variant<int, bool, std::string, std::vector<std::string>>;

  // What a payout or a spend came to, for the screen that asked it (which
  // decides what to show: ServerManager opens no screen for these). By the
  // time it is heard the profile holds the server's balances: the record's,
  // or the ones a refusal or a failure carried.
  template <class T>
  struct Outcome {
    std::optional<T> record;  // the server's record: the call succeeded
    int code = 0;             // a failure's error code; 0 for a script's refusal or no answer
    std::string why;          // a failure, in the player's language
    // A failure: the balances as the server holds them (as far as it told;
    // the rest as the profile holds them from its last answer).
    std::optional<int> coin;
    std::optional<int> feverTicket;
    bool ok() const { return record.has_value(); }
  };
  template <class T>
  using Done = std::function<void(const Outcome<T>&)>;

  static constexpr const char* KEY_USERID = "userId";
  bool isCheckGoogleLink = false;
  std::map<std::string, ScriptValue> dicSave;
  eDailyMissionType dailyMissionType = eDailyMissionType::PlayCount;

  // Seconds the intro popup stays before sign-in starts (game time).
  float introSeconds = 4.0f;

  void Awake() override;
  void OnDestroy() override;

  // The profile is loaded and EventLoginSucess has been raised.
  bool isLoggedIn() const { return loggedIn_; }

  // Sign-in and profile load.
  void Login();
  void GoogleLogin();
  void GuestLogin();
  void OnLoginSuccess(const protocol::SignInResult& result);
  void ResultLogin(const protocol::ScriptEnvelope& result);
  void GoogleLinkLogin();
  void ResultGoogleLinkLogin();
  // A failed blocking call: the indicator closes and the alert says what
  // failed in the player's language (BackendFailure.h), with an "OK".
  void FailureCallback(const BackendError& error);
  // A sign-in that failed (the backend unreachable, or refusing): the alert
  // in the player's language, whose button tries the failed step again
  // ("Retry") when that can help, else only closes it ("OK"); nothing stored
  // on the device is touched.
  void SignInFailed(const BackendError& error, std::function<void()> retry);
  // Signs in again with the identity of this process's sign-in, for the
  // backend client when a session expires; the profile is not reloaded.
  void RenewSession(std::function<void(bool)> done);

  // Score, coins and fever.
  void SetScore(int score);
  // The ad variants name the rewarded ad's view (adView) the server saw.
  void SetRewardCoin(int coin, bool isAd, const std::string& adView = {}, Done<int> done = {});
  void SendStartFever();
  void SendCoinRevive();
  void SendPurchaseFeverTicket(Done<protocol::ResponsePurchaseFeverTicket> done = {});
  void SendCoinReward(const std::string& adView = {}, Done<protocol::ResponseCoinReward> done = {});
  void SendFeverReward(const std::string& adView = {}, Done<protocol::ResponseFeverReward> done = {});
  void OnSetRewardCoin(const protocol::ScriptEnvelope& result, bool isAd, const Done<int>& done = {});
  void ResultStartFever(const protocol::ScriptEnvelope& result);
  void ResultPurchaseFeverTicket(const protocol::ScriptEnvelope& result,
                                 const Done<protocol::ResponsePurchaseFeverTicket>& done = {});
  void ResultCoinReward(const protocol::ScriptEnvelope& result, const Done<protocol::ResponseCoinReward>& done = {});
  void ResultFeverReward(const protocol::ScriptEnvelope& result, const Done<protocol::ResponseFeverReward>& done = {});
  void FailCoinUpdate(const BackendError&, int) {}
  void FailFeverUpdate(const BackendError&) {}

  // Daily reward and missions.
  void SendDailyReward(bool isAd, const std::string& adView = {}, Done<protocol::ResponeDailyReward> done = {});
  void SendDailyMissionClear(eDailyMissionType type, const std::string& adView = {},
                             Done<protocol::ResponseDailyMissionClear> done = {});
  void SendDailyMissionReset();
  void ResultDailyReward(const protocol::ScriptEnvelope& result, const Done<protocol::ResponeDailyReward>& done = {});
  void ResultDailyMissionClear(const protocol::ScriptEnvelope& result,
                               const Done<protocol::ResponseDailyMissionClear>& done = {});

  // Cosmetic purchase.
  void SendItemPurchase(std::shared_ptr<ItemData> data, int coin, Done<std::vector<protocol::InventoryItem>> done = {});
  void OnResultItemPurchase(const std::vector<protocol::InventoryItem>& result, const std::shared_ptr<ItemData>& data,
                            const Done<std::vector<protocol::InventoryItem>>& done = {});

  // Rewarded ads' views (the ad front's hooks): a ticket for the placement
  // (done gets its id, or "" and the player's words for why not), and the
  // house network's report that the view played out.
  void StartAdView(protocol::AdPlacement placement,
                   std::function<void(const std::string& view, const std::string& why)> done);
  void CompleteAdView(const std::string& view, protocol::AdPlacement placement,
                      std::function<void(bool ok, const std::string& why)> done);

  // Leaderboard, country and display name.
  void GetLeaderBoard();
  void UserGetCoutryCode();
  void SendUpdateDisplay(const std::string& value);
  void ResultUpdateDisplay(const std::string& displayName);
  void ErrorUpdateDisplay(const BackendError& error);

  // The player's own data, both with the busy indicator and failures through
  // FailureCallback. The export hands the account's document (JSON text,
  // indented) to `done`; the screen keeps it. A deletion forgets the device's
  // guest id ("userId"), the link and sign-in state and the profile before
  // `done` runs, so the next sign-in makes a new guest account.
  void SendExportAccount(std::function<void(const std::string& document)> done);
  void SendDeleteAccount(std::function<void()> done);

  // The leaderboard and display-name screens hook in here: opening the
  // leaderboard with the held list, closing the name popup after a rename.
  std::function<void()> openLeaderBoard;
  std::function<void()> closeDisplayName;

  // The screens sign-in and the scripts' replies show belong to the layers
  // above; the content wires these once per process. Unset, nothing shows.
  // The intro popup opens before sign-in and closes when it starts.
  static inline std::function<void()> openIntro;
  static inline std::function<void()> closeIntro;
  // The alerts of the calls no screen asked for an answer to (sign-in, and
  // the blocking calls that report their failure here): the text in the
  // player's language, the button's action (may be empty) and its term.
  // The content wires it to the alert popup; unset, the text goes to the log.
  static inline std::function<void(const std::string& text, std::function<void()> onButton,
                                   const std::string& buttonTerm)>
      showAlert;
  // The run's result popup, once the new best score is confirmed.
  static inline std::function<void(int score, int preRank)> showResult;
  // The lobby's timed-reward timers, after a timed reward was claimed.
  static inline std::function<void()> restartLobbyTimers;

  // Runs the server checks (docs/api.md, "Runs the server checks"). The
  // server issues a ticket per run ("StartRun"): the run is played from its
  // seed, and its record goes with the run's "NewBestScore", "RewardCoin"
  // or "EndRun". One ticket is kept ready; the lobby's start takes its seed
  // (RunSeed). A finished run of a ticket is kept, in the preferences too,
  // until the server has its record and every claim on it (score, coins)
  // was answered: a run played offline is sent when the server answers
  // again. A run played without a ticket (none could be had) is not sent:
  // the server could not check it, so it pays nothing.
  struct FinishedRun {
    uint64_t seed = 0;
    std::vector<uint8_t> record;  // the byte form (docs/run-record.md)
    int score = 0;
    int coins = 0;
    // The views of the run's rewarded ads (its ad fever, its ad continue),
    // in the order the record took them.
    std::vector<std::string> ads = {};
  };
  // The run that ended last, from the run layer (the content wires it);
  // none before the first.
  static inline std::function<std::optional<FinishedRun>()> finishedRun;
  // Plays a fetched run back with the run's own screens at speed 1 or 4
  // (the content wires it); false when it cannot be played now.
  static inline std::function<bool(uint64_t seed, bool adFree, const std::vector<uint8_t>& record, int speed)>
      playReplay;
  static constexpr const char* KEY_PENDING_RUNS = "pending_runs";
  // The seed of the ready ticket, for the run about to start; none when no
  // ticket is ready (then one is asked for, and the run plays on a seed of
  // its own).
  std::optional<uint64_t> RunSeed();
  void SendStartRun();
  // Sends what the server still lacks of runs played earlier.
  void SendPendingRuns();
  // Fetches a kept run (by run id, or a player's best) and plays it back.
  void WatchReplay(const protocol::ReplayRequest& which, int speed);
  void OnEventGameResult();
  bool hasRunTicket() const { return readyTicket_.has_value(); }
  size_t pendingRuns() const { return runs_.size(); }

  // A script result read as a decimal 32-bit integer (its JSON text).
  static std::optional<int> ResultNumber(const protocol::ScriptEnvelope& result);

 private:
  Routine IntroSequence();
  Routine ProfileLoad(protocol::SignInResult result);
  void SendLogin();
  // Runs a script: with the argument object of dicSave, captured now, when
  // the script takes one; with the busy indicator from now until the reply
  // when asked (an error handler that alerts closes it itself).
  void Send(protocol::ScriptId script, bool indicator, std::function<void(const protocol::ScriptEnvelope&)> onReply,
            std::function<void(const BackendError&)> onError);
  std::string CaptureArgument() const;
  void OpenIndicator();
  void CloseIndicator();
  void Alert(const std::string& text, std::function<void()> onButton, std::string_view buttonTerm);
  // A payout or spend that failed or was refused: the server's balances
  // into the profile, then the caller hears why.
  template <class T>
  void Failed(const BackendError& e, const Done<T>& done);
  template <class T>
  void RefusedReply(const protocol::ScriptEnvelope& r, std::optional<int> coin, std::optional<int> feverTicket,
                    const Done<T>& done);
  struct KeptRun {
    protocol::RunTicket ticket;
    std::string record;  // base64
    int score = 0;
    int coins = 0;
    std::vector<std::string> ads;  // the views of its rewarded ads
    bool claimScore = false;  // a "NewBestScore" for it is owed
    bool claimCoins = false;  // a plain "RewardCoin" for it is owed
    bool recordSent = false;  // the server answered a call that carried it
    bool inFlight = false;
  };
  // The kept run of the run that ended last, taken in once it ended on the
  // ready ticket's seed; null for a run without a ticket.
  KeptRun* FinishedRunEntry();
  // Puts the run's keys into dicSave.
  void AddRun(const KeptRun& run);
  // After a call for the run: answered (the server has its record, and the
  // claim, if any, is settled), or failed without an answer, when what is
  // owed stays for later.
  void RunAnswered(const std::string& runId, bool answered, bool KeptRun::*claim);
  void SaveRuns();
  void LoadRuns();
  std::optional<protocol::RunTicket> readyTicket_;
  bool ticketAsked_ = false;
  std::vector<KeptRun> runs_;
  bool runsLoaded_ = false;
  std::string countryHint_;
  bool signedInWithGoogle_ = false;
  bool loggedIn_ = false;
  bool countryLookupDone_ = false;
};

}  // namespace chroma
