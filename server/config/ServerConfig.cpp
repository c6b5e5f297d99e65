/*
 * Ties each TOML setting name to closures bound to one field of a ServerConfig: one checks and
 * stores a value, the other prints it back. Loading parses the TOML first, then walks its tables
 * and hands the values to the matching closures, gathering complaints into one message. Listing,
 * comparing and reloading work from the same table of keys. A reload carries live values across by
 * printing them from one config and parsing them into another, so the printed form of a live key
 * must be valid TOML.
 */
#include "server/config/ServerConfig.h"

#include <toml++/toml.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

#include <sched.h>

namespace chroma::server {

// The affinity mask is asked first, since hardware_concurrency may count cores this process is not
// allowed to use. The call fails when the kernel's mask is larger than cpu_set_t, and
// hardware_concurrency may return 0 if it can't tell, which max turns into 1.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

namespace {

using Setter = std::function<bool(const toml::node&)>;

// One key of the settings: how a TOML value sets it, how its value reads
// back (for `chroma-server settings`, --help and the reload's list of
// changes), and whether a running server takes a new value (SIGHUP).
struct Key {
  // Checks the node's type and range, then stores the value; on false, Apply reports the key. It
  // refers to a field of the config given to Keys, so that config must outlive the Key.
  Setter set;
  // Reads the field at the time of the call. Null for a key that is accepted but has no field
  // behind it; ListSettings leaves such a key out.
  std::function<std::string()> show;
  // WithLiveSettings copies a flagged key by parsing what show returned, so a live key needs a
  // show whose text its own set accepts.
  bool live = false;
};

// The bounds are inclusive and compared as int64_t before the cast, so they must fit T: for the
// uint16_t port, 65535 is stored and 65536 is refused instead of wrapping to 0.
template <class T>
Key Int(T& out, int64_t min, int64_t max) {
  // out is itself a reference, so capturing it binds to the caller's field and not to this
  // parameter; the closures stay valid after the function returns.
  return {[&out, min, max](const toml::node& n) {
            auto v = n.value<int64_t>();
            if (!v || *v < min || *v > max) return false;
            out = static_cast<T>(*v);
            return true;
          },
          [&out] { return std::to_string(static_cast<int64_t>(out)); }};
}
// Takes whole seconds from 0 up and converts them to the field's own duration type. Printing drops
// fractions: a field holding 1500 ms reads back as 1.
template <class D>
Key Seconds(D& out) {
  return {[&out](const toml::node& n) {
            auto v = n.value<int64_t>();
            if (!v || *v < 0) return false;
            out = std::chrono::duration_cast<D>(std::chrono::seconds{*v});
            return true;
          },
          [&out] { return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(out).count()); }};
}
// Both bounds are inclusive and in milliseconds: with 0 to 3600 * 1000, a value of 0 and one of a
// full hour pass, 3600001 does not.
Key Millis(std::chrono::milliseconds& out, int64_t min, int64_t max) {
  return {[&out, min, max](const toml::node& n) {
            auto v = n.value<int64_t>();
            if (!v || *v < min || *v > max) return false;
            out = std::chrono::milliseconds{*v};
            return true;
          },
          [&out] { return std::to_string(out.count()); }};
}
Key Bool(bool& out) {
  return {[&out](const toml::node& n) {
            auto v = n.value<bool>();
            if (!v) return false;
            out = *v;
            return true;
          },
          [&out] { return std::string(out ? "true" : "false"); }};
}
// Puts a backslash before each quote or backslash, so that the TOML string ends where v ends: a"b
// becomes "a\"b". WithLiveSettings parses this text again and must get the same characters back.
std::string Quoted(const std::string& v) {
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
Key Text(std::string& out) {
  return {[&out](const toml::node& n) {
            auto v = n.value<std::string>();
            if (!v) return false;
            out = *v;
            return true;
          },
          [&out] { return Quoted(out); }};
}
// A secret reads back as set or not, never as itself.
Key Secret(std::string& out) {
  // Setting works as for Text; only the printed form differs. Such a key must not be wrapped in
  // Live: WithLiveSettings would hand the bare (set) to the TOML parser, which throws on it.
  Key k = Text(out);
  k.show = [&out] { return std::string(out.empty() ? "\"\"" : "(set)"); };
  return k;
}
Key Live(Key k) {
  k.live = true;
  return k;
}

}  // namespace

namespace {

bool Apply(const toml::table& root, const std::string& path, ServerConfig& c, std::string* error);
std::map<std::string, Key> Keys(ServerConfig& c);

}  // namespace

// The whole file is parsed before c is touched, so an unreadable file or a syntax error leaves c
// as it was. Apply, in contrast, stores values as it goes.
bool LoadConfigFile(const std::string& path, ServerConfig& c, std::string* error) {
  toml::table root;
  try {
    root = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    if (error) *error = path + ": " + std::string(e.description());
    return false;
  }
  return Apply(root, path, c, error);
}

// TOML turns a dotted name into a nested table, so scripts.revive_price = 60 reaches Apply as a
// table scripts holding revive_price, the same shape a [scripts] section in a file has.
bool LoadConfigText(const std::string& text, ServerConfig& c, std::string* error) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    if (error) *error = "\"" + text + "\": " + std::string(e.description());
    return false;
  }
  // With no file name to give, the word setting stands in its place, as in "setting: unknown key
  // http.prt".
  return Apply(root, "setting", c, error);
}

