/*
 * Builds the interface objects the templates are made of, from bare rectangles up to labels,
 * buttons, titles and panels, plus sprites for the world. The larger helpers are layered on the
 * smaller ones: a rectangle is made detached, attached to its parent, then given an image or text,
 * and a raw pointer comes back for the caller to adjust or store in its screen. Text with a
 * translation term passes through Localize, which leaves a component behind that rewrites the text
 * when the language changes. Sizes and default colours come from Style.h and Palette.h.
 */
#include "game/content/ui/Widgets.h"

#include "game/content/Content.h"

#include <algorithm>
#include <cmath>

namespace chroma::content::ui {

// Only subscribes; the first translation is written by Localize. The callback holds a Handle
// instead of a bare this, so a call that comes after the label has gone finds null and does
// nothing.
void LocalizedLabel::Awake() {
  Handle<LocalizedLabel> self(this);
  listener_ = Localization::Get().SubscribeLanguageChanged([self] {
    if (LocalizedLabel* live = self.get()) live->Refresh();
  });
}

// A listener_ of 0 means not subscribed, so a label whose Awake never ran, or a second call,
// unsubscribes nothing.
void LocalizedLabel::OnDestroy() {
  if (listener_) Localization::Get().UnsubscribeLanguageChanged(listener_);
  listener_ = 0;
}

// An empty term leaves the text as it stands, which covers the time between adding the component
// and setting its term.
void LocalizedLabel::Refresh() {
  if (term.empty()) return;
  if (Text* t = GetComponent<Text>()) t->text = Localization::Get().GetTranslation(term);
}

// The object has no parent yet and the caller owns it, until Child attaches it or a template
// builder returns it.
std::unique_ptr<SceneObject> Node(const std::string& name, Vec2 size, Vec2 offset) {
  auto o = SceneObject::CreateDetached(name);
  auto* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta = size;
  rt->anchoredPosition = offset;
  return o;
}

// Both anchors are the same point, so size is the real size and offset is measured from that point
// of the parent. Attach takes over ownership; the returned pointer is only borrowed.
SceneObject* Child(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Vec2 anchorPoint) {
  auto o = Node(name, size, offset);
  auto* rt = o->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = anchorPoint;
  return SceneObject::Attach(std::move(o), parent);
}

// Stretch replaces the point anchor Child has set, so the object follows its parent's size, less
// inset on all four sides.
SceneObject* StretchedChild(SceneObject* parent, const std::string& name, float inset) {
  SceneObject* o = Child(parent, name);
  o->GetComponent<RectTransform>()->Stretch(inset, inset, inset, inset);
  return o;
}

std::unique_ptr<SceneObject> CanvasRoot(const std::string& name) {
  auto o = SceneObject::CreateDetached(name);
  o->AddComponent<RectTransform>()->Stretch();
  auto* canvas = o->AddComponent<Canvas>();
  canvas->overrideSorting = true;
  return o;
}

std::unique_ptr<SceneObject> ScreenRoot(const std::string& className) {
  auto o = CanvasRoot(className);
  // Stored hidden: only the screen's Open shows it.
  o->SetActive(false);
  return o;
}

// An empty sprite name skips the art lookup and leaves the image without one, as the grids do for
// a clear touch surface.
Image* AddImage(SceneObject* o, const std::string& sprite, Color color, bool raycast) {
  auto* image = o->AddComponent<Image>();
  if (!sprite.empty()) image->sprite = content::ArtSprite(sprite);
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

Text* AddLabel(SceneObject* parent, const std::string& name, const std::string& text, float fontSize, Vec2 size,
               Vec2 offset, Color color) {
  return AddText(Child(parent, name, size, offset), text, fontSize, color);
}

Text* AddTermLabel(SceneObject* parent, const std::string& name, const std::string& term, float fontSize, Vec2 size,
                   Vec2 offset, Color color) {
  return Localize(AddLabel(parent, name, "", fontSize, size, offset, color), term);
}

// Call it once per text, since each call adds another LocalizedLabel. The text is translated here
// as well, so it is right before any language change.
Text* Localize(Text* t, const std::string& term) {
  t->text = Localization::Get().GetTranslation(term);
  t->gameObject()->AddComponent<LocalizedLabel>()->term = term;
  return t;
}

namespace {
// Relative luminance from 0 (black) to 1 (white): each sRGB channel is made linear, then weighted
// by how bright the eye sees it. Opacity is ignored.
float Luminance(Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
}  // namespace

// Takes the light text if its contrast on the fill reaches 4.5:1, else the dark one. AccentDeep
// has a luminance of about 0.147, giving 0.944 / 0.197 = 4.8, so light; Accent has about 0.498,
// giving 1.7, so dark.
Color LabelColorOn(Color fill) {
  const float light = Luminance(palette::Text), back = Luminance(fill);
  return (light + 0.05f) / (back + 0.05f) >= 4.5f ? palette::Text : palette::TextOnBright;
}

// An offset from the button's centre, y up: a height of 140 lifts the label by 7.
Vec2 FaceCentre(Vec2 size) { return {0, size.y * style::ButtonFaceLift}; }

// One image is both the touch target and the graphic the button controls, so it has to take
// raycasts.
Button* MakeButton(SceneObject* o, const std::string& sprite, Color color) {
  Image* image = AddImage(o, sprite, color, true);
  auto* button = o->AddComponent<Button>();
  button->targetGraphic = image;
  return button;
}

Button* AddButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                  const std::string& term, const std::string& sprite) {
  Button* button = MakeButton(Child(parent, name, size, offset), sprite, color);
  // Without a term the button stays blank and gets no "Label" child.
  if (!term.empty()) {
    Text* label =
        AddTermLabel(button->gameObject(), "Label", term, style::ButtonLabelSize, size, FaceCentre(size), LabelColorOn(color));
    label->bold = true;
  }
  return button;
}

// The caption is fixed text and does not follow the language; AddTermCaptionButton is the
// translated twin. Both name the child "Text", where AddButton names it "Label".
Button* AddCaptionButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                         const std::string& caption, float fontSize) {
  Button* button = MakeButton(Child(parent, name, size, offset), "Button", color);
  AddLabel(button->gameObject(), "Text", caption, fontSize, size, FaceCentre(size), LabelColorOn(color))->bold = true;
  return button;
}

Button* AddTermCaptionButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                             const std::string& term, float fontSize) {
  Button* button = MakeButton(Child(parent, name, size, offset), "Button", color);
  Localize(AddLabel(button->gameObject(), "Text", "", fontSize, size, FaceCentre(size), LabelColorOn(color)), term)->bold =
      true;
  return button;
}

