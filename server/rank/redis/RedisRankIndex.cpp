#include "server/rank/redis/RedisRankIndex.h"

#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace chroma::server::rank {

namespace {

struct FreeReply {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, FreeReply>;
using Command = std::vector<std::string>;

// The lifetime of a rebuild's lock, renewed with each batch it loads: a
// rebuild that died leaves the lock for at most this long.
constexpr int kRebuildLockSeconds = 120;
constexpr size_t kLoadBatch = 1000;     // entries per load script
constexpr size_t kLoadPipeline = 8;     // load scripts per round trip

constexpr const char* kNotBuilt =
    "the rank index in Redis is not built (a new or flushed Redis): run chroma-server reindex";

// Every script gets the same keys: 1 the set, 2 the set being built, 3 the
// rebuild's lock, 4 the top-change count, 5 the accounts erased during the
// rebuild, 6 the built mark. The seq of a score is its remainder by 2^30.
static_assert(RedisRankIndex::kSeqBits == 30, "the scripts' 1073741824 is 2^kSeqBits");

// ARGV: member, score, seq, watch. Keeps the entry of the newest seq; a
// rebuild in progress gets it too.
constexpr const char* kSetScript = R"(
local function put(key, watch)
  local old = redis.call('ZSCORE', key, ARGV[1])
  local touched = false
  if old then
    if math.fmod(tonumber(old), 1073741824) >= tonumber(ARGV[3]) then return false end
    touched = watch > 0 and redis.call('ZRANK', key, ARGV[1]) < watch
  end
  redis.call('ZADD', key, ARGV[2], ARGV[1])
  return touched or (watch > 0 and redis.call('ZRANK', key, ARGV[1]) < watch)
end
if redis.call('EXISTS', KEYS[3]) == 1 then put(KEYS[2], 0) end
if put(KEYS[1], tonumber(ARGV[4])) then redis.call('INCR', KEYS[4]) end
return 1
)";

// ARGV: member, watch. A rebuild in progress notes the account as gone, so
// an older snapshot does not bring it back.
constexpr const char* kRemoveScript = R"(
if redis.call('EXISTS', KEYS[3]) == 1 then
  redis.call('ZREM', KEYS[2], ARGV[1])
  redis.call('SADD', KEYS[5], ARGV[1])
end
local at = redis.call('ZRANK', KEYS[1], ARGV[1])
if at then
  redis.call('ZREM', KEYS[1], ARGV[1])
  if at < tonumber(ARGV[2]) then redis.call('INCR', KEYS[4]) end
end
return 1
)";

// ARGV: score. The count of better scores and the members of an equal one
// (the caller orders those by member), read at one instant.
constexpr const char* kCountBeforeScript = R"(
if redis.call('EXISTS', KEYS[6]) == 0 then return redis.error_reply('NOTBUILT') end
return {redis.call('ZCOUNT', KEYS[1], '-inf', '(' .. ARGV[1]), redis.call('ZRANGEBYSCORE', KEYS[1], ARGV[1], ARGV[1])}
)";

// ARGV: member, count. The member's page (see RankIndex::Around) in one
// step: its first position, then member, score pairs; nil without an entry.
constexpr const char* kAroundScript = R"(
if redis.call('EXISTS', KEYS[6]) == 0 then return redis.error_reply('NOTBUILT') end
local at = redis.call('ZRANK', KEYS[1], ARGV[1])
if not at then return false end
local count = tonumber(ARGV[2])
local start = math.max(0, at - math.floor((count - 1) / 2))
return {start, redis.call('ZRANGE', KEYS[1], start, start + count - 1, 'WITHSCORES')}
)";

// ARGV: token, lock seconds, keep ("1": the new set starts as a copy of
// the old, so entries held now stay unless the snapshot has newer ones).
// 1 when this rebuild holds the lock.
constexpr const char* kBeginScript = R"(
local holder = redis.call('GET', KEYS[3])
if holder and holder ~= ARGV[1] then return 0 end
if not holder then
  redis.call('DEL', KEYS[2], KEYS[5])
  if ARGV[3] == '1' and redis.call('EXISTS', KEYS[1]) == 1 then redis.call('COPY', KEYS[1], KEYS[2]) end
  redis.call('SET', KEYS[3], ARGV[1], 'EX', ARGV[2])
end
return 1
)";

