/*
 * Gives rank tests a Redis to talk to, either one named by the environment or a child process run
 * on a socket in a temporary folder. Both are described by a RedisSettings, which RedisCommand
 * uses to open a fresh connection for each command. OwnRedis starts its server in the constructor
 * and uses the same command path to PING it until it answers. Its process id marks whether it
 * runs, so Stop and Start can alternate on one object, while the folder stays until destruction.
 */
#include "RedisFixture.h"

#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

extern char** environ;

namespace chroma::server::rank::testing {

namespace {

std::atomic<int> prefixes{0};

// Unique to this process and call, and to this run: keys outlive their
// test, and a later process may get the same pid on a Redis kept between
// runs.
std::string PrefixOfThisCall() {
  static const std::string run = std::to_string(std::random_device{}());
  return "chroma-test:" + std::to_string(::getpid()) + ":" + run + ":" + std::to_string(prefixes++) + ":";
}

// Arrays are flattened by recursion. A missing reply, a nil and an empty string all become "", and
// an error reply comes back as its message, so callers compare text only.
std::string ReplyText(const redisReply* r) {
  if (!r) return "";
  switch (r->type) {
    case REDIS_REPLY_INTEGER: return std::to_string(r->integer);
    case REDIS_REPLY_NIL: return "";
    case REDIS_REPLY_ARRAY: {
      std::string out;
      for (size_t i = 0; i < r->elements; ++i) out += (i ? " " : "") + ReplyText(r->element[i]);
      return out;
    }
    // The explicit length keeps zero bytes inside a value.
    default: return std::string(r->str, r->len);
  }
}

}  // namespace

std::optional<RedisSettings> TestRedis() {
  const char* env = std::getenv("CHROMA_TEST_REDIS");
  if (!env || !*env) return std::nullopt;
  RedisSettings s;
  std::string where = env;
  // A slash marks a socket path. Otherwise "localhost:6380" splits at the last colon into host and
  // port, and without a colon the whole text is the host and the port keeps its default.
  if (where.find('/') != std::string::npos) {
    s.socket = where;
  } else {
    auto colon = where.rfind(':');
    s.host = where.substr(0, colon);
    if (colon != std::string::npos) s.port = static_cast<uint16_t>(std::stoi(where.substr(colon + 1)));
  }
  s.keyPrefix = PrefixOfThisCall();
  return s;
}

std::string RedisCommand(const RedisSettings& settings, const std::vector<std::string>& args) {
  timeval tv{2, 0};
  redisContext* c = settings.socket.empty() ? redisConnectWithTimeout(settings.host.c_str(), settings.port, tv)
                                            : redisConnectUnixWithTimeout(settings.socket.c_str(), tv);
  if (!c || c->err) {
    // The message lives in the context, so it is copied before the context is freed. A failed
    // connection still has a context to free, unless none could be allocated.
    std::string why = c ? c->errstr : "no memory";
    if (c) redisFree(c);
    return "unreachable: " + why;
  }
  // Lengths go along with the pointers, so arguments may hold spaces or zero bytes. The pointers
  // refer into args, which outlives the call.
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  auto* reply = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()));
  std::string out = ReplyText(reply);
  if (reply) freeReplyObject(reply);
  redisFree(c);
  return out;
}

OwnRedis::OwnRedis() {
  // mkdtemp writes the chosen name into this array, so it must be writable. If it fails, dir_
  // stays empty and Start returns false.
  char pattern[] = "/tmp/chroma-redis.XXXXXX";
  if (::mkdtemp(pattern)) dir_ = pattern;
  Start();
}

OwnRedis::~OwnRedis() {
  // The server must be gone before its folder is removed.
  Stop();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

RedisSettings OwnRedis::settings() const {
  RedisSettings s;
  s.socket = (dir_ / "redis.sock").string();
  s.timeout = std::chrono::milliseconds{500};
  s.keyPrefix = "own:";
  return s;
}

bool OwnRedis::Start() {
  // Calling this on a running server changes nothing and returns true.
  if (dir_.empty() || pid_ > 0) return pid_ > 0;
  std::string sock = (dir_ / "redis.sock").string();
  std::vector<std::string> args = {"redis-server", "--port", "0", "--unixsocket", sock, "--unixsocketperm", "700",
                                   "--save", "", "--appendonly", "no", "--dir", dir_.string(),
                                   "--logfile", (dir_ / "log").string()};
  std::vector<char*> argv;
  // The pointers refer into args, which must stay unchanged until the spawn; the list ends with a
  // null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) return false;
  pid_ = pid;
  // Ready once it answers on its socket (a bounded wait, not a measurement).
  RedisSettings s = settings();
  // At most 200 pauses of 25 ms, about five seconds besides the time the PINGs take.
  for (int i = 0; i < 200; ++i) {
    if (RedisCommand(s, {"PING"}) == "PONG") return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Stop();
  return false;
}

void OwnRedis::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Clearing the id makes started() false, makes a second Stop do nothing and lets Start launch a
  // new server in the same folder.
  pid_ = -1;
  std::error_code ignored;
  std::filesystem::remove(dir_ / "redis.sock", ignored);
}

}  // namespace chroma::server::rank::testing
