#pragma once
// Small utilities every screen uses, and the display-name check.
//
// The name check reads the word sheet "FilteringSheet" once, through the
// asset loader, and builds a multi-pattern matcher from it, so a check costs
// time in the length of the name, not in the number of words.
//
// Screen shortcuts take their target first and ignore a missing target (null
// or destroyed); only SetActive and SetReactive report it to the debug log.
#include <charconv>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/platform/Random.h"
#include "game/platform/Assets.h"
#include "game/platform/Math.h"
#include "protocol/Result.h"
#include "protocol/text/NameCheck.h"

namespace chroma {

class Component;
class SceneObject;
class Text;
class Graphic;
class Image;
class Button;
class Toggle;

// Members of an enumeration for ParseToEnum: an enumeration opts in by
// declaring, next to itself,
//   inline const std::vector<std::pair<std::string_view, eFoo>>& EnumMembers(eFoo);
template <typename T>
concept NamedEnum = requires(T t) { EnumMembers(t); };

class ExtendMethod {
 public:
  // The forbidden words, in sheet order; empty until ReadFiltering ran.
  static const std::vector<std::u16string>* filteringList();

  static void ReadFiltering();
  static bool CheckFiltering(const std::string& value);
  static bool CheckFiltering(std::u16string_view value);
  static bool CheckText(const std::string& value, int maxLength);
  static bool CheckText(std::u16string_view value, int maxLength);
  // The rule that refuses a name first (text::eNameRefusal::None: accepted).
  static text::eNameRefusal CheckTextReason(const std::string& value, int maxLength);
  // Tests: forget the loaded list, so the next check reads the sheet again.
  static void ResetFilteringForTests();

  static std::string SetParameter(const std::string& target, const std::string& parameter, const std::string& value);

  static protocol::Result<std::vector<int>> ParseIntListFromString(const std::string& value, char split);

  template <NamedEnum T>
  static protocol::Result<T> ParseToEnum(const std::string& value) {
    for (const auto& [name, member] : EnumMembers(T{}))
      if (name == value) return protocol::Result<T>::Ok(member);
    long long number = 0;
    const char* end = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(value.data(), end, number);
    if (!value.empty() && ec == std::errc() && ptr == end) {
      for (const auto& [name, member] : EnumMembers(T{}))
        if (static_cast<long long>(member) == number) return protocol::Result<T>::Ok(member);
      return protocol::Result<T>::Ok(static_cast<T>(number));
    }
    return protocol::Result<T>::Fail("\"" + value + "\" is not a member of the enumeration");
  }
  template <NamedEnum T>
  static protocol::Result<std::vector<T>> ParseToEnums(const std::vector<std::string>& values) {
    std::vector<T> out;
    for (const auto& v : values) {
      auto r = ParseToEnum<T>(v);
      if (!r) return protocol::Result<std::vector<T>>::Fail(r.error());
      out.push_back(r.value());
    }
    return protocol::Result<std::vector<T>>::Ok(std::move(out));
  }

  // A uniformly chosen element; the empty value for an empty list.
  template <typename T>
  static T RandomValue(const std::vector<T>& list) {
    if (list.empty()) return T{};
    return list[RandomBelow(SharedRandom(), static_cast<uint32_t>(list.size()))];
  }
  // Fisher-Yates from the end of the list, with a generator seeded from the clock.
  template <typename T>
  static void Shuffle(std::vector<T>& list) {
    std::mt19937 rng(ClockSeed());
    size_t n = list.size();
    while (n > 0) {
      size_t k = RandomBelow(rng, static_cast<uint32_t>(n));
      --n;
      std::swap(list[k], list[n]);
    }
  }
  static void Swap(int& a, int& b) { std::swap(a, b); }
  template <typename T>
  static bool Swap(std::vector<T>& array, int x, int y) {
    int n = static_cast<int>(array.size());
    if (x < 0 || y < 0 || x >= n || y >= n) return false;
    std::swap(array[static_cast<size_t>(x)], array[static_cast<size_t>(y)]);
    return true;
  }

  // Screen shortcuts.
  static void SetActive(Component* component, bool isOn);
  static void SetActive(SceneObject* object, bool isOn);
  static void SetReactive(Component* component, bool isOn);
  static void SetReactive(SceneObject* object, bool isOn);
  static void SetText(Text* text, const std::string& value);
  static void SetText(Text* text, int value);
  static void SetText(Text* text, long long value);
  static void SetText(Text* text, float value);
  static void SetTranslationText(Text* text, const std::string& term);
  static void SetColor(Graphic* graphic, Color color, bool isAlpha);
  static void SetColor(Image* image, Color color);
  static void SetAlpha(Graphic* graphic, float amount);
  static void SetSprite(Image* image, const std::string& value);
  static void SetSprite(Image* image, std::shared_ptr<Sprite> sprite);
  static void OnClick(Button* button, std::function<void()> action);
  static void OnValueChanged(Toggle* toggle, std::function<void(bool)> action);
  // True when the component exists (not null, not destroyed).
  static bool IsNull(const Component* component);

  // The message SetActive and SetReactive log for a missing target.
  static constexpr const char* kMissingComponent = "Component가 존재하지 않습니다.";

  // The shared generator RandomValue draws from (seedable for replays).
  static std::mt19937& SharedRandom();
  static void SeedSharedRandom(unsigned seed);

 private:
  static unsigned ClockSeed();
};

}  // namespace chroma
