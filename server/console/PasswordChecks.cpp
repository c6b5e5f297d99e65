/*
 * Rations password checks over a fixed set of slots, each with its own checker. Enter gives a free
 * place, waits for one or turns the caller away; the Slot it returns leads to one checker by
 * index, and its destruction frees the place and wakes a waiter. The check itself goes to a worker
 * thread, or over a socket pair to a child process whose end is served by RunPasswordChecker.
 */
#include "server/console/PasswordChecks.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include "server/console/Passwords.h"

extern char** environ;

namespace chroma::server::console {

namespace {

constexpr uint32_t kMaxHash = 1024;

bool WriteAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // Writing to a checker that died fails here instead of raising SIGPIPE, which by default would
    // end the server.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteText(int fd, std::string_view text) {
  uint32_t size = static_cast<uint32_t>(text.size());
  return WriteAll(fd, &size, sizeof size) && WriteAll(fd, text.data(), text.size());
}

// The length is checked before the resize, so a wrong one cannot ask for up to 4 GiB.
bool ReadText(int fd, std::string& text, uint32_t most) {
  uint32_t size = 0;
  if (!ReadAll(fd, &size, sizeof size) || size > most) return false;
  text.resize(size);
  return ReadAll(fd, text.data(), size);
}

// On Linux the nice value belongs to a thread, so the thread id leaves the process's other threads
// as they are.
void Lowest() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19); }

}  // namespace

// One slot's checks: a process of its own when a program is given, else a
// thread of this process.
struct PasswordChecks::Checker {
  // The process starts at once, so the first sign-in does not wait for it.
  explicit Checker(std::string program) : program_(std::move(program)) {
    if (program_.empty()) {
      thread_ = std::thread([this] { Work(); });
    } else {
      Start();
    }
  }
  ~Checker() {
    if (program_.empty()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      ready_.notify_all();
      thread_.join();
    } else {
      Stop();
    }
  }

  bool Verify(const std::string& hash, std::string_view password) {
    if (program_.empty()) {
      std::packaged_task<bool()> task([&] { return VerifyPassword(hash, password); });
      auto result = task.get_future();
      {
        std::lock_guard lock(mutex_);
        // std::function needs a copyable target and packaged_task only moves, so job_ refers to
        // the local task while result.get() holds this frame.
        job_ = [&task] { task(); };
      }
      ready_.notify_one();
      return result.get();
    }
    // A process that died (or never started) is started again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !Start()) continue;
      unsigned char answer = 0;
      if (WriteText(fd_, hash) && WriteText(fd_, password) && ReadAll(fd_, &answer, 1)) return answer == 1;
      // The stream may have stopped halfway through a message, so the next attempt needs a new
      // process.
      Stop();
    }
    // Two failures read as a wrong password; a hash longer than kMaxHash ends this way, since the
    // checker quits without an answer.
    return false;
  }

 private:
  void Work() {
    Lowest();
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || job_; });
        // A job already handed over still runs after stopping_ is set; the thread ends when none
        // is left.
        if (!job_) return;
        job = std::move(job_);
        // A moved-from std::function is in an unspecified state, and the wait above tests job_.
        job_ = nullptr;
      }
      job();
    }
  }

  bool Start() {
    int pair[2];
    // Close-on-exec keeps the parent's end out of other checkers, where it would hold the
    // connection open; the dup2 below gives the child a copy without that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, pair[1], 0);
    const char* argv[] = {program_.c_str(), "password-checker", nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program_.c_str(), &files, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(pair[1]);
    if (rc != 0) {
      ::close(pair[0]);
      return false;
    }
    fd_ = pair[0];
    pid_ = pid;
    return true;
  }
  // Waiting for the child reaps it, and the reset fields let Verify call Start again.
  void Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  const std::string program_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::function<void()> job_;
  bool stopping_ = false;
};

PasswordChecks::PasswordChecks(int slots, int queue, std::chrono::milliseconds wait, std::string checkerProgram)
    : slots_(slots < 1 ? 1 : slots), queue_(queue < 0 ? 0 : queue), wait_(wait), busy_(static_cast<size_t>(slots_)) {
  for (int i = 0; i < slots_; ++i) checkers_.push_back(std::make_unique<Checker>(checkerProgram));
}

PasswordChecks::~PasswordChecks() = default;

PasswordChecks::Slot PasswordChecks::Enter() {
  std::unique_lock lock(mutex_);
  auto take = [this] {
    for (int i = 0; i < slots_; ++i) {
      if (!busy_[static_cast<size_t>(i)]) {
        busy_[static_cast<size_t>(i)] = true;
        ++given_;
        return Slot(this, i);
      }
    }
    return Slot(nullptr, -1);
  };
  auto free = [this] {
    for (bool b : busy_)
      if (!b) return true;
    return false;
  };
  // A newcomer may take a place ahead of those waiting, so a woken waiter tests again and waits on
  // until its time is up.
  if (free()) return take();
  if (waiting_ >= queue_) return Slot(nullptr, -1);
  ++waiting_;
  bool got = freed_.wait_for(lock, wait_, free);
  --waiting_;
  if (!got) return Slot(nullptr, -1);
  return take();
}

void PasswordChecks::Leave(int index) {
  {
    std::lock_guard lock(mutex_);
    busy_[static_cast<size_t>(index)] = false;
  }
  freed_.notify_one();
}

// Runs without mutex_, so slots check in parallel; a Slot holds its index alone until Leave, so a
// checker gets one check at a time.
bool PasswordChecks::Verify(int index, const std::string& hash, std::string_view password) {
  return checkers_[static_cast<size_t>(index)]->Verify(hash, password);
}

int PasswordChecks::running() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (bool b : busy_) n += b;
  return n;
}

int PasswordChecks::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

uint64_t PasswordChecks::given() const {
  std::lock_guard lock(mutex_);
  return given_;
}

int RunPasswordChecker(int fd) {
  Lowest();
  for (;;) {
    std::string hash, password;
    // A closed descriptor or a text over its limit ends the loop, and the server then finds the
    // socket closed.
    if (!ReadText(fd, hash, kMaxHash) || !ReadText(fd, password, kMaxPasswordLength)) return 0;
    unsigned char answer = VerifyPassword(hash, password) ? 1 : 0;
    if (!WriteAll(fd, &answer, 1)) return 0;
  }
}

}  // namespace chroma::server::console
