#pragma once
// Builders shared by the run's content files: small layout helpers for UI
// objects, and the pieces RunContent.cpp registers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/platform/Math.h"
#include "game/platform/Scene.h"
#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"
#include "game/platform/World.h"
#include "game/data/ColorSetting.h"

namespace chroma::content::run {

// A UI object under parent: anchored at `anchor` (0..1 of the parent), its
// pivot at its centre placed `pos` canvas units from the anchor, `size` big.
SceneObject* Node(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size);
// A UI object stretched over its parent.
SceneObject* Stretched(SceneObject* parent, const std::string& name);
// Detached roots for templates.
std::unique_ptr<SceneObject> DetachedStretched(const std::string& name);

Image* AddImage(SceneObject* o, const std::string& sprite, Color color = Color::White(), bool raycast = false);
Text* AddText(SceneObject* o, const std::string& text, float fontSize, Color color = Color::White(),
              const std::string& preset = {});
// A button with an image and an optional caption child.
Button* MakeButton(SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                   const std::string& sprite, Color color, std::function<void()> onClick);

// The colour table and the fever colour.
std::vector<ColorSetting> ColorTable();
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
