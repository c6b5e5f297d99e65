// Operator sign-in and sessions, the operators themselves, the audit log and
// the live figures.
#include <algorithm>

#include "server/console/ConsoleContext.h"
#include "server/console/Operators.h"

namespace chroma::server::console {

namespace {

using namespace std::chrono;

// An empty token with maxAge 0 makes the browser drop the cookie, which is how SignOut ends it; a
// sign-in passes the session's lifetime.
std::string SessionCookie(const Context& c, const std::string& token, seconds maxAge) {
  std::string cookie = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                       std::to_string(maxAge.count());
  // A browser does not send a Secure cookie back over plain http, so the attribute follows the
  // setting; a console served without TLS could not keep a session otherwise.
  if (c.settings.secureCookie) cookie += "; Secure";
  return cookie;
}

// Known devices kept per operator (the most recently used).
constexpr int32_t kDevicesPerOperator = 10;

// Sent only with sign-ins, never to a script.
std::string DeviceCookie(const Context& c, const std::string& token) {
  // The path must stay the one SignIn is served at. Under another path the browser would not send
  // the cookie, and a known device would be throttled as a stranger.
  std::string cookie = std::string(kDeviceCookie) + "=" + token +
                       "; Path=/admin/v1/session/sign-in; HttpOnly; SameSite=Strict; Max-Age=" +
                       std::to_string(c.settings.deviceLifetime.count());
  if (c.settings.secureCookie) cookie += "; Secure";
  return cookie;
}

// The session token itself is left out of the body and travels in the cookie alone; a script gets
// just the CSRF token made from it. SignIn and SessionOf both answer with this, so a reloaded page
// gets the same fields as a fresh sign-in.
json SessionJson(const Context& c, const store::OperatorRow& op, const std::string& token,
                 protocol::DateTime expires) {
  return {{"Operator", {{"Name", op.name}, {"Role", op.role}}},
          {"CsrfToken", CsrfTokenOf(token)},
          {"ConfirmAbove", c.settings.confirmAbove},
          {"Expires", Time(expires)}};
}

// Leaves out the id and the password hash, so a route that answers with an operator must go
// through this rather than the row.
json OperatorJson(const store::OperatorRow& op) {
  return {{"Name", op.name}, {"Role", op.role}, {"Disabled", op.disabled}, {"Created", Time(op.created)}};
}

json AuditJson(const store::AuditRow& row) {
  // Before and After are stored as text. Text that parses is nested as JSON, so "null" becomes
  // null; text that does not parse goes out as a plain string instead of throwing and losing the
  // whole page.
  auto parsed = [](const std::string& text) {
    json j = json::parse(text, nullptr, false);
    return j.is_discarded() ? json(text) : j;
  };
  return {{"Id", row.id},         {"Time", Time(row.time)},       {"Actor", row.actor},
          {"Action", row.action}, {"Target", row.target},         {"Reason", row.reason},
          {"Before", parsed(row.before)}, {"After", parsed(row.after)}};
}

}  // namespace

// Every sign-in that reaches a password check costs the same: the stored
// hash of the name's operator, disabled or not, or a stand-in hash of the
// same cost for a name no operator has, so the answer's time tells nothing
// about the name. A browser that signed in before sends its device cookie
// and is throttled on its own (SignInThrottle.h).
ApiResponse SignIn(Context& c, const Call& call) {
  auto name = TextOf(call.body, "Name", 1, 64);
  if (!name) return ErrorResponse(name.error());
  auto it = call.body.find("Password");
  // The length is bounded before any hashing, so an oversized password costs nothing.
  if (it == call.body.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
      it->get_ref<const std::string&>().size() > kMaxPasswordLength)
    return Fail(ErrorCode::InvalidArgument, "Password must be a text of 1 to 256 bytes");
  const std::string& password = it->get_ref<const std::string&>();
  const std::string& peer = call.request.peer;
  auto now = c.clock.Now();
  const std::string deviceToken = CookieValue(call.request.cookie, kDeviceCookie);
  // Both rows are copied out of a short read transaction, because the password check that follows
  // is slow and must not hold one open.
  std::optional<store::OperatorRow> op;
  std::optional<store::OperatorDeviceRow> device;
  auto read = c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    op = tx.FindOperator(name.value());
    // An overlong cookie is ignored, not refused: the sign-in goes on as one from an unknown
    // device.
    if (!deviceToken.empty() && deviceToken.size() <= 128) device = tx.FindOperatorDevice(TokenHash(deviceToken));
    return ApiResponse{};
  });
  if (read.status != 200) return read;
  // The device must belong to the operator being signed in to, so a cookie earned under one name
  // gives no separate count under another. Its lifetime runs from its creation, not from its last
  // use.
  const bool known = op && device && device->operatorId == op->id &&
                     now < device->created + duration_cast<milliseconds>(c.settings.deviceLifetime);
  SignInKeys keys{name.value(), peer, known ? std::optional(device->tokenHash) : std::nullopt};
  // Asked before the password check, so a throttled try takes no slot and no hashing time, and is
  // not counted as a further failure.
  if (auto wait = c.throttle.Wait(keys, now); wait.count() > 0) {
    // Rounds up to whole seconds so that a client obeying Retry-After does not come back early: 1
    // ms gives 1 s, 1000 ms gives 1 s, 1001 ms gives 2 s.
    auto secs = std::max<int64_t>(1, duration_cast<seconds>(wait + milliseconds(999)).count());
    auto out = Fail(ErrorCode::SignInThrottled,
                    "too many failed sign-ins: try again in " + std::to_string(secs) + " s");
    out.headers.emplace_back("Retry-After", std::to_string(secs));
    return out;
  }
  // Argon2id, outside any transaction and a few at a time.
  bool matches = false;
  {
    // Known devices draw on slots of their own, so a flood of tries from elsewhere cannot keep
    // them out. The block ends the slot's life before the store is written.
    auto slot = (known ? c.knownDeviceChecks : c.passwordChecks).Enter();
    // No password was checked, so this is not counted as a failure.
    if (!slot) {
      spdlog::warn("console: sign-in for operator name {} from {} turned away: password checks are all busy",
                   name.value(), peer);
      return ErrorResponse(ServerBusyError());
    }
    matches = slot.Verify(op ? op->passwordHash : c.dummyHash, password);
  }
  if (!op || op->disabled || !matches) {
    c.throttle.Failed(keys, now);
    spdlog::warn("console: failed sign-in for operator name {} from {}", name.value(), peer);
    // The result is dropped on purpose: the answer stays "wrong name or password" even when the
    // audit row could not be written.
    c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
      tx.AppendAudit(store::AuditRow{0, now, name.value(), "operator.sign-in.failed", name.value(),
                                     "wrong name or password", "null",
                                     Dump({{"Address", peer}, {"KnownDevice", known}})});
      tx.Commit();
      return ApiResponse{};
    });
    return Fail(ErrorCode::OperatorSignInFailed, "wrong name or password");
  }
  c.throttle.Succeeded(keys);
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    std::string token = NewSessionToken();
    auto expires = now + duration_cast<milliseconds>(c.settings.sessionLifetime);
    // Expired sessions stay a day, so their cookie is told "expired", not "unknown".
    tx.DeleteOperatorSessionsExpiredBefore(now - hours(24));
    // The store gets the token's hash; the token goes to the browser alone, so a stored row cannot
    // be turned back into a cookie.
    tx.InsertOperatorSession(store::OperatorSessionRow{TokenHash(token), op->id, now, expires});
    std::string newDevice;
    // A known device keeps its cookie and has its last use moved to now. Any other browser gets a
    // new device row and cookie, also when it sent a cookie that was expired or another
    // operator's.
    if (known) {
      tx.TouchOperatorDevice(device->tokenHash, now);
    } else {
      newDevice = NewSessionToken();
      tx.InsertOperatorDevice(store::OperatorDeviceRow{TokenHash(newDevice), op->id, now, now});
    }
    // Trimmed after the insert or touch, so the device of this sign-in counts among the ten with
    // the newest use.
    tx.TrimOperatorDevices(op->id, kDevicesPerOperator, now - duration_cast<milliseconds>(c.settings.deviceLifetime));
    tx.AppendAudit(store::AuditRow{0, now, op->name, "operator.sign-in", op->name, "", "null",
                                   Dump({{"Address", peer}, {"KnownDevice", known}})});
    tx.Commit();
    // Built after the commit, so a cookie is not handed out for a session the store did not keep.
    auto out = Reply(SessionJson(c, *op, token, expires));
    out.headers.emplace_back("Set-Cookie", SessionCookie(c, token, c.settings.sessionLifetime));
    if (!newDevice.empty()) out.headers.emplace_back("Set-Cookie", DeviceCookie(c, newDevice));
    return out;
  });
}

