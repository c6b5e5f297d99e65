/*
 * Carries the game's calls to its server and keeps the session they run under. The public calls
 * build a request and go through Post, which makes a PendingCall; Send hands it to the transport
 * and OnAnswer decides between success, session renewal, a later resend and failure. SignIn stores
 * the token that Send puts on calls needing a session. Renewal goes through the renewSession hook,
 * which must be set for it to happen, and calls that need a session wait in afterRenewal_
 * meanwhile. ForgetSession raises generation_, and work stamped with an older number is dropped
 * without calling back.
 */
#include "game/backend/BackendClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "game/platform/Backend.h"
#include "game/platform/Engine.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/Time.h"

namespace chroma {

using nlohmann::json;
using protocol::EndpointId;

namespace {
BackendError ErrorOf(const BackendResponse& r) {
  BackendError e;
  e.httpStatus = r.status;
  // Status 0 means that no HTTP answer came, so there is no body to parse and the transport's own
  // account of the failure is used.
  if (r.status == 0) {
    e.error = "Unreachable";
    e.failure = r.failureKind();
    e.message = r.transportError.empty() ? "The game server could not be reached." : r.transportError;
    return e;
  }
  auto reply = protocol::Parse<protocol::ErrorReply>(r.body);
  if (reply) {
    e.code = reply->code;
    e.error = reply->error;
    e.message = reply->message;
    e.coin = reply->Coin;
    e.feverTicket = reply->FeverTicket;
    // The server's words (English) stay for the log; the player reads the
    // code's term of the failure table (BackendFailure.h), name_rate_limited
    // for a 429.
  } else {
    e.error = "BadReply";
    e.message = "The game server answered with status " + std::to_string(r.status) + ".";
  }
  return e;
}
// 128 random bits in hex: an id no other call of this account will choose.
std::string NewRequestId() {
  static std::mt19937_64 rng = [] {
    std::random_device rd;
    return std::mt19937_64((static_cast<uint64_t>(rd()) << 32) ^ rd());
  }();
  // Two 64-bit numbers of 16 hex digits each, plus the terminating zero.
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  return buf;
}

// No answer, or the server failed: the same call may fare better later.
bool Transient(const BackendResponse& r) { return r.status == 0 || r.status >= 500; }

// A 401 alone is not enough: the body must parse and carry the SessionExpired code, so a refusal
// for another reason does not start a renewal.
bool SessionExpired(const BackendResponse& r) {
  if (r.status != 401) return false;
  auto reply = protocol::Parse<protocol::ErrorReply>(r.body);
  return reply && reply->code == static_cast<int>(protocol::ErrorCode::SessionExpired);
}

// Runs fn on the main thread, in the first frame at or after `due` (engine
// real time).
void RunAt(double due, std::shared_ptr<std::function<void()>> fn) {
  // Before the due time the task posts itself again, so it looks at the clock once per turn of the
  // engine's queue. The function sits behind a shared_ptr, so posting again copies a pointer and
  // not the captured state.
  Engine::Get().Post([due, fn] {
    if (Time::realtimeSinceStartupAsDouble() >= due) {
      (*fn)();
      return;
    }
    RunAt(due, fn);
  });
}

void After(double seconds, std::function<void()> fn) {
  RunAt(Time::realtimeSinceStartupAsDouble() + seconds, std::make_shared<std::function<void()>>(std::move(fn)));
}
}  // namespace

// One call through all its sendings. It is shared by the transport's callback, the delayed resends
// and the renewal queue, so the counters below hold for the call as a whole and not for one
// attempt.
struct BackendClient::PendingCall {
  EndpointId endpoint;
  std::string body;
  // Empty unless the endpoint repeats with a request id; kept unchanged over resends.
  std::string requestId;
  std::function<void(const std::string&)> ok;
  Fail fail;
  int retries = 0;
  // Set once this call has asked for a renewal because of its session, which limits it to one such
  // request of its own.
  bool renewed = false;
  // The value of generation_ when the call was made; a mismatch later means the session was
  // forgotten in between.
  int generation = 0;
};

BackendClient& BackendClient::Get() {
  static BackendClient client;
  return client;
}

// Besides clearing the session, this cuts off everything under way: waiting calls are discarded,
// and late answers, delayed resends and a running renewal find an old generation and stop. Neither
// ok nor fail runs for them. Clearing renewing_ lets the next session start a renewal of its own.
void BackendClient::ForgetSession() {
  token_.clear();
  accountId_.clear();
  sessionDue_ = 0;
  renewing_ = false;
  afterRenewal_.clear();
  ++generation_;
}

void BackendClient::Post(EndpointId endpoint, std::string body, std::function<void(const std::string&)> ok,
                         Fail fail) {
  auto call = std::make_shared<PendingCall>();
  call->endpoint = endpoint;
  call->body = std::move(body);
  // Chosen here and not in Send, so each resend carries the same id and the server can tell a
  // repeat from a new call.
  if (protocol::EndpointOf(endpoint).repeat == protocol::Repeat::WithRequestId) call->requestId = NewRequestId();
  call->ok = std::move(ok);
  call->fail = std::move(fail);
  call->generation = generation_;
  Send(std::move(call));
}

bool BackendClient::SessionDue() const {
  // A due time of 0 means that none is known; renewal then waits for the server to refuse a call.
  return sessionDue_ > 0 && Time::realtimeSinceStartupAsDouble() >= sessionDue_;
}

void BackendClient::Send(std::shared_ptr<PendingCall> call) {
  // Send also runs from timers and after renewals, by which time the session may have been
  // forgotten.
  if (call->generation != generation_) return;
  IBackendTransport* transport = Backend::Get();
  if (!transport) {
    Debug::LogError("No game backend is configured");
    if (call->fail) call->fail(BackendError{0, "NoBackend", "No game server is configured.", 0, TransportFailure::NoAnswer});
    return;
  }
  const protocol::Endpoint& route = protocol::EndpointOf(call->endpoint);
  // While a renewal runs, calls that need a session join its queue. Otherwise a due session is
  // renewed first, once per call: without the renewed check, a failed renewal would leave the
  // session due and the call would ask again without end. Routes that need no session pass
  // straight through.
  if (route.needsSession && renewSession && (renewing_ || (SessionDue() && !call->renewed))) {
    call->renewed = true;
    // The outcome is ignored on purpose: after a failed renewal the call goes out with the token
    // at hand and the server's answer decides.
    Renew([this, call](bool) { Send(call); });
    return;
  }
  BackendRequest request;
  request.method = std::string(route.method);
  request.path = std::string(route.path);
  // Copied, not moved, because a resend needs the body again.
  request.body = call->body;
  request.requestId = call->requestId;
  // Read at each sending, so a call repeated after a renewal carries the new token.
  if (route.needsSession) request.token = token_;
  transport->Send(std::move(request), [this, call](BackendResponse r) { OnAnswer(call, std::move(r)); });
}

void BackendClient::OnAnswer(std::shared_ptr<PendingCall> call, BackendResponse r) {
  if (call->generation != generation_) return;
  const protocol::Endpoint& route = protocol::EndpointOf(call->endpoint);
  if (r.status >= 200 && r.status < 300) {
    if (call->ok) call->ok(r.body);
    return;
  }
  // Checked before the retry rules, since an expired session calls for a new token rather than a
  // pause. A call that has already asked for a renewal falls through and ends in fail.
  if (route.needsSession && renewSession && !call->renewed && SessionExpired(r)) {
    call->renewed = true;
    // Built now because the response is gone when the renewal ends; if that fails, the caller gets
    // the server's original refusal.
    auto error = ErrorOf(r);
    Renew([this, call, error](bool renewed) {
      if (renewed) {
        Send(call);
      } else if (call->fail) {
        call->fail(error);
      }
    });
    return;
  }
  // Over a rate limit: the server says how long to wait. A short wait is
  // waited out and the call sent again (with its request id); a long one
  // fails the call at once, so nothing is sent meanwhile.
  if (r.status == 429 && route.repeat != protocol::Repeat::Never && call->retries < kMaxRetries) {
    // The server's wait comes first, then the table's pause for this attempt. A wait above
    // kMaxRateLimitWait leaves the block, and as 429 does not count as transient the call then
    // reaches fail at the bottom.
    double pause = r.retryAfterSeconds > 0 ? r.retryAfterSeconds : kRetryPause[call->retries];
    if (pause <= kMaxRateLimitWait) {
      ++call->retries;
      Debug::LogWarning("backend call to " + std::string(route.path) + " was rate limited; trying again in " +
                        std::to_string(static_cast<int>(pause)) + " s");
      After(pause, [this, call] { Send(call); });
      return;
    }
  }
  if (Transient(r) && route.repeat != protocol::Repeat::Never && call->retries < kMaxRetries) {
    // The old count picks the pause, so the first resend uses entry 0. Rate limits and transient
    // failures share this counter, and the check against kMaxRetries keeps the index within the
    // allowed attempts.
    double pause = kRetryPause[call->retries++];
    Debug::LogWarning("backend call to " + std::string(route.path) + " failed (" +
                      (r.status ? "status " + std::to_string(r.status) : r.transportError) + "); trying again in " +
                      std::to_string(pause).substr(0, 3) + " s");
    After(pause, [this, call] { Send(call); });
    return;
  }
  if (call->fail) call->fail(ErrorOf(r));
}

// Joins callers that need a new session: the first starts the renewal, later ones only queue, and
// all of them get its one result.
void BackendClient::Renew(std::function<void(bool)> next) {
  afterRenewal_.push_back(std::move(next));
  if (renewing_) return;
  // Set before the hook is called, because a hook that answers at once clears it again in the
  // callback; set afterwards, it would stay true.
  renewing_ = true;
  int generation = generation_;
  renewSession([this, generation](bool renewed) {
    // ForgetSession has already reset this state, and a newer renewal may own it by now.
    if (generation != generation_) return;
    renewing_ = false;
    if (!renewed) Debug::LogWarning("the session could not be renewed");
    // The list is taken out and renewing_ cleared before anyone runs, since a waiter may call Send
    // and so Renew, which would add to the list during the loop.
    auto waiting = std::move(afterRenewal_);
    afterRenewal_.clear();
    for (auto& w : waiting) w(renewed);
  });
}

template <EndpointId E>
void BackendClient::Call(const Request<E>& request, Ok<Reply<E>> ok, Fail fail) {
  Post(
      E, protocol::ToJson(request),
      [ok = std::move(ok), fail](const std::string& body) {
        auto parsed = protocol::Parse<Reply<E>>(body);
        if (!parsed) {
          // A 2xx answer that does not parse ends here as a failure with HTTP status 200; it is
          // not sent again. The caller hears through either this path or the one given to Post,
          // not both.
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
        // Stored before ok runs, so calls made from it already use the new session.
        token_ = parsed->SessionToken;
        accountId_ = parsed->AccountId;
        // Renew a little before the end of the lifetime the server gave,
        // measured from now on our own clock; without its time, on refusal.
        sessionDue_ = 0;
        if (parsed->ServerTime != protocol::DateTime{} && parsed->SessionExpires > parsed->ServerTime) {
          double lifetime = std::chrono::duration<double>(parsed->SessionExpires - parsed->ServerTime).count();
          // The margin is a tenth of the lifetime, at most 300 s: a session of 3600 s is due after
          // 3300 s, one of 600 s after 540 s. Only the difference of the two server times is used,
          // so a wrong device clock does no harm.
          sessionDue_ = Time::realtimeSinceStartupAsDouble() + lifetime - std::min(300.0, lifetime / 10);
        }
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
  // Parsing with exceptions off yields a discarded value for malformed text, which the next line
  // turns into null, the same as no argument; a discarded value would not be written as valid
  // JSON.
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
  // The caller gets the name from the server's reply, not the one it passed in.
  Call<EndpointId::UpdateDisplayName>(
      req, [ok = std::move(ok)](const protocol::UpdateDisplayNameResult& r) { if (ok) ok(r.DisplayName); },
      std::move(fail));
}

void BackendClient::SendAnalytics(const protocol::AnalyticsBatch& batch) {
  if (!signedIn() || batch.Events.empty()) return;
  // Empty callbacks: neither the result nor a failure is reported to the sender.
  Call<EndpointId::RecordAnalytics>(batch, {}, {});
}

void BackendClient::ExportAccount(Ok<protocol::AccountExport> ok, Fail fail) {
  Call<EndpointId::ExportAccount>(protocol::ExportAccountRequest{}, std::move(ok), std::move(fail));
}

void BackendClient::GetReplay(const protocol::ReplayRequest& which, Ok<protocol::ReplayResult> ok, Fail fail) {
  Call<EndpointId::GetReplay>(which, std::move(ok), std::move(fail));
}

void BackendClient::HouseAdWatched(const std::string& adId, const std::string& placement,
                                   Ok<protocol::AdCompletion> ok, Fail fail) {
  Call<EndpointId::HouseAdWatched>(protocol::AdWatchedRequest{adId, placement}, std::move(ok), std::move(fail));
}

void BackendClient::DeleteAccount(std::function<void()> ok, Fail fail) {
  protocol::DeleteAccountRequest req;
  req.Confirm = true;
  Call<EndpointId::DeleteAccount>(
      req,
      [this, ok = std::move(ok)](const protocol::DeleteAccountResult&) {
        // Forgotten before ok runs, so the caller already finds itself signed out. This reply has
        // passed its generation check, so ok still runs while other calls under way are dropped.
        ForgetSession();
        if (ok) ok();
      },
      std::move(fail));
}

}  // namespace chroma
