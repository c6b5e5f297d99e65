#pragma once
// The process-wide event hub. Each event is a public handler list of
// (receiver, operation) pairs; the raise operation is "On" + the event name.
// Subscribing appends; unsubscribing removes the last occurrence of the same
// pair (nothing when absent); a raise calls the list as it stood when the
// raise began, synchronously, in order. Nested raises run to completion.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/framework/eDailyMissionType.h"
#include "game/framework/Singleton.h"

namespace chroma {

template <typename... Args>
class HandlerList {
 public:
  // Identity of an operation: the bytes of its member pointer and its type.
  struct OpKey {
    const std::type_info* type = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> bytes{};
    bool operator==(const OpKey& o) const { return type && o.type && *type == *o.type && bytes == o.bytes; }
  };
  template <typename R>
  static OpKey KeyOf(void (R::*op)(Args...)) {
    static_assert(sizeof(op) <= 2 * sizeof(void*));
    OpKey k;
    k.type = &typeid(op);
    std::memcpy(k.bytes.data(), &op, sizeof(op));
    return k;
  }

  template <typename R>
  void Subscribe(R* receiver, void (R::*op)(Args...)) {
    entries_.push_back({receiver, KeyOf(op), [receiver, op](Args... a) { (receiver->*op)(a...); }});
  }
  template <typename R>
  void Unsubscribe(R* receiver, void (R::*op)(Args...)) {
    Remove(receiver, KeyOf(op));
  }
  // Free-standing handlers with an explicit identity (tests, tools).
  void Subscribe(const void* receiver, OpKey key, std::function<void(Args...)> fn) {
    entries_.push_back({receiver, key, std::move(fn)});
  }
  void Remove(const void* receiver, const OpKey& key) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->receiver == receiver && it->key == key) {
        entries_.erase(std::next(it).base());
        return;
      }
  }
  void Raise(Args... args) {
    if (entries_.empty()) return;
    auto snapshot = entries_;
    for (auto& e : snapshot) e.fn(args...);
  }
  int count() const { return static_cast<int>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    const void* receiver;
    OpKey key;
    std::function<void(Args...)> fn;
  };
  std::vector<Entry> entries_;
};

class GameEventManager : public Singleton<GameEventManager> {
 public:
  HandlerList<> EventLoginSucess;
  HandlerList<> EventGameResult;
  HandlerList<> EventCoinUpdate;
  HandlerList<> EventFeverTicketUpdate;
  HandlerList<int, bool> EventDailyReward;
  HandlerList<float> EventPlayerPos;
  HandlerList<> EventItemChanged;
  HandlerList<const std::string&> EventToast;
  HandlerList<> EventNextDay;
  HandlerList<int, bool> EventFeverMode;
  HandlerList<bool> EventDeailyBadge;
  HandlerList<int> EventGameCoinUpdate;
  HandlerList<> EventResetDay;
  HandlerList<> EventJoystickColorChange;
  HandlerList<eDailyMissionType> EventDailyMissionClear;

  void OnEventLoginSucess() { EventLoginSucess.Raise(); }
  void OnEventGameResult() { EventGameResult.Raise(); }
  void OnEventCoinUpdate() { EventCoinUpdate.Raise(); }
  void OnEventFeverTicketUpdate() { EventFeverTicketUpdate.Raise(); }
  void OnEventDailyReward(int day, bool isAd) { EventDailyReward.Raise(day, isAd); }
  void OnEventPlayerPos(float posY) { EventPlayerPos.Raise(posY); }
  void OnEventItemChanged() { EventItemChanged.Raise(); }
  void OnEventToast(const std::string& value) { EventToast.Raise(value); }
  void OnEventNextDay() { EventNextDay.Raise(); }
  void OnEventFeverMode(int playerIndex, bool isFever) { EventFeverMode.Raise(playerIndex, isFever); }
  void OnEventDeailyBadge(bool isOn) { EventDeailyBadge.Raise(isOn); }
  void OnEventGameCoinUpdate(int coin) { EventGameCoinUpdate.Raise(coin); }
  void OnEventResetDay() { EventResetDay.Raise(); }
  void OnEventJoystickColorChange() { EventJoystickColorChange.Raise(); }
  void OnEventDailyMissionClear(eDailyMissionType type) { EventDailyMissionClear.Raise(type); }

 private:
  friend class Singleton<GameEventManager>;
  GameEventManager() = default;
};

}  // namespace chroma