// Ends this one session. The device row and its cookie stay, so the next sign-in from this browser
// is still a known device's. The caller must be set: it is used without a check.
ApiResponse SignOut(Context& c, const Call& call) {
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    tx.DeleteOperatorSession(TokenHash(call.caller->sessionToken));
    Audit(tx, c, *call.caller, "operator.sign-out", call.caller->op.name, "", nullptr, nullptr);
    tx.Commit();
    auto out = Reply({{"SignedOut", true}});
    out.headers.emplace_back("Set-Cookie", SessionCookie(c, "", seconds(0)));
    return out;
  });
}

// Answers from the caller found for this request, without a read of the store and without moving
// the expiry.
ApiResponse SessionOf(Context& c, const Call& call) {
  return Reply(SessionJson(c, call.caller->op, call.caller->sessionToken, call.caller->expires));
}

ApiResponse ListOperators(Context& c, const Call&) {
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    json list = json::array();
    for (const auto& op : tx.Operators()) list.push_back(OperatorJson(op));
    return Reply({{"Operators", list}});
  });
}

ApiResponse CreateOperator(Context& c, const Call& call) {
  auto name = TextOf(call.body, "Name", 1, 64);
  if (!name) return ErrorResponse(name.error());
  auto role = TextOf(call.body, "Role", 1, 16);
  if (!role) return ErrorResponse(role.error());
  auto it = call.body.find("Password");
  if (it == call.body.end() || !it->is_string()) return Fail(ErrorCode::InvalidArgument, "Password must be a text");
  // The row is made before the transaction opens, so bad values are refused without one.
  auto row = NewOperator(name.value(), role.value(), it->get_ref<const std::string&>(), c.cost(), c.clock.Now());
  if (!row) return ErrorResponse(row.error());
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    auto op = InsertOperator(tx, row.value(), call.caller->op.name);
    if (!op) return ErrorResponse(op.error());
    tx.Commit();
    return Reply(OperatorJson(op.value()));
  });
}

