#pragma once
// Listener lists of the UI widgets (press, value change). Listeners added
// while the list is being invoked are called from the next invocation on.
#include <functional>
#include <vector>

namespace chroma {

template <typename... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener l) { listeners_.push_back(std::move(l)); }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }
  void Invoke(Args... args) {
    auto copy = listeners_;
    for (auto& l : copy)
      if (l) l(args...);
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace chroma
