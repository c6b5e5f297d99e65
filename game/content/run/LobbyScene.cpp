// The main scene "Lobby" (build index 0): the persistent singletons, the
// camera and background, the avatar, the tile pool, the run controller and,
// on the main canvas, the lobby, the HUD with both mirrored control layouts
// and the transition overlay. Screen-side and data-side objects come from
// their own hooks.
//
// Canvas units: 1080 x 1920, y up. World units: the camera shows 10 units of
// height; tiles stand 0.9 apart and are 3 units wide near the avatar.
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/framework/ResourceManager.h"
#include "game/platform/Tween.h"
#include "game/data/ColorManager.h"
#include "game/run/GameManager.h"
#include "game/run/GameUI.h"
#include "game/run/ObjectPoolManager.h"
#include "game/run/PatrolWaypoint.h"
#include "game/run/PlayerObject.h"
#include "game/run/VariableJoystick.h"
#include "game/screens/LobbyUI.h"

namespace chroma::content::run {

namespace {

constexpr Color kPanel = Color::Hex(0x262a3d, 0.85f);
constexpr Color kGold = Color::Hex(0xffd84a);
constexpr Vec2 kLowerLeft{0, 0}, kLowerRight{1, 0}, kUpperLeft{0, 1}, kUpperRight{1, 1};
constexpr Vec2 kCentre{0.5f, 0.5f}, kTop{0.5f, 1}, kBottom{0.5f, 0};

SpriteRenderer* WorldSprite(SceneObject* parent, const std::string& name, const std::string& sprite, Vec3 pos,
                            int order) {
  SceneObject* o = SceneObject::Create(name, parent);
  o->transform().localPosition = pos;
  auto* sr = o->AddComponent<SpriteRenderer>();
  sr->sprite = ArtSprite(sprite);
  sr->sortingOrder = order;
  return sr;
}

// ---- world ----

struct World {
  SceneObject* camera = nullptr;
  GradientEffect* bgGradient = nullptr;
  ParticleSystem* bgEffect = nullptr;
  PlayerObject* player = nullptr;
  SceneObject* pool = nullptr;
};

PlayerObject* BuildAvatar() {
  SceneObject* avatar = SceneObject::Create("Player");
  avatar->transform().localPosition = GameManager::RESET_POSITION;
  auto* player = avatar->AddComponent<PlayerObject>();

  SceneObject* visual = SceneObject::Create("Visual", avatar);
  player->spriteOutLine = WorldSprite(visual, "OutLine", "Shape000", {0, 0, 0}, 19);
  player->spriteOutLine->color = Color::Hex(0x000000, 0.35f);
  visual->transform().localScale = {0.55f, 0.55f, 1};
  player->spriteOutLine->gameObject()->transform().localScale = {1.08f, 1.08f, 1};
  player->spriteBody = WorldSprite(visual, "Body", "Shape000", {0, 0, 0}, 20);
  player->spriteBody->material = std::make_shared<Material>("PlayerBody");
  player->spriteGlowEffects.push_back(player->spriteBody->gameObject()->AddComponent<SpriteGlowEffect>());
  player->spriteFace = WorldSprite(visual, "Face", "Face000", {0, 0, 0}, 21);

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

  player->spriteDead = WorldSprite(avatar, "Dead", "PlayerDead", {0, 0, 0}, 22);
  player->spriteDead->material = std::make_shared<Material>("PlayerDead");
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
  auto* hop = visual->AddComponent<TweenAnimation>();
  hop->animationType = TweenAnimation::Kind::Scale;
  hop->isRelative = true;
  hop->endValue = {0.08f, -0.08f, 0};
  hop->duration = 0.06f;
  hop->loops = 2;
  hop->loopType = TweenAnimation::LoopType::Yoyo;
  SceneObject* deadObj = player->spriteDead->gameObject();
  animator->onTrigger["Up"] = [hop](Animator&) { hop->Restart(); };
  animator->onTrigger["Dead"] = [visual, deadObj, burst, deadBurst](Animator&) {
    visual->SetActive(false);
    deadObj->SetActive(true);
    burst->SetActive(true);
    deadBurst->Play();
  };
  animator->onReset = [visual, deadObj, burst, hop](Animator&) {
    visual->SetActive(true);
    deadObj->SetActive(false);
    burst->SetActive(false);
    hop->Rewind();
  };
  player->animator = animator;

  deadObj->SetActive(false);
  burst->SetActive(false);
  avatar->SetActive(false);
  return player;
}

World BuildWorld() {
  World w;
  w.camera = SceneObject::Create("Main Camera");
  w.camera->tag("MainCamera");
  w.camera->transform().localPosition = {0, 1.5f, -10};
  auto* cam = w.camera->AddComponent<Camera>();
  cam->orthographicSize = 5;
  w.camera->AddComponent<BloomEffect>();

  auto* bg = WorldSprite(w.camera, "Background", "White", {0, 0, 10}, -100);
  bg->size = {6.0f, 10.5f};
  w.bgGradient = bg->gameObject()->AddComponent<GradientEffect>();
  SceneObject* bgParticles = SceneObject::Create("BackgroundParticles", w.camera);
  bgParticles->transform().localPosition = {0, -5.5f, 10};
  w.bgEffect = bgParticles->AddComponent<ParticleSystem>();
  w.bgEffect->rateOverTime = 6;
  w.bgEffect->startSpeed = 0.6f;
  w.bgEffect->spread = 20;
  w.bgEffect->shapeRadius = 3;
  w.bgEffect->startLifetime = 8;
  w.bgEffect->startSize = 0.15f;
  w.bgEffect->worldSpace = false;
  w.bgEffect->useColorOverLifetime = true;
  w.bgEffect->playOnAwake = true;

  w.player = BuildAvatar();
  auto* follow = w.camera->AddComponent<CameraFollow>();
  follow->target = w.player->gameObject();
  follow->offsetY = 2.5f;

  w.pool = SceneObject::Create("TilePool");
  SceneObject::Create("Waypoint", w.pool)->AddComponent<PatrolWaypoint>();
  return w;
}

// ---- HUD ----

struct Layout {
  VariableJoystick* joystick = nullptr;
};

VariableJoystick* BuildJoystick(SceneObject* parent, Vec2 anchor, Vec2 pos) {
  SceneObject* area = Node(parent, "ColorJoystick", anchor, pos, {440, 440});
  AddImage(area, "", Color::Clear(), true);
  auto* stick = area->AddComponent<VariableJoystick>();
  stick->joystickType = JoystickType::Fixed;
  stick->deadZone = 0;
  stick->handleRange = 0.6f;

  SceneObject* background = Node(area, "Background", kCentre, {0, 0}, {360, 360});
  AddImage(background, "JoystickBackground", Color::White(), false);
  stick->background = background->GetComponent<RectTransform>();
  for (int i = 0; i < 3; ++i) {
    SceneObject* sector = Stretched(background, "Sector" + std::to_string(i));
    AddImage(sector, "JoystickSector" + std::to_string(i), Color{1, 1, 1, 0.55f}, false);
    SceneObject* light = Stretched(sector, "Light");
    stick->images[static_cast<size_t>(i)] = AddImage(light, "JoystickSectorLight" + std::to_string(i));
  }
  SceneObject* select = Stretched(background, "Select");
  AddImage(select, "JoystickSelect");
  stick->selectObj = select;
  SceneObject* handle = Node(background, "Handle", kCentre, {0, 0}, {130, 130});
  AddImage(handle, "JoystickHandle");
  stick->handle = handle->GetComponent<RectTransform>();
  select->SetActive(false);
  return stick;
}

VariableJoystick* BuildControlLayout(SceneObject* hud, GameUI* ui, const std::string& name, bool joystickOnLeft) {
  SceneObject* layout = Stretched(hud, name);
  const Vec2 stickAnchor = joystickOnLeft ? kLowerLeft : kLowerRight;
  const Vec2 stickPos = joystickOnLeft ? Vec2{250, 300} : Vec2{-250, 300};
  VariableJoystick* stick = BuildJoystick(layout, stickAnchor, stickPos);
  const Vec2 jumpAnchor = joystickOnLeft ? kLowerRight : kLowerLeft;
  const Vec2 jumpPos = joystickOnLeft ? Vec2{-250, 300} : Vec2{250, 300};
  MakeButton(layout, "JumpButton", jumpAnchor, jumpPos, {320, 320}, "JumpButton", Color::White(),
             [ui] { ui->OnClickUp(); });
  return stick;
}

Slider* BuildGauge(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, Color fill,
                   Image** fillOut) {
  SceneObject* gauge = Node(parent, name, anchor, pos, size);
  AddImage(gauge, "GaugeBack", Color::Hex(0x11131c, 0.8f));
  auto* slider = gauge->AddComponent<Slider>();
  slider->interactable = false;
  SceneObject* fillObj = Stretched(gauge, "Fill");
  Image* image = AddImage(fillObj, "GaugeBar", fill);
  image->type = ImageType::Filled;
  image->fillMethod = FillMethod::Horizontal;
  slider->fillImage = image;
  if (fillOut) *fillOut = image;
  return slider;
}

void BuildHud(SceneObject* canvas, GameManager* gm) {
  SceneObject* hud = Stretched(canvas, "HUD");
  auto* ui = hud->AddComponent<GameUI>();
  gm->gameUI = ui;

  // Top bar: HP with the heart, the fever gauge, coins, pause.
  Image* hpFill = nullptr;
  gm->hp = BuildGauge(hud, "HpGauge", kTop, {40, -110}, {600, 44}, Color::Hex(0xff5a6e), &hpFill);
  SceneObject* heart = Node(hud, "Heart", kTop, {-290, -110}, {110, 110});
  AddImage(heart, "Heart");
  gm->heartGauge = heart->AddComponent<HeartGauge>();
  gm->heartGauge->gradient = heart->AddComponent<GradientEffect>();
  gm->heartGauge->heartGradient = HeartGradient();
  gm->heartGauge->upGradient = HeartUpGradient();
  gm->heartGauge->gradient->effectGradient = gm->heartGauge->heartGradient;

  Image* nonFeverFill = nullptr;
  gm->feverGauge = BuildGauge(hud, "FeverGauge", kTop, {40, -180}, {600, 30}, Color::Hex(0x56b4e9), &nonFeverFill);
  gm->nonFeverFillRect = nonFeverFill->GetComponent<RectTransform>();
  SceneObject* feverFill = Stretched(gm->feverGauge->gameObject(), "FeverFill");
  Image* feverFillImage = AddImage(feverFill, "GaugeBar", Color::Hex(0xff6ec7));
  feverFillImage->type = ImageType::Filled;
  gm->feverFillRect = feverFill->GetComponent<RectTransform>();
  feverFill->SetActive(false);

  MakeButton(hud, "PauseButton", kUpperLeft, {90, -110}, {110, 110}, "IconPause", Color::White(),
             [] { GameManager::Instance()->OnClickPause(); });

  SceneObject* coin = Node(hud, "Coin", kUpperRight, {-150, -110}, {220, 80});
  AddImage(Node(coin, "Icon", {0, 0.5f}, {30, 0}, {64, 64}), "Coin");
  ui->textCoin = AddText(Node(coin, "Text", kCentre, {30, 0}, {150, 80}), "0", 56, kGold, "Gold");
  auto* coinPulse = ui->textCoin->gameObject()->AddComponent<TweenAnimation>();
  coinPulse->animationType = TweenAnimation::Kind::Scale;
  coinPulse->endValue = {0.25f, 0.25f, 0};
  coinPulse->duration = 0.08f;
  coinPulse->loops = 2;
  coinPulse->loopType = TweenAnimation::LoopType::Yoyo;
  ui->tweensCoin.push_back(coinPulse);

  ui->textScore = AddText(Node(hud, "Score", kTop, {0, -330}, {600, 200}), "0", 160, Color::White(), "Score");
  ui->textScore->bold = true;
  ui->tween = ui->textScore->gameObject()->AddComponent<TweenAnimation>();
  ui->tween->animationType = TweenAnimation::Kind::Scale;
  ui->tween->endValue = {0.15f, 0.15f, 0};
  ui->tween->duration = 0.06f;
  ui->tween->loops = 2;
  ui->tween->loopType = TweenAnimation::LoopType::Yoyo;

  // Fever look: frame glow during fever, the plain frame outside it.
  SceneObject* nonFever = Node(hud, "NonFeverFrame", kTop, {0, -180}, {640, 48});
  AddImage(nonFever, "PanelOutline", Color{1, 1, 1, 0.25f})->type = ImageType::Sliced;
  SceneObject* feverFrame = Node(hud, "FeverFrame", kTop, {0, -180}, {660, 60});
  AddImage(feverFrame, "FeverGlow", Color::Hex(0xff6ec7));
  feverFrame->SetActive(false);
  gm->objNonFever = {nonFever};
  gm->objFever = {feverFrame};

  ui->feverObj = Node(hud, "FeverIndicator", kTop, {0, -470}, {420, 120});
  AddImage(ui->feverObj, "Fever", Color::Hex(0xff6ec7));
  AddText(Node(ui->feverObj, "Text", kCentre, {0, 0}, {420, 120}), "FEVER", 80, Color::White(), "ScoreFever");
  ui->feverObj->SetActive(false);

  SceneObject* feverParticles = Node(hud, "FeverParticles", kCentre, {0, 0}, {1080, 1920});
  auto* fps = feverParticles->AddComponent<ParticleSystem>();
  fps->ui = true;
  fps->rateOverTime = 20;
  fps->startSpeed = 200;
  fps->startSize = 24;
  fps->startLifetime = 1.5f;
  fps->shapeRadius = 500;
  gm->feverParticleSystem = fps;

  // The fever button, usable until the first step.
  Button* feverButton = MakeButton(hud, "FeverButton", kCentre, {0, -250}, {260, 150}, "ButtonCircle",
                                   Color::Hex(0xff6ec7), [ui] { ui->OnClickFever(); });
  ui->fever = feverButton->gameObject();
  AddImage(Node(ui->fever, "Icon", kCentre, {-50, 0}, {90, 90}), "Icon_feverStart");
  ui->objFeverImage = Node(ui->fever, "Ticket", kCentre, {40, 20}, {90, 64});
  AddImage(ui->objFeverImage, "FeverTicket");
  ui->feverText = AddText(Node(ui->fever, "Count", kCentre, {50, -40}, {120, 60}), "x0", 44);
  ui->feverAd = Node(ui->fever, "AdBadge", kCentre, {60, 30}, {80, 80});
  AddImage(ui->feverAd, "IconAd");
  ui->feverTween = ui->fever->AddComponent<TweenAnimation>();
  ui->feverTween->animationType = TweenAnimation::Kind::Scale;
  ui->feverTween->endValue = {0.3f, 0.3f, 0};
  ui->feverTween->duration = 0.25f;
  ui->feverTween2 = Node(ui->fever, "Flash", kCentre, {0, 0}, {260, 150})->AddComponent<TweenAnimation>();
  AddImage(ui->feverTween2->gameObject(), "SoftCircle", Color{1, 1, 1, 0});
  ui->feverTween2->animationType = TweenAnimation::Kind::Fade;
  ui->feverTween2->endValue = {0.8f, 0, 0};
  ui->feverTween2->duration = 0.25f;
  ui->feverTween2->loops = 2;
  ui->feverTween2->loopType = TweenAnimation::LoopType::Yoyo;

  // Help overlay with the two captions.
  ui->help = Stretched(hud, "Help");
  ui->textColor = AddText(Node(ui->help, "TextColor", kLowerLeft, {250, 580}, {420, 90}), "", 44);
  ui->textJump = AddText(Node(ui->help, "TextJump", kLowerRight, {-250, 580}, {420, 90}), "", 44);

  gm->leftJoystick = BuildControlLayout(hud, ui, "Left", true);
  gm->rightJoystick = BuildControlLayout(hud, ui, "Right", false);
  ui->left = gm->leftJoystick->gameObject()->parent();
  ui->right = gm->rightJoystick->gameObject()->parent();
  ui->right->SetActive(false);

  hud->SetActive(false);
}

// ---- lobby ----

void BuildLobby(SceneObject* canvas, GameManager* gm) {
  SceneObject* lobbyObj = Stretched(canvas, "Lobby");
  // The lobby's fields are wired before its creation step runs.
  lobbyObj->SetActive(false);
  auto* lobby = lobbyObj->AddComponent<LobbyUI>();
  gm->LobbyUI = lobby;

  AddText(Node(lobbyObj, "Title", kTop, {0, -520}, {900, 260}), "CHROMA\nCLIMB", 150, Color::White(), "Title");

  lobby->TopMenu = Node(lobbyObj, "TopMenu", kTop, {0, -110}, {1080, 160});
  AddImage(lobby->TopMenu, "PanelSmall", kPanel)->type = ImageType::Sliced;
  SceneObject* coin = Node(lobby->TopMenu, "Coin", {0, 0.5f}, {190, 0}, {300, 100});
  AddImage(Node(coin, "Icon", {0, 0.5f}, {40, 0}, {72, 72}), "Coin");
  lobby->textCoin = AddText(Node(coin, "Text", kCentre, {40, 0}, {220, 100}), "0", 56, kGold, "Gold");
  SceneObject* rank = Node(lobby->TopMenu, "Rank", {1, 0.5f}, {-190, 0}, {300, 100});
  AddImage(Node(rank, "Icon", {0, 0.5f}, {40, 0}, {72, 72}), "IconCrown", kGold);
  lobby->textBestScore = AddText(Node(rank, "Text", kCentre, {40, 0}, {220, 100}), "-", 56);

  lobby->btnStart = MakeButton(lobbyObj, "StartButton", kCentre, {0, -250}, {520, 200}, "Button",
                               Color::Hex(0xff6ec7), [lobby] { lobby->OnClickGameStart(); });
  AddText(Node(lobby->btnStart->gameObject(), "Text", kCentre, {0, 0}, {520, 200}), "START", 90);
  lobby->btnStart->gameObject()->SetActive(false);

  SceneObject* menu = Node(lobbyObj, "Menu", kBottom, {0, 380}, {1000, 200});
  MakeButton(menu, "LeaderBoardButton", {0.2f, 0.5f}, {0, 0}, {160, 160}, "IconTrophy", Color::White(),
             [lobby] { lobby->OnClickLeaderBoard(); });
  MakeButton(menu, "TutorialButton", {0.8f, 0.5f}, {0, 0}, {160, 160}, "IconQuestion", Color::White(),
             [lobby] { lobby->OnClickTutorial(); });
  Button* reward = MakeButton(menu, "CoinRewardButton", {0.5f, 0.5f}, {0, 0}, {200, 160}, "ButtonCircle",
                              Color::Hex(0x2ecc71), [lobby] { lobby->OnClickCoinReward(); });
  SceneObject* r = reward->gameObject();
  lobby->objobjCoinRewardEnable = Node(r, "Enable", kCentre, {0, 0}, {120, 120});
  AddImage(lobby->objobjCoinRewardEnable, "CoinBig");
  lobby->objobjCoinRewardDisable = Node(r, "Disable", kCentre, {0, 0}, {120, 120});
  AddImage(lobby->objobjCoinRewardDisable, "CoinBig", Color{0.5f, 0.5f, 0.5f, 1});
  lobby->objCoinRewardAd = Node(r, "Ad", kUpperLeft, {20, -20}, {60, 60});
  AddImage(lobby->objCoinRewardAd, "IconAd");
  lobby->badgeCoinReward = Node(r, "Badge", kUpperRight, {-20, -20}, {44, 44});
  AddImage(lobby->badgeCoinReward, "Badge", Color::Hex(0xe8264a));
  lobby->objToolTip = Node(r, "ToolTip", kTop, {0, 70}, {260, 70});
  AddImage(lobby->objToolTip, "PanelSmall", kPanel)->type = ImageType::Sliced;
  AddText(Node(lobby->objToolTip, "Text", kCentre, {0, 0}, {260, 70}), "FREE", 40, kGold);
  lobby->objCoinRewardTime = Node(r, "Time", kBottom, {0, -40}, {200, 60});
  AddImage(lobby->objCoinRewardTime, "PanelSmall", kPanel)->type = ImageType::Sliced;
  lobby->textCoinRewardTime = AddText(Node(lobby->objCoinRewardTime, "Text", kCentre, {0, 0}, {200, 60}), "", 40);

  for (auto [field, name] : {std::pair{&lobby->badgeShop, "BadgeShop"}, std::pair{&lobby->badgeCoinShop, "BadgeCoinShop"},
                             std::pair{&lobby->badgeCoinShop2, "BadgeCoinShop2"}, std::pair{&lobby->badgeDaily, "BadgeDaily"},
                             std::pair{&lobby->badgeDailyMission, "BadgeDailyMission"}}) {
    *field = Node(lobbyObj, name, kUpperRight, {-60, -260}, {44, 44});
    AddImage(*field, "Badge", Color::Hex(0xe8264a));
    (*field)->SetActive(false);
  }
  lobbyObj->SetActive(true);
}

}  // namespace

void BuildLobbyScene(Scene& scene) {
  // Persistent across scene loads.
  SceneObject::Create("ServerManager")->AddComponent<ServerManager>();

  SceneObject* managers = SceneObject::Create("Managers");
  auto* colors = SceneObject::Create("ColorManager", managers)->AddComponent<ColorManager>();
  colors->colorSettings = ColorTable();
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
  gm->bgGradient->effectGradient = colors->GetColorSetting(2).gradientColor;

  SceneObject* canvas = SceneObject::Create("Canvas");
  canvas->tag("MainCanvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>()->referenceSize = {1080, 1920};

  BuildLobby(canvas, gm);
  BuildHud(canvas, gm);

  gm->ChangedUI = Stretched(canvas, "ChangedUI");
  auto* overlay = gm->ChangedUI->AddComponent<Canvas>();
  overlay->overrideSorting = true;
  overlay->sortingOrder = 90;
  // Steps are taken during the transition: the overlay lets touches through.
  AddImage(gm->ChangedUI, "White", Color::Hex(0x1b1d2a), false);
  gm->ChangedUI->SetActive(false);

  BuildScreenInfrastructure(scene, canvas);
  BuildDataObjects(scene);
}

}  // namespace chroma::content::run
