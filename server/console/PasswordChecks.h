// A bound on the password checks running at once. Each Argon2id check
// takes its memory cost (64 MiB by default) for its time (some 65 ms), so
// tries in parallel would add up to any memory: here at most `slots` run,
// at most `queue` more wait for one (each at most `wait`), and a try beyond
// those is turned away at once (the console answers it 503 ServerBusy), so
// memory stays flat whatever the number of tries.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace chroma::server::console {

class PasswordChecks {
 public:
  PasswordChecks(int slots, int queue, std::chrono::milliseconds wait)
      : slots_(slots < 1 ? 1 : slots), queue_(queue < 0 ? 0 : queue), wait_(wait) {}

  // Holds one place while it lives; false when none was given.
  class Slot {
   public:
    explicit Slot(PasswordChecks* owner) : owner_(owner) {}
    Slot(Slot&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
      if (owner_) owner_->Leave();
    }
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    PasswordChecks* owner_;
  };
  Slot Enter();

  int running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Places given since start.
  uint64_t given() const {
    std::lock_guard lock(mutex_);
    return given_;
  }

 private:
  void Leave();

  const int slots_, queue_;
  const std::chrono::milliseconds wait_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  int running_ = 0, waiting_ = 0;
  uint64_t given_ = 0;
};

}  // namespace chroma::server::console
