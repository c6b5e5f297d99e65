// A bound on the password checks running at once. Each Argon2id check
// takes its memory cost (64 MiB by default) for its time (some 65 ms), so
// tries in parallel would add up to any memory: here at most `slots` run,
// at most `queue` more wait for one (each at most `wait`), and a try beyond
// those is turned away at once (the console answers it 503 ServerBusy), so
// memory stays flat whatever the number of tries.
//
// Where a checker program is given (chroma-server itself, its hidden verb
// "password-checker"), each slot's checks run in a process of its own at the
// lowest scheduling priority (nice 19): Argon2id maps and unmaps its memory
// at every check, and in the server's own process each unmapping holds up
// every thread that touches memory at that moment; apart, a flood of tries
// leaves the game's requests their time. Without one (tests, tools) the
// checks run on threads of this process, also at nice 19.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::server::console {

class PasswordChecks {
 public:
  PasswordChecks(int slots, int queue, std::chrono::milliseconds wait, std::string checkerProgram = {});
  ~PasswordChecks();
  PasswordChecks(const PasswordChecks&) = delete;
  PasswordChecks& operator=(const PasswordChecks&) = delete;

  // Holds one place while it lives; false when none was given.
  class Slot {
   public:
    Slot(PasswordChecks* owner, int index) : owner_(owner), index_(index) {}
    Slot(Slot&& other) noexcept : owner_(other.owner_), index_(other.index_) { other.owner_ = nullptr; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
      if (owner_) owner_->Leave(index_);
    }
    explicit operator bool() const { return owner_ != nullptr; }
    // The password against the stored hash (libsodium's string form).
    bool Verify(const std::string& hash, std::string_view password) { return owner_->Verify(index_, hash, password); }

   private:
    PasswordChecks* owner_;
    int index_;
  };
  Slot Enter();

  int running() const;
  int waiting() const;
  // Places given since start.
  uint64_t given() const;

  struct Checker;

 private:
  void Leave(int index);
  bool Verify(int index, const std::string& hash, std::string_view password);

  const int slots_, queue_;
  const std::chrono::milliseconds wait_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<bool> busy_;
  int waiting_ = 0;
  uint64_t given_ = 0;
  std::vector<std::unique_ptr<Checker>> checkers_;  // one per slot
};

// `chroma-server password-checker`: reads checks from descriptor `fd` (a
// hash and a password, each a 4-byte length and its bytes) and answers each
// with one byte (1: the password matches), until the descriptor closes.
int RunPasswordChecker(int fd);

}  // namespace chroma::server::console
