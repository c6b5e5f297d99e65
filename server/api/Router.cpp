#include "server/api/Router.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <array>
#include <functional>

#include "protocol/RecordsJson.h"
#include "server/api/ScriptTable.h"

namespace chroma::server {

namespace {

using nlohmann::json;

using Handler = std::function<ApiResponse(Backend&, const Session*, const json&)>;

struct Route {
  const char* method;
  const char* path;
  bool needsSession;
  Handler handler;
};

template <class T>
ApiResponse Reply(const Result<T>& r) {
  if (!r) return Router::ErrorResponse(r.error());
  json j = r.value();
  return ApiResponse{200, j.dump()};
}

// Reads the body as record T; a type or key error is InvalidArgument.
template <class T>
Result<T> Body(const json& body) {
  auto parsed = protocol::FromJson<T>(body);
  if (!parsed) return MakeError(ErrorCode::InvalidArgument, parsed.error());
  return std::move(parsed).value();
}

template <class Req, class F>
Handler With(F f) {
  return [f](Backend& b, const Session* s, const json& body) -> ApiResponse {
    auto req = Body<Req>(body);
    if (!req) return Router::ErrorResponse(req.error());
    return Reply(f(b, s, req.value()));
  };
}

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"POST", "/v1/auth/custom-id", false,
       With<protocol::CustomIdSignInRequest>([](Backend& b, const Session*, const auto& r) {
         return b.SignInWithCustomId(r);
       })},
      {"POST", "/v1/auth/google", false,
       With<protocol::GoogleSignInRequest>([](Backend& b, const Session*, const auto& r) {
         return b.SignInWithGoogle(r);
       })},
      {"POST", "/v1/account/link-google", true,
       [](Backend& b, const Session* s, const json& body) -> ApiResponse {
         auto req = Body<protocol::LinkGoogleRequest>(body);
         if (!req) return Router::ErrorResponse(req.error());
         auto r = b.LinkGoogle(*s, req.value());
         if (!r) return Router::ErrorResponse(r.error());
         return ApiResponse{200, R"({"Linked":true})"};
       }},
      {"POST", "/v1/account/display-name", true,
       With<protocol::UpdateDisplayNameRequest>([](Backend& b, const Session* s, const auto& r) {
         return b.UpdateDisplayName(*s, r);
       })},
      {"POST", "/v1/scripts/run", true,
       [](Backend& b, const Session* s, const json& body) -> ApiResponse {
         auto req = Body<protocol::RunScriptRequest>(body);
         if (!req) return Router::ErrorResponse(req.error());
         auto arg = body.find("FunctionParameter");
         static const json kNull;
         auto r = RunScript(b, *s, req->FunctionName, arg == body.end() ? kNull : *arg);
         if (!r) return Router::ErrorResponse(r.error());
         return ApiResponse{200, protocol::ToJson(r.value())};
       }},
      {"POST", "/v1/catalog/purchase", true,
       With<protocol::PurchaseItemRequest>([](Backend& b, const Session* s, const auto& r) {
         return b.PurchaseItem(*s, r);
       })},
      {"POST", "/v1/leaderboard", true,
       With<protocol::LeaderboardRequest>([](Backend& b, const Session* s, const auto& r) {
         return b.GetLeaderboard(*s, r);
       })},
      {"POST", "/v1/leaderboard/around-player", true,
       With<protocol::LeaderboardAroundRequest>([](Backend& b, const Session* s, const auto& r) {
         return b.GetLeaderboardAroundPlayer(*s, r);
       })},
      {"POST", "/v1/analytics/events", true,
       With<protocol::AnalyticsBatch>([](Backend& b, const Session* s, const auto& r) {
         return b.RecordAnalytics(*s, r);
       })},
  };
  return routes;
}

std::string_view PathOf(std::string_view target) {
  auto q = target.find_first_of("?#");
  return q == std::string_view::npos ? target : target.substr(0, q);
}

std::string_view BearerToken(std::string_view header) {
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size()) return {};
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != std::tolower(static_cast<unsigned char>(kPrefix[i])))
      return {};
  }
  auto token = header.substr(kPrefix.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  return token;
}

}  // namespace

int Router::StatusOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::Internal: return 500;
    case ErrorCode::InvalidJson:
    case ErrorCode::InvalidArgument:
    case ErrorCode::UnknownCurrency:
    case ErrorCode::InvalidDisplayName: return 400;
    case ErrorCode::NotAuthenticated:
    case ErrorCode::SessionExpired:
    case ErrorCode::GoogleAuthFailed: return 401;
    case ErrorCode::RouteNotFound:
    case ErrorCode::UnknownScript:
    case ErrorCode::AccountNotFound:
    case ErrorCode::ItemNotFound:
    case ErrorCode::UnknownStatistic: return 404;
    case ErrorCode::MethodNotAllowed: return 405;
    case ErrorCode::BodyTooLarge: return 413;
    case ErrorCode::GoogleAlreadyLinked:
    case ErrorCode::PriceMismatch:
    case ErrorCode::InsufficientFunds:
    case ErrorCode::ItemAlreadyOwned:
    case ErrorCode::NameNotAvailable: return 409;
    case ErrorCode::GoogleNotConfigured: return 503;
  }
  return 500;
}

ApiResponse Router::ErrorResponse(const Error& error) {
  json j = {{"code", static_cast<int>(error.code)},
            {"error", std::string(ErrorName(error.code))},
            {"message", error.message}};
  return ApiResponse{StatusOf(error.code), j.dump(-1, ' ', false, json::error_handler_t::replace)};
}

ApiResponse Router::Handle(const ApiRequest& request) const {
  auto path = PathOf(request.target);
  if (path == "/healthz") {
    if (request.method != "GET" && request.method != "HEAD")
      return ErrorResponse({ErrorCode::MethodNotAllowed, "use GET"});
    return ApiResponse{200, R"({"status":"ok"})"};
  }
  const Route* found = nullptr;
  bool pathKnown = false;
  for (const auto& route : Routes()) {
    if (path != route.path) continue;
    pathKnown = true;
    if (request.method == route.method) found = &route;
  }
  if (!found) {
    if (pathKnown) return ErrorResponse({ErrorCode::MethodNotAllowed, "use POST with a JSON body"});
    return ErrorResponse({ErrorCode::RouteNotFound, "no route " + std::string(path)});
  }

  std::optional<Session> session;
  if (found->needsSession) {
    auto token = BearerToken(request.authorization);
    if (token.empty())
      return ErrorResponse({ErrorCode::NotAuthenticated, "an Authorization: Bearer <session token> header is required"});
    auto s = backend_.Authenticate(token);
    if (!s) return ErrorResponse(s.error());
    session = s.value();
  }

  json body = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
  if (body.is_discarded()) return ErrorResponse({ErrorCode::InvalidJson, "the body is not valid JSON"});
  if (!body.is_object()) return ErrorResponse({ErrorCode::InvalidArgument, "the body must be a JSON object"});

  try {
    return found->handler(backend_, session ? &*session : nullptr, body);
  } catch (const std::exception& e) {
    spdlog::error("request {} failed: {}", path, e.what());
    return ErrorResponse({ErrorCode::Internal, "internal error"});
  }
}

}  // namespace chroma::server
