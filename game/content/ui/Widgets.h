#pragma once
// The builders' kit, used by every scene and template builder of the
// content: objects with a layout rectangle, images, labels, buttons and
// icons from the generated art, a label that shows a localisation term in
// the current language, screen roots and panels, and world sprites.
#include <functional>
#include <memory>
#include <string>

#include "game/content/ui/Palette.h"
#include "game/content/ui/Style.h"
#include "game/framework/BaseUI.h"
#include "game/platform/Localization.h"
#include "game/platform/Math.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"

namespace chroma::content::ui {

// Shows the text of `term` in the current language, and again whenever the
// language changes.
class LocalizedLabel : public Component {
 public:
  std::string term;
  void Awake() override;
  void OnEnable() override { Refresh(); }
  void OnDestroy() override;
  void Refresh();

 private:
  ILocalization::ListenerId listener_ = 0;
};

// Anchors: points of the parent's rectangle, 0..1 from its lower left.
namespace anchor {
inline constexpr Vec2 Centre{0.5f, 0.5f};
inline constexpr Vec2 Top{0.5f, 1};
inline constexpr Vec2 Bottom{0.5f, 0};
inline constexpr Vec2 Left{0, 0.5f};
inline constexpr Vec2 Right{1, 0.5f};
inline constexpr Vec2 LowerLeft{0, 0};
inline constexpr Vec2 LowerRight{1, 0};
inline constexpr Vec2 UpperLeft{0, 1};
inline constexpr Vec2 UpperRight{1, 1};
}  // namespace anchor

// A detached object with a layout rectangle: centre anchored, given size and
// offset from the parent's centre.
std::unique_ptr<SceneObject> Node(const std::string& name, Vec2 size = {100, 100}, Vec2 offset = {});
// A child object added to `parent`: `size` big, its centre `offset` canvas
// units from the anchor point of the parent.
SceneObject* Child(SceneObject* parent, const std::string& name, Vec2 size = {100, 100}, Vec2 offset = {},
                   Vec2 anchorPoint = anchor::Centre);
// A child stretched over its parent, with insets.
SceneObject* StretchedChild(SceneObject* parent, const std::string& name, float inset = 0);

// A stretched rectangle with its own canvas, drawn at its own order.
std::unique_ptr<SceneObject> CanvasRoot(const std::string& name);
// The root of a screen template: a canvas root (the stack sets its draw
// order), stored hidden.
std::unique_ptr<SceneObject> ScreenRoot(const std::string& className);
// A screen's panel: the sliced "PopupPanel" image, named "BackGround" and
// kept as the screen's backGround.
SceneObject* PopupPanel(SceneObject* root, Vec2 size, BaseUI<>* screen);
// The close button in the panel's upper-right corner, as the screen's ButtonClose.
Button* CloseButton(SceneObject* panel, Vec2 panelSize, BaseUI<>* screen);

Image* AddImage(SceneObject* o, const std::string& sprite, Color color = Color::White(), bool raycast = false);
// A text on `o` itself.
Text* AddText(SceneObject* o, const std::string& text, float fontSize, Color color, const std::string& preset = {});
// A child holding a text.
Text* AddLabel(SceneObject* parent, const std::string& name, const std::string& text, float fontSize, Vec2 size,
               Vec2 offset = {}, Color color = palette::Text);
// A label that shows a term (LocalizedLabel).
Text* AddTermLabel(SceneObject* parent, const std::string& name, const std::string& term, float fontSize, Vec2 size,
                   Vec2 offset = {}, Color color = palette::Text);
// Makes `o` a button: an image of the sprite that takes the touches, as the
// button's target graphic.
// The label colour for a fill: the light text, or the dark one where the
// light text would not reach WCAG AA's 4.5:1 against the fill.
Color LabelColorOn(Color fill);
Button* MakeButton(SceneObject* o, const std::string& sprite, Color color = Color::White());
// Where a label sits on a raised "Button" of `size`: the centre of its face,
// a little above the centre of the box (the lip takes the bottom).
Vec2 FaceCentre(Vec2 size);
// A button with a background sprite and an optional term label.
Button* AddButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                  const std::string& term = {}, const std::string& sprite = "Button");
// A "Button" sprite button with a caption that is not translated (a price: "50").
Button* AddCaptionButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                         const std::string& caption, float fontSize);
// A round icon button (close buttons).
Button* AddIconButton(SceneObject* parent, const std::string& name, const std::string& icon, Vec2 offset,
                      float size = style::IconButtonSize);

// A popup's title line, `width` wide, centred `offset` from the panel's
// centre: the icon in palette::Warm at its left, the term's text bold in the
// "Gold" gradient ("Title/Icon", "Title/Text").
Text* AddPopupTitle(SceneObject* panel, const std::string& icon, const std::string& term, Vec2 offset,
                    float width = style::PanelWidth - 2 * style::PanelPadding);
// A "Button" sprite button whose bold caption follows a mark (the coin of a
// price, the ad sign of a rewarded offer): the mark "Icon" at the left of
// the caption "Text". The caption is `caption` as it stands, or the text of
// `term` when one is given.
Button* AddMarkedButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                        const std::string& mark, const std::string& caption, const std::string& term = {},
                        float fontSize = style::ButtonLabelSize);
// A well set into a panel (a "PanelSmall" in palette::PanelAlternate) with a
// bold caption of `term` along its top and a bold number under it; returns
// the number's text ("<name>/Value").
Text* AddNumberWell(SceneObject* panel, const std::string& name, const std::string& term, Vec2 size, Vec2 offset,
                    Color valueColor = palette::Text, const std::string& preset = {});

// Makes the text `t` show `term` (LocalizedLabel); returns `t`.
Text* Localize(Text* t, const std::string& term);
// AddCaptionButton whose caption is a term.
Button* AddTermCaptionButton(SceneObject* parent, const std::string& name, Vec2 size, Vec2 offset, Color color,
                             const std::string& term, float fontSize);

// A sprite in the world under `parent`, at a local position, drawn at a
// sorting order.
SpriteRenderer* AddWorldSprite(SceneObject* parent, const std::string& name, const std::string& sprite, Vec3 pos,
                               int order);

}  // namespace chroma::content::ui
