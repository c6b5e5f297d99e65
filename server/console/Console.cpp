/*
 * Answers the HTTP requests of the operators' console. A request goes from Handle to Dispatch,
 * which finds its route and checks session, origin, CSRF token and role, then through Answer to
 * the handler in the route table; Handle adds the security headers on the way out. Refused calls
 * and failed changes of a signed-in operator leave an audit row. Requests share one Context with
 * the store, settings, throttle, password checks and counters. The functions at the end read
 * checked values from a body or query and write audit rows.
 */
#include "server/console/Console.h"

#include <array>
#include <cctype>

#include "server/console/ConsoleContext.h"
#include "server/api/StaticFiles.h"
#include "server/console/StaticFiles.h"

namespace chroma::server::console {

namespace {

// One row of the table Dispatch searches. The method does more than pick the row: POST marks a
// change, which brings the origin and CSRF checks, the parsing of the body and the audit of a
// failure.
struct Route {
  const char* method;
  const char* pattern;
  // Empty: the route runs without a session. Otherwise the lowest role that may call it.
  std::optional<Role> role;
  Handler handler;
  // What the audit log calls it, when a call is refused or fails.
  const char* action;
};

constexpr auto kViewer = Role::Viewer;
constexpr auto kSupport = Role::Support;
constexpr auto kAdmin = Role::Admin;

// Dispatch takes the first row whose pattern and method both fit, so a literal path must stand
// above a {} pattern of the same length that would also match. A handler that changes something
// must be listed as POST, or it runs without the CSRF check.
const Route kRoutes[] = {
    {"POST", "/admin/v1/session/sign-in", std::nullopt, &SignIn, "operator.sign-in"},
    {"GET", "/admin/v1/session", kViewer, &SessionOf, "operator.session"},
    {"POST", "/admin/v1/session/sign-out", kViewer, &SignOut, "operator.sign-out"},
    {"GET", "/admin/v1/players", kViewer, &SearchPlayers, "player.search"},
    {"GET", "/admin/v1/players/{}", kViewer, &PlayerDetail, "player.read"},
    {"GET", "/admin/v1/players/{}/ledger", kViewer, &PlayerLedger, "player.ledger"},
    {"GET", "/admin/v1/players/{}/runs", kViewer, &PlayerRuns, "player.runs"},
    {"POST", "/admin/v1/players/{}/remove-score", kSupport, &RemoveScore, "player.remove-score"},
    {"POST", "/admin/v1/players/{}/reveal-custom-id", kSupport, &RevealCustomId, "player.reveal-custom-id"},
    {"POST", "/admin/v1/players/{}/grant", kSupport, &Grant, "player.grant"},
    {"POST", "/admin/v1/players/{}/take", kSupport, &Take, "player.take"},
    {"POST", "/admin/v1/players/{}/ban", kSupport, &Ban, "player.ban"},
    {"POST", "/admin/v1/players/{}/unban", kSupport, &Unban, "player.unban"},
    {"POST", "/admin/v1/players/{}/rename", kSupport, &Rename, "player.rename"},
    {"POST", "/admin/v1/players/{}/export", kSupport, &ExportPlayer, "player.export"},
    {"POST", "/admin/v1/players/{}/delete", kSupport, &DeletePlayer, "player.delete"},
    {"GET", "/admin/v1/leaderboard", kViewer, &Leaderboard, "leaderboard.read"},
    {"GET", "/admin/v1/catalog", kViewer, &ReadCatalog, "catalog.read"},
    {"POST", "/admin/v1/catalog/versions", kAdmin, &NewCatalogVersion, "catalog.version"},
    {"POST", "/admin/v1/catalog/on-sale", kAdmin, &PutCatalogOnSale, "catalog.on-sale"},
    {"GET", "/admin/v1/title-data", kViewer, &ReadTitleData, "title-data.read"},
    {"POST", "/admin/v1/title-data", kAdmin, &SetTitleDataRoute, "title-data.set"},
    {"GET", "/admin/v1/figures", kViewer, &Figures, "figures.read"},
    {"GET", "/admin/v1/audit", kViewer, &ReadAudit, "audit.read"},
    {"GET", "/admin/v1/operators", kAdmin, &ListOperators, "operators.read"},
    {"POST", "/admin/v1/operators", kAdmin, &CreateOperator, "operator.add"},
    {"POST", "/admin/v1/operators/{}", kAdmin, &UpdateOperatorRoute, "operator.update"},
};

// Sent with every answer of the console: its page loads nothing from
// elsewhere, runs no inline script, and is never framed or cached.
const std::pair<const char*, const char*> kSecurityHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
     "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

// Keeps empty pieces, so n separators give n + 1 pieces: "/a/b" gives "", "a" and "b". The pieces
// point into s, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, from)) {
    out.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(s.substr(from));
  return out;
}

// The last value of a repeated name wins, and a name without = gets an empty value: a=1&b&a=2
// gives a = 2 and b empty.
std::map<std::string, std::string> ParseQuery(std::string_view q) {
  std::map<std::string, std::string> out;
  if (q.empty()) return out;
  for (auto part : Split(q, '&')) {
    if (part.empty()) continue;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      out[PercentDecode(part, true)] = "";
    } else {
      // Cut at the first = and only then decoded, so an encoded & or = stays part of its value;
      // a=b=c gives a the value b=c.
      out[PercentDecode(part.substr(0, eq), true)] = PercentDecode(part.substr(eq + 1), true);
    }
  }
  return out;
}