// ARGV: token, lock seconds, then member, score pairs from the snapshot;
// writes applied meanwhile stay when their seq is newer.
constexpr const char* kLoadScript = R"(
if redis.call('GET', KEYS[3]) ~= ARGV[1] then return redis.error_reply('LOCKLOST the rebuild lost its lock') end
redis.call('EXPIRE', KEYS[3], ARGV[2])
for i = 3, #ARGV, 2 do
  local m = ARGV[i]
  if redis.call('SISMEMBER', KEYS[5], m) == 0 then
    local old = redis.call('ZSCORE', KEYS[2], m)
    if not old or math.fmod(tonumber(old), 1073741824) < math.fmod(tonumber(ARGV[i + 1]), 1073741824) then
      redis.call('ZADD', KEYS[2], ARGV[i + 1], m)
    end
  end
end
return 1
)";

// ARGV: token, a start for a top-change count that is gone. The new set
// takes the old one's place in one step; the old one is freed in the
// background.
constexpr const char* kFinishScript = R"(
if redis.call('GET', KEYS[3]) ~= ARGV[1] then return redis.error_reply('LOCKLOST the rebuild lost its lock') end
redis.call('UNLINK', KEYS[1])
if redis.call('EXISTS', KEYS[2]) == 1 then redis.call('RENAME', KEYS[2], KEYS[1]) end
redis.call('DEL', KEYS[3], KEYS[5])
redis.call('SET', KEYS[6], '1')
if redis.call('EXISTS', KEYS[4]) == 0 then redis.call('SET', KEYS[4], ARGV[2]) end
redis.call('INCR', KEYS[4])
return redis.call('ZCARD', KEYS[1])
)";

// ARGV: token.
constexpr const char* kAbortScript = R"(
if redis.call('GET', KEYS[3]) == ARGV[1] then redis.call('UNLINK', KEYS[2], KEYS[3], KEYS[5]) end
return 1
)";

enum Script { kSet, kRemove, kCountBefore, kAround, kBegin, kLoad, kFinish, kAbort, kScriptCount };
constexpr const char* kScripts[kScriptCount] = {kSetScript,   kRemoveScript, kCountBeforeScript,
                                                kAroundScript, kBeginScript, kLoadScript,
                                                kFinishScript, kAbortScript};

timeval TimeVal(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

std::string Text(const redisReply* r) { return r && r->str ? std::string(r->str, r->len) : std::string(); }

bool IsError(const redisReply* r) { return r && r->type == REDIS_REPLY_ERROR; }

void CheckInRange(const RankEntry& e) {
  if (e.value < 0 || e.value > RedisRankIndex::kMaxValue)
    throw RankError("the Redis rank index holds values 0 to " + std::to_string(RedisRankIndex::kMaxValue) +
                    ", not " + std::to_string(e.value));
  if (e.seq < 0 || e.seq > RedisRankIndex::kMaxSeq)
    throw RankError("the Redis rank index holds arrival numbers up to " + std::to_string(RedisRankIndex::kMaxSeq) +
                    ", not " + std::to_string(e.seq));
}

int64_t Score(int32_t value, int64_t seq) {
  return (int64_t{RedisRankIndex::kMaxValue} - value) * (int64_t{1} << RedisRankIndex::kSeqBits) + seq;
}

RankEntry Decode(const redisReply* member, const redisReply* score) {
  // Redis writes a score in its shortest form ("1e+16" too); below 2^53 it
  // is the exact integer.
  auto s = static_cast<int64_t>(std::strtod(Text(score).c_str(), nullptr));
  return RankEntry{Text(member), static_cast<int32_t>(RedisRankIndex::kMaxValue - (s >> RedisRankIndex::kSeqBits)),
                   s & RedisRankIndex::kMaxSeq};
}

// A write to a connection Redis closed raises SIGPIPE, which would end the
// process: it is blocked in this thread while a call runs, and one raised
// meanwhile is taken away before the mask is restored (as libpq does).
class NoSigPipe {
 public:
  NoSigPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~NoSigPipe() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  NoSigPipe(const NoSigPipe&) = delete;
  NoSigPipe& operator=(const NoSigPipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t saved_;
  bool wasPending_ = false;
};

// Member, score pairs as entries.
std::vector<RankEntry> Entries(const redisReply* pairs) {
  std::vector<RankEntry> out;
  out.reserve(pairs->elements / 2);
  for (size_t i = 0; i + 1 < pairs->elements; i += 2) out.push_back(Decode(pairs->element[i], pairs->element[i + 1]));
  return out;
}

std::string RandomToken() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) token += std::to_string(device());
  return token;
}

}  // namespace

