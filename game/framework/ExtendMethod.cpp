/*
 * Implements the name check, string parsing and the shortcuts screens use on their widgets. The
 * name checks share one word filter, built by ReadFiltering on first need and kept until it is
 * reset, so each of them calls that before dereferencing it. The widget shortcuts test their
 * target with Missing before touching it, and the overloads taking numbers or components convert
 * and hand over to a base overload where one fits. Random draws share one generator, seeded from
 * the clock unless a caller reseeds it.
 */
#include "game/framework/ExtendMethod.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "game/framework/ResourceManager.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "protocol/text/NameCheck.h"

namespace chroma {

namespace {
// The optional tells "not read yet" (no value) from "read, but without words" (an empty filter).
std::optional<text::WordFilter>& Filter() {
  static std::optional<text::WordFilter> filter;
  return filter;
}

bool Missing(const Component* c) { return c == nullptr || !c->alive(); }
bool Missing(const SceneObject* o) { return o == nullptr || !o->alive(); }
}  // namespace

// The pointer refers into the shared filter, so it must not be kept across ResetFilteringForTests.
const std::vector<std::u16string>* ExtendMethod::filteringList() {
  return Filter() ? &Filter()->words() : nullptr;
}

void ExtendMethod::ReadFiltering() {
  if (Filter()) return;
  auto sheet = ResourceManager::Instance()->LoadAsset<TextAsset>("FilteringSheet");
  if (!sheet) {
    // No sheet shipped: names are checked by the length and character rules only.
    Debug::LogError("FilteringSheet could not be loaded; the word filter is empty");
    // Storing an empty filter marks the sheet as read: later checks can dereference it, and they
    // neither retry the load nor log the error again.
    Filter().emplace();
    return;
  }
  Filter().emplace(text::WordFilter::FromSheet(sheet->text()));
}

void ExtendMethod::ResetFilteringForTests() { Filter().reset(); }

bool ExtendMethod::CheckFiltering(std::u16string_view value) {
  ReadFiltering();
  return Filter()->Contains(value);
}

bool ExtendMethod::CheckFiltering(const std::string& value) { return CheckFiltering(text::Utf8ToUtf16(value)); }

bool ExtendMethod::CheckText(std::u16string_view value, int maxLength) {
  ReadFiltering();
  return text::CheckText(value, maxLength, *Filter());
}

bool ExtendMethod::CheckText(const std::string& value, int maxLength) {
  return CheckText(text::Utf8ToUtf16(value), maxLength);
}

text::eNameRefusal ExtendMethod::CheckTextReason(const std::string& value, int maxLength) {
  ReadFiltering();
  return text::CheckTextReason(text::Utf8ToUtf16(value), maxLength, *Filter());
}

// Replaces each "{parameter}" in a single pass from left to right. Inserted text is not searched
// again, so a value holding the token cannot loop: "{n}/{n}" with n set to "{n}1" gives
// "{n}1/{n}1".
std::string ExtendMethod::SetParameter(const std::string& target, const std::string& parameter,
                                       const std::string& value) {
  const std::string key = "{" + parameter + "}";
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = target.find(key, pos);
    if (hit == std::string::npos) break;
    out.append(target, pos, hit - pos);
    out += value;
    pos = hit + key.size();
  }
  out.append(target, pos, std::string::npos);
  return out;
}

// All or nothing: one bad piece fails the whole list. With ',' as the split, "1, +2" gives 1 and
// 2, an empty string gives an empty list, and "1," fails because the piece after the last comma is
// empty.
protocol::Result<std::vector<int>> ExtendMethod::ParseIntListFromString(const std::string& value, char split) {
  std::vector<int> out;
  if (value.empty()) return protocol::Result<std::vector<int>>::Ok(out);
  size_t start = 0;
  while (true) {
    size_t end = value.find(split, start);
    std::string_view piece(value.data() + start, (end == std::string::npos ? value.size() : end) - start);
    // Decimal with an optional sign and surrounding white space, as the
    // platform's integer parse accepts.
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    // from_chars reads a leading minus but refuses a plus, so the plus is dropped here.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    int number = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    // The end pointer must reach the end of the piece, otherwise "12a" would pass as 12. A number
    // too large for int is reported through ec.
    if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size())
      return protocol::Result<std::vector<int>>::Fail("\"" + std::string(piece) + "\" is not an integer");
    out.push_back(number);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return protocol::Result<std::vector<int>>::Ok(std::move(out));
}