// The decoded {} segments when the path fits the pattern.
std::optional<std::vector<std::string>> Match(std::string_view pattern, std::string_view path) {
  // Split before decoding, so an encoded slash in an id stays within its segment and can't change
  // their number.
  auto want = Split(pattern, '/');
  auto have = Split(path, '/');
  if (want.size() != have.size()) return std::nullopt;
  std::vector<std::string> params;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "{}") {
      // /admin/v1/players/ has as many segments as /admin/v1/players/{}, the last one empty; the
      // handler must not get that as an id.
      if (have[i].empty()) return std::nullopt;
      params.push_back(PercentDecode(have[i], false));
    } else if (want[i] != have[i]) {
      return std::nullopt;
    }
  }
  return params;
}

}  // namespace

// The first cookie called name decides: for "a=1; b=2" and b the result is 2. A missing cookie and
// one without a value both give an empty string.
std::string CookieValue(std::string_view header, std::string_view name) {
  for (auto part : Split(header, ';')) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The size test comes first because part[name.size()] is read. Asking for = right there keeps
    // a longer name with the same beginning from matching.
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
  }
  return {};
}

namespace {

// A POST from a page of another origin is refused even before its CSRF
// token is read; requests without an Origin header (tools) go on to it.
bool SameOrigin(const ApiRequest& r) {
  if (r.origin.empty()) return true;
  return r.origin == "http://" + r.host || r.origin == "https://" + r.host;
}

// Turns the session cookie into a Caller. The session is found by the token's hash, and the
// operator is read from the store on each call, so disabling one or changing the role takes effect
// at the next request, not at the next sign-in.
Result<Caller> Authenticate(Context& c, const ApiRequest& r) {
  std::string token = CookieValue(r.cookie, kSessionCookie);
  if (token.empty() || token.size() > 128)
    return MakeError(ErrorCode::NotAuthenticated, "sign in to the console first");
  try {
    auto tx = c.store.Begin(store::TxMode::Read);
    auto session = tx->FindOperatorSession(TokenHash(token));
    if (!session) return MakeError(ErrorCode::NotAuthenticated, "unknown console session: sign in again");
    if (c.clock.Now() >= session->expires)
      return MakeError(ErrorCode::SessionExpired, "the console session expired: sign in again");
    auto op = tx->FindOperatorById(session->operatorId);
    if (!op || op->disabled) return MakeError(ErrorCode::NotAuthenticated, "this operator is disabled");
    auto role = RoleByName(op->role);
    if (!role) return MakeError(ErrorCode::NotAuthenticated, "this operator has no known role");
    return Caller{*op, *role, token, session->expires};
  } catch (const store::StoreBusy& e) {
    spdlog::warn("console: store busy: {}", e.what());
    return ServerBusyError();
  } catch (const store::StoreError& e) {
    spdlog::error("console: storage failure: {}", e.what());
    return MakeError(ErrorCode::Internal, "storage failure");
  }
}

ApiResponse Static(const ApiRequest& r, std::string_view path) {
  const StaticFile* file = FindStaticFile(path);
  if (!file) return Fail(ErrorCode::RouteNotFound, "no page " + std::string(path));
  return ServeStaticFile(r, *file);
}

// The audit row of an operator's call that was refused or failed, in a
// transaction of its own (the call's own, if any, was undone): who, what,
// on which target, the reason given, and the error it met.
void AuditOutcome(Context& c, const Call& call, const char* action, const char* outcome, const ApiResponse& error) {
  // With false the parser returns a discarded value instead of throwing; that is no object, so the
  // row then holds the status alone.
  json failure = json::parse(error.body, nullptr, false);
  json after = {{"Status", error.status}};
  if (failure.is_object()) {
    after["Code"] = failure.value("code", 0);
    after["Error"] = failure.value("error", "");
    after["Message"] = failure.value("message", "");
  }
  // A call refused in Dispatch never got to Answer, so its call.body is not parsed yet and the
  // reason comes from the raw body instead. Both ways cut it at 200 bytes, the most ReasonOf
  // accepts.
  std::string reason;
  if (auto it = call.body.find("Reason"); it != call.body.end() && it->is_string())
    reason = it->get<std::string>().substr(0, 200);
  if (reason.empty()) {
    json body = json::parse(call.request.body, nullptr, false);
    if (body.is_object() && body.contains("Reason") && body["Reason"].is_string())
      reason = body["Reason"].get<std::string>().substr(0, 200);
  }
  std::string target = call.params.empty() ? "" : call.params.front();
  spdlog::warn("console: {} {} by {} on \"{}\": {}", action, outcome, call.caller->op.name, target,
               after.value("Message", ""));
  c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    // A refused ban is recorded as player.ban.refused, a failed one as player.ban.failed. The
    // state before is written as null.
    Audit(tx, c, *call.caller, std::string(action) + "." + outcome, target, reason, nullptr, after);
    tx.Commit();
    return ApiResponse{};
  });
}

