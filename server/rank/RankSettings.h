// Which rank index a process uses, and how it reaches Redis when the ranks
// live there (several processes sharing one leaderboard).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace chroma::server::rank {

enum class RankIndexKind {
  Memory,  // in this process, built from the store at start: one process only
  Redis,   // sorted sets in Redis, shared by every process of a deployment
};

struct RedisSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 6379;
  std::string socket;    // a unix socket path; when set, host and port are not used
  std::string user;      // an ACL user; empty: the default user
  std::string password;  // empty: no AUTH; never logged
  std::chrono::milliseconds timeout{2000};  // to connect, and for each reply
  std::string keyPrefix = "chroma:";        // so several deployments can share one Redis
  int connections = 8;                      // at most this many open at once
};

struct RankSettings {
  RankIndexKind kind = RankIndexKind::Memory;
  RedisSettings redis;
};

}  // namespace chroma::server::rank
