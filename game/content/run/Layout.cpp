/*
 * Creates the scene objects that the run's screens are made of and puts images, text and buttons
 * on them. Node hangs an object on one anchor point, the stretched helpers fill the parent, and
 * MakeButton chains Node and AddImage so that the button's graphic exists before the button refers
 * to it.
 */
#include "game/content/run/RunBuilders.h"

#include "game/content/Content.h"

namespace chroma::content::run {

SceneObject* Node(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
  SceneObject* o = SceneObject::Create(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  // Both anchors share one point, so sizeDelta is the full size and pos moves the centre away from
  // that point.
  rt->anchorMin = rt->anchorMax = anchor;
  rt->pivot = {0.5f, 0.5f};
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

SceneObject* Stretched(SceneObject* parent, const std::string& name) {
  SceneObject* o = SceneObject::Create(name, parent);
  o->AddComponent<RectTransform>()->Stretch();
  return o;
}

std::unique_ptr<SceneObject> DetachedStretched(const std::string& name) {
  auto o = SceneObject::CreateDetached(name);
  o->AddComponent<RectTransform>()->Stretch();
  return o;
}

Image* AddImage(SceneObject* o, const std::string& sprite, Color color, bool raycast) {
  auto* image = o->AddComponent<Image>();
  // An empty name skips the art lookup and leaves the sprite unset.
  if (!sprite.empty()) image->sprite = ArtSprite(sprite);
  image->color = color;
  image->raycastTarget = raycast;
  return image;
}

Text* AddText(SceneObject* o, const std::string& text, float fontSize, Color color, const std::string& preset) {
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->gradientPreset = preset;
  return t;
}

Button* MakeButton(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                   const std::string& sprite, Color color, std::function<void()> onClick) {
  SceneObject* o = Node(parent, name, anchor, pos, size);
  Image* image = AddImage(o, sprite, color, true);
  auto* button = o->AddComponent<Button>();
  button->targetGraphic = image;
  // An empty std::function throws when called, so it is not added.
  if (onClick) button->onClick.AddListener(std::move(onClick));
  return button;
}

}  // namespace chroma::content::run