// A pool of connections to one Redis, and its commands sent as pipelines.
class RedisRankIndex::Client {
 public:
  Client(RedisSettings settings, std::atomic<uint64_t>& failures)
      : settings_(std::move(settings)), failures_(failures) {
    const std::string& p = settings_.keyPrefix;
    keys_ = {p + "rank", p + "rank:next", p + "rank:rebuild", p + "rank:top", p + "rank:gone", p + "rank:built"};
    where_ = settings_.socket.empty() ? settings_.host + ":" + std::to_string(settings_.port) : settings_.socket;
  }

  ~Client() {
    for (redisContext* c : idle_) redisFree(c);
  }

  const std::string& Key(int i) const { return keys_[i]; }
  const std::string& where() const { return where_; }

  // Sends the commands as one pipeline and returns their replies in order.
  // A broken connection is dropped and the whole pipeline sent once more
  // on a new one (every command here may run twice). An error reply is the
  // caller's to read, except NOSCRIPT (the scripts were flushed), which
  // reconnects, loading them again.
  std::vector<Reply> Call(const std::vector<Command>& commands) {
    NoSigPipe noSigPipe;
    std::string problem;
    for (int attempt = 0; attempt < 2; ++attempt) {
      redisContext* c = Acquire();
      std::vector<Reply> replies;
      bool broken = false;
      for (const auto& command : commands) Append(c, command);
      for (size_t i = 0; i < commands.size() && !broken; ++i) {
        void* raw = nullptr;
        if (redisGetReply(c, &raw) != REDIS_OK) {
          problem = c->errstr;
          broken = true;
          break;
        }
        replies.emplace_back(static_cast<redisReply*>(raw));
        if (IsError(replies.back().get()) && Text(replies.back().get()).rfind("NOSCRIPT", 0) == 0) {
          problem = "the scripts were flushed";
          broken = true;
        }
      }
      Release(c, broken);
      if (!broken) return replies;
      ++failures_;
    }
    spdlog::warn("Redis at {} failed: {}", where_, problem);
    throw RankError("Redis at " + where_ + " failed: " + problem);
  }

  // A command that runs script s with every key, then args. The script's
  // hash takes the place of its number when the command is sent.
  Command Eval(Script s, std::initializer_list<std::string> args) const {
    Command c = {"EVALSHA", std::to_string(static_cast<int>(s)), std::to_string(keys_.size())};
    c.insert(c.end(), keys_.begin(), keys_.end());
    c.insert(c.end(), args);
    return c;
  }

  // An error reply as a RankError; the rest pass.
  redisReply* Check(const Reply& r) const {
    if (!IsError(r.get())) return r.get();
    ++failures_;
    std::string text = Text(r.get());
    if (text.find("NOTBUILT") != std::string::npos) throw RankError(kNotBuilt);
    spdlog::warn("Redis at {} refused a call: {}", where_, text);
    throw RankError("Redis at " + where_ + " refused a call: " + text);
  }

