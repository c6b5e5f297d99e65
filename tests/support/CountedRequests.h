#pragma once
// Counts the backend requests a test's game sends, by path, while passing
// them on to the real transport.
//
//   Counted requests;                     // in place while it lives
//   ... game.Frames(2);
//   EXPECT_EQ(requests["/v1/leaderboard"], 1);
#include <map>
#include <string>

#include "game/platform/Backend.h"

namespace chroma::testing {

class CountingTransport : public IBackendTransport {
 public:
  explicit CountingTransport(IBackendTransport* inner) : inner_(inner) {}
  void Send(BackendRequest request, Reply reply) override {
    ++counts[request.path];
    inner_->Send(std::move(request), std::move(reply));
  }
  std::map<std::string, int> counts;

 private:
  IBackendTransport* inner_;
};

// Puts a counter between the game and the backend while it lives.
struct Counted {
  IBackendTransport* real = Backend::Get();
  CountingTransport counting{real};
  Counted() { Backend::Set(&counting); }
  ~Counted() { Backend::Set(real); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int operator[](const std::string& path) { return counting.counts[path]; }
};

}  // namespace chroma::testing
