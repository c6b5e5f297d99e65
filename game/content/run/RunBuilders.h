#pragma once
// The pieces of the run's content that RunContent.cpp registers, and the
// colours they share. (The widgets come from the kit, ui/Widgets.h.)
#include <memory>
#include <vector>

#include "game/platform/Math.h"
#include "game/platform/Scene.h"
#include "game/platform/SceneObject.h"
#include "game/platform/World.h"
#include "game/data/ColorManager.h"
#include "game/data/ColorSetting.h"

namespace chroma::content::run {

// The colour table and the fever colour.
// The colour table of a colour-blind mode (Off: the default one).
std::vector<ColorSetting> ColorTable(eColorBlindMode mode = eColorBlindMode::Off);
Color FeverColor();
// The heart's normal and flash gradients.
Gradient HeartGradient();
Gradient HeartUpGradient();

// The tile template at "Prefabs/Tile".
std::unique_ptr<SceneObject> BuildTile();
// The main scene "Lobby".
void BuildLobbyScene(Scene& scene);
// Templates "UI/ContinuePopup", "UI/ResultPopup", "UI/PausePopup".
void RegisterRunPopups();

}  // namespace chroma::content::run