// Reads the body of a change and runs the route's handler; a failed change
// of a signed-in operator is audited.
ApiResponse Answer(Context& c, Call& call, const Route& route, bool changes) {
  // A status of 200 here stands for no problem so far: a body that can't be used replaces it, and
  // the handler is then skipped.
  ApiResponse out;
  if (changes && !call.request.body.empty()) {
    call.body = json::parse(call.request.body, nullptr, false);
    if (call.body.is_discarded()) {
      call.body = json::object();
      out = Fail(ErrorCode::InvalidJson, "the body is not valid JSON");
    } else if (!call.body.is_object()) {
      call.body = json::object();
      out = Fail(ErrorCode::InvalidArgument, "the body must be a JSON object");
    }
  }
  if (out.status == 200) out = route.handler(c, call);
  // Without a caller there is no operator to name in the row, so a failed sign-in is not audited
  // here.
  if (call.caller && changes && out.status >= 400) AuditOutcome(c, call, route.action, "failed", out);
  return out;
}

ApiResponse Dispatch(Context& c, const ApiRequest& r) {
  std::string_view target = r.target;
  auto q = target.find('?');
  std::string_view path = target.substr(0, q);
  // Answered ahead of the route table, so without a console session. Until ServeMetrics has set a
  // page, the path goes on to the static files.
  if (path == "/metrics" && c.metrics) return c.metrics(r);
  if (path.rfind("/admin/", 0) != 0) return Static(r, path);

  const Route* route = nullptr;
  std::vector<std::string> params;
  bool pathKnown = false;
  for (const auto& candidate : kRoutes) {
    auto matched = Match(candidate.pattern, path);
    if (!matched) continue;
    pathKnown = true;
    if (r.method == candidate.method) {
      route = &candidate;
      params = std::move(*matched);
      break;
    }
  }
  if (!route) {
    if (pathKnown) return Fail(ErrorCode::MethodNotAllowed, "wrong method for " + std::string(path));
    return Fail(ErrorCode::RouteNotFound, "no route " + std::string(path));
  }
  bool changes = std::string_view(route->method) == "POST";
  Call call{r, std::move(params), ParseQuery(q == std::string_view::npos ? "" : target.substr(q + 1))};
  if (!route->role) {
    if (changes && !SameOrigin(r)) return Fail(ErrorCode::CsrfTokenInvalid, "a request from another origin");
  } else {
    auto who = Authenticate(c, r);
    if (!who) return ErrorResponse(who.error());
    call.caller = &who.value();
    // The first reason that applies is the answer: origin, then CSRF token, then role. A GET is
    // spared the first two, but its refusal for too low a role is audited as well.
    std::optional<ApiResponse> refused;
    if (changes && !SameOrigin(r)) {
      refused = Fail(ErrorCode::CsrfTokenInvalid, "a request from another origin");
    } else if (changes && !SameSecret(r.csrfToken, CsrfTokenOf(call.caller->sessionToken))) {
      refused = Fail(ErrorCode::CsrfTokenInvalid, "a change needs the session's X-CSRF-Token header");
    } else if (!Permits(call.caller->role, *route->role)) {
      refused = Fail(ErrorCode::OperatorForbidden,
                     "this needs the " + std::string(RoleName(*route->role)) + " role or higher");
    }
    if (refused) {
      AuditOutcome(c, call, route->action, "refused", *refused);
      return *refused;
    }
    // Must stay inside this block: call.caller points into who, which ends with it.
    return Answer(c, call, *route, changes);
  }
  return Answer(c, call, *route, changes);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// throttle and both password checks read settings, so it must be declared before them; cs has been
// moved from by then.
Console::Context::Context(store::Store& s, Backend& b, const Clock& c, ConsoleSettings cs,
                          const std::string& checkerProgram)
    : store(s),
      backend(b),
      clock(c),
      settings(std::move(cs)),
      throttle(ThrottleSettings{settings.signInFreeFailures, settings.signInFreeFailures,
                                settings.signInFreeFailuresPerName, settings.signInFreeFailuresPerAddress,
                                settings.signInMaxDelay}),
      passwordChecks(settings.passwordChecks, settings.passwordCheckQueue,
                     std::chrono::duration_cast<std::chrono::milliseconds>(settings.passwordCheckWait), checkerProgram),
      knownDeviceChecks(1, settings.passwordCheckQueue,
                        std::chrono::duration_cast<std::chrono::milliseconds>(settings.passwordCheckWait),
                        checkerProgram),
      dummyHash(HashPassword("not an operator's password", cost()).value_or("")) {}

Console::Console(store::Store& store, Backend& backend, const Clock& clock, ConsoleSettings settings,
                 const std::string& checkerProgram)
    : context_(std::make_unique<Context>(store, backend, clock, std::move(settings), checkerProgram)) {}

// Defined where Context is a complete type, which the unique_ptr needs to delete it.
Console::~Console() = default;

// An exception from a handler becomes a plain internal error, its text logged but not sent. The
// headers are added after the catch, so error answers carry them too.
ApiResponse Console::Handle(const ApiRequest& request) {
  ApiResponse out;
  try {
    out = Dispatch(*context_, request);
  } catch (const std::exception& e) {
    spdlog::error("console: {} {} failed: {}", request.method, request.target, e.what());
    out = Fail(ErrorCode::Internal, "internal error");
  }
  for (const auto& [name, value] : kSecurityHeaders) out.headers.emplace_back(name, value);
  return out;
}

void Console::ServeMetrics(std::function<ApiResponse(const ApiRequest&)> page) { context_->metrics = std::move(page); }

// A sign-in is counted when one of the two sign-in paths was answered 200; the query is cut off
// first, as it would spoil the comparison.
void Console::CountGameRequest(const ApiRequest& request, const ApiResponse& response) {
  std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  bool signIn = response.status == 200 &&
                (path == protocol::EndpointOf(protocol::EndpointId::SignInWithCustomId).path ||
                 path == protocol::EndpointOf(protocol::EndpointId::SignInWithGoogle).path);
  context_->counters.Record(context_->clock.Now(), response.status, signIn);
}

uint64_t Console::passwordChecks() const {
  return context_->passwordChecks.given() + context_->knownDeviceChecks.given();
}

// Moves the counts not yet shared to the store, by minute and under this process's id. They have
// left the counters by the time the store is tried, so on a store failure GiveBack has to return
// them.
void Console::ShareCounts(const std::string& processId) {
  auto counts = context_->counters.TakeUnshared();
  if (counts.empty()) return;
  try {
    // The block may run again after a conflict, so it opens its own transaction each time and
    // leaves counts unchanged.
    store::RetryConflicts(context_->store, [&] {
      auto tx = context_->store.Begin(store::TxMode::Write);
      for (const auto& [minute, t] : counts)
        tx->AddRequestCounts(store::RequestCountRow{processId, minute, t.requests, t.errors, t.refusals, t.signIns});
      tx->Commit();
    });
  } catch (const store::StoreError& e) {
    context_->counters.GiveBack(counts);
    spdlog::warn("console: the request counts were not shared, kept for the next try: {}", e.what());
  }
}

std::vector<RouteInfo> Console::Routes() {
  std::vector<RouteInfo> out;
  for (const auto& r : kRoutes) out.push_back(RouteInfo{r.method, r.pattern, r.role});
  return out;
}

// Bytes that are not valid UTF-8 are replaced in the output; with the default handler, dump would
// throw on them.
ApiResponse Reply(const json& body, int status) {
  return ApiResponse{status, body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

std::string Time(protocol::DateTime t) { return protocol::FormatDateTime(t); }

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

namespace {

// Trims blanks and line ends on both sides. An all-blank text gives an empty string, while a
// control character left inside, such as a tab between two letters, gives nullopt.
std::optional<std::string> CleanText(const std::string& raw) {
  size_t b = raw.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = raw.find_last_not_of(" \t\r\n");
  std::string s = raw.substr(b, e - b + 1);
  // Read as unsigned: as negative signed values, the bytes of non-ASCII UTF-8 would fall below
  // 0x20 and be refused.
  for (unsigned char ch : s)
    if (ch < 0x20 || ch == 0x7f) return std::nullopt;
  return s;
}

}  // namespace

// The length is taken after trimming and in bytes, so three blanks fail a minimum of 1 and an é
// counts as 2.
Result<std::string> TextOf(const json& body, const char* key, size_t minLength, size_t maxLength) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return MakeError(ErrorCode::InvalidArgument, std::string(key) + " must be a text");
  auto text = CleanText(it->get<std::string>());
  if (!text) return MakeError(ErrorCode::InvalidArgument, std::string(key) + " must not hold control characters");
  if (text->size() < minLength || text->size() > maxLength)
    return MakeError(ErrorCode::InvalidArgument, std::string(key) + " must hold " + std::to_string(minLength) +
                                                     " to " + std::to_string(maxLength) + " bytes");
  return *text;
}

Result<int64_t> IntegerOf(const json& body, const char* key, int64_t min, int64_t max) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer())
    return MakeError(ErrorCode::InvalidArgument, std::string(key) + " must be an integer");
  // Tested before the conversion, since a value beyond int64_t would turn negative there. The cast
  // requires a max of 0 or more.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(max))
    return MakeError(ErrorCode::InvalidArgument, std::string(key) + " is out of range");
  auto v = it->get<int64_t>();
  if (v < min || v > max)
    return MakeError(ErrorCode::InvalidArgument,
                     std::string(key) + " must be " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

Result<bool> BoolOf(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_boolean()) return MakeError(ErrorCode::InvalidArgument, std::string(key) + " must be true or false");
  return it->get<bool>();
}

Result<std::string> ReasonOf(const json& body) { return TextOf(body, "Reason", 1, 200); }

Result<int64_t> QueryInteger(const Call& call, const char* key, int64_t fallback, int64_t min, int64_t max) {
  auto it = call.query.find(key);
  // The fallback is returned as given, without the range check below.
  if (it == call.query.end() || it->second.empty()) return fallback;
  const std::string& s = it->second;
  // With at most 18 digits, stoll can't overflow: the largest value, 999999999999999999, is below
  // the int64_t limit of about 9.2e18. A sign is refused, so negative numbers can't be passed.
  if (s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
    return MakeError(ErrorCode::InvalidArgument, std::string(key) + " must be a number");
  int64_t v = std::stoll(s);
  if (v < min || v > max)
    return MakeError(ErrorCode::InvalidArgument,
                     std::string(key) + " must be " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

// Adds the row within the caller's transaction and does not commit, so the row stands or falls
// with the change it describes.
void Audit(store::Transaction& tx, Context& c, const Caller& who, const std::string& action,
           const std::string& target, const std::string& reason, const json& before, const json& after) {
  tx.AppendAudit(store::AuditRow{0, c.clock.Now(), who.op.name, action, target, reason, Dump(before), Dump(after)});
}

}  // namespace chroma::server::console
