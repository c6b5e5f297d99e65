#pragma once
// Timed step sequences as C++20 coroutines owned by a component:
//
//   Routine Blink() {
//     co_await YieldInstructionCache::WaitForSeconds(0.6f);   // scaled time
//     co_await WaitForSecondsRealtime(1);                     // real time
//     co_await NextFrame();
//   }
//   StartCoroutine(Blink());
//
// A routine runs synchronously up to its first wait when started. The engine
// resumes waiting routines once per frame, after the updates (fixed-step
// waits before them, end-of-frame waits after rendering). Stopping, hiding
// the owner's object or destroying the owner ends a routine; a routine that
// stops itself (or hides its owner) is torn down after it suspends, never
// while its own frame is running.
#if __has_include(<coroutine>)
#include <coroutine>
#else
// The browser build's libc++ keeps the coroutine library in
// std::experimental (its compiler takes either).
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace std
#endif
#include <exception>
#include <functional>
#include <memory>

namespace chroma {

class Component;
struct RoutineState;

enum class WaitKind { Ready, NextFrame, Seconds, SecondsRealtime, EndOfFrame, FixedUpdate, Until, Done };

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;  // set when the engine adopts the routine
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
    std::exception_ptr exception;
  };
  using handle_type = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(handle_type h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  handle_type release() {
    auto h = h_;
    h_ = {};
    return h;
  }
  explicit operator bool() const { return static_cast<bool>(h_); }

 private:
  handle_type h_;
};

// What a suspended routine waits for; filled by the awaitables below.
struct RoutineState {
  Routine::handle_type handle;
  Component* owner = nullptr;
  std::shared_ptr<bool> ownerAlive;
  WaitKind wait = WaitKind::Ready;
  double deadline = 0;      // Seconds: scaled clock; SecondsRealtime: real clock
  long long frame = 0;      // NextFrame: frame in which the wait began
  std::function<bool()> until;
  std::shared_ptr<bool> waitDone;  // waiting on another routine or an async operation
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  bool stopped = false;
  bool running = false;
};

// Handle to a started routine: can be stopped, awaited, asked whether done.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool done() const { return !state_ || *state_->done; }
  explicit operator bool() const { return static_cast<bool>(state_); }
  const std::shared_ptr<RoutineState>& state() const { return state_; }

 private:
  std::shared_ptr<RoutineState> state_;
};

namespace detail {
// Fills the waiting routine's state; returns false when the wait is already met.
bool SuspendOn(Routine::handle_type h, WaitKind kind, double seconds, std::function<bool()> until,
               std::shared_ptr<bool> waitDone);
}  // namespace detail

// Shared, stateless wait objects: the same object may be awaited by many
// routines at once (the wait cache hands out one per length).
class WaitForSeconds {
 public:
  explicit WaitForSeconds(float seconds) : seconds_(seconds) {}
  float seconds() const { return seconds_; }
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::handle_type h) const { return detail::SuspendOn(h, WaitKind::Seconds, seconds_, {}, {}); }
  void await_resume() const noexcept {}

 private:
  float seconds_;
};

class WaitForSecondsRealtime {
 public:
  explicit WaitForSecondsRealtime(float seconds) : seconds_(seconds) {}
  float seconds() const { return seconds_; }
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::handle_type h) const {
    return detail::SuspendOn(h, WaitKind::SecondsRealtime, seconds_, {}, {});
  }
  void await_resume() const noexcept {}

 private:
  float seconds_;
};

// Resume in the next frame (after that frame's updates).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::handle_type h) const { return detail::SuspendOn(h, WaitKind::NextFrame, 0, {}, {}); }
  void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::handle_type h) const { return detail::SuspendOn(h, WaitKind::EndOfFrame, 0, {}, {}); }
  void await_resume() const noexcept {}
};

struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::handle_type h) const { return detail::SuspendOn(h, WaitKind::FixedUpdate, 0, {}, {}); }
  void await_resume() const noexcept {}
};

// Resume at the first frame in which the predicate holds (checked after updates).
class WaitUntil {
 public:
  explicit WaitUntil(std::function<bool()> pred) : pred_(std::move(pred)) {}
  bool await_ready() const { return pred_ && pred_(); }
  bool await_suspend(Routine::handle_type h) const { return detail::SuspendOn(h, WaitKind::Until, 0, pred_, {}); }
  void await_resume() const noexcept {}

 private:
  std::function<bool()> pred_;
};

// co_await on a started routine or an async operation waits for it to finish.
struct WaitDone {
  std::shared_ptr<bool> flag;
  bool await_ready() const noexcept { return !flag || *flag; }
  bool await_suspend(Routine::handle_type h) const { return detail::SuspendOn(h, WaitKind::Done, 0, {}, flag); }
  void await_resume() const noexcept {}
};
inline WaitDone operator co_await(const Coroutine& c) {
  return WaitDone{c.state() ? c.state()->done : nullptr};
}

}  // namespace chroma