// Role and Disabled are both required and both written, so a client that changes one must send the
// other as it stands.
ApiResponse UpdateOperatorRoute(Context& c, const Call& call) {
  const std::string& name = call.params[0];
  auto role = TextOf(call.body, "Role", 1, 16);
  if (!role) return ErrorResponse(role.error());
  if (!RoleByName(role.value())) return Fail(ErrorCode::InvalidArgument, "the role is viewer, support or admin");
  auto disabled = BoolOf(call.body, "Disabled");
  if (!disabled) return ErrorResponse(disabled.error());
  auto reason = ReasonOf(call.body);
  if (!reason) return ErrorResponse(reason.error());
  return c.Run(store::TxMode::Write, [&](store::Transaction& tx) {
    auto op = tx.FindOperator(name);
    if (!op) return Fail(ErrorCode::InvalidArgument, "no operator named " + name);
    // Refuses a change that would leave no enabled admin. With A enabled and B disabled, the count
    // is 1 and demoting A is refused; with both enabled it is 2 and passes. Counting in the
    // transaction of the update keeps the two together.
    bool staysAdmin = role.value() == "admin" && !disabled.value();
    if (op->role == "admin" && !op->disabled && !staysAdmin) {
      auto all = tx.Operators();
      auto admins = std::count_if(all.begin(), all.end(),
                                  [](const auto& o) { return o.role == "admin" && !o.disabled; });
      if (admins <= 1) return Fail(ErrorCode::InvalidArgument, "the last enabled admin must stay an enabled admin");
    }
    tx.UpdateOperator(op->id, role.value(), disabled.value());
    // Disabling ends the operator's sessions at once, in the same transaction; a change of role
    // alone deletes none.
    if (disabled.value()) tx.DeleteOperatorSessionsOf(op->id);
    Audit(tx, c, *call.caller, "operator.update", name, reason.value(),
          {{"Role", op->role}, {"Disabled", op->disabled}}, {{"Role", role.value()}, {"Disabled", disabled.value()}});
    tx.Commit();
    // op still holds the values from before the update, which the audit entry needed, so the
    // answer is made from a copy.
    auto updated = *op;
    updated.role = role.value();
    updated.disabled = disabled.value();
    return Reply(OperatorJson(updated));
  });
}

