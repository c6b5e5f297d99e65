/*
 * Turns a tree of scene objects into a working user interface. Rects are worked out on demand in
 * canvas units from anchors and parents, and the canvases supply the scale and offset that tie
 * those units to screen pixels. Pointer input arrives in pixels, is converted to canvas units,
 * tested against the graphics from front to back and handed to the nearest usable handler above
 * the one hit. Widgets keep their own state and refresh their visuals before telling listeners.
 * The pressed component is the one piece of state shared between pointer calls, so down, move and
 * up must arrive in that order.
 */
#include "game/platform/UI.h"

#include <algorithm>

#include "game/platform/Engine.h"
#include "game/platform/EngineImpl.h"
#include "game/platform/Utf16Text.h"

namespace chroma {

// ---- layout ----

void RectTransform::Stretch(float left, float bottom, float right, float top) {
  // With anchors on the parent's corners, sizeDelta is the negated sum of the margins and the
  // position is half their difference. In a parent 1080 wide, left 100 and right 20 give width 960
  // centred at 580, so the rect spans 100 to 1060.
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  sizeDelta = {-(left + right), -(bottom + top)};
  anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
}

Rect RectTransform::ParentRect() const {
  SceneObject* o = gameObject();
  if (!o) return {};
  if (auto* c = o->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->CanvasRect();
  // The nearest ancestor with a RectTransform decides, and its WorldRect climbs further in turn.
  // Ancestors with neither a RectTransform nor a root canvas are skipped, so their transforms do
  // not shift the layout.
  for (SceneObject* p = o->parent(); p; p = p->parent()) {
    if (auto* rt = p->GetComponent<RectTransform>()) return rt->WorldRect();
    if (auto* c = p->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->CanvasRect();
  }
  return Rect(0, 0, 1080, 1920);
}

Rect RectTransform::WorldRect() const {
  SceneObject* o = gameObject();
  if (!o) return {};
  if (auto* c = o->GetComponent<Canvas>(); c && c->isRootCanvas()) return c->CanvasRect();
  Rect parent = ParentRect();
  Vec2 amin = parent.min() + parent.size().Scale(anchorMin);
  Vec2 amax = parent.min() + parent.size().Scale(anchorMax);
  Vec2 size = (amax - amin) + sizeDelta;
  // The transform's localPosition is added to anchoredPosition, so changing either moves the rect.
  // Rotation and scale are not taken into account here.
  Vec3 local = o->transform().localPosition;
  Vec2 pivotPos = amin + (amax - amin).Scale(pivot) + anchoredPosition + Vec2{local.x, local.y};
  Vec2 min = pivotPos - size.Scale(pivot);
  return Rect(min.x, min.y, size.x, size.y);
}

// ---- canvases ----

bool Canvas::isRootCanvas() const {
  SceneObject* o = gameObject();
  if (!o) return true;
  for (SceneObject* p = o->parent(); p; p = p->parent())
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

int Canvas::EffectiveOrder() const {
  if (overrideSorting || isRootCanvas()) return sortingOrder;
  // gameObject() cannot be null here, because a canvas without an owner counts as a root and has
  // already returned. A nested canvas takes the order of the nearest canvas above, which may
  // itself inherit.
  for (SceneObject* p = gameObject()->parent(); p; p = p->parent())
    if (auto* c = p->GetComponent<Canvas>()) return c->EffectiveOrder();
  return sortingOrder;
}

// The smaller ratio wins, so the whole reference area fits the screen. With a 1080x1920 reference,
// a 1920x1080 screen gives 0.5625, not 1.78.
float Canvas::ScaleToScreen() const {
  auto& e = Engine::Get();
  return std::min(static_cast<float>(e.screenWidth) / referenceSize.x, static_cast<float>(e.screenHeight) / referenceSize.y);
}

// Width stays at the reference and only height grows. With a 1080x1920 reference, a 1080x2400
// screen has scale 1 and a layout of 1080x2400, while a 1920x1080 screen keeps 1080x1920 and
// ScreenOffset centres it with 656.25 pixels on either side.
Vec2 Canvas::LayoutSize() const {
  auto& e = Engine::Get();
  const float s = ScaleToScreen();
  if (s <= 0) return referenceSize;
  return {referenceSize.x, std::max(referenceSize.y, static_cast<float>(e.screenHeight) / s)};
}

Vec2 Canvas::ScreenOffset() const {
  auto& e = Engine::Get();
  float s = ScaleToScreen();
  const Vec2 size = LayoutSize();
  return {(static_cast<float>(e.screenWidth) - size.x * s) / 2, (static_cast<float>(e.screenHeight) - size.y * s) / 2};
}

SceneObject* Canvas::ScreenOf(SceneObject* o) {
  // The outermost canvas on the way up is the root; the object passed just
  // before it is the screen.
  SceneObject* screen = nullptr;
  // Each canvas found higher up overwrites the result, so inner canvases do not count. An object
  // that itself carries the outermost canvas is returned as is; without a canvas the result is
  // null.
  SceneObject* below = nullptr;
  for (SceneObject* p = o; p; below = p, p = p->parent())
    if (p->GetComponent<Canvas>()) screen = below ? below : p;
  return screen;
}

std::vector<SceneObject*> Canvas::ShownScreens() {
  std::vector<SceneObject*> out;
  // Down the shown objects to the first canvas of each branch: a root canvas.
  auto walk = [&out](auto&& self, SceneObject* o) -> void {
    if (!o->activeSelf() || o->pendingDestroy()) return;
    if (o->GetComponent<Canvas>()) {
      for (SceneObject* ch : o->children())
        if (ch->activeSelf() && !ch->pendingDestroy()) out.push_back(ch);
      return;
    }
    for (SceneObject* ch : o->children()) self(self, ch);
  };
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* r : s->GetRootGameObjects()) walk(walk, r);
  return out;
}

Canvas* Graphic::canvas() const {
  for (SceneObject* o = gameObject(); o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

bool Graphic::HitTest(Vec2 p) const {
  auto* rt = rectTransform();
  return rt && rt->WorldRect().Contains(p);
}

bool Image::HitTest(Vec2 p) const {
  auto* rt = rectTransform();
  if (!rt) return false;
  Rect r = rt->WorldRect();
  if (!r.Contains(p)) return false;
  // A threshold of zero or less makes the whole rect hittable, and an empty rect leaves before the
  // divisions below.
  if (alphaHitTestMinimumThreshold <= 0 || !sprite || r.width <= 0 || r.height <= 0) return true;
  Vec2 uv{(p.x - r.x) / r.width, (p.y - r.y) / r.height};
  return sprite->AlphaAtNormalized(uv) >= alphaHitTestMinimumThreshold;
}

// ---- widgets ----

void Button::Press() {
  if (!interactable || !isActiveAndEnabled()) return;
  onClick.Invoke();
}

void Toggle::isOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
  if (isOn_ == value) {
    // Setting the same value still brings the graphic back in line, but notifies nobody.
    if (graphic) graphic->SetActive(isOn_);
    return;
  }
  isOn_ = value;
  if (graphic) graphic->SetActive(isOn_);
  // The group runs after isOn_ is set and before this toggle's own event. It switches the others
  // off with notification, even when this call was made without it; they do not call back into the
  // group because they are turning off.
  if (isOn_ && group) group->NotifyOn(this);
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::Press() {
  if (!interactable || !isActiveAndEnabled()) return;
  // In a group that must keep a choice, pressing the chosen toggle does nothing; only pressing
  // another one moves the choice.
  if (isOn_ && group && !group->allowSwitchOff) return;
  isOn(!isOn_);
}

void Toggle::OnEnable() {
  if (group) group->Register(this);
  if (graphic) graphic->SetActive(isOn_);
}

void Toggle::OnDestroy() {
  if (group && group->alive()) group->Unregister(this);
}

void ToggleGroup::Register(Toggle* t) {
  // OnEnable runs again each time the toggle is shown, so duplicates are refused. Hiding a toggle
  // does not remove it from the group.
  if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}
void ToggleGroup::Unregister(Toggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }
void ToggleGroup::NotifyOn(Toggle* t) {
  // Walks a copy, since switching a toggle off runs listeners that may register or unregister
  // toggles.
  auto list = toggles_;
  for (Toggle* o : list)
    if (o != t && o->alive() && o->isOn()) o->isOn(false);
}
bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn(); });
}

void Slider::value(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
float Slider::normalizedValue() const {
  return maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0;
}
void Slider::Set(float v, bool notify) {
  // Needs minValue not above maxValue. The change test follows the clamp: at 10 in a 0 to 10
  // range, setting 12 fires no event.
  v = std::clamp(v, minValue, maxValue);
  bool changed = v != value_;
  value_ = v;
  if (fillImage) fillImage->fillAmount = normalizedValue();
  if (changed && notify) onValueChanged.Invoke(value_);
}
void Slider::SetFromPoint(Vec2 p) {
  if (!interactable) return;
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  Rect r = rt->WorldRect();
  if (r.width <= 0) return;
  // With a rect from x 100, 400 wide, and a 0 to 10 range, a pointer at x 200 gives 2.5. Dragging
  // past an edge holds the end value.
  value(minValue + Clamp01((p.x - r.x) / r.width) * (maxValue - minValue));
}
void Slider::OnPointerDown(Vec2 p) { SetFromPoint(p); }
void Slider::OnDrag(Vec2 p) { SetFromPoint(p); }

void InputField::text(const std::string& value) {
  std::string v = value;
  if (characterLimit > 0) v = text16::TruncateUtf16(v, characterLimit);
  // Compared after truncation, so typing into a full field changes nothing and fires no event.
  if (v == text_) return;
  text_ = v;
  if (textComponent) textComponent->text = text_;
  if (placeholder && placeholder->gameObject()) placeholder->gameObject()->SetActive(text_.empty());
  onValueChanged.Invoke(text_);
}
void InputField::Type(const std::string& utf8) {
  if (!interactable) return;
  text(text_ + utf8);
}
void InputField::Backspace() {
  if (!interactable || text_.empty()) return;
  text(text16::DropLastCodePoint(text_));
}
void InputField::Submit() {
  focused_ = false;
  onEndEdit.Invoke(text_);
}

// ---- pointer events ----

namespace {
struct DrawEntry {
  Graphic* g;
  int order;
  size_t index;
};

// Depth first, parent before children, so within one order a child draws over its parent and a
// later sibling over an earlier one.
void Walk(SceneObject* o, std::vector<DrawEntry>& out, size_t& index) {
  if (!o->activeSelf() || o->pendingDestroy()) return;
  for (Component* c : o->components())
    if (auto* g = dynamic_cast<Graphic*>(c); g && g->enabled()) {
      Canvas* cv = g->canvas();
      if (cv && cv->enabled()) out.push_back({g, cv->EffectiveOrder(), index++});
    }
  for (SceneObject* ch : o->children()) Walk(ch, out, index);
}

Handle<Component> g_pressed;
// Checked afresh for every event, because a component may be disabled or made non-interactable
// between press and release.
PointerHandler* AsHandler(Component* c) {
  if (!c) return nullptr;
  auto* h = dynamic_cast<PointerHandler*>(c);
  if (!h || !c->isActiveAndEnabled()) return nullptr;
  if (auto* s = dynamic_cast<Selectable*>(c); s && !s->interactable) return nullptr;
  return h;
}
// Only the frontmost raycast target is considered. A label on a button leads up to the button, but
// a target with no handler above it blocks whatever lies behind.
Component* HandlerAtCanvas(Vec2 p, Graphic** hit = nullptr) {
  Graphic* g = EventSystem::Raycast(p);
  if (hit) *hit = g;
  if (!g) return nullptr;
  for (SceneObject* o = g->gameObject(); o; o = o->parent())
    for (Component* c : o->components())
      if (AsHandler(c)) return c;
  return nullptr;
}
Canvas* FirstRootCanvas() {
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* r : s->GetRootGameObjects())
      if (r->activeSelf())
        if (auto* c = r->GetComponentInChildren<Canvas>(); c && c->isRootCanvas()) return c;
  return nullptr;
}
}  // namespace

std::vector<Graphic*> EventSystem::DrawList() {
  std::vector<DrawEntry> entries;
  size_t index = 0;
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* r : s->GetRootGameObjects()) Walk(r, entries, index);
  std::stable_sort(entries.begin(), entries.end(), [](const DrawEntry& a, const DrawEntry& b) {
    return a.order != b.order ? a.order < b.order : a.index < b.index;
  });
  std::vector<Graphic*> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(e.g);
  return out;
}

Graphic* EventSystem::Raycast(Vec2 p) {
  auto list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->raycastTarget && (*it)->HitTest(p)) return *it;
  return nullptr;
}