 private:
  void Append(redisContext* c, const Command& command) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& a : command) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    std::string sha;
    if (command[0] == "EVALSHA") {
      std::lock_guard lock(shaMutex_);
      sha = sha_[std::stoi(command[1])];
      argv[1] = sha.data();
      lengths[1] = sha.size();
    }
    redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
  }

  redisContext* Acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < std::max(1, settings_.connections); });
    if (!idle_.empty()) {
      redisContext* c = idle_.back();
      idle_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    try {
      return Connect();
    } catch (...) {
      lock.lock();
      --open_;
      freed_.notify_one();
      throw;
    }
  }

  void Release(redisContext* c, bool broken) {
    std::lock_guard lock(mutex_);
    if (broken) {
      redisFree(c);
      --open_;
    } else {
      idle_.push_back(c);
    }
    freed_.notify_one();
  }

  // A new connection, signed in, with the scripts loaded.
  redisContext* Connect() {
    timeval tv = TimeVal(settings_.timeout);
    redisContext* c = settings_.socket.empty() ? redisConnectWithTimeout(settings_.host.c_str(), settings_.port, tv)
                                               : redisConnectUnixWithTimeout(settings_.socket.c_str(), tv);
    auto fail = [&](const std::string& why) {
      if (c) redisFree(c);
      ++failures_;
      spdlog::warn("cannot reach Redis at {}: {}", where_, why);
      return RankError("cannot reach Redis at " + where_ + ": " + why);
    };
    if (!c) throw fail("out of memory");
    if (c->err) throw fail(c->errstr);
    redisSetTimeout(c, tv);
    if (settings_.socket.empty()) redisEnableKeepAlive(c);
    auto run = [&](const Command& command) {
      Append(c, command);
      void* raw = nullptr;
      if (redisGetReply(c, &raw) != REDIS_OK) throw fail(c->errstr);
      return Reply(static_cast<redisReply*>(raw));
    };
    if (!settings_.password.empty()) {
      Command auth = {"AUTH"};
      if (!settings_.user.empty()) auth.push_back(settings_.user);
      auth.push_back(settings_.password);
      // The reply names no password; say only that it was refused.
      if (IsError(run(auth).get())) throw fail("the password (or user) was refused");
    }
    for (int s = 0; s < kScriptCount; ++s) {
      Reply r = run({"SCRIPT", "LOAD", kScripts[s]});
      if (!r || r->type != REDIS_REPLY_STRING) throw fail("cannot load a script: " + Text(r.get()));
      std::lock_guard lock(shaMutex_);
      sha_[s] = Text(r.get());
    }
    return c;
  }

  RedisSettings settings_;
  std::atomic<uint64_t>& failures_;
  std::vector<std::string> keys_;
  std::string where_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<redisContext*> idle_;
  int open_ = 0;
  // Script hashes are the same on every connection; set once one connected.
  std::mutex shaMutex_;
  std::string sha_[kScriptCount];
};

namespace {
enum KeyIndex { kRank, kNext, kLock, kTop, kGone, kBuilt };
}  // namespace

RedisRankIndex::RedisRankIndex(RedisSettings settings, int32_t watch)
    : client_(std::make_unique<Client>(std::move(settings), failures_)), watch_(watch) {}
RedisRankIndex::~RedisRankIndex() = default;

bool RedisRankIndex::Built() {
  ApplyPending();
  auto r = client_->Call({{"EXISTS", client_->Key(kBuilt)}});
  return client_->Check(r[0])->integer == 1;
}

// The snapshot was read before the call, so what the set holds now stays
// where it is newer, as in MemoryRankIndex::Load.
bool RedisRankIndex::Rebuilding() {
  auto r = client_->Call({{"EXISTS", client_->Key(kLock)}});
  return client_->Check(r[0])->integer == 1;
}

void RedisRankIndex::Load(const std::vector<RankEntry>& entries) {
  Build([&] { return entries; }, true);
}

// The snapshot is read once writes go to the new set too: the new set is
// the snapshot's alone, and what the old one held besides goes with it.
void RedisRankIndex::Rebuild(const std::function<std::vector<RankEntry>()>& read) { Build(read, false); }

void RedisRankIndex::Build(const std::function<std::vector<RankEntry>()>& read, bool keepHeld) {
  ApplyPending();
  const std::string token = RandomToken();
  const std::string lockSeconds = std::to_string(kRebuildLockSeconds);
  auto begun = client_->Call({client_->Eval(kBegin, {token, lockSeconds, keepHeld ? "1" : "0"})});
  if (client_->Check(begun[0])->integer != 1)
    throw RankError("another rebuild of the rank index is running (its lock lapses " + lockSeconds +
                    " s after it stops)");
  try {
    std::vector<RankEntry> entries = read();
    for (const auto& e : entries) CheckInRange(e);
    std::vector<Command> pipeline;
    for (size_t i = 0; i < entries.size(); i += kLoadBatch) {
      Command load = client_->Eval(kLoad, {token, lockSeconds});
      for (size_t j = i; j < std::min(entries.size(), i + kLoadBatch); ++j) {
        load.push_back(entries[j].accountId);
        load.push_back(std::to_string(Score(entries[j].value, entries[j].seq)));
      }
      pipeline.push_back(std::move(load));
      if (pipeline.size() == kLoadPipeline || i + kLoadBatch >= entries.size()) {
        for (const auto& r : client_->Call(pipeline)) client_->Check(r);
        pipeline.clear();
      }
    }
    auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    auto done = client_->Call({client_->Eval(kFinish, {token, std::to_string(start * 1024)})});
    client_->Check(done[0]);
  } catch (...) {
    try {
      client_->Call({client_->Eval(kAbort, {token})});
    } catch (const RankError&) {
      // The lock lapses on its own.
    }
    throw;
  }
}