namespace {

// IsLogLevel searches this list. Apply spells the same names out in its message for a bad
// log_level, so a change here needs one there.
const char* const kLogLevels[] = {"trace", "debug", "info", "warn", "error", "critical", "off"};

// Builds the table anew for one config. Names and order don't depend on the values in c: std::map
// sorts them, and ChangedSettings relies on two tables lining up. A dotted name is section, dot,
// key; the section must also stand in the set in Apply, or its table is reported as an unknown
// key.
std::map<std::string, Key> Keys(ServerConfig& c) {
  auto& s = c.backend.scripts;
  auto& g = c.backend.google;
  std::map<std::string, Key> keys = {
      {"database", Text(c.database)},
      {"seed_dir", Text(c.seedDir)},
      {"play_folder", Text(c.playFolder)},
      {"sqlite_batch_limit", Int(c.sqliteBatchLimit, 1, 100000)},
      {"log_level", Live({[&c](const toml::node& n) {
                            auto v = n.value<std::string>();
                            if (!v || !IsLogLevel(*v)) return false;
                            c.logLevel = *v;
                            return true;
                          },
                          [&c] { return Quoted(c.logLevel); }})},
      {"rank_index", {[&c](const toml::node& n) {
                        auto v = n.value<std::string>();
                        if (!v || (*v != "memory" && *v != "redis")) return false;
                        // The check above lets two words through, so whatever is not redis here is
                        // memory.
                        c.ranks.kind = *v == "redis" ? rank::RankIndexKind::Redis : rank::RankIndexKind::Memory;
                        return true;
                      },
                      [&c] { return Quoted(c.ranks.kind == rank::RankIndexKind::Redis ? "redis" : "memory"); }}},
      {"redis.host", Text(c.ranks.redis.host)},
      {"redis.port", Int(c.ranks.redis.port, 1, 65535)},
      {"redis.socket", Text(c.ranks.redis.socket)},
      {"redis.user", Text(c.ranks.redis.user)},
      {"redis.password", Secret(c.ranks.redis.password)},
      {"redis.timeout_ms", Millis(c.ranks.redis.timeout, 1, 600000)},
      {"redis.key_prefix", Text(c.ranks.redis.keyPrefix)},
      {"redis.connections", Int(c.ranks.redis.connections, 1, 1024)},
      {"postgres.pool", Int(c.postgres.pool, 1, 1000)},
      {"postgres.acquire_timeout_ms", Millis(c.postgres.acquireTimeout, 1, 3600 * 1000)},
      {"postgres.connect_timeout_ms", Millis(c.postgres.connectTimeout, 1, 3600 * 1000)},
      {"postgres.statement_timeout_ms", Millis(c.postgres.statementTimeout, 1, 3600 * 1000)},
      {"sqlite_busy_timeout_ms", Millis(c.sqliteBusyTimeout, 0, 3600 * 1000)},
      {"postgres.attempts", Int(c.postgres.attempts, 1, 100)},
      {"postgres.schema", Text(c.postgres.schema)},
      {"http.address", Text(c.address)},
      {"http.port", Int(c.port, 0, 65535)},
      {"http.threads", Int(c.threads, 1, 256)},
      {"http.body_limit", Int(c.bodyLimit, 1, 64 * 1024 * 1024)},
      {"http.read_timeout_seconds", Seconds(c.readTimeout)},
      {"http.idle_timeout_seconds", Seconds(c.idleTimeout)},
      {"http.header_timeout_seconds", Seconds(c.headerTimeout)},
      {"http.exchange_threads", Int(c.exchangeThreads, 1, 64)},
      {"http.exchange_queue", Int(c.exchangeQueue, 1, 100000)},
      {"http.workers", Int(c.workers, 1, 1024)},
      {"http.work_queue", Int(c.workQueue, 0, 1000000)},
      {"http.metrics_token", Secret(c.metricsToken)},
      {"http.max_connections", Int(c.maxConnections, 1, 10'000'000)},
      {"http.max_connections_per_address", Int(c.maxConnectionsPerAddress, 0, 10'000'000)},
      {"http.refusal_pause_ms", Millis(c.refusalPause, 0, 60000)},
      {"session.lifetime_seconds", Seconds(c.backend.sessionLifetime)},
      {"session.expired_retention_seconds", Seconds(c.backend.expiredSessionRetention)},
      {"requests.reply_lifetime_seconds", Seconds(c.backend.requestReplyLifetime)},
      {"housekeeping.interval_seconds", Seconds(c.housekeepingInterval)},
      // Read from settings() where they are used: in force on a reload.
      {"analytics.max_batch", Live(Int(c.backend.maxAnalyticsBatch, 1, 100000))},
      {"analytics.max_events_per_account", Live(Int(c.backend.maxAnalyticsEvents, 0, INT32_MAX))},
      {"analytics.retention_days", Live({[&c](const toml::node& n) {
                                           auto v = n.value<int64_t>();
                                           if (!v || *v < 1 || *v > 100 * 365) return false;
                                           // Kept in hours: 30 days are stored as 720, and show
                                           // divides by 24 to print 30 again. The upper limit is
                                           // checked before the multiplication.
                                           c.backend.analyticsRetention = std::chrono::hours{24 * *v};
                                           return true;
                                         },
                                         [&c] {
                                           return std::to_string(
                                               std::chrono::duration_cast<std::chrono::hours>(c.backend.analyticsRetention)
                                                   .count() /
                                               24);
                                         }})},
      {"analytics.max_event_bytes", Live(Int(c.backend.maxAnalyticsEventBytes, 64, 1024 * 1024))},
      {"exports.max_concurrent", Live(Int(c.backend.maxConcurrentExports, 1, 1024))},
      {"session.max_live_per_account", Live(Int(c.backend.maxLiveSessions, 1, 100000))},
      {"names.word_sheet", Text(c.backend.wordSheetPath)},
      {"google.token_endpoint", Text(g.tokenEndpoint)},
      {"google.client_id", Text(g.clientId)},
      {"google.client_secret", Secret(g.clientSecret)},
      {"google.redirect_uri", Text(g.redirectUri)},
      {"google.timeout_seconds", Seconds(g.timeout)},
      {"scripts.catalog_version", Live(Text(s.catalogVersion))},
      {"scripts.leaderboard_size", Int(s.leaderboardSize, 1, 100)},
      {"scripts.max_score", Int(s.maxScore, 0, INT32_MAX)},
      {"scripts.reward_coin_max_per_call", Live(Int(s.rewardCoinMaxPerCall, 0, INT32_MAX))},
      {"scripts.reward_coin_max_per_hour", Live(Int(s.rewardCoinMaxPerHour, 0, INT32_MAX))},
      // Once the least time between two plain payouts; plain payouts now
      // have an hourly cap instead. Still read, so older files load.
      {"scripts.reward_coin_min_interval_seconds",
       {[](const toml::node& n) { return n.value<int64_t>() && *n.value<int64_t>() >= 0; }, nullptr}},
      {"scripts.reward_coin_ad_bonus", Live(Int(s.rewardCoinAdBonus, 0, INT32_MAX))},
      {"scripts.revive_price", Live(Int(s.revivePrice, 0, INT32_MAX))},
      {"scripts.fever_ticket_price", Live(Int(s.feverTicketPrice, 0, INT32_MAX))},
      {"scripts.time_reward_coin_amount", Live(Int(s.timeRewardCoinAmount, 0, INT32_MAX))},
      {"scripts.time_reward_coin_interval_seconds", Live(Seconds(s.timeRewardCoinInterval))},
      {"scripts.time_reward_fever_amount", Live(Int(s.timeRewardFeverAmount, 0, INT32_MAX))},
      {"scripts.time_reward_fever_interval_seconds", Live(Seconds(s.timeRewardFeverInterval))},
      {"scripts.day_start_minutes", {[&s](const toml::node& n) {
                                        auto v = n.value<int64_t>();
                                        // A minute within one day, so 0 to 1439: 390 passes, while
                                        // 1440 would already be the next day.
                                        if (!v || *v < 0 || *v >= 24 * 60) return false;
                                        s.dayStart = std::chrono::minutes{*v};
                                        return true;
                                      },
                                      [&s] { return std::to_string(s.dayStart.count()); }}},
      {"scripts.mission_rewards", Key{[&s](const toml::node& n) {
                                     auto arr = n.as_array();
                                     // The array must have as many entries as the field already
                                     // holds; a shorter or longer one is refused, not padded or
                                     // cut.
                                     if (!arr || arr->size() != s.missionRewards.size()) return false;
                                     for (size_t i = 0; i < arr->size(); ++i) {
                                       auto v = (*arr)[i].value<int64_t>();
                                       if (!v || *v < 0 || *v > INT32_MAX) return false;
                                       s.missionRewards[i] = static_cast<int32_t>(*v);
                                     }
                                     return true;
                                   },
                                   [&s] {
                                     // Prints a TOML array such as [10, 20, 30]: the key is live,
                                     // so WithLiveSettings parses this text again.
                                     std::string out = "[";
                                     for (size_t i = 0; i < s.missionRewards.size(); ++i)
                                       out += (i ? ", " : "") + std::to_string(s.missionRewards[i]);
                                     return out + "]";
                                   },
                                   true}},
      {"scripts.starting_coins", Live(Int(s.startingCoins, 0, INT32_MAX))},
      {"scripts.starting_fever_tickets", Live(Int(s.startingFeverTickets, 0, INT32_MAX))},
      {"scripts.verify_runs", Live(Bool(s.verifyRuns))},
      {"scripts.mission_targets", Key{[&s](const toml::node& n) {
                                       auto arr = n.as_array();
                                       if (!arr || arr->size() != s.missionTargets.size()) return false;
                                       for (size_t i = 0; i < arr->size(); ++i) {
                                         auto v = (*arr)[i].value<int64_t>();
                                         // A target must be at least 1, while a reward above may
                                         // be 0.
                                         if (!v || *v < 1 || *v > INT32_MAX) return false;
                                         s.missionTargets[i] = static_cast<int32_t>(*v);
                                       }
                                       return true;
                                     },
                                     [&s] {
                                       std::string out = "[";
                                       for (size_t i = 0; i < s.missionTargets.size(); ++i)
                                         out += (i ? ", " : "") + std::to_string(s.missionTargets[i]);
                                       return out + "]";
                                     },
                                     true}},
      {"runs.ticket_lifetime_seconds", Seconds(c.backend.runs.ticketLifetime)},
      // 32 bytes as 64 hex digits, or empty: generated and kept in the store.
      {"runs.ticket_key", Key{[&c](const toml::node& n) {
                                auto v = n.value<std::string>();
                                if (!v) return false;
                                // Length and digits are checked, but nothing is decoded: the field
                                // holds the text, with letters of either case kept as typed.
                                if (!v->empty() &&
                                    (v->size() != 64 || v->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
                                  return false;
                                c.backend.runs.ticketKey = *v;
                                return true;
                              },
                              [&c] { return std::string(c.backend.runs.ticketKey.empty() ? "\"\"" : "(set)"); }}},
      {"ads.view_seconds", Live(Seconds(c.backend.ads.viewSeconds))},
      {"ads.tickets_per_hour", Live(Int(c.backend.ads.ticketsPerHour, 1, 100000))},
      {"ads.retention_seconds", Seconds(c.backend.ads.retention)},
      // 32 bytes as 64 hex digits, or empty: generated and kept in the store.
      {"ads.callback_key", Key{[&c](const toml::node& n) {
                                 auto v = n.value<std::string>();
                                 if (!v) return false;
                                 if (!v->empty() && (v->size() != 64 ||
                                                     v->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
                                   return false;
                                 c.backend.ads.callbackKey = *v;
                                 return true;
                               },
                               [&c] { return std::string(c.backend.ads.callbackKey.empty() ? "\"\"" : "(set)"); }}},
      {"runs.open_tickets", Int(c.backend.runs.openTickets, 1, 1000)},
      {"runs.max_record_bytes", Int(c.backend.runs.maxRecordBytes, 1, 64 * 1024)},
      {"runs.kept_records", Int(c.backend.runs.keptRecords, 0, 100000)},
      {"runs.clock_slack_ms", Millis(c.backend.runs.clockSlack, 0, 3600 * 1000)},
      {"console.enabled", Bool(c.console.enabled)},
      {"console.address", Text(c.console.address)},
      {"console.port", Int(c.console.port, 0, 65535)},
      {"console.threads", Int(c.console.threads, 1, 64)},
      {"console.max_connections", Int(c.console.maxConnections, 1, 100000)},
      {"console.session_lifetime_seconds", Seconds(c.console.sessionLifetime)},
      {"console.secure_cookie", Bool(c.console.secureCookie)},
      {"console.password_ops_limit", Int(c.console.passwordOpsLimit, 1, 16)},
      {"console.password_mem_limit_kib", Int(c.console.passwordMemLimitKib, 8, 4 * 1024 * 1024)},
      {"console.sign_in_free_failures", Int(c.console.signInFreeFailures, 0, 100)},
      {"console.sign_in_max_delay_seconds", Seconds(c.console.signInMaxDelay)},
      {"console.sign_in_free_failures_per_name", Int(c.console.signInFreeFailuresPerName, 0, 1000)},
      {"console.sign_in_free_failures_per_address", Int(c.console.signInFreeFailuresPerAddress, 0, 100000)},
      {"console.device_lifetime_seconds", Seconds(c.console.deviceLifetime)},
      {"console.password_checks", Int(c.console.passwordChecks, 1, 64)},
      {"console.password_check_queue", Int(c.console.passwordCheckQueue, 0, 1024)},
      {"console.password_check_wait_seconds", Seconds(c.console.passwordCheckWait)},
      {"console.confirm_above", Int(c.console.confirmAbove, 1, 1000000)},
      {"http.shutdown_grace_seconds", Seconds(c.shutdownGrace)},
      {"health.probe_interval_ms", Millis(c.healthProbeInterval, 100, 600000)},
      {"health.ranks_required", Bool(c.healthRanksRequired)},
      {"ranks.outbox_interval_ms", Millis(c.rankOutboxInterval, 10, 600000)},
      {"ranks.check_interval_seconds", Seconds(c.rankCheckInterval)},
  };
  // limits.<class>_per_hour and limits.<class>_burst for each rate limit:
  // the rate limiter takes them when the server starts.
  for (size_t i = 0; i < kLimitClasses; ++i) {
    auto limitClass = static_cast<LimitClass>(i);
    std::string name(LimitClassName(limitClass));
    // Must refer to the limit inside c and not to a copy, as the closures made below keep the
    // reference after the loop ends.
    RateLimit& limit = c.backend.limits.Of(limitClass);
    keys["limits." + name + "_per_hour"] = Int(limit.perHour, 0, 1'000'000'000);
    keys["limits." + name + "_burst"] = Int(limit.burst, 1, 1'000'000);
  }
  keys["limits.max_tracked"] = Int(c.backend.limits.maxTracked, 1, 100'000'000);
  return keys;
}

// Goes on after a bad value, so one run reports all the problems, joined by "; ". Good values are
// stored even when another one fails: on false, c may be partly updated, and a caller that still
// needs the old settings must have kept a copy.
bool Apply(const toml::table& root, const std::string& path, ServerConfig& c, std::string* error) {
  auto keys = Keys(c);
  // The tables that may hold keys. A misspelt section is not opened, so [htpt] gives one message,
  // "unknown key htpt", instead of one for each key inside it.
  std::set<std::string> sections = {"postgres", "redis",   "http",   "session", "requests", "housekeeping",
                                    "analytics", "names",  "google", "scripts", "console",  "health",
                                    "ranks",    "runs",    "limits", "exports", "ads"};

  bool ok = true;
  std::string problems;
  auto visit = [&](const std::string& key, const toml::node& node) {
    auto it = keys.find(key);
    if (it == keys.end()) {
      problems += (problems.empty() ? "" : "; ") + ("unknown key " + key);
      ok = false;
    } else if (!it->second.set(node)) {
      problems += (problems.empty() ? "" : "; ") + ("bad value for " + key);
      if (key == "log_level") problems += " (one of trace, debug, info, warn, error, critical, off)";
      ok = false;
    }
  };
  for (auto&& [k, v] : root) {
    std::string key(k.str());
    if (auto table = v.as_table(); table && sections.count(key)) {
      // Opens one level. A table nested deeper reaches visit as a node under its dotted name and
      // is not looked into.
      for (auto&& [k2, v2] : *table) visit(key + "." + std::string(k2.str()), v2);
    } else {
      visit(key, v);
    }
  }
  if (!ok && error) *error = path + ": " + problems;
  return ok;
}

}  // namespace

// Compares exactly, so "Info" and "warning" are both refused.
bool IsLogLevel(std::string_view level) {
  for (const char* l : kLogLevels)
    if (level == l) return true;
  return false;
}

std::vector<SettingValue> ListSettings(const ServerConfig& config) {
  // Keys needs a config it can write to, as its closures hold non-const references. The copy has
  // to live until the last show call below.
  ServerConfig copy = config;
  std::vector<SettingValue> out;
  for (auto& [name, key] : Keys(copy)) {
    if (!key.show) continue;  // read for older files only
    out.push_back(SettingValue{name, key.show(), key.live});
  }
  return out;
}

// Starts from running and overwrites the live keys, so a key without the flag keeps running's
// value however much next differs.
ServerConfig WithLiveSettings(const ServerConfig& running, const ServerConfig& next) {
  ServerConfig out = running, source = next;
  auto from = Keys(source);
  auto to = Keys(out);
  for (auto& [name, key] : to) {
    if (!key.live) continue;
    // Through TOML, as a file sets it: the one way every key knows.
    auto text = name.substr(name.rfind('.') + 1) + " = " + from.at(name).show();
    // For scripts.revive_price the text is revive_price = 60: with the section cut off, the value
    // is the table's one top entry, which begin() returns. log_level has no dot, so rfind gives
    // npos, npos + 1 is 0 and the name stays whole.
    auto table = toml::parse(text);
    // The value passes the same check as one from a file; if it is refused, out keeps running's
    // value for this key.
    key.set(table.begin()->second);
  }
  return out;
}

// Compares printed values, not fields. Secrets print alike whatever they hold, so replacing one by
// another is not listed, while setting or clearing one is.
std::vector<SettingValue> ChangedSettings(const ServerConfig& before, const ServerConfig& after) {
  std::vector<SettingValue> out;
  auto was = ListSettings(before);
  auto now = ListSettings(after);
  // Both lists come from the same key table in the same order, so equal positions hold equal
  // names.
  for (size_t i = 0; i < now.size() && i < was.size(); ++i)
    if (was[i].value != now[i].value) out.push_back(now[i]);
  return out;
}

}  // namespace chroma::server
