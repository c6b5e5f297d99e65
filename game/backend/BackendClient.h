#pragma once
// The game backend's client operations, on top of the transport: sign-in
// (custom id, Google auth code), account link, server-side scripts, catalogue
// purchase, leaderboards, display name, analytics. It keeps the session token
// of the last sign-in. Replies and errors arrive on the main thread.
//
// Real networks lose replies, so every call is made safe to send again the
// way the wire contract says (protocol::Repeat): a call that changes state
// carries a request id of its own, the same on every try, and the server
// answers a repeat with the reply it kept. A call that got no answer (a
// time-out, a connection error) or a 5xx is sent again after a pause,
// kMaxRetries times at most, then its failure goes to the caller; the Google
// calls, whose auth code is single-use, are not.
//
// Sessions expire. When a call is refused with SessionExpired, or is about to
// be sent past the lifetime its sign-in announced, the client signs in again
// through renewSession (the same identity; ServerManager provides it) and
// sends the call again, once; calls issued meanwhile wait for the new
// session. The caller sees only the final answer.
//
// A call over one of the server's rate limits (429 RateLimited) waits the
// time the server's Retry-After asks for, when short, and goes again (as
// many times as after a 5xx); else it fails with a message in the player's
// language.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/platform/Backend.h"
#include "protocol/Contract.h"
#include "protocol/Records.h"

namespace chroma {

struct BackendError {
  int code = 0;         // the backend's stable error code (protocol::ErrorCode)
  std::string error;    // its name
  // Its message text, or the transport's when there was no answer: English
  // written for developers, kept for the debug log. The player reads the
  // localised text of the code or the failure kind (BackendFailure.h).
  std::string message;
  int httpStatus = 0;   // 0: the request got no answer
  TransportFailure failure = TransportFailure::None;  // why, when there was no answer
  // A refused payout: the balances as the server holds them.
  std::optional<int> coin;
  std::optional<int> feverTicket;
};

class BackendClient {
 public:
  template <typename T>
  using Ok = std::function<void(const T&)>;
  using Fail = std::function<void(const BackendError&)>;

  static BackendClient& Get();

  // Pauses before the tries after the first, in seconds of real time.
  static constexpr int kMaxRetries = 3;
  static constexpr double kRetryPause[kMaxRetries] = {0.5, 1.0, 2.0};
  // A call refused over a rate limit (429) is sent again after the wait the
  // server asks for when that is at most this long; otherwise it fails, its
  // message the localised term below.
  static constexpr double kMaxRateLimitWait = 10.0;
  static constexpr const char* kRateLimitedTerm = "name_rate_limited";

  bool signedIn() const { return !token_.empty(); }
  const std::string& accountId() const { return accountId_; }
  void ForgetSession();

  // Signs in again with the identity of the last sign-in, through this
  // client, and calls done(true) once the new session is in place (false:
  // renewal failed, the waiting calls fail with their own error). Unset:
  // sessions are not renewed.
  std::function<void(std::function<void(bool)> done)> renewSession;

  void LoginWithCustomID(const std::string& customId, bool createAccount, const std::string& countryHint,
                         Ok<protocol::SignInResult> ok, Fail fail);
  void LoginWithGoogle(const std::string& serverAuthCode, bool createAccount, const std::string& countryHint,
                       Ok<protocol::SignInResult> ok, Fail fail);
  void LinkGoogle(const std::string& serverAuthCode, bool forceLink, std::function<void()> ok, Fail fail);
  // argumentJson: the argument object as JSON text, or nullopt for none.
  void ExecuteScript(protocol::ScriptId script, std::optional<std::string> argumentJson,
                     Ok<protocol::ScriptEnvelope> ok, Fail fail);
  void PurchaseItem(const std::string& itemId, uint32_t price, const std::string& currency,
                    Ok<std::vector<protocol::InventoryItem>> ok, Fail fail);
  void GetLeaderboard(const std::string& statistic, int startPosition, int maxResults,
                      Ok<std::vector<protocol::LeaderboardEntry>> ok, Fail fail);
  void GetLeaderboardAroundPlayer(const std::string& statistic, int maxResults,
                                  Ok<std::vector<protocol::LeaderboardEntry>> ok, Fail fail);
  void UpdateDisplayName(const std::string& displayName, Ok<std::string> ok, Fail fail);
  void SendAnalytics(const protocol::AnalyticsBatch& batch);
  // The player's own data: everything the backend holds about the signed-in
  // account as one document, and the account's deletion (the session ends
  // with it: the client forgets it on success).
  void ExportAccount(Ok<protocol::AccountExport> ok, Fail fail);
  // A kept run to watch: by run id or a player's best.
  void GetReplay(const protocol::ReplayRequest& which, Ok<protocol::ReplayResult> ok, Fail fail);
  // The house-ad network's report that the view of the placement played out.
  void HouseAdWatched(const std::string& adId, const std::string& placement, Ok<protocol::AdCompletion> ok,
                      Fail fail);
  void DeleteAccount(std::function<void()> ok, Fail fail);

 private:
  template <protocol::EndpointId E>
  using Request = typename protocol::EndpointRecords<E>::Request;
  template <protocol::EndpointId E>
  using Reply = typename protocol::EndpointRecords<E>::Reply;

  // Sends the endpoint's request record and reads its reply record; an
  // unreadable reply is a "BadReply" failure.
  template <protocol::EndpointId E>
  void Call(const Request<E>& request, Ok<Reply<E>> ok, Fail fail);
  void Post(protocol::EndpointId endpoint, std::string body, std::function<void(const std::string& body)> ok,
            Fail fail);
  void SignIn(protocol::EndpointId endpoint, std::string body, Ok<protocol::SignInResult> ok, Fail fail);

  // One call with its tries.
  struct PendingCall;
  void Send(std::shared_ptr<PendingCall> call);
  void OnAnswer(std::shared_ptr<PendingCall> call, BackendResponse response);
  // Runs next once a renewed session is in place (or renewal failed).
  void Renew(std::function<void(bool)> next);
  bool SessionDue() const;

  std::string token_;
  std::string accountId_;
  double sessionDue_ = 0;  // engine real time to renew at; 0: not known
  bool renewing_ = false;
  std::vector<std::function<void(bool)>> afterRenewal_;
  // Bumped by ForgetSession, so answers of calls from before it are dropped.
  int generation_ = 0;
};

}  // namespace chroma
