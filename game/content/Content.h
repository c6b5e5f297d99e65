#pragma once
// The game's content: scenes, templates, asset loaders, art. RegisterAll
// registers everything once per process (it is safe to call again); each
// area of the game fills its own hook in its own file.
#include <memory>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/Scene.h"
#include "game/platform/SceneObject.h"

namespace chroma::content {

void RegisterAll();

// Wiring.cpp: the hooks through which the engine's lower layers call the
// layers above them (back key, banner height, the backend front's screens).
void WireUpwardCalls();

// RunContent.cpp: the scenes ("Lobby" first in build order, "Intro", "Battle",
// "00_Default"), the tile template "Prefabs/Tile", the colour table, the run's
// popups.
void RegisterRunContent();

// ScreensContent.cpp: the screen templates "UI/<ClassName>", the dim and blur
// backdrops, the house ads' templates (ui/HouseAdContent.cpp).
void RegisterScreenTemplates();
// ScreensContent.cpp: called by the main scene's builder with the object
// tagged "MainCanvas": adds UIManager, Toast, AdsManager and the other
// screen-side objects the scene holds.
void BuildScreenInfrastructure(Scene& scene, SceneObject* mainCanvas);

// DataContent.cpp: sound clips, localisation tables.
void RegisterDataContent();
// DataContent.cpp: called by the main scene's builder: SoundManager with its
// two sources and clips, AnalyticsManager, TimeManager.
void BuildDataObjects(Scene& scene);

// ArtContent.cpp: generated sprites, atlases and textures ("Shape000",
// "Face000", "Player_fx/Fx000", tiles, icons).
void RegisterArt();
// ArtContent.cpp: the atlases a scene's ResourceManager searches, in order.
std::vector<std::shared_ptr<SpriteAtlas>> SpriteAtlases();
// ArtContent.cpp: a sprite by name from the generated art (empty if none).
std::shared_ptr<Sprite> ArtSprite(const std::string& name);

}  // namespace chroma::content