// ---- screen shortcuts ----

void ExtendMethod::SetActive(Component* component, bool isOn) {
  if (Missing(component) || !component->gameObject()) {
    Debug::LogError(kMissingComponent);
    return;
  }
  SetActive(component->gameObject(), isOn);
}

void ExtendMethod::SetActive(SceneObject* object, bool isOn) {
  if (Missing(object)) {
    Debug::LogError(kMissingComponent);
    return;
  }
  // Compares the object's own flag and skips the call when nothing would change.
  if (object->activeSelf() != isOn) object->SetActive(isOn);
}

void ExtendMethod::SetReactive(Component* component, bool isOn) {
  if (Missing(component) || !component->gameObject()) {
    Debug::LogError(kMissingComponent);
    return;
  }
  SetReactive(component->gameObject(), isOn);
}

void ExtendMethod::SetReactive(SceneObject* object, bool isOn) {
  if (Missing(object)) {
    Debug::LogError(kMissingComponent);
    return;
  }
  // Going through the opposite state first makes the second call a real change even when the
  // object already was as requested, which SetActive would skip.
  object->SetActive(!isOn);
  object->SetActive(isOn);
}

void ExtendMethod::SetText(Text* text, const std::string& value) {
  if (!Missing(text)) text->text = value;
}
void ExtendMethod::SetText(Text* text, int value) { SetText(text, std::to_string(value)); }
void ExtendMethod::SetText(Text* text, long long value) { SetText(text, std::to_string(value)); }
void ExtendMethod::SetText(Text* text, float value) {
  if (Missing(text)) return;
  char buf[32];
#if defined(__cpp_lib_to_chars)
  // Without a precision, to_chars writes the shortest text that reads back as the same float: 0.1f
  // becomes "0.1", where to_string would give "0.100000".
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  text->text = ec == std::errc() ? std::string(buf, ptr) : std::to_string(value);
#else
  // A library without floating-point to_chars (the browser build's): the
  // shortest %g text that reads back as the same float.
  for (int digits = 1; digits <= 9; ++digits) {
    // Tries one significant digit, then more, until the text reads back equal. 0.1f stops at the
    // first try; nine digits are enough for every finite float.
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(buf, nullptr) == value) break;
  }
  text->text = buf;
#endif
}

void ExtendMethod::SetTranslationText(Text* text, const std::string& term) {
  if (Missing(text)) return;
  text->text = Localization::Get().GetTranslation(term);
}

void ExtendMethod::SetColor(Graphic* graphic, Color color, bool isAlpha) {
  if (Missing(graphic)) return;
  // With isAlpha false the graphic keeps its present alpha and takes only red, green and blue from
  // the argument.
  if (!isAlpha) color.a = graphic->color.a;
  graphic->color = color;
}

void ExtendMethod::SetColor(Image* image, Color color) {
  if (!Missing(image)) image->color = color;
}

void ExtendMethod::SetAlpha(Graphic* graphic, float amount) {
  if (!Missing(graphic)) graphic->color.a = amount;
}

void ExtendMethod::SetSprite(Image* image, const std::string& value) {
  if (Missing(image)) return;
  image->sprite = ResourceManager::Instance()->GetSprite(value);
}

void ExtendMethod::SetSprite(Image* image, std::shared_ptr<Sprite> sprite) {
  if (!Missing(image)) image->sprite = std::move(sprite);
}

void ExtendMethod::OnClick(Button* button, std::function<void()> action) {
  if (!Missing(button)) button->onClick.AddListener(std::move(action));
}

void ExtendMethod::OnValueChanged(Toggle* toggle, std::function<void(bool)> action) {
  if (!Missing(toggle)) toggle->onValueChanged.AddListener(std::move(action));
}

bool ExtendMethod::IsNull(const Component* component) { return !Missing(component); }

std::mt19937& ExtendMethod::SharedRandom() {
  static std::mt19937 rng(ClockSeed());
  return rng;
}

// The first use seeds from the clock, then this seed replaces that state, so equal seeds repeat
// the same RandomValue draws. Shuffle has its own generator and is not affected.
void ExtendMethod::SeedSharedRandom(unsigned seed) { SharedRandom().seed(seed); }

unsigned ExtendMethod::ClockSeed() {
  // The narrowing keeps the low bits of the tick count, the ones that change fastest between runs.
  return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace chroma
