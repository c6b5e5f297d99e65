// The run's content: the scenes (the main scene "Lobby" first in build
// order, then "Intro", "Battle", "00_Default"), the tile template, the run's
// popups.
#include "game/content/Content.h"
#include "game/content/run/RunBuilders.h"
#include "game/content/ui/Widgets.h"
#include "game/framework/BaseScreen.h"
#include "game/platform/Assets.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"

namespace chroma::content {

namespace {

// A still picture: a tagged camera and a canvas with the 600 x 600 logo as its one child. The
// animated title is the separate IntroPopup template.
void BuildIntroScene(Scene&) {
  SceneObject* camera = SceneObject::Create("Main Camera");
  camera->tag("MainCamera");
  camera->AddComponent<Camera>();
  SceneObject* canvas = SceneObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  SceneObject* logo = ui::Child(canvas, "Logo", {600, 600});
  logo->AddComponent<BaseScreen>();
  ui::AddImage(logo, "Logo");
}

// Only a tagged camera: unlike the intro scene there is no canvas here to parent UI to.
void BuildBattleScene(Scene&) {
  SceneObject* camera = SceneObject::Create("Main Camera");
  camera->tag("MainCamera");
  camera->AddComponent<Camera>();
}

// A single bare object, with neither camera nor canvas.
void BuildDefaultScene(Scene&) { SceneObject::Create("Root"); }

}  // namespace

// Hands over builder functions and builds no scene or tile itself. It has no guard against a
// second call; RegisterAll's flag provides that.
void RegisterRunContent() {
  // Registration order sets the build order, so add new scenes below this line.
  SceneManager::Register("Lobby", run::BuildLobbyScene);
  SceneManager::Register("Intro", BuildIntroScene);
  SceneManager::Register("Battle", BuildBattleScene);
  SceneManager::Register("00_Default", BuildDefaultScene);
  Resources::RegisterTemplate("Prefabs/Tile", run::BuildTile);
  run::RegisterRunPopups();
}

}  // namespace chroma::content
