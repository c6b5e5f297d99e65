#include "game/backend/BackendClient.h"

#include <nlohmann/json.hpp>

#include "game/platform/Backend.h"
#include "game/platform/Log.h"

namespace chroma {

using nlohmann::json;
using protocol::EndpointId;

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
}  // namespace

BackendClient& BackendClient::Get() {
  static BackendClient client;
  return client;
}

void BackendClient::ForgetSession() {
  token_.clear();
  accountId_.clear();
}

void BackendClient::Post(EndpointId endpoint, std::string body, std::function<void(const std::string&)> ok,
                         Fail fail) {
  IBackendTransport* transport = Backend::Get();
  if (!transport) {
    Debug::LogError("No game backend is configured");
    if (fail) fail(BackendError{0, "NoBackend", "No game server is configured.", 0});
    return;
  }
  const protocol::Endpoint& route = protocol::EndpointOf(endpoint);
  BackendRequest request;
  request.method = std::string(route.method);
  request.path = std::string(route.path);
  request.body = std::move(body);
  if (route.needsSession) request.token = token_;
  transport->Send(std::move(request), [ok = std::move(ok), fail = std::move(fail)](BackendResponse r) {
    if (r.status >= 200 && r.status < 300) {
      if (ok) ok(r.body);
    } else if (fail) {
      fail(ErrorOf(r));
    }
  });
}

template <EndpointId E>
void BackendClient::Call(const Request<E>& request, Ok<Reply<E>> ok, Fail fail) {
  Post(
      E, protocol::ToJson(request),
      [ok = std::move(ok), fail](const std::string& body) {
        auto parsed = protocol::Parse<Reply<E>>(body);
        if (!parsed) {
          if (fail) fail(BackendError{0, "BadReply", "The game server's reply could not be read: " + parsed.error(), 200});
          return;
        }
        if (ok) ok(parsed.value());
      },
      fail);
}

void BackendClient::SignIn(EndpointId endpoint, std::string body, Ok<protocol::SignInResult> ok, Fail fail) {
  Post(
      endpoint, std::move(body),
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
  SignIn(EndpointId::SignInWithCustomId, protocol::ToJson(req), std::move(ok), std::move(fail));
}

void BackendClient::LoginWithGoogle(const std::string& serverAuthCode, bool createAccount,
                                    const std::string& countryHint, Ok<protocol::SignInResult> ok, Fail fail) {
  protocol::GoogleSignInRequest req;
  req.ServerAuthCode = serverAuthCode;
  req.CreateAccount = createAccount;
  if (!countryHint.empty()) req.CountryCode = countryHint;
  SignIn(EndpointId::SignInWithGoogle, protocol::ToJson(req), std::move(ok), std::move(fail));
}

void BackendClient::LinkGoogle(const std::string& serverAuthCode, bool forceLink, std::function<void()> ok, Fail fail) {
  protocol::LinkGoogleRequest req;
  req.ServerAuthCode = serverAuthCode;
  req.ForceLink = forceLink;
  // The reply's body is not needed: a 2xx answer is the link.
  Post(
      EndpointId::LinkGoogle, protocol::ToJson(req),
      [ok = std::move(ok)](const std::string&) {
        if (ok) ok();
      },
      std::move(fail));
}

void BackendClient::ExecuteScript(protocol::ScriptId script, std::optional<std::string> argumentJson,
                                  Ok<protocol::ScriptEnvelope> ok, Fail fail) {
  // The argument travels as a JSON object, not as the text RunScriptRequest
  // holds, so the body is written here.
  json body;
  body["FunctionName"] = std::string(protocol::ScriptName(script));
  body["FunctionParameter"] = argumentJson ? json::parse(*argumentJson, nullptr, false) : json(nullptr);
  if (body["FunctionParameter"].is_discarded()) body["FunctionParameter"] = nullptr;
  Post(
      EndpointId::RunScript, body.dump(),
      [ok = std::move(ok), fail](const std::string& reply) {
        auto parsed = protocol::Parse<protocol::ScriptEnvelope>(reply);
        if (!parsed) {
          if (fail) fail(BackendError{0, "BadReply", "The game server's reply could not be read: " + parsed.error(), 200});
          return;
        }
        if (ok) ok(parsed.value());
      },
      fail);
}

void BackendClient::PurchaseItem(const std::string& itemId, uint32_t price, const std::string& currency,
                                 Ok<std::vector<protocol::InventoryItem>> ok, Fail fail) {
  protocol::PurchaseItemRequest req;
  req.ItemId = itemId;
  req.Price = price;
  req.VirtualCurrency = currency;
  Call<EndpointId::PurchaseItem>(
      req, [ok = std::move(ok)](const protocol::PurchaseItemResult& r) { if (ok) ok(r.Items); }, std::move(fail));
}

void BackendClient::GetLeaderboard(const std::string& statistic, int startPosition, int maxResults,
                                   Ok<std::vector<protocol::LeaderboardEntry>> ok, Fail fail) {
  protocol::LeaderboardRequest req;
  req.StatisticName = statistic;
  req.StartPosition = startPosition;
  req.MaxResultsCount = maxResults;
  Call<EndpointId::GetLeaderboard>(
      req, [ok = std::move(ok)](const protocol::LeaderboardResult& r) { if (ok) ok(r.Leaderboard); }, std::move(fail));
}

void BackendClient::GetLeaderboardAroundPlayer(const std::string& statistic, int maxResults,
                                               Ok<std::vector<protocol::LeaderboardEntry>> ok, Fail fail) {
  protocol::LeaderboardAroundRequest req;
  req.StatisticName = statistic;
  req.MaxResultsCount = maxResults;
  Call<EndpointId::GetLeaderboardAroundPlayer>(
      req, [ok = std::move(ok)](const protocol::LeaderboardResult& r) { if (ok) ok(r.Leaderboard); }, std::move(fail));
}

void BackendClient::UpdateDisplayName(const std::string& displayName, Ok<std::string> ok, Fail fail) {
  protocol::UpdateDisplayNameRequest req;
  req.DisplayName = displayName;
  Call<EndpointId::UpdateDisplayName>(
      req, [ok = std::move(ok)](const protocol::UpdateDisplayNameResult& r) { if (ok) ok(r.DisplayName); },
      std::move(fail));
}

void BackendClient::SendAnalytics(const protocol::AnalyticsBatch& batch) {
  if (!signedIn() || batch.Events.empty()) return;
  Call<EndpointId::RecordAnalytics>(batch, {}, {});
}

void BackendClient::ExportAccount(Ok<protocol::AccountExport> ok, Fail fail) {
  Call<EndpointId::ExportAccount>(protocol::ExportAccountRequest{}, std::move(ok), std::move(fail));
}

void BackendClient::DeleteAccount(std::function<void()> ok, Fail fail) {
  protocol::DeleteAccountRequest req;
  req.Confirm = true;
  Call<EndpointId::DeleteAccount>(
      req,
      [this, ok = std::move(ok)](const protocol::DeleteAccountResult&) {
        ForgetSession();
        if (ok) ok();
      },
      std::move(fail));
}

}  // namespace chroma
