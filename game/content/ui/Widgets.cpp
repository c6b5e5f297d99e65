#include "game/content/ui/Widgets.h"

#include "game/content/Content.h"

namespace chroma::content::ui {

void LocalizedLabel::Awake() {
  Handle<LocalizedLabel> self(this);
  listener_ = Localization::Get().SubscribeLanguageChanged([self] {
    if (LocalizedLabel* live = self.get()) live->Refresh();
  });
}

void LocalizedLabel::OnDestroy() {
  if (listener_) Localization::Get().UnsubscribeLanguageChanged(listener_);
  listener_ = 0;
}

void LocalizedLabel::Refresh() {
  if (term.empty()) return;
  if (Text* t = GetComponent<Text>()) t->text = Localization::Get().GetTranslation(term);
}

std::unique_ptr<SceneObject> Node(const std::string& name, Vec2 size, Vec2 offset) {
  auto o = SceneObject::CreateDetached(name);
  auto* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta = size;
  rt->anchoredPosition = offset;
  return o;
}

SceneObject* Child(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset) {
  return SceneObject::Attach(Node(name, size, offset), parent);
}

SceneObject* StretchedChild(SceneObject* parent, const std::string& name, float inset) {
  SceneObject* o = Child(parent, name);
  o->GetComponent<RectTransform>()->Stretch(inset, inset, inset, inset);
  return o;
}

std::unique_ptr<SceneObject> ScreenRoot(const std::string& className) {
  auto o = SceneObject::CreateDetached(className);
  o->AddComponent<RectTransform>()->Stretch();
  auto* canvas = o->AddComponent<Canvas>();
  canvas->overrideSorting = true;
  return o;
}

Image* AddImage(SceneObject* o, const std::string& sprite, Color color, bool raycast) {
  auto* image = o->AddComponent<Image>();
  if (!sprite.empty()) image->sprite = content::ArtSprite(sprite);
  image->color = color;
  image->raycastTarget = raycast;
  return image;
}

Text* AddLabel(SceneObject* parent, const std::string& name, const std::string& text, float fontSize, Vec2 size,
               Vec2 offset, Color color) {
  SceneObject* o = Child(parent, name, size, offset);
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  return t;
}

Text* AddTermLabel(SceneObject* parent, const std::string& name, const std::string& term, float fontSize, Vec2 size,
                   Vec2 offset, Color color) {
  Text* t = AddLabel(parent, name, Localization::Get().GetTranslation(term), fontSize, size, offset, color);
  t->gameObject()->AddComponent<LocalizedLabel>()->term = term;
  return t;
}

Button* AddButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                  const std::string& term, const std::string& sprite) {
  SceneObject* o = Child(parent, name, size, offset);
  Image* image = AddImage(o, sprite, color, true);
  auto* button = o->AddComponent<Button>();
  button->targetGraphic = image;
  if (!term.empty()) {
    Text* label = AddTermLabel(o, "Label", term, 52, size);
    label->bold = true;
  }
  return button;
}

Button* AddIconButton(SceneObject* parent, const std::string& name, const std::string& icon, Vec2 offset, float size) {
  SceneObject* o = Child(parent, name, {size, size}, offset);
  Image* back = AddImage(o, "ButtonCircle", palette::PanelLight, true);
  auto* button = o->AddComponent<Button>();
  button->targetGraphic = back;
  SceneObject* glyph = Child(o, "Icon", {size * 0.55f, size * 0.55f});
  AddImage(glyph, icon, palette::Text);
  return button;
}

SceneObject* PopupPanel(SceneObject* root, Vec2 size, BaseUI<>* screen) {
  SceneObject* panel = Child(root, "BackGround", size);
  Image* image = AddImage(panel, "PopupPanel", palette::Panel, true);
  image->type = ImageType::Sliced;
  screen->backGround = panel;
  return panel;
}

Button* CloseButton(SceneObject* panel, Vec2 panelSize, BaseUI<>* screen) {
  Button* close = AddIconButton(panel, "ButtonClose", "IconClose", {panelSize.x / 2 - 70, panelSize.y / 2 - 70});
  screen->ButtonClose = close;
  return close;
}

}  // namespace chroma::content::ui
