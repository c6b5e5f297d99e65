#include "server/api/Router.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iterator>
#include <type_traits>

#include "protocol/Contract.h"
#include "protocol/RecordsJson.h"
#include "server/adnet/AdCallbacks.h"
#include "server/api/ErrorResponse.h"
#include "server/api/ExportStream.h"
#include "server/api/ScriptTable.h"

namespace chroma::server {

namespace {

using nlohmann::json;
using protocol::EndpointId;

template <EndpointId Id>
using Request = typename protocol::EndpointRecords<Id>::Request;
template <EndpointId Id>
using Reply = typename protocol::EndpointRecords<Id>::Reply;

// session: set for the endpoints that need one. body: the parsed JSON
// object. address: the client's, as the rate limits key it.
using Handler = ApiResponse (*)(Backend&, const Session* session, const json& body, std::string_view address);

struct Route {
  EndpointId id;
  Handler handler;
};

// Reads the body as record T; a type or key error is InvalidArgument.
template <class T>
Result<T> Body(const json& body) {
  auto parsed = protocol::FromJson<T>(body);
  if (!parsed) return MakeError(ErrorCode::InvalidArgument, parsed.error());
  return std::move(parsed).value();
}

// Reads the endpoint's request record, lets Call (a captureless lambda) ask
// the core, and writes the endpoint's reply record.
template <EndpointId Id, class Call>
ApiResponse Answer(Backend& backend, const Session* session, const json& body, std::string_view address) {
  auto request = Body<Request<Id>>(body);
  if (!request) return ErrorResponse(request.error());
  Result<Reply<Id>> reply = Call{}(backend, session, request.value(), body, address);
  if (!reply) return ErrorResponse(reply.error());
  if constexpr (std::is_same_v<Reply<Id>, protocol::ScriptEnvelope>) {
    // The script's result is JSON text already: put it in the body as it
    // is, rather than parse it back into a tree to write it again. The keys
    // in the order the JSON writer sorts them.
    const auto& envelope = reply.value();
    std::string out = R"({"logs":)";
    out += json(envelope.logs).dump();
    out += R"(,"result":)";
    out += envelope.result;
    out += '}';
    return ApiResponse{200, std::move(out)};
  }
  json out = reply.value();
  return ApiResponse{200, out.dump()};
}

// The lambda is passed only so that its type can be deduced; Answer creates its own instance with
// Call{}, which works because it captures nothing. Each lambda has its own type, so each row gets
// its own Answer, stored as a plain function pointer that a constexpr table can hold.
template <EndpointId Id, class Call>
constexpr Route Row(Call) {
  return Route{Id, &Answer<Id, Call>};
}

constexpr Route kRoutes[] = {
    Row<EndpointId::SignInWithCustomId>(
        [](Backend& b, const Session*, const auto& r, const json&, std::string_view address) {
          return b.SignInWithCustomId(r, address);
        }),
    Row<EndpointId::SignInWithGoogle>(
        [](Backend& b, const Session*, const auto& r, const json&, std::string_view address) {
          return b.SignInWithGoogle(r, address);
        }),
    Row<EndpointId::LinkGoogle>(
        [](Backend& b, const Session* s, const auto& r, const json&, std::string_view) -> Result<protocol::LinkGoogleResult> {
          auto linked = b.LinkGoogle(*s, r);
          if (!linked) return linked.error();
          return protocol::LinkGoogleResult{};
        }),
    Row<EndpointId::UpdateDisplayName>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.UpdateDisplayName(*s, r);
    }),
    // The argument goes to the script table as parsed JSON: each script reads its own keys.
    Row<EndpointId::RunScript>([](Backend& b, const Session* s, const auto& r, const json& body, std::string_view) {
      static const json kNull;
      auto argument = body.find("FunctionParameter");
      return RunScript(b, *s, r.FunctionName, argument == body.end() ? kNull : *argument);
    }),
    Row<EndpointId::PurchaseItem>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.PurchaseItem(*s, r);
    }),
    Row<EndpointId::GetLeaderboard>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.GetLeaderboard(*s, r);
    }),
    Row<EndpointId::GetLeaderboardAroundPlayer>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.GetLeaderboardAroundPlayer(*s, r);
    }),
    Row<EndpointId::RecordAnalytics>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.RecordAnalytics(*s, r);
    }),
    // Streamed from the store (ExportStream.h): not a record held whole.
    Route{EndpointId::ExportAccount,
          [](Backend& b, const Session* s, const json&, std::string_view) { return StreamedExport(b, s->accountId); }},
    Row<EndpointId::DeleteAccount>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.DeleteAccount(*s, r);
    }),
    Row<EndpointId::GetReplay>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return b.GetReplay(*s, r);
    }),
    Row<EndpointId::HouseAdWatched>([](Backend& b, const Session* s, const auto& r, const json&, std::string_view) {
      return adnet::HouseAdWatched(b, *s, r);
    }),
    Row<EndpointId::AdCallback>([](Backend& b, const Session*, const auto& r, const json&, std::string_view) {
      return adnet::ReceiveCallback(b, r);
    }),
};

