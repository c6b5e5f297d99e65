#pragma once
// Liveness. Every engine object carries a shared "alive" token; a Handle is a
// non-owning reference that compares equal to empty once its object has been
// destroyed, like the engine references the game code relies on (a singleton
// slot whose scene was unloaded reads as empty and is looked up again).
#include <cstddef>
#include <memory>

namespace chroma {

class Object {
 public:
  Object() : alive_(std::make_shared<bool>(true)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { *alive_ = false; }

  bool alive() const { return *alive_; }
  const std::shared_ptr<bool>& aliveToken() const { return alive_; }

 protected:
  // Marks the object dead before its memory goes, so handles read empty
  // while destruction callbacks still run.
  void MarkDead() { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_;
};

template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : ptr_(p), alive_(p ? p->aliveToken() : nullptr) {}
  template <typename U>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {}

  T* get() const { return (alive_ && *alive_) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }

  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { ptr_ = nullptr; alive_.reset(); }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<bool> alive_;
};

// True when the pointer is set and its object has not been destroyed. Use it
// for raw pointers that may outlive their object only through a Handle.
template <typename T>
bool IsAlive(const Handle<T>& h) { return static_cast<bool>(h); }

}  // namespace chroma
