#include "game/backend/BackendClient.h"

#include <nlohmann/json.hpp>

#include "game/platform/Backend.h"
#include "game/platform/Log.h"

namespace chroma {

using nlohmann::json;

namespace {
BackendError ErrorOf(const BackendResponse& r) {
  BackendError e;
  e.httpStatus = r.status;
  if (r.status == 0) {
    e.error = "Unreachable";
    e.message = r.transportError.empty() ? "The game server could not be reached." : r.transportError;
    return e;
  }
  auto reply = protocol::Parse<protocol::ErrorReply>(r.body);
  if (reply) {
    e.code = reply->code;
    e.error = reply->error;
    e.message = reply->message;
  } else {
    e.error = "BadReply";
    e.message = "The game server answered with status " + std::to_string(r.status) + ".";
  }
  return e;
}

template <typename T>
void Deliver(const std::string& body, const BackendClient::Ok<T>& ok, const BackendClient::Fail& fail) {
  auto parsed = protocol::Parse<T>(body);
  if (!parsed) {
    if (fail) fail(BackendError{0, "BadReply", "The game server's reply could not be read: " + parsed.error(), 200});
    return;
  }
  if (ok) ok(parsed.value());
}
}  // namespace

BackendClient& BackendClient::Get() {
  static BackendClient client;
  return client;
}

void BackendClient::ForgetSession() {
  token_.clear();
  accountId_.clear();
}

void BackendClient::Post(const std::string& path, std::string body, std::function<void(const std::string&)> ok,
                         Fail fail) {
  IBackendTransport* transport = Backend::Get();
  if (!transport) {
    Debug::LogError("No game backend is configured");
    if (fail) fail(BackendError{0, "NoBackend", "No game server is configured.", 0});
    return;
  }
  BackendRequest request;
  request.method = "POST";
  request.path = path;
  request.body = std::move(body);
  request.token = token_;
  transport->Send(std::move(request), [ok = std::move(ok), fail = std::move(fail)](BackendResponse r) {
    if (r.status >= 200 && r.status < 300) {
      if (ok) ok(r.body);
    } else if (fail) {
      fail(ErrorOf(r));
    }
  });
}

void BackendClient::SignIn(const std::string& path, std::string body, Ok<protocol::SignInResult> ok, Fail fail) {
  Post(
      path, std::move(body),
      [this, ok = std::move(ok), fail](const std::string& reply) {
        auto parsed = protocol::Parse<protocol::SignInResult>(reply);
        if (!parsed) {
          if (fail) fail(BackendError{0, "BadReply", "The sign-in reply could not be read: " + parsed.error(), 200});
          return;
        }
        token_ = parsed->SessionToken;
        accountId_ = parsed->AccountId;
        if (ok) ok(parsed.value());
      },
      fail);
}

void BackendClient::LoginWithCustomID(const std::string& customId, bool createAccount, const std::string& countryHint,
                                      Ok<protocol::SignInResult> ok, Fail fail) {
  protocol::CustomIdSignInRequest req;
  req.CustomId = customId;
  req.CreateAccount = createAccount;
  if (!countryHint.empty()) req.CountryCode = countryHint;
  SignIn("/v1/auth/custom-id", protocol::ToJson(req), std::move(ok), std::move(fail));
}

void BackendClient::LoginWithGoogle(const std::string& serverAuthCode, bool createAccount,
                                    const std::string& countryHint, Ok<protocol::SignInResult> ok, Fail fail) {
  protocol::GoogleSignInRequest req;
  req.ServerAuthCode = serverAuthCode;
  req.CreateAccount = createAccount;
  if (!countryHint.empty()) req.CountryCode = countryHint;
  SignIn("/v1/auth/google", protocol::ToJson(req), std::move(ok), std::move(fail));
}

void BackendClient::LinkGoogle(const std::string& serverAuthCode, bool forceLink, std::function<void()> ok, Fail fail) {
  protocol::LinkGoogleRequest req;
  req.ServerAuthCode = serverAuthCode;
  req.ForceLink = forceLink;
  Post(
      "/v1/account/link-google", protocol::ToJson(req),
      [ok = std::move(ok)](const std::string&) {
        if (ok) ok();
      },
      std::move(fail));
}

void BackendClient::ExecuteScript(const std::string& functionName, std::optional<std::string> argumentJson,
                                  Ok<protocol::ScriptEnvelope> ok, Fail fail) {
  json body;
  body["FunctionName"] = functionName;
  body["FunctionParameter"] = argumentJson ? json::parse(*argumentJson, nullptr, false) : json(nullptr);
  if (body["FunctionParameter"].is_discarded()) body["FunctionParameter"] = nullptr;
  Post(
      "/v1/scripts/run", body.dump(),
      [ok = std::move(ok), fail](const std::string& reply) { Deliver<protocol::ScriptEnvelope>(reply, ok, fail); },
      fail);
}

void BackendClient::PurchaseItem(const std::string& itemId, uint32_t price, const std::string& currency,
                                 Ok<std::vector<protocol::InventoryItem>> ok, Fail fail) {
  protocol::PurchaseItemRequest req;
  req.ItemId = itemId;
  req.Price = price;
  req.VirtualCurrency = currency;
  Post(
      "/v1/catalog/purchase", protocol::ToJson(req),
      [ok = std::move(ok), fail](const std::string& reply) {
        Deliver<protocol::PurchaseItemResult>(
            reply, [&ok](const protocol::PurchaseItemResult& r) { if (ok) ok(r.Items); }, fail);
      },
      fail);
}

void BackendClient::GetLeaderboard(const std::string& statistic, int startPosition, int maxResults,
                                   Ok<std::vector<protocol::LeaderboardEntry>> ok, Fail fail) {
  protocol::LeaderboardRequest req;
  req.StatisticName = statistic;
  req.StartPosition = startPosition;
  req.MaxResultsCount = maxResults;
  Post(
      "/v1/leaderboard", protocol::ToJson(req),
      [ok = std::move(ok), fail](const std::string& reply) {
        Deliver<protocol::LeaderboardResult>(
            reply, [&ok](const protocol::LeaderboardResult& r) { if (ok) ok(r.Leaderboard); }, fail);
      },
      fail);
}

void BackendClient::GetLeaderboardAroundPlayer(const std::string& statistic, int maxResults,
                                               Ok<std::vector<protocol::LeaderboardEntry>> ok, Fail fail) {
  protocol::LeaderboardAroundRequest req;
  req.StatisticName = statistic;
  req.MaxResultsCount = maxResults;
  Post(
      "/v1/leaderboard/around-player", protocol::ToJson(req),
      [ok = std::move(ok), fail](const std::string& reply) {
        Deliver<protocol::LeaderboardResult>(
            reply, [&ok](const protocol::LeaderboardResult& r) { if (ok) ok(r.Leaderboard); }, fail);
      },
      fail);
}

void BackendClient::UpdateDisplayName(const std::string& displayName, Ok<std::string> ok, Fail fail) {
  protocol::UpdateDisplayNameRequest req;
  req.DisplayName = displayName;
  Post(
      "/v1/account/display-name", protocol::ToJson(req),
      [ok = std::move(ok), fail](const std::string& reply) {
        Deliver<protocol::UpdateDisplayNameResult>(
            reply, [&ok](const protocol::UpdateDisplayNameResult& r) { if (ok) ok(r.DisplayName); }, fail);
      },
      fail);
}

void BackendClient::SendAnalytics(const protocol::AnalyticsBatch& batch) {
  if (!signedIn() || batch.Events.empty()) return;
  Post("/v1/analytics/events", protocol::ToJson(batch), {}, {});
}

}  // namespace chroma
