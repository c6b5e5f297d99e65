#include "server/console/PasswordChecks.h"

namespace chroma::server::console {

PasswordChecks::Slot PasswordChecks::Enter() {
  std::unique_lock lock(mutex_);
  if (running_ < slots_) {
    ++running_;
    ++given_;
    return Slot(this);
  }
  if (waiting_ >= queue_) return Slot(nullptr);
  ++waiting_;
  bool got = freed_.wait_for(lock, wait_, [this] { return running_ < slots_; });
  --waiting_;
  if (!got) return Slot(nullptr);
  ++running_;
  ++given_;
  return Slot(this);
}

void PasswordChecks::Leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  freed_.notify_one();
}

}  // namespace chroma::server::console