Button* AddIconButton(SceneObject* parent, const std::string& name, const std::string& icon, Vec2 offset, float size) {
  SceneObject* o = Child(parent, name, {size, size}, offset);
  Button* button = MakeButton(o, "ButtonCircle", palette::PanelLight);
  SceneObject* glyph = Child(o, "Icon", {size * 0.55f, size * 0.55f});
  AddImage(glyph, icon, palette::Text);
  return button;
}

Text* AddPopupTitle(SceneObject* panel, const std::string& icon, const std::string& term, Vec2 offset, float width) {
  SceneObject* title = Child(panel, "Title", {width, style::TitleSize * 1.9f}, offset);
  AddImage(Child(title, "Icon", {style::IconLarge, style::IconLarge}, {style::IconLarge / 2, 0}, anchor::Left), icon,
           palette::Warm);
  // The text keeps clear of the icon on both sides, so it stays centred.
  Text* text = AddTermLabel(title, "Text", term, style::TitleSize, {width - 2 * (style::IconLarge + style::Gap),
                                                                     style::TitleSize * 1.9f});
  text->bold = true;
  text->gradientPreset = "Gold";
  return text;
}

Button* AddMarkedButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                        const std::string& mark, const std::string& caption, const std::string& term, float fontSize) {
  Button* button = MakeButton(Child(parent, name, size, offset), "Button", color);
  SceneObject* o = button->gameObject();
  // The mark shrinks with buttons lower than 120, so that it stays within the face.
  const float markSize = std::min(style::IconMedium, size.y * 0.6f);
  const float lift = FaceCentre(size).y;
  AddImage(Child(o, "Icon", {markSize, markSize}, {style::Gap + markSize / 2, lift}, anchor::Left), mark);
  // The caption fills the rest of the face, right of the mark.
  const float captionWidth = size.x - markSize - 3 * style::Gap;
  Text* text = AddLabel(o, "Text", caption, fontSize, {captionWidth, size.y}, {(markSize + style::Gap) / 2, lift},
                        LabelColorOn(color));
  text->bold = true;
  // A term replaces the caption given; without one the caption stays as fixed text.
  if (!term.empty()) Localize(text, term);
  return button;
}

// The caption hangs from the top edge and the value stands on the bottom edge, half a gap in. They
// take 50.4 and 89.6 units, so a well lower than 170 makes them overlap. The returned text is the
// value, "0" until the caller sets it.
Text* AddNumberWell(SceneObject* panel, const std::string& name, const std::string& term, Vec2 size, Vec2 offset,
                    Color valueColor, const std::string& preset) {
  SceneObject* well = Child(panel, name, size, offset);
  AddImage(well, "PanelSmall", palette::PanelAlternate)->type = ImageType::Sliced;
  const float captionHeight = style::CaptionSize * style::LineHeight;
  Text* caption = AddTermLabel(well, "Caption", term, style::CaptionSize, {size.x - style::Gap, captionHeight},
                               {0, size.y / 2 - style::Gap / 2 - captionHeight / 2}, palette::TextDim);
  caption->bold = true;
  const float valueHeight = style::NumberSize * style::LineHeight;
  Text* value = AddText(Child(well, "Value", {size.x - style::Gap, valueHeight},
                              {0, -size.y / 2 + style::Gap / 2 + valueHeight / 2}),
                        "0", style::NumberSize, valueColor, preset);
  value->bold = true;
  return value;
}

SceneObject* PopupPanel(SceneObject* root, Vec2 size, BaseUI<>* screen) {
  SceneObject* panel = Child(root, "BackGround", size);
  Image* image = AddImage(panel, "PopupPanel", palette::Panel, true);
  image->type = ImageType::Sliced;
  screen->backGround = panel;
  return panel;
}

// The offset runs from the panel's centre, so panelSize must be the size given to PopupPanel: 980
// x 1650 puts the button at (420, 755). No click listener is added here; the screen receives the
// button in ButtonClose.
Button* CloseButton(SceneObject* panel, Vec2 panelSize, BaseUI<>* screen) {
  Button* close = AddIconButton(panel, "ButtonClose", "IconClose",
                                {panelSize.x / 2 - style::CloseInset, panelSize.y / 2 - style::CloseInset});
  screen->ButtonClose = close;
  return close;
}

// Unlike Child, this creates the object directly under its parent and gives it no RectTransform;
// pos is relative to the parent.
SpriteRenderer* AddWorldSprite(SceneObject* parent, const std::string& name, const std::string& sprite, Vec3 pos,
                               int order) {
  SceneObject* o = SceneObject::Create(name, parent);
  o->transform().localPosition = pos;
  auto* sr = o->AddComponent<SpriteRenderer>();
  sr->sprite = content::ArtSprite(sprite);
  sr->sortingOrder = order;
  return sr;
}

}  // namespace chroma::content::ui
