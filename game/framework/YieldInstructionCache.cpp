/*
 * Creates a timed wait on the first request for its length and hands out the same object from then
 * on; the other two waits are single function-local statics. Entries are not removed, so a
 * returned reference stays valid until static destruction.
 */
#include "game/framework/YieldInstructionCache.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace chroma {
namespace {
struct FloatComparer {
  // 0.0f and -0.0f share an entry: they compare equal and std::hash gives both the same value.
  bool operator()(float a, float b) const { return a == b; }
};
using IntervalMap = std::unordered_map<float, std::unique_ptr<chroma::WaitForSeconds>, std::hash<float>, FloatComparer>;
IntervalMap& TimeInterval() {
  static IntervalMap map;
  return map;
}
}  // namespace

const chroma::WaitForSeconds& YieldInstructionCache::WaitForSeconds(float seconds) {
  auto& map = TimeInterval();
  auto it = map.find(seconds);
  if (it == map.end()) it = map.emplace(seconds, std::make_unique<chroma::WaitForSeconds>(seconds)).first;
  return *it->second;
}

const chroma::WaitForEndOfFrame& YieldInstructionCache::WaitForEndOfFrame() {
  static const chroma::WaitForEndOfFrame wait;
  return wait;
}

const chroma::WaitForFixedUpdate& YieldInstructionCache::WaitForFixedUpdate() {
  static const chroma::WaitForFixedUpdate wait;
  return wait;
}

int YieldInstructionCache::cachedIntervals() { return static_cast<int>(TimeInterval().size()); }

}  // namespace chroma