ApiResponse ReadAudit(Context& c, const Call& call) {
  auto before = QueryInteger(call, "before", 0, 0, INT64_MAX / 2);
  if (!before) return ErrorResponse(before.error());
  auto count = QueryInteger(call, "count", 50, 1, 200);
  if (!count) return ErrorResponse(count.error());
  auto target = call.query.count("target") ? call.query.at("target") : std::string();
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    auto rows = tx.Audit(target, before.value(), static_cast<int32_t>(count.value()));
    json entries = json::array();
    for (const auto& row : rows) entries.push_back(AuditJson(row));
    // A full page may have more behind it, so Next is its last id, to be sent as "before"; a short
    // page ends the list. With count 50, 50 rows give an id and 49 give null. Count is at least 1,
    // so a full page has a last row.
    json next = rows.size() == static_cast<size_t>(count.value()) ? json(rows.back().id) : json(nullptr);
    return Reply({{"Entries", entries}, {"Next", next}});
  });
}

// The figures of every process: the counts they shared in the store (kept
// across restarts), with this process's counts not shared yet.
ApiResponse Figures(Context& c, const Call&) {
  auto now = c.clock.Now();
  // Minutes are counted from the epoch, and the window is the current one and the 59 before it.
  // With nowMinute 1000, first is 941: minute 941 goes to slot 0 and minute 1000 to slot 59.
  const int64_t nowMinute = std::chrono::floor<std::chrono::minutes>(now).time_since_epoch().count();
  const int64_t first = nowMinute - 59;
  return c.Run(store::TxMode::Read, [&](store::Transaction& tx) {
    std::vector<CounterTotals> minutes(60);
    auto add = [&](int64_t minute, const CounterTotals& t) {
      // Keeps the slot within 0 to 59. A row can lie past the window when the process that wrote
      // it has a clock running ahead.
      if (minute < first || minute > nowMinute) return;
      auto& m = minutes[static_cast<size_t>(minute - first)];
      m.requests += t.requests;
      m.errors += t.errors;
      m.refusals += t.refusals;
      m.signIns += t.signIns;
    };
    for (const auto& row : tx.RequestCountsSince(first))
      add(row.minute, CounterTotals{row.requests, row.errors, row.refusals, row.signIns});
    for (const auto& [minute, t] : c.counters.Unshared()) add(minute, t);
    CounterTotals hour;
    json perMinute = json::array();
    for (const auto& m : minutes) {
      hour.requests += m.requests;
      hour.errors += m.errors;
      hour.refusals += m.refusals;
      hour.signIns += m.signIns;
      perMinute.push_back({{"Requests", m.requests}, {"Errors", m.errors}, {"SignIns", m.signIns}});
    }
    // The current minute so far and the one before it.
    double seconds = 60.0 + std::chrono::duration<double>(now - std::chrono::floor<std::chrono::minutes>(now)).count();
    // The coin and ticket figures reach back exactly an hour, while the request figures cover 59
    // whole minutes and the current one so far.
    auto hourAgo = now - hours(1);
    // The rate covers the last two slots over the time they span: at 30 s into a minute that is 90
    // s, so 180 requests give 2.0 a second. The divisor is at least 60, so a minute just begun
    // does not make the figure jump.
    return Reply({{"Time", Time(now)},
                  {"RequestsPerSecond", static_cast<double>(minutes[58].requests + minutes[59].requests) / seconds},
                  {"RequestsLastHour", hour.requests},
                  {"ErrorsLastHour", hour.errors},
                  {"RefusalsLastHour", hour.refusals},
                  {"SignInsLastHour", hour.signIns},
                  {"CoinsGrantedLastHour", tx.GrantedSince(kCoins, hourAgo)},
                  {"TicketsGrantedLastHour", tx.GrantedSince(kFeverTickets, hourAgo)},
                  {"Players", tx.AccountCount()},
                  {"LiveSessions", tx.LiveSessionCount(now)},
                  {"PerMinute", perMinute}});
  });
}

}  // namespace chroma::server::console
