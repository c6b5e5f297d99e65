#pragma once
// The game backend's client operations, on top of the transport: sign-in
// (custom id, Google auth code), account link, server-side scripts, catalogue
// purchase, leaderboards, display name, analytics. It keeps the session token
// of the last sign-in. Replies and errors arrive on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Contract.h"
#include "protocol/Records.h"

namespace chroma {

struct BackendError {
  int code = 0;         // the backend's stable error code (protocol::ErrorCode)
  std::string error;    // its name
  std::string message;  // its message text, shown to the player as it stands
  int httpStatus = 0;   // 0: the request got no answer
};

class BackendClient {
 public:
  template <typename T>
  using Ok = std::function<void(const T&)>;
  using Fail = std::function<void(const BackendError&)>;

  static BackendClient& Get();

  bool signedIn() const { return !token_.empty(); }
  const std::string& accountId() const { return accountId_; }
  void ForgetSession();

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
  std::string token_;
  std::string accountId_;
};

}  // namespace chroma
