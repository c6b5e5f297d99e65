// What the console's route handlers share (Console.cpp and the *Routes.cpp
// files): the context, one parsed call, and the readers of request bodies.
// Internal to server/console; it includes nlohmann/json.
#pragma once

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <map>
#include <string>
#include <vector>

#include "server/api/ErrorResponse.h"
#include "server/config/ConsoleSettings.h"
#include "server/console/Console.h"
#include "server/console/LiveCounters.h"
#include "server/console/PasswordChecks.h"
#include "server/console/Passwords.h"
#include "server/console/SignInThrottle.h"

namespace chroma::server::console {

using nlohmann::json;

// The signed-in operator of a call.
struct Caller {
  store::OperatorRow op;
  Role role = Role::Viewer;
  std::string sessionToken;
  protocol::DateTime expires{};
};

struct Call {
  const ApiRequest& request;
  std::vector<std::string> params;  // the path segments matched by {}
  std::map<std::string, std::string> query;
  json body = json::object();
  const Caller* caller = nullptr;  // null only for sign-in
};

struct Console::Context {
  Context(store::Store& s, Backend& b, const Clock& c, ConsoleSettings cs, const std::string& checkerProgram);

  store::Store& store;
  Backend& backend;
  const Clock& clock;
  const ConsoleSettings settings;
  SignInThrottle throttle;
  // Sign-ins from anywhere, and from known devices: a lane of their own,
  // so a flood of others' tries does not keep an operator out.
  PasswordChecks passwordChecks;
  PasswordChecks knownDeviceChecks;
  LiveCounters counters;
  // Verified against when the name is unknown, so a sign-in takes as long
  // whether the operator exists or not.
  std::string dummyHash;
  // GET /metrics, when the listener serves it.
  std::function<ApiResponse(const ApiRequest&)> metrics;

  PasswordCost cost() const { return {settings.passwordOpsLimit, settings.passwordMemLimitKib}; }

  // Runs body on a transaction, again after a race lost to another writer
  // (store::RetryConflicts); a storage failure is an Internal error.
  template <class F>
  ApiResponse Run(store::TxMode mode, F&& body) {
    try {
      return store::RetryConflicts(store, [&]() -> ApiResponse {
        auto tx = store.Begin(mode);
        return body(*tx);
      });
    } catch (const store::StoreBusy& e) {
      spdlog::warn("console: store busy: {}", e.what());
      return ErrorResponse(ServerBusyError());
    } catch (const store::StoreError& e) {
      spdlog::error("console: storage failure: {}", e.what());
      return ErrorResponse({ErrorCode::Internal, "storage failure"});
    }
  }
};

using Context = Console::Context;
using Handler = ApiResponse (*)(Context&, const Call&);

ApiResponse Reply(const json& body, int status = 200);
inline ApiResponse Fail(ErrorCode code, std::string message) { return ErrorResponse({code, std::move(message)}); }

// Body readers: InvalidArgument naming the key when it is missing, of the
// wrong type or out of range. Texts are trimmed and hold no control characters.
Result<std::string> TextOf(const json& body, const char* key, size_t minLength, size_t maxLength);
Result<int64_t> IntegerOf(const json& body, const char* key, int64_t min, int64_t max);
Result<bool> BoolOf(const json& body, const char* key);
// The reason every change carries: 1 to 200 bytes.
Result<std::string> ReasonOf(const json& body);
// A query value as a number in a range, the fallback when absent.
Result<int64_t> QueryInteger(const Call& call, const char* key, int64_t fallback, int64_t min, int64_t max);

std::string Time(protocol::DateTime t);
std::string Dump(const json& j);

// The cookie of a known device: sent back with every sign-in.
inline constexpr const char* kDeviceCookie = "chroma_console_device";
// The value of the named cookie of a Cookie header, or empty.
std::string CookieValue(std::string_view header, std::string_view name);

// Appends the audit row of a change inside its transaction.
void Audit(store::Transaction& tx, Context& c, const Caller& who, const std::string& action,
           const std::string& target, const std::string& reason, const json& before, const json& after);

// Sessions, operators, audit and figures (SessionRoutes.cpp).
ApiResponse SignIn(Context& c, const Call& call);
ApiResponse SignOut(Context& c, const Call& call);
ApiResponse SessionOf(Context& c, const Call& call);
ApiResponse ListOperators(Context& c, const Call& call);
ApiResponse CreateOperator(Context& c, const Call& call);
ApiResponse UpdateOperatorRoute(Context& c, const Call& call);
ApiResponse ReadAudit(Context& c, const Call& call);
ApiResponse Figures(Context& c, const Call& call);

// Players (PlayerRoutes.cpp).
ApiResponse SearchPlayers(Context& c, const Call& call);
ApiResponse PlayerDetail(Context& c, const Call& call);
ApiResponse PlayerLedger(Context& c, const Call& call);
ApiResponse PlayerRuns(Context& c, const Call& call);
ApiResponse RemoveScore(Context& c, const Call& call);
ApiResponse RevealCustomId(Context& c, const Call& call);
ApiResponse Grant(Context& c, const Call& call);
ApiResponse Take(Context& c, const Call& call);
ApiResponse Ban(Context& c, const Call& call);
ApiResponse Unban(Context& c, const Call& call);
ApiResponse Rename(Context& c, const Call& call);
ApiResponse ExportPlayer(Context& c, const Call& call);
ApiResponse DeletePlayer(Context& c, const Call& call);

// Leaderboard, catalogue and title data (ContentRoutes.cpp).
ApiResponse Leaderboard(Context& c, const Call& call);
ApiResponse ReadCatalog(Context& c, const Call& call);
ApiResponse NewCatalogVersion(Context& c, const Call& call);
ApiResponse ReadTitleData(Context& c, const Call& call);
ApiResponse SetTitleDataRoute(Context& c, const Call& call);
ApiResponse PutCatalogOnSale(Context& c, const Call& call);

}  // namespace chroma::server::console