// Equal sizes alone would accept one row doubled and another dropped; counting per endpoint
// catches that, because the dropped one has 0 handlers. A missing or repeated row therefore stops
// the build.
constexpr bool EveryEndpointHasOneHandler() {
  if (std::size(kRoutes) != protocol::kEndpoints.size()) return false;
  for (const auto& endpoint : protocol::kEndpoints) {
    int handlers = 0;
    for (const auto& route : kRoutes) handlers += route.id == endpoint.id;
    if (handlers != 1) return false;
  }
  return true;
}
static_assert(EveryEndpointHasOneHandler(), "every endpoint of protocol::kEndpoints needs exactly one handler");

// The rate limit a route of a session counts against.
LimitClass LimitClassOf(EndpointId id) {
  switch (id) {
    case EndpointId::RunScript: return LimitClass::Scripts;
    case EndpointId::ExportAccount: return LimitClass::Export;
    default: return LimitClass::Account;
  }
}

Handler HandlerOf(EndpointId id) {
  for (const auto& route : kRoutes)
    if (route.id == id) return route.handler;
  return nullptr;  // unreachable: checked above
}

// Cuts at whichever of ? or # comes first: "/v1/scripts/run?x=1" gives "/v1/scripts/run". The
// result is a view into target and must not outlive it.
std::string_view PathOf(std::string_view target) {
  auto q = target.find_first_of("?#");
  return q == std::string_view::npos ? target : target.substr(0, q);
}

// Gives the token as a view into the header, or an empty view when there is none. The scheme
// matches in any letter case and spaces around the token are dropped, so "bearer  abc " gives
// "abc".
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

// The body as a JSON object. Texts with control characters (NUL among
// them) are refused here, on every route, before any store sees them; so is
// nesting deeper than the contract allows, before a value is built.
Result<json> ReadBody(const std::string& text) {
  // An empty body counts as {}, so the request record's own rules decide whether keys are missing.
  if (text.empty()) return json::object();
  protocol::JsonProblem problem = protocol::JsonProblem::None;
  std::string where;
  json body = protocol::ReadJson(text, &problem, true, &where);
  std::string at = where.empty() ? "" : " (at \"" + where + "\")";
  switch (problem) {
    case protocol::JsonProblem::None: break;
    case protocol::JsonProblem::Malformed: return MakeError(ErrorCode::InvalidJson, "the body is not valid JSON");
    case protocol::JsonProblem::TooDeep:
      return MakeError(ErrorCode::InvalidJson, "the body nests arrays and objects deeper than " +
                                                   std::to_string(protocol::kMaxJsonDepth) + " levels");
    case protocol::JsonProblem::ControlCharacter:
      return MakeError(ErrorCode::InvalidArgument, "a text holds a control character" + at);
  }
  // Valid JSON such as [] or 3 is refused here; the handlers look up keys and need an object.
  if (!body.is_object()) return MakeError(ErrorCode::InvalidArgument, "the body must be a JSON object");
  return body;
}

}  // namespace