Vec2 EventSystem::ScreenToCanvas(Vec2 px) {
  Canvas* c = FirstRootCanvas();
  auto& e = Engine::Get();
  float scale = c ? c->ScaleToScreen() : 1;
  Vec2 off = c ? c->ScreenOffset() : Vec2{};
  // Pixel y runs down and canvas y runs up, hence the flip. On a 540x960 screen with a 1080x1920
  // reference the scale is 0.5, so pixel (270, 100) becomes (540, 1720).
  return {(px.x - off.x) / scale, (static_cast<float>(e.screenHeight) - px.y - off.y) / scale};
}

Vec2 EventSystem::CanvasToScreen(Vec2 p) {
  Canvas* c = FirstRootCanvas();
  auto& e = Engine::Get();
  float scale = c ? c->ScaleToScreen() : 1;
  Vec2 off = c ? c->ScreenOffset() : Vec2{};
  return {p.x * scale + off.x, static_cast<float>(e.screenHeight) - (p.y * scale + off.y)};
}

Component* EventSystem::HandlerAt(Vec2 px, Graphic** hit) { return HandlerAtCanvas(ScreenToCanvas(px), hit); }

void EventSystem::PointerDown(Vec2 px) {
  Vec2 p = ScreenToCanvas(px);
  Component* c = HandlerAtCanvas(p);
  // Stored even when null, so a press on empty space forgets the previous one.
  g_pressed = Handle<Component>(c);
  if (auto* h = AsHandler(c)) h->OnPointerDown(p);
}

void EventSystem::PointerMove(Vec2 px) {
  if (auto* h = AsHandler(g_pressed.get())) h->OnDrag(ScreenToCanvas(px));
}

void EventSystem::PointerUp(Vec2 px) {
  Vec2 p = ScreenToCanvas(px);
  Component* pressed = g_pressed.get();
  // Cleared before any callback, so the press ends even if its handler can no longer receive
  // events.
  g_pressed.reset();
  auto* h = AsHandler(pressed);
  if (!h) return;
  h->OnPointerUp(p);
  // OnPointerUp may have hidden or disabled things, so both the hit and the handler are looked up
  // again. A release elsewhere gives no click.
  if (HandlerAtCanvas(p) == pressed && AsHandler(pressed)) h->OnPointerClick(p);
}

}  // namespace chroma