void RedisRankIndex::Set(const RankEntry& e) {
  try {
    CheckInRange(e);
  } catch (const RankError& error) {
    ++failures_;
    spdlog::error("rank of {} not written to Redis: {}", e.accountId, error.what());
    return;
  }
  try {
    ApplyPending();
    auto r = client_->Call({client_->Eval(
        kSet, {e.accountId, std::to_string(Score(e.value, e.seq)), std::to_string(e.seq), std::to_string(watch_)})});
    client_->Check(r[0]);
  } catch (const RankError&) {
    Keep(e.accountId, e);
  }
}

void RedisRankIndex::Remove(std::string_view accountId) {
  try {
    ApplyPending();
    auto r = client_->Call({client_->Eval(kRemove, {std::string(accountId), std::to_string(watch_)})});
    client_->Check(r[0]);
  } catch (const RankError&) {
    Keep(std::string(accountId), std::nullopt);
  }
}

void RedisRankIndex::Keep(std::string accountId, std::optional<RankEntry> write) {
  std::lock_guard lock(pendingMutex_);
  anyPending_ = true;
  auto [it, added] = pending_.try_emplace(std::move(accountId), write);
  // A kept write gives way only to a newer one; a removal to nothing.
  if (!added && it->second && (!write || write->seq > it->second->seq)) it->second = std::move(write);
  spdlog::warn("Redis at {} did not take a rank write; {} kept until it answers again", client_->where(),
               pending_.size());
}

size_t RedisRankIndex::Pending() const {
  std::lock_guard lock(pendingMutex_);
  return pending_.size();
}

// Applies the kept writes, in one pipeline, before anything else is asked:
// this process then reads its own writes. Throws when Redis still does not
// answer (the writes stay kept).
void RedisRankIndex::ApplyPending() const {
  if (!anyPending_.load()) return;
  std::lock_guard lock(pendingMutex_);
  if (pending_.empty()) return;
  std::vector<Command> writes;
  for (const auto& [account, write] : pending_) {
    if (write)
      writes.push_back(client_->Eval(kSet, {account, std::to_string(Score(write->value, write->seq)),
                                            std::to_string(write->seq), std::to_string(watch_)}));
    else
      writes.push_back(client_->Eval(kRemove, {account, std::to_string(watch_)}));
  }
  for (const auto& r : client_->Call(writes)) client_->Check(r);
  spdlog::info("Redis at {} took the {} kept rank writes", client_->where(), pending_.size());
  pending_.clear();
  anyPending_ = false;
}

std::optional<int32_t> RedisRankIndex::Position(std::string_view accountId) const {
  ApplyPending();
  auto r = client_->Call({{"EXISTS", client_->Key(kBuilt)}, {"ZRANK", client_->Key(kRank), std::string(accountId)}});
  if (client_->Check(r[0])->integer != 1) throw RankError(kNotBuilt);
  const redisReply* at = client_->Check(r[1]);
  if (at->type != REDIS_REPLY_INTEGER) return std::nullopt;
  return static_cast<int32_t>(at->integer);
}

int32_t RedisRankIndex::CountBefore(const RankEntry& e) const {
  CheckInRange(e);
  ApplyPending();
  auto r = client_->Call({client_->Eval(kCountBefore, {std::to_string(Score(e.value, e.seq))})});
  const redisReply* both = client_->Check(r[0]);
  if (both->type != REDIS_REPLY_ARRAY || both->elements != 2) throw RankError("Redis answered a rank count oddly");
  auto count = static_cast<int32_t>(both->element[0]->integer);
  const redisReply* ties = both->element[1];
  for (size_t i = 0; i < ties->elements; ++i) count += Text(ties->element[i]) < e.accountId;
  return count;
}