// Matches path and method as Route does. A request that Route would refuse for its path or method
// yields false, since no handler will run for it.
bool Router::WaitsOnOutside(const ApiRequest& request) {
  auto path = PathOf(request.target);
  for (const auto& endpoint : protocol::kEndpoints)
    if (path == endpoint.path && request.method == endpoint.method) return endpoint.exchangesAuthCode;
  return false;
}

constexpr std::string_view kMetricsPath = "/metrics";

ApiResponse Router::Handle(const ApiRequest& request) const {
  auto started = std::chrono::steady_clock::now();
  // Stays "other" for requests that match no endpoint, so arbitrary paths cannot add new labels to
  // the metrics.
  std::string_view label = "other";
  ApiResponse response = Route(request, &label);
  backend_.metrics().CountRequest(label, response.status,
                                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return response;
}

namespace {

// The health record as JSON fields: each dependency's state, and the reason
// of a failure when there is one.
std::string DependencyFields(const Health& h) {
  nlohmann::json body;
  body["store"] = std::string(ToString(h.store()));
  body["ranks"] = std::string(ToString(h.ranks()));
  if (h.store() != StoreState::Ok) body["store_problem"] = h.storeProblem();
  if (h.ranks() != RanksState::Ok) body["ranks_problem"] = h.ranksProblem();
  std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text.substr(1, text.size() - 2);
}

}  // namespace

bool Router::AnswersAtOnce(const ApiRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") return false;
  auto path = PathOf(request.target);
  return path == protocol::kHealthPath || path == protocol::kReadyPath || path == kMetricsPath;
}

ApiResponse Router::Health() const {
  return ApiResponse{200, R"({"status":"ok",)" + DependencyFields(backend_.health()) + "}"};
}

ApiResponse Router::Ready() const {
  const auto& h = backend_.health();
  bool ready = h.Ready(ranksRequired_);
  return ApiResponse{ready ? 200 : 503,
                     std::string(R"({"ready":)") + (ready ? "true," : "false,") + DependencyFields(h) + "}"};
}

std::vector<std::pair<std::string, double>> Router::Gauges() const {
  const rank::RankIndex& ranks = backend_.rankIndex();
  const auto& h = backend_.health();
  std::vector<std::pair<std::string, double>> gauges = {
      {"chroma_ready", h.Ready(ranksRequired_) ? 1.0 : 0.0},
      {"chroma_store_ok", h.store() == StoreState::Ok ? 1.0 : 0.0},
      {"chroma_store_writes_refused", h.store() == StoreState::Full || h.store() == StoreState::ReadOnly ? 1.0 : 0.0},
      {"chroma_store_unavailable_total", static_cast<double>(h.storeFailures())},
      {"chroma_rank_index_ok", h.ranks() == RanksState::Ok ? 1.0 : 0.0},
      {"chroma_rank_index_rebuilding", h.ranks() == RanksState::Rebuilding ? 1.0 : 0.0},
      {"chroma_rank_redis_errors_total", static_cast<double>(ranks.Failures())},
      {"chroma_rank_outbox_length", static_cast<double>(h.outboxLength())},
      {"chroma_rank_drift_repaired_total", static_cast<double>(h.driftRepaired())},
  };
  // Left out until the probe has counted them (an index that cannot tell).
  if (int64_t players = h.rankedPlayers(); players >= 0) gauges.push_back({"chroma_rank_index_players", players});
  return gauges;
}

namespace {

// Equal texts, compared in a time that does not tell where they differ.
bool SameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

ApiResponse Router::Metrics(const ApiRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD")
    return ErrorResponse({ErrorCode::MethodNotAllowed, "use GET"});
  if (!metricsToken_.empty() && !SameToken(BearerToken(request.authorization), metricsToken_))
    return ErrorResponse({ErrorCode::NotAuthenticated, "/metrics needs the metrics token as a bearer token"});
  return ApiResponse{200, backend_.metrics().Render(Gauges()), "text/plain; version=0.0.4"};
}

ApiResponse Router::Route(const ApiRequest& request, std::string_view* label) const {
  auto path = PathOf(request.target);
  if (path == protocol::kHealthPath || path == protocol::kReadyPath) {
    *label = path == protocol::kReadyPath ? protocol::kReadyPath : protocol::kHealthPath;
    if (request.method != "GET" && request.method != "HEAD")
      return ErrorResponse({ErrorCode::MethodNotAllowed, "use GET"});
    if (path == protocol::kHealthPath) return Health();
    return Ready();
  }
  // Without a token the game's listener does not know the route: the
  // counters are for the operators, on their own listener.
  if (path == kMetricsPath && !metricsToken_.empty()) {
    *label = kMetricsPath;
    return Metrics(request);
  }
  const protocol::Endpoint* found = nullptr;
  bool pathKnown = false;
  for (const auto& endpoint : protocol::kEndpoints) {
    if (path != endpoint.path) continue;
    pathKnown = true;
    if (request.method == endpoint.method) found = &endpoint;
  }
  if (found) *label = found->path;
  if (!found) {
    if (pathKnown) return ErrorResponse({ErrorCode::MethodNotAllowed, "use POST with a JSON body"});
    return ErrorResponse({ErrorCode::RouteNotFound, "no route " + std::string(path)});
  }

  // The doors before a session are limited per client address, a token
  // that opens none among them; the doors of a session per account.
  const std::string address = AddressKey(request.peer);
  std::optional<Session> session;
  if (!found->needsSession) {
    if (auto over = backend_.OverLimit(LimitClass::SignIn, address)) return ErrorResponse(*over);
  } else {
    auto token = BearerToken(request.authorization);
    Result<Session> s = token.empty() ? Result<Session>(MakeError(ErrorCode::NotAuthenticated,
                                                                  "an Authorization: Bearer <session token> header "
                                                                  "is required"))
                                      : backend_.Authenticate(token);
    if (!s) {
      if (s.error().code == ErrorCode::NotAuthenticated) {
        if (auto over = backend_.OverLimit(LimitClass::SignIn, address)) return ErrorResponse(*over);
      }
      return ErrorResponse(s.error());
    }
    session = s.value();
    // Analytics count by the event, in the core, once the batch is read.
    if (found->id != EndpointId::RecordAnalytics) {
      if (auto over = backend_.OverLimit(LimitClassOf(found->id), session->accountId)) return ErrorResponse(*over);
    }
  }

  auto body = ReadBody(request.body);
  if (!body) return ErrorResponse(body.error());

  try {
    Handler handler = HandlerOf(found->id);
    const Session* s = session ? &*session : nullptr;
    if (found->repeat != protocol::Repeat::WithRequestId || request.requestId.empty() || !s)
      return handler(backend_, s, body.value(), address);
    // The route and the body as sent identify the request behind an id.
    std::string what = std::string(found->path) + "\n" + request.body;
    auto kept = backend_.OncePerRequestId(*s, request.requestId, what, [&] {
      ApiResponse r = handler(backend_, s, body.value(), address);
      return Backend::KeptReply{r.status, std::move(r.body)};
    });
    if (!kept) return ErrorResponse(kept.error());
    return ApiResponse{kept->status, std::move(kept.value().body)};
  } catch (const std::exception& e) {
    spdlog::error("request {} failed: {}", path, e.what());
    return ErrorResponse({ErrorCode::Internal, "internal error"});
  }
}

}  // namespace chroma::server
