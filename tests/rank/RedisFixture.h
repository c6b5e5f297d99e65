// The test Redis named by CHROMA_TEST_REDIS ("host:port" or a unix socket
// path), with a key prefix of its own for each call so cases and runs never
// meet; and a Redis server of a test's own, on a unix socket in a temporary
// folder, for cases that stop it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/rank/RankSettings.h"

namespace chroma::server::rank::testing {

// None when CHROMA_TEST_REDIS is not set.
std::optional<RedisSettings> TestRedis();

// Runs one command on the Redis of the settings; the reply as text (an
// integer as its digits, an array as its elements joined by spaces).
std::string RedisCommand(const RedisSettings& settings, const std::vector<std::string>& args);

// A redis-server started by the test (no persistence, no TCP port), stopped
// when it goes out of scope. Not started when redis-server is not found.
class OwnRedis {
 public:
  OwnRedis();
  ~OwnRedis();
  bool started() const { return pid_ > 0; }
  RedisSettings settings() const;
  void Stop();
  bool Start();

 private:
  std::filesystem::path dir_;
  int pid_ = -1;
};

}  // namespace chroma::server::rank::testing