std::optional<RankIndex::Page> RedisRankIndex::Around(std::string_view accountId, int32_t count) const {
  if (count <= 0) return RankIndex::Around(accountId, count);
  ApplyPending();
  auto r = client_->Call({client_->Eval(kAround, {std::string(accountId), std::to_string(count)})});
  const redisReply* page = client_->Check(r[0]);
  if (page->type != REDIS_REPLY_ARRAY) return std::nullopt;
  if (page->elements != 2) throw RankError("Redis answered a page oddly");
  return Page{static_cast<int32_t>(page->element[0]->integer), Entries(page->element[1])};
}

std::vector<RankEntry> RedisRankIndex::Range(int32_t start, int32_t count) const {
  std::vector<RankEntry> out;
  if (start < 0 || count <= 0) return out;
  ApplyPending();
  auto r = client_->Call({{"EXISTS", client_->Key(kBuilt)},
                          {"ZRANGE", client_->Key(kRank), std::to_string(start),
                           std::to_string(int64_t{start} + count - 1), "WITHSCORES"}});
  if (client_->Check(r[0])->integer != 1) throw RankError(kNotBuilt);
  return Entries(client_->Check(r[1]));
}

int32_t RedisRankIndex::Size() const {
  ApplyPending();
  auto r = client_->Call({{"EXISTS", client_->Key(kBuilt)}, {"ZCARD", client_->Key(kRank)}});
  if (client_->Check(r[0])->integer != 1) throw RankError(kNotBuilt);
  return static_cast<int32_t>(client_->Check(r[1])->integer);
}

uint64_t RedisRankIndex::TopChanges() const {
  ApplyPending();
  auto r = client_->Call({{"EXISTS", client_->Key(kBuilt)}, {"GET", client_->Key(kTop)}});
  if (client_->Check(r[0])->integer != 1) throw RankError(kNotBuilt);
  const redisReply* count = client_->Check(r[1]);
  return count->type == REDIS_REPLY_STRING ? std::strtoull(Text(count).c_str(), nullptr, 10) : 0;
}

RankIndex::Standing RedisRankIndex::StandingOf(std::string_view accountId, const RankEntry* place) const {
  if (place) CheckInRange(*place);
  ApplyPending();
  auto r = client_->Call({{"EXISTS", client_->Key(kBuilt)},
                          place ? client_->Eval(kCountBefore, {std::to_string(Score(place->value, place->seq))})
                                : Command{"ZRANK", client_->Key(kRank), std::string(accountId)},
                          {"GET", client_->Key(kTop)}});
  if (client_->Check(r[0])->integer != 1) throw RankError(kNotBuilt);
  Standing out;
  const redisReply* at = client_->Check(r[1]);
  if (place) {
    if (at->type != REDIS_REPLY_ARRAY || at->elements != 2) throw RankError("Redis answered a rank count oddly");
    auto count = static_cast<int32_t>(at->element[0]->integer);
    const redisReply* ties = at->element[1];
    for (size_t i = 0; i < ties->elements; ++i) count += Text(ties->element[i]) < place->accountId;
    out.position = count;
  } else if (at->type == REDIS_REPLY_INTEGER) {
    out.position = static_cast<int32_t>(at->integer);
  }
  const redisReply* count = client_->Check(r[2]);
  out.topChanges = count->type == REDIS_REPLY_STRING ? std::strtoull(Text(count).c_str(), nullptr, 10) : 0;
  return out;
}

void RedisRankIndex::TouchTop() {
  for (const auto& r : client_->Call({{"INCR", client_->Key(kTop)}})) client_->Check(r);
}

void RedisRankIndex::Apply(const std::vector<Change>& changes) {
  if (changes.empty()) return;
  ApplyPending();
  std::vector<Command> writes;
  for (const auto& c : changes) {
    if (c.removed) {
      writes.push_back(client_->Eval(kRemove, {c.entry.accountId, std::to_string(watch_)}));
      continue;
    }
    CheckInRange(c.entry);
    writes.push_back(client_->Eval(kSet, {c.entry.accountId, std::to_string(Score(c.entry.value, c.entry.seq)),
                                          std::to_string(c.entry.seq), std::to_string(watch_)}));
  }
  for (const auto& r : client_->Call(writes)) client_->Check(r);
}

std::optional<std::string> RedisRankIndex::Problem() {
  try {
    if (!Built()) return std::string(kNotBuilt);
    return std::nullopt;
  } catch (const RankError& e) {
    return std::string(e.what());
  }
}

}  // namespace chroma::server::rank
