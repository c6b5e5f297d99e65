// The house ads advertise this game: its name, its tag line and its logo, on
// a banner strip and on the two full-screen overlays. The network places the
// strip and draws everything above the screens; these templates say what the
// ads look like and how their countdown reads, in the current language (the
// labels follow a language change while the ad is up).
#include "game/content/ui/HouseAdContent.h"

#include <memory>
#include <string>

#include "game/content/Content.h"
#include "game/content/ui/Widgets.h"
#include "game/platform/Assets.h"
#include "game/platform/HouseAdView.h"
#include "game/platform/Localization.h"
#include "game/platform/UI.h"

namespace chroma::content {
namespace {

using namespace ui;

// Opaque: nothing of the game shows through a full-screen ad.
constexpr Color kBackdrop = palette::IntroBackground;
constexpr Color kStrip = Color::Hex(0x1d1740);
constexpr const char* kTitle = "name_game_title";
constexpr const char* kTagline = "name_houseads_tagline";

// A term's text with "{0}" replaced by n.
std::string WithCount(const char* term, int n) {
  std::string text = Localization::Get().GetTranslation(term);
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(n));
  return text;
}

// A label anchored at `anchor` of its parent, `offset` from there.
Text* AnchoredLabel(SceneObject* parent, const std::string& name, const std::string& text, float fontSize,
                    Vec2 anchor, Vec2 size, Vec2 offset = {}) {
  Text* label = AddLabel(parent, name, text, fontSize, size, offset);
  auto* rt = label->gameObject()->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor;
  return label;
}

std::string CountdownText(const HouseAdCountdown& c) {
  if (c.kind == HouseAdKind::Rewarded) {
    if (c.over) return c.rewardEarned ? Localization::Get().GetTranslation("name_houseads_reward_earned") : "";
    return WithCount("name_houseads_reward_in", c.secondsLeft);
  }
  return c.over ? "" : WithCount("name_houseads_close_in", c.secondsLeft);
}

std::unique_ptr<SceneObject> BuildBanner() {
  // Placed and sized by the network, at the bottom or the top of the screen.
  auto strip = SceneObject::CreateDetached("Banner");
  strip->AddComponent<RectTransform>();
  strip->AddComponent<Canvas>();
  AddImage(strip.get(), "", kStrip, true);
  Localize(AnchoredLabel(strip.get(), "Title", "", 44, {0, 0.5f}, {420, 80}, {250, 0}), kTitle)->bold = true;
  Localize(AnchoredLabel(strip.get(), "Tagline", "", 30, {1, 0.5f}, {600, 80}, {-330, 0}), kTagline);
  auto* view = strip->AddComponent<HouseAdView>();
  view->button = strip->AddComponent<Button>();
  return strip;
}

std::unique_ptr<SceneObject> BuildFullScreen(HouseAdKind kind) {
  const bool rewarded = kind == HouseAdKind::Rewarded;
  auto panel = CanvasRoot(rewarded ? "Rewarded" : "Interstitial");
  // The backdrop takes every touch, so nothing under the ad reacts.
  AddImage(panel.get(), "", kBackdrop, true);

  Localize(AnchoredLabel(panel.get(), "Badge", "", 40, {0, 1}, {360, 80}, {220, -70}),
           rewarded ? "name_houseads_badge_rewarded" : "name_houseads_badge");
  // The game's logo as the lobby and the intro draw it.
  Text* title = Localize(AddLabel(panel.get(), "Title", "", style::LogoSize, {1000, 180}, {0, 560}), kTitle);
  title->bold = true;
  title->gradientPreset = "Title";
  SceneObject* creative = Child(panel.get(), "Creative", {620, 620}, {0, 120});
  if (ArtSprite("Logo")) {
    AddImage(creative, "Logo")->preserveAspect = true;
  } else {
    AddImage(creative, "", palette::Accent);
  }
  Localize(AddLabel(panel.get(), "Tagline", "", 56, {1000, 120}, {0, -300}), kTagline);
  Text* countdown = AnchoredLabel(panel.get(), "Countdown", "", 64, {0.5f, 0}, {1000, 120}, {0, 260});

  // The close button, once the network shows it: a light disc with a dark
  // cross, the brightest thing on the ad.
  SceneObject* closeObject = Child(panel.get(), "Close", {140, 140}, {-100, -100}, anchor::UpperRight);
  Button* close = MakeButton(closeObject, "ButtonCircle", palette::Text);
  AddImage(Child(closeObject, "Icon", {80, 80}), "IconClose", palette::PanelDeep);

  auto* view = panel->AddComponent<HouseAdView>();
  view->button = close;
  view->showCountdown = [label = Handle<Text>(countdown)](const HouseAdCountdown& c) {
    if (Text* t = label.get()) t->text = CountdownText(c);
  };
  return panel;
}

}  // namespace

void RegisterHouseAdTemplates() {
  Resources::RegisterTemplate(HouseAdTemplate(HouseAdKind::Banner), BuildBanner);
  Resources::RegisterTemplate(HouseAdTemplate(HouseAdKind::Interstitial),
                              [] { return BuildFullScreen(HouseAdKind::Interstitial); });
  Resources::RegisterTemplate(HouseAdTemplate(HouseAdKind::Rewarded),
                              [] { return BuildFullScreen(HouseAdKind::Rewarded); });
}

}  // namespace chroma::content
