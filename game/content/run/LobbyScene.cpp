// The main scene "Lobby" (build index 0): the persistent singletons, the
// camera and background, the avatar, the tile pool, the run controller and,
// on the main canvas, the lobby, the HUD with both mirrored control layouts
// and the transition overlay. Screen-side and data-side objects come from
// their own hooks.
//
// Canvas units: 1080 x 1920, y up. World units: the camera shows 10 units of
// height; tiles stand 0.9 apart and are 3 units wide near the avatar.
#include <map>
#include <string>

#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/content/ui/Widgets.h"
#include "game/framework/BaseScreen.h"
#include "game/framework/ResourceManager.h"
#include "game/platform/Tween.h"
#include "game/data/ColorManager.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/ObjectPoolManager.h"
#include "game/run/PatrolWaypoint.h"
#include "game/run/PlayerObject.h"
#include "game/run/VariableJoystick.h"
#include "game/screens/BallCell.h"
#include "game/screens/LobbyAvatar.h"
#include "game/screens/LobbyUI.h"

namespace chroma::content::run {

namespace {

using namespace ui;

// The lobby's and the HUD's panels let the background show through.
constexpr Color kPanel = palette::WithAlpha(palette::Panel, 0.85f);
// The HUD's top band: the HP gauge, the fever gauge, the coins and the
// pause button sit in it (their lowest edge is 210 units down).
constexpr float kHudBandHeight = 240;

// ---- world ----

struct World {
  // BuildWorld fills these plain pointers. BuildLobbyScene then passes the player, the gradient
  // and the background particles to the GameManager, and the pool object to the ObjectPoolManager
  // as its parent.
  SceneObject* camera = nullptr;
  GradientEffect* bgGradient = nullptr;
  ParticleSystem* bgEffect = nullptr;
  PlayerObject* player = nullptr;
  SceneObject* pool = nullptr;
};

// Builds the avatar as one root with separate branches: Visual for the living look, Tail for the
// trail, Dead and DeadBurst for the death. The parts are written straight into the PlayerObject's
// fields, and the Animator's callbacks switch between the branches. The root is returned inactive,
// so whoever starts a run has to activate it.
PlayerObject* BuildAvatar() {
  SceneObject* avatar = SceneObject::Create("Player");
  avatar->transform().localPosition = GameManager::RESET_POSITION;
  auto* player = avatar->AddComponent<PlayerObject>();

  // Outline, body and face hang under one node, so a single SetActive hides the three together and
  // the hop scales them as one.
  SceneObject* visual = SceneObject::Create("Visual", avatar);
  // The last arguments step up from 19 for the outline to 20 for the body, 21 for the face and 22
  // for the dead sprite. A new layer has to take its place in this sequence, far above the
  // background's -100.
  player->spriteOutLine = AddWorldSprite(visual, "OutLine", "Shape000", {0, 0, 0}, 19);
  player->spriteOutLine->color = palette::Shadow;
  visual->transform().localScale = {0.55f, 0.55f, 1};
  // The outline is the body's own shape, slightly enlarged. Under the parent's 0.55 it ends at
  // 0.55 * 1.08 = 0.594, which leaves a rim of about 4% of the body's width on each side. Changing
  // the body's shape means changing this sprite too.
  player->spriteOutLine->gameObject()->transform().localScale = {1.08f, 1.08f, 1};
  player->spriteBody = AddWorldSprite(visual, "Body", "Shape000", {0, 0, 0}, 20);
  // A material made for this one renderer, so a change to its parameters stays on the body.
  player->spriteBody->material = std::make_shared<Material>("PlayerBody");
  player->spriteGlowEffects.push_back(player->spriteBody->gameObject()->AddComponent<SpriteGlowEffect>());
  player->spriteFace = AddWorldSprite(visual, "Face", "Face000", {0, 0, 0}, 21);

  // The tail is a sibling of Visual, not a child: hiding Visual at death does not switch it off,
  // and neither the 0.55 scale nor the hop reaches it. One play lasts 0.15 s at 60 particles a
  // second, about 9 particles.
  SceneObject* tail = SceneObject::Create("Tail", avatar);
  auto* trail = tail->AddComponent<ParticleSystem>();
  trail->looping = false;
  trail->duration = 0.15f;
  trail->rateOverTime = 60;
  trail->startSpeed = -1.2f;
  trail->spread = 30;
  trail->startLifetime = 0.35f;
  trail->startSize = 0.2f;
  player->tailEffect = trail;
  tail->AddComponent<ParticleSystemRenderer>();

  // Kept outside Visual because the death swap hides Visual at the moment this sprite has to
  // appear. For the same reason it does not get Visual's 0.55 scale.
  player->spriteDead = AddWorldSprite(avatar, "Dead", "PlayerDead", {0, 0, 0}, 22);
  player->spriteDead->material = std::make_shared<Material>("PlayerDead");
  // With a steady rate of 0, the particles come from the single burst of 24. They live 0.6 s, a
  // little longer than the system's own 0.5 s.
  SceneObject* burst = SceneObject::Create("DeadBurst", avatar);
  auto* deadBurst = burst->AddComponent<ParticleSystem>();
  deadBurst->looping = false;
  deadBurst->duration = 0.5f;
  deadBurst->rateOverTime = 0;
  deadBurst->burstCount = 24;
  deadBurst->startSpeed = 2.5f;
  deadBurst->startLifetime = 0.6f;
  player->particleDead = deadBurst;

  // The animator's reactions: a hop on "Up", the death swap on "Dead".
  auto* animator = avatar->AddComponent<Animator>();
  // The hop is a squash: relative to the 0.55 scale it goes to 0.63 wide and 0.47 tall, and the
  // second yoyo loop brings it back, 0.12 s in all. It sits on Visual, so the avatar's root keeps
  // its scale.
  auto* hop = visual->AddComponent<TweenAnimation>();
  hop->animationType = TweenAnimation::Kind::Scale;
  hop->isRelative = true;
  hop->endValue = {0.08f, -0.08f, 0};
  hop->duration = 0.06f;
  hop->loops = 2;
  hop->loopType = TweenAnimation::LoopType::Yoyo;
  // The callbacks below capture plain pointers by value. They stay valid because the objects are
  // in the same avatar hierarchy as the Animator that holds the callbacks; moving one out and
  // destroying it earlier would leave a callback dangling.
  SceneObject* deadObj = player->spriteDead->gameObject();
  animator->onTrigger["Up"] = [hop](Animator&) { hop->Restart(); };
  // The burst object is inactive outside a death, so it is activated before its particle system is
  // told to play.
  animator->onTrigger["Dead"] = [visual, deadObj, burst, deadBurst](Animator&) {
    visual->SetActive(false);
    deadObj->SetActive(true);
    burst->SetActive(true);
    deadBurst->Play();
  };
  // Undoes the death swap for the next run. The hop is rewound as well, since a death in the
  // middle of a hop would otherwise leave Visual at a squashed scale.
  animator->onReset = [visual, deadObj, burst, hop](Animator&) {
    visual->SetActive(true);
    deadObj->SetActive(false);
    burst->SetActive(false);
    hop->Rewind();
  };
  player->animator = animator;

  // The starting state matches what onReset restores: Visual on, dead sprite and burst off. A part
  // added to the death swap needs its state set here, in the trigger and in the reset.
  deadObj->SetActive(false);
  burst->SetActive(false);
  avatar->SetActive(false);
  return player;
}

// Builds what the camera sees: the camera with the background attached to it, then the avatar, the
// follow component that needs the avatar as its target, and last the parent object for the tiles.
World BuildWorld() {
  World w;
  w.camera = SceneObject::Create("Main Camera");
  w.camera->tag("MainCamera");
  w.camera->transform().localPosition = {0, 1.5f, -10};
  auto* cam = w.camera->AddComponent<Camera>();
  cam->orthographicSize = 5;
  // A tall phone sees the column as wide as at 9:16, and more of it.
  cam->referenceAspect = 1080.0f / 1920.0f;
  w.camera->AddComponent<BloomEffect>();

  // As a child of the camera the background moves with the view and needs no scrolling. Its local
  // z of 10 cancels the camera's -10, which puts it at world z 0.
  auto* bg = AddWorldSprite(w.camera, "Background", "White", {0, 0, 10}, -100);
  // Tall enough for the tallest picture (9:22: 13.75 units at the width of 9:16).
  bg->size = {6.0f, 14.5f};
  w.bgGradient = bg->gameObject()->AddComponent<GradientEffect>();
  SceneObject* bgParticles = SceneObject::Create("BackgroundParticles", w.camera);
  // The emitter sits half a unit below the lower edge of a 9:16 picture, which is 5 units under
  // the camera's centre, so particles are born out of sight there. In their 8 s they cover about
  // 0.6 * 8 = 4.8 units, and about 6 * 8 = 48 are alive at once.
  bgParticles->transform().localPosition = {0, -5.5f, 10};
  w.bgEffect = bgParticles->AddComponent<ParticleSystem>();
  w.bgEffect->rateOverTime = 6;
  w.bgEffect->startSpeed = 0.6f;
  w.bgEffect->spread = 20;
  w.bgEffect->shapeRadius = 3;
  w.bgEffect->startLifetime = 8;
  w.bgEffect->startSize = 0.15f;
  // Simulated in the camera's space, the particles travel with the view; in world space a climbing
  // camera would leave them behind.
  w.bgEffect->worldSpace = false;
  w.bgEffect->useColorOverLifetime = true;
  w.bgEffect->playOnAwake = true;

  w.player = BuildAvatar();
  // The target is the avatar's root object, which exists by now but is still inactive.
  auto* follow = w.camera->AddComponent<CameraFollow>();
  follow->target = w.player->gameObject();
  follow->offsetY = 2.5f;

  // The common parent for pooled tiles, handed to the ObjectPoolManager in BuildLobbyScene. The
  // patrol waypoint lives under it too, so code that walks the pool's children meets an object
  // that is no tile.
  w.pool = SceneObject::Create("TilePool");
  SceneObject::Create("Waypoint", w.pool)->AddComponent<PatrolWaypoint>();
  return w;
}

// ---- HUD ----

struct Layout {
  VariableJoystick* joystick = nullptr;
};

// Builds one colour joystick and fills the VariableJoystick's references. Siblings created later
// are drawn over earlier ones, so the order here is the layering: the ring, the three sectors with
// their lights, the symbols, the select mark, the handle. The component sits on the outer area, a
// direct child of the given parent, and BuildHud relies on that to find the layout.
VariableJoystick* BuildJoystick(SceneObject* parent, Vec2 anchorPoint, Vec2 pos) {
  SceneObject* area = Child(parent, "ColorJoystick", {440, 440}, pos, anchorPoint);
  // An invisible image that exists to take touches. At 440 units it reaches 40 beyond the visible
  // 360 ring on each side, while the ring and the dim sectors pass false and leave the touch to
  // it.
  AddImage(area, "", Color::Clear(), true);
  auto* stick = area->AddComponent<VariableJoystick>();
  stick->joystickType = JoystickType::Fixed;
  stick->deadZone = 0;
  stick->handleRange = 0.6f;

  SceneObject* background = Child(area, "Background", {360, 360});
  AddImage(background, "JoystickBackground", Color::White(), false);
  stick->background = background->GetComponent<RectTransform>();
  for (int i = 0; i < 3; ++i) {
    SceneObject* sector = StretchedChild(background, "Sector" + std::to_string(i));
    AddImage(sector, "JoystickSector" + std::to_string(i), Color{1, 1, 1, 0.55f}, false);
    // The joystick's images array gets these lit overlays, not the dim sector pictures beneath
    // them, so lighting a sector means acting on the child.
    SceneObject* light = StretchedChild(sector, "Light");
    stick->images[static_cast<size_t>(i)] = AddImage(light, "JoystickSectorLight" + std::to_string(i));
  }
  // Each sector's symbol at the middle of its band (sector 0 left, 1 lower
  // right, 2 upper right), above the lit highlight.
  const Vec2 symbolAt[3] = {{-113, 0}, {56.5f, -98}, {56.5f, 98}};
  // The three points lie on a circle of radius 113 at 180, -60 and 60 degrees: 113 * cos 60 is
  // 56.5 and 113 * sin 60 is about 98. A loop of its own puts the symbols after all the sectors,
  // since inside the first loop a later sector would be drawn over an earlier symbol. They start
  // hidden, with the same sprite in each.
  for (int i = 0; i < 3; ++i) {
    SceneObject* symbol = Child(background, "Symbol" + std::to_string(i), {84, 84}, symbolAt[i]);
    stick->symbols[static_cast<size_t>(i)] = AddImage(symbol, "Symbol0");
    symbol->SetActive(false);
  }
  SceneObject* select = StretchedChild(background, "Select");
  AddImage(select, "JoystickSelect");
  stick->selectObj = select;
  SceneObject* handle = Child(background, "Handle", {130, 130});
  AddImage(handle, "JoystickHandle");
  stick->handle = handle->GetComponent<RectTransform>();
  select->SetActive(false);
  return stick;
}

// Builds one hand's layout, the joystick on the named side and the jump button mirrored on the
// other. Offsets count from the lower corners, so x changes sign with the corner: 250 from the
// left edge becomes -250 from the right. The stick is returned, and the layout object is its
// parent.
VariableJoystick* BuildControlLayout(SceneObject* hud, GameUI* ui, const std::string& name, bool joystickOnLeft) {
  SceneObject* layout = StretchedChild(hud, name);
  const Vec2 stickAnchor = joystickOnLeft ? anchor::LowerLeft : anchor::LowerRight;
  const Vec2 stickPos = joystickOnLeft ? Vec2{250, 300} : Vec2{-250, 300};
  VariableJoystick* stick = BuildJoystick(layout, stickAnchor, stickPos);
  const Vec2 jumpAnchor = joystickOnLeft ? anchor::LowerRight : anchor::LowerLeft;
  const Vec2 jumpPos = joystickOnLeft ? Vec2{-250, 300} : Vec2{250, 300};
  // The jump buttons of both layouts call the same handler, so a jump does not depend on which
  // layout is showing.
  MakeButton(Child(layout, "JumpButton", {320, 320}, jumpPos, jumpAnchor), "JumpButton")
      ->onClick.AddListener([ui] { ui->OnClickUp(); });
  return stick;
}

// Builds a display-only bar: a trough, a Slider that ignores input, and a fill image that is cut
// off horizontally by its share instead of being resized. fillOut may be null; otherwise it
// receives the fill image for callers that need more than the slider.
Slider* BuildGauge(SceneObject* parent, const std::string& name, Vec2 anchorPoint, Vec2 pos, Vec2 size, Color fill,
                   Image** fillOut) {
  SceneObject* gauge = Child(parent, name, size, pos, anchorPoint);
  AddImage(gauge, "GaugeBack", palette::GaugeTrough);
  auto* slider = gauge->AddComponent<Slider>();
  slider->interactable = false;
  SceneObject* fillObj = StretchedChild(gauge, "Fill");
  Image* image = AddImage(fillObj, "GaugeBar", fill);
  image->type = ImageType::Filled;
  image->fillMethod = FillMethod::Horizontal;
  slider->fillImage = image;
  if (fillOut) *fillOut = image;
  return slider;
}

// Builds the HUD and wires two owners at once: the GameUI gets the labels, tweens and buttons, the
// GameManager the gauges, frames, fever particles and joysticks. Children are drawn in the order
// they are created, so moving a block also moves it in front of or behind its neighbours.
void BuildHud(SceneObject* canvas, GameManager* gm) {
  SceneObject* hud = StretchedChild(canvas, "HUD");
  hud->AddComponent<BaseScreen>();
  auto* ui = hud->AddComponent<GameUI>();
  gm->gameUI = ui;

  // Top bar: HP with the heart, the fever gauge, coins, pause, on an opaque
  // band the column scrolls under.
  SceneObject* band = Child(hud, "TopBand", {1080, kHudBandHeight}, {0, -kHudBandHeight / 2}, anchor::Top);
  // Children are placed by their centre: at half its height below the top edge, the band covers
  // exactly the first 240 units. The edge line below uses the same rule, with its centre 3 units
  // above the band's bottom and its height of 6 lying wholly inside.
  AddImage(band, "", palette::HudBand);
  AddImage(Child(band, "Edge", {1080, 6}, {0, 3}, anchor::Bottom), "", palette::WithAlpha(palette::FeverProgress, 0.5f));
  Image* hpFill = nullptr;
  gm->hp = BuildGauge(hud, "HpGauge", anchor::Top, {40, -110}, {600, 44}, palette::Hp, &hpFill);
  // The gauge runs from x -260 to 340 and the heart from -345 to -235, so the heart covers the
  // first 25 units of the bar. It has to be created after the gauge to lie on top.
  SceneObject* heart = Child(hud, "Heart", {110, 110}, {-290, -110}, anchor::Top);
  AddImage(heart, "Heart");
  gm->heartGauge = heart->AddComponent<HeartGauge>();
  gm->heartGauge->gradient = heart->AddComponent<GradientEffect>();
  gm->heartGauge->heartGradient = HeartGradient();
  gm->heartGauge->upGradient = HeartUpGradient();
  // Both gradients are stored on the HeartGauge, and the effect starts on the resting one, so the
  // heart has its colours before the first HP change.
  gm->heartGauge->gradient->effectGradient = gm->heartGauge->heartGradient;

  Image* nonFeverFill = nullptr;
  gm->feverGauge =
      BuildGauge(hud, "FeverGauge", anchor::Top, {40, -180}, {600, 30}, palette::FeverProgress, &nonFeverFill);
  gm->nonFeverFillRect = nonFeverFill->GetComponent<RectTransform>();
  // A second bar stretched over the same trough and created after the ordinary fill, so it covers
  // that fill when shown. The slider still drives the ordinary image; the GameManager reaches this
  // one through feverFillRect.
  SceneObject* feverFill = StretchedChild(gm->feverGauge->gameObject(), "FeverFill");
  Image* feverFillImage = AddImage(feverFill, "GaugeBar", palette::Fever);
  feverFillImage->type = ImageType::Filled;
  gm->feverFillRect = feverFill->GetComponent<RectTransform>();
  feverFill->SetActive(false);

  MakeButton(Child(hud, "PauseButton", {110, 110}, {90, -110}, anchor::UpperLeft), "IconPause")
      ->onClick.AddListener([] { GameManager::Instance()->OnClickPause(); });

  SceneObject* coin = Child(hud, "Coin", {220, 80}, {-150, -110}, anchor::UpperRight);
  // The run's background follows the chosen colour, and on its lighter
  // ones the gold count alone falls short of AA: it sits on a panel, as in
  // the lobby.
  AddImage(coin, "PanelSmall", kPanel)->type = ImageType::Sliced;
  AddImage(Child(coin, "Icon", {64, 64}, {30, 0}, anchor::Left), "Coin");
  ui->textCoin = AddText(Child(coin, "Text", {150, 80}, {30, 0}), "0", 56, palette::Coin, "Gold");
  // The pulse sits on the text object, so the number beats while its panel and icon stay still.
  // Two yoyo loops of 0.08 s take it out and back in 0.16 s.
  auto* coinPulse = ui->textCoin->gameObject()->AddComponent<TweenAnimation>();
  coinPulse->animationType = TweenAnimation::Kind::Scale;
  coinPulse->endValue = {0.25f, 0.25f, 0};
  coinPulse->duration = 0.08f;
  coinPulse->loops = 2;
  coinPulse->loopType = TweenAnimation::LoopType::Yoyo;
  ui->tweensCoin.push_back(coinPulse);

  // The centre lies 240 + 125 = 365 units down and the box is 230 high, so the score starts at
  // 250, 10 units under the band. The offset is derived from the band's height and follows when
  // that changes.
  ui->textScore = AddText(Child(hud, "Score", {600, 230}, {0, -kHudBandHeight - 125}, anchor::Top), "0", 160,
                          Color::White(), "Score");
  ui->textScore->bold = true;
  ui->textScore->outlineColor = palette::TextOutline;
  ui->tween = ui->textScore->gameObject()->AddComponent<TweenAnimation>();
  ui->tween->animationType = TweenAnimation::Kind::Scale;
  ui->tween->endValue = {0.15f, 0.15f, 0};
  ui->tween->duration = 0.06f;
  ui->tween->loops = 2;
  ui->tween->loopType = TweenAnimation::LoopType::Yoyo;

  // Fever look: frame glow during fever, the plain frame outside it.
  SceneObject* nonFever = Child(hud, "NonFeverFrame", {640, 48}, {0, -180}, anchor::Top);
  AddImage(nonFever, "PanelOutline", Color{1, 1, 1, 0.25f})->type = ImageType::Sliced;
  SceneObject* feverFrame = Child(hud, "FeverFrame", {660, 60}, {0, -180}, anchor::Top);
  AddImage(feverFrame, "FeverGlow", palette::Fever);
  feverFrame->SetActive(false);
  // Both fields are lists, so further objects can join either look. The starting state is the one
  // outside fever: the glow frame is hidden and the plain frame stays visible.
  gm->objNonFever = {nonFever};
  gm->objFever = {feverFrame};

  // Placed 240 + 330 = 570 units down and 120 high, it spans 510 to 630 and clears the score,
  // which ends at 480. Enlarging the score's box by more than 30 units downwards would make them
  // touch.
  ui->feverObj = Child(hud, "FeverIndicator", {420, 120}, {0, -kHudBandHeight - 330}, anchor::Top);
  AddImage(ui->feverObj, "Fever", palette::Fever);
  Text* feverCaption = AddText(Child(ui->feverObj, "Text", {380, 110}), "", 80, Color::White(), "ScoreFever");
  feverCaption->bold = true;
  feverCaption->outlineColor = palette::TextOutline;
  // The text is created empty and gets its words through the term, so the term has to exist in the
  // localisation data.
  Localize(feverCaption, "name_hud_fever");
  ui->feverObj->SetActive(false);

  SceneObject* feverParticles = Child(hud, "FeverParticles", {1080, 1920});
  auto* fps = feverParticles->AddComponent<ParticleSystem>();
  // With the ui flag the system belongs to the canvas, and its numbers are canvas units: a speed
  // of 200 over 1.5 s carries a particle about 300 units. World values such as the tail's 1.2
  // would hardly move here.
  fps->ui = true;
  fps->rateOverTime = 20;
  fps->startSpeed = 200;
  fps->startSize = 24;
  fps->startLifetime = 1.5f;
  fps->shapeRadius = 500;
  gm->feverParticleSystem = fps;

  // The fever button, usable until the first step: at the bottom between
  // the two controls, within the thumbs' reach and clear of the column.
  Button* feverButton =
      MakeButton(Child(hud, "FeverButton", {160, 160}, {0, 95}, anchor::Bottom), "ButtonCircle", palette::Fever);
  feverButton->onClick.AddListener([ui] { ui->OnClickFever(); });
  // The icon, ticket, count, ad badge and flash are children of this object, so switching it off
  // removes the whole button at once.
  ui->fever = feverButton->gameObject();
  AddImage(Child(ui->fever, "Icon", {80, 80}, {0, 22}), "Icon_feverStart");
  ui->objFeverImage = Child(ui->fever, "Ticket", {56, 40}, {-28, -42});
  AddImage(ui->objFeverImage, "FeverTicket");
  ui->feverText = AddText(Child(ui->fever, "Count", {80, 50}, {26, -42}), "x0", 38, Color::White());
  // The ad badge shares the row at y -42 with the ticket and the count and overlaps both. This
  // function leaves the three active, and GameUI holds each separately so that they can be
  // switched one by one.
  ui->feverAd = Child(ui->fever, "AdBadge", {64, 64}, {0, -42});
  AddImage(ui->feverAd, "IconAd");
  ui->feverTween = ui->fever->AddComponent<TweenAnimation>();
  ui->feverTween->animationType = TweenAnimation::Kind::Scale;
  ui->feverTween->endValue = {0.3f, 0.3f, 0};
  ui->feverTween->duration = 0.25f;
  ui->feverTween2 = Child(ui->fever, "Flash", {160, 160})->AddComponent<TweenAnimation>();
  // The flash starts fully transparent and fades to 0.8 and back over two loops of 0.25 s. A
  // visible starting alpha would leave a white disc lying on the button between flashes.
  AddImage(ui->feverTween2->gameObject(), "SoftCircle", Color{1, 1, 1, 0});
  ui->feverTween2->animationType = TweenAnimation::Kind::Fade;
  ui->feverTween2->endValue = {0.8f, 0, 0};
  ui->feverTween2->duration = 0.25f;
  ui->feverTween2->loops = 2;
  ui->feverTween2->loopType = TweenAnimation::LoopType::Yoyo;

  // Help overlay with the two captions.
  ui->help = StretchedChild(hud, "Help");
  // The captions are placed for the layout with the joystick on the left: colour above the stick,
  // jump above the button. The stick's touch area ends at 300 + 220 = 520 and the caption starts
  // at 580 - 45 = 535, so they do not overlap.
  ui->textColor =
      AddText(Child(ui->help, "TextColor", {420, 90}, {250, 580}, anchor::LowerLeft), "", 44, Color::White());
  ui->textJump =
      AddText(Child(ui->help, "TextJump", {420, 90}, {-250, 580}, anchor::LowerRight), "", 44, Color::White());

  gm->leftJoystick = BuildControlLayout(hud, ui, "Left", true);
  gm->rightJoystick = BuildControlLayout(hud, ui, "Right", false);
  // The layout root is found as the stick's parent, so wrapping the joystick in another object
  // would make these fields point at the wrapper and leave the jump button out of the switch.
  ui->left = gm->leftJoystick->gameObject()->parent();
  ui->right = gm->rightJoystick->gameObject()->parent();
  // Both layouts stay built for the whole life of the HUD and are swapped by activation. The left
  // one is the starting choice.
  ui->right->SetActive(false);

  hud->SetActive(false);
}

// ---- lobby ----

void BuildLobby(SceneObject* canvas, GameManager* gm) {
  // Builds the lobby under an inactive root, fills the LobbyUI's fields as it goes, and activates
  // the root as its last step. The GameManager must already exist, since it receives the LobbyUI
  // pointer.
  SceneObject* lobbyObj = StretchedChild(canvas, "Lobby");
  // The lobby's fields are wired before its creation step runs.
  lobbyObj->SetActive(false);
  lobbyObj->AddComponent<BaseScreen>();
  auto* lobby = lobbyObj->AddComponent<LobbyUI>();
  gm->LobbyUI = lobby;

  // The intro's night and glow behind everything of the lobby: the run's
  // coloured column does not show through between runs.
  SceneObject* backdrop = StretchedChild(lobbyObj, "Backdrop");
  AddImage(backdrop, "White", palette::IntroBackground);
  AddImage(Child(backdrop, "Glow", {1300, 1300}, {0, 110}), "SoftCircle", palette::IntroGlow);
  AddImage(StretchedChild(backdrop, "Vignette"), "Vignette", palette::Vignette);

  // The logo in the intro's style, on one line.
  Text* logo = AddText(Child(lobbyObj, "Title", {1000, style::LogoSize * style::LineHeight}, {0, -340}, anchor::Top),
                       "", style::LogoSize, palette::Text, "Title");
  logo->bold = true;
  Localize(logo, "name_game_logo");

  // The player's ball with what it wears, idling between the menus.
  SceneObject* showcase = Child(lobbyObj, "Avatar", {420, 420}, {0, 90});
  auto* avatar = showcase->AddComponent<LobbyAvatar>();
  avatar->imageTile = AddImage(Child(showcase, "Tile", {300, 84}, {0, -175}), "Tile", palette::PanelLight);
  // The ball is a node of its own beside the tile: moving it carries trail, body and face along
  // while the tile stays put.
  SceneObject* bobbing = Child(showcase, "Ball", {420, 420});
  avatar->bobbing = bobbing;
  SceneObject* trail = Child(bobbing, "Trail", {200, 240}, {0, -60});
  const float trailSize[3] = {64, 48, 34};
  const float trailY[3] = {20, -25, -65};
  const float trailAlpha[3] = {0.85f, 0.6f, 0.35f};
  // Going down, the particles shrink and fade, from 64 units at alpha 0.85 to 34 at 0.35. They are
  // pushed in that order, so index 0 is the one nearest the body, and the body, created
  // afterwards, is drawn over them.
  for (int k = 0; k < 3; ++k)
    avatar->imageTrail.push_back(AddImage(Child(trail, "Particle" + std::to_string(k), {trailSize[k], trailSize[k]},
                                                {0, trailY[k]}),
                                          "Player_fx/Fx000", palette::WithAlpha(palette::Text, trailAlpha[k])));
  SceneObject* body = Child(bobbing, "Body", {230, 230}, {0, 40});
  avatar->imageBody = AddImage(body, BallCell::DEFAULT_BODY);
  // Body pictures need not be square; keeping the aspect fits them inside the 230 box instead of
  // stretching them. The face, a child of the body with the same box, follows the same rule so the
  // two stay aligned.
  avatar->imageBody->preserveAspect = true;
  avatar->imageFace = AddImage(Child(body, "Face", {230, 230}), BallCell::DEFAULT_FACE, palette::FaceInk);
  avatar->imageFace->preserveAspect = true;

  // The balances along the top, inside the screen's margins.
  lobby->TopMenu = Child(lobbyObj, "TopMenu", {1080 - 2 * style::ScreenMargin, 140},
                         {0, -style::ScreenMargin - 70}, anchor::Top);
  AddImage(lobby->TopMenu, "PanelSmall", kPanel)->type = ImageType::Sliced;
  SceneObject* coin = Child(lobby->TopMenu, "Coin", {300, 100}, {170, 0}, anchor::Left);
  AddImage(Child(coin, "Icon", {style::IconMedium, style::IconMedium}, {40, 0}, anchor::Left), "Coin");
  lobby->textCoin = AddText(Child(coin, "Text", {220, 100}, {40, 0}), "0", 56, palette::Coin, "Gold");
  lobby->textCoin->bold = true;
  // The mirror of the coin box: 300 wide with its centre 170 from the edge, each box starts 20
  // units inside the panel. The score shows a dash until a value is written.
  SceneObject* rank = Child(lobby->TopMenu, "Rank", {300, 100}, {-170, 0}, anchor::Right);
  AddImage(Child(rank, "Icon", {style::IconMedium, style::IconMedium}, {40, 0}, anchor::Left), "IconCrown",
           palette::Coin);
  lobby->textBestScore = AddText(Child(rank, "Text", {220, 100}, {40, 0}), "-", 56, palette::Text);
  lobby->textBestScore->bold = true;

  lobby->btnStart =
      AddTermCaptionButton(lobbyObj, "StartButton", style::StartButton, {0, -240}, palette::Fever, "name_lobby_start", 90);
  lobby->btnStart->onClick.AddListener([lobby] { lobby->OnClickGameStart(); });
  // This is the button's own flag, so activating the lobby at the end does not reveal it; it has
  // to be switched on separately.
  lobby->btnStart->gameObject()->SetActive(false);

  // The bottom row: leaderboard, the free coins, how to play, each with its
  // name under it like the side menus. It keeps its place from the centre:
  // on a tall phone the room below it takes the taller banner.
  SceneObject* menu = Child(lobbyObj, "Menu", {1000, 200}, {0, -560});
  // Captions hang from the top of their box, so a one-line name stays close to its button and a
  // second line grows downwards. Under the 180-unit reward button, whose lower edge is 90 below
  // its centre, the box starts at 134 - 42 = 92.
  auto menuLabel = [](SceneObject* o, const char* term) {
    Text* label = AddTermLabel(o, "Label", term, style::SmallSize, {240, 84}, {0, -134});
    label->bold = true;
    label->alignment = TextAnchor::UpperCenter;
  };
  // Here the position is an anchor in fractions of the 1000-unit row: 0.2 and 0.8 lie 300 units
  // left and right of the centre, where the reward button stands. The click handler copies lobby
  // and open by value because it runs long after these locals are gone; capturing by reference
  // there would dangle.
  auto roundButton = [&](const char* name, const char* icon, const char* term, Vec2 at, void (LobbyUI::*open)()) {
    SceneObject* o = Child(menu, name, {style::MenuButtonSize, style::MenuButtonSize}, {}, at);
    MakeButton(o, "ButtonCircle", palette::PanelLight)->onClick.AddListener([lobby, open] { (lobby->*open)(); });
    AddImage(Child(o, "Icon", {style::IconLarge, style::IconLarge}), icon);
    menuLabel(o, term);
  };
  roundButton("LeaderBoardButton", "IconTrophy", "name_leaderboard", {0.2f, 0.5f}, &LobbyUI::OnClickLeaderBoard);
  roundButton("TutorialButton", "IconQuestion", "name_tutorial_title", {0.8f, 0.5f}, &LobbyUI::OnClickTutorial);
  // Ready, the button lights up in the bonus colour; cooling down, it keeps
  // the plain colour of the other buttons, a greyed coin and the time left.
  Button* reward = MakeButton(Child(menu, "CoinRewardButton", {180, 180}), "ButtonCircle", palette::PanelLight);
  reward->onClick.AddListener([lobby] { lobby->OnClickCoinReward(); });
  SceneObject* r = reward->gameObject();
  // The ready and the cooling faces fill the same button, and the ready one also covers the plain
  // circle with its own coloured one. The LobbyUI keeps a handle on each to switch between them.
  lobby->objobjCoinRewardEnable = StretchedChild(r, "Enable");
  AddImage(lobby->objobjCoinRewardEnable, "ButtonCircle", palette::Bonus);
  AddImage(Child(lobby->objobjCoinRewardEnable, "Coin", {110, 110}), "CoinBig");
  lobby->objobjCoinRewardDisable = StretchedChild(r, "Disable");
  AddImage(Child(lobby->objobjCoinRewardDisable, "Coin", {110, 110}), "CoinBig",
           palette::WithAlpha(Color{0.6f, 0.6f, 0.6f, 1}, 0.8f));
  // Moved 18 units in from the corner of a 180-unit square, the mark's centre is 72 from the
  // middle each way, about 102 out, so it straddles the rim of a circle of radius 90. The badge
  // mirrors it on the other side.
  lobby->objCoinRewardAd = Child(r, "Ad", {60, 60}, {18, -18}, anchor::UpperLeft);
  AddImage(lobby->objCoinRewardAd, "IconAd");
  lobby->badgeCoinReward = Child(r, "Badge", {44, 44}, {-18, -18}, anchor::UpperRight);
  AddImage(lobby->badgeCoinReward, "Badge", palette::Badge);
  lobby->objToolTip = Child(r, "ToolTip", {200, 60}, {0, 50}, anchor::Top);
  AddImage(lobby->objToolTip, "PanelSmall", kPanel)->type = ImageType::Sliced;
  AddTermLabel(lobby->objToolTip, "Text", "name_free", style::SmallSize, {190, 60}, {}, palette::Coin)->bold = true;
  lobby->objCoinRewardTime = Child(r, "Time", {180, 56}, {0, 30}, anchor::Bottom);
  AddImage(lobby->objCoinRewardTime, "PanelSmall", kPanel)->type = ImageType::Sliced;
  lobby->textCoinRewardTime =
      AddText(Child(lobby->objCoinRewardTime, "Text", {180, 56}), "", style::SmallSize, palette::Text);
  lobby->textCoinRewardTime->bold = true;
  menuLabel(r, "name_coinshop_coin_reward");

  // The meta screens: the shop side on the left, the daily side on the
  // right, each button with its screen's name under it and its badge at its
  // upper right corner.
  struct MenuEntry {
    const char* name;
    const char* icon;
    const char* term;
    // The sign picks the side: a positive x counts from the left edge, a negative one from the
    // right. The y counts from the middle of the screen's height.
    float x;
    float y;
    void (LobbyUI::*open)();
  };
  // Both columns use the heights 290, 30 and -230, 260 apart, so the rows line up across the
  // screen. The names are also the keys by which the badges below find their buttons.
  const MenuEntry entries[] = {
      {"ShopButton", "IconShop", "name_shop_title", 130, 290, &LobbyUI::OnClickBallPopup},
      {"ColorButton", "IconPalette", "name_color_title", 130, 30, &LobbyUI::OnClickColorPopup},
      {"CoinShopButton", "IconGift", "name_coinshop_title", 130, -230, &LobbyUI::OnClickCoinShop},
      {"DailyRewardButton", "IconCalendar", "name_daily_reward_title", -130, 290, &LobbyUI::OnClickDailyReward},
      {"DailyMissionButton", "IconMission", "name_daily_mission_title", -130, 30, &LobbyUI::OnClickAchievementPopup},
      {"OptionButton", "IconSettings", "name_option_title", -130, -230, &LobbyUI::OnClickOption},
  };
  std::map<std::string, SceneObject*> buttons;
  for (const auto& e : entries) {
    const Vec2 side = e.x > 0 ? anchor::Left : anchor::Right;
    SceneObject* o = Child(lobbyObj, e.name, {style::MenuButtonSize, style::MenuButtonSize}, {e.x, e.y}, side);
    // The member pointer is copied into the handler, since both e and the entries array are gone
    // when this function returns.
    MakeButton(o, "ButtonCircle", palette::PanelLight)->onClick.AddListener([lobby, open = e.open] { (lobby->*open)(); });
    AddImage(Child(o, "Icon", {style::IconLarge, style::IconLarge}), e.icon);
    // The caption keeps 8 dp (24 units) from the screen's edge.
    Text* label = AddTermLabel(o, "Label", e.term, style::SmallSize, {210, 84}, {0, -121});
    label->bold = true;
    label->alignment = TextAnchor::UpperCenter;
    buttons[e.name] = o;
  }
  // Takes the address of a LobbyUI field and stores the new badge there, hidden until there is
  // something to announce. The button name must match an entry above exactly: at() throws on an
  // unknown key instead of adding an empty one.
  auto badge = [&](SceneObject** field, const char* button, const char* name, Vec2 corner, Vec2 offset) {
    *field = Child(buttons.at(button), name, {44, 44}, offset, corner);
    AddImage(*field, "Badge", palette::Badge);
    (*field)->SetActive(false);
  };
  badge(&lobby->badgeShop, "ShopButton", "BadgeShop", anchor::UpperRight, {-12, -12});
  badge(&lobby->badgeCoinShop, "CoinShopButton", "BadgeCoinShop", anchor::UpperRight, {-12, -12});
  // The free fever ticket's mark sits at the other upper corner of the coin shop.
  badge(&lobby->badgeCoinShop2, "CoinShopButton", "BadgeCoinShop2", anchor::UpperLeft, {12, -12});
  badge(&lobby->badgeDaily, "DailyRewardButton", "BadgeDaily", anchor::UpperRight, {-12, -12});
  badge(&lobby->badgeDailyMission, "DailyMissionButton", "BadgeDailyMission", anchor::UpperRight, {-12, -12});
  // Activation comes last, when the badges and other fields are set. A field wired after this line
  // would still be null during the lobby's creation step.
  lobbyObj->SetActive(true);
}

}  // namespace

// Assembles the scene in order of dependence: the colour tables first, then the world, then the
// GameManager that points into it, then the canvas whose lobby and HUD fill in the GameManager's
// remaining fields. Moving a block up can hand a null or unfilled object to a later one.
void BuildLobbyScene(Scene& scene) {
  // Persistent across scene loads.
  SceneObject::Create("ServerManager")->AddComponent<ServerManager>();

  SceneObject* managers = SceneObject::Create("Managers");
  auto* colors = SceneObject::Create("ColorManager", managers)->AddComponent<ColorManager>();
  for (int m = 0; m < ColorManager::MODE_COUNT; ++m)
    colors->colorTables[static_cast<size_t>(m)] = ColorTable(static_cast<eColorBlindMode>(m));
  // Needs the tables filled by the loop above, one for each mode, so that whichever mode is set
  // finds its colours. The later GetColorSetting call depends on this step too.
  colors->ApplyColorBlindMode();
  colors->feverColor = FeverColor();
  auto* resources = SceneObject::Create("ResourceManager", managers)->AddComponent<ResourceManager>();
  resources->spriteAtlas = SpriteAtlases();

  World world = BuildWorld();
  SceneObject::Create("ObjectPoolManager", managers)->AddComponent<ObjectPoolManager>()->parent = world.pool;

  SceneObject* gmObj = SceneObject::Create("GameManager", managers);
  auto* gm = gmObj->AddComponent<GameManager>();
  gm->player = world.player;
  gm->bgGradient = world.bgGradient;
  gm->bgEffect = world.bgEffect;
  // Gives the background a gradient before any run has chosen a colour. It reads from the
  // ColorManager, so it has to stay after the tables are applied.
  gm->bgGradient->effectGradient = colors->GetColorSetting(2).gradientColor;

  SceneObject* canvas = SceneObject::Create("Canvas");
  canvas->tag("MainCanvas");
  canvas->AddComponent<RectTransform>();
  // The sizes and offsets in BuildLobby and BuildHud are written for this reference size; changing
  // it would shift or rescale the whole layout.
  canvas->AddComponent<Canvas>()->referenceSize = {1080, 1920};

  // The lobby is created before the HUD and therefore lies beneath it on the canvas. Both calls
  // write into the GameManager, so it is passed to each.
  BuildLobby(canvas, gm);
  BuildHud(canvas, gm);

  gm->ChangedUI = StretchedChild(canvas, "ChangedUI");
  gm->ChangedUI->AddComponent<BaseScreen>();
  // A nested canvas with its own sorting order of 90 lifts the transition above the lobby and the
  // HUD whatever their place among the siblings, and also above screens added to the main canvas
  // later, unless they sort higher themselves.
  auto* overlay = gm->ChangedUI->AddComponent<Canvas>();
  overlay->overrideSorting = true;
  overlay->sortingOrder = 90;
  // Steps are taken during the transition: the overlay lets touches through.
  AddImage(gm->ChangedUI, "White", palette::Night, false);
  gm->ChangedUI->SetActive(false);

  // Runs after the canvas has its lobby, HUD and overlay, since the screens are attached to that
  // same canvas.
  BuildScreenInfrastructure(scene, canvas);
  BuildDataObjects(scene);
}

}  // namespace chroma::content::run
