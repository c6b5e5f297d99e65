#pragma once
// The generated art's registry: every sprite is one texture painted by code
// the first time its pixels are needed, filed in one of a few atlases.
#include <functional>
#include <memory>
#include <string>

#include "game/content/art/Painter.h"
#include "game/platform/Assets.h"

namespace chroma::art {

using PaintFn = std::function<void(Painter&)>;

struct SpriteDesc {
  std::string atlas;  // "Items", "Game", "UI", "Flags"
  std::string name;
  int width = 128, height = 128;
  Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100;
};

// Files a sprite (and its texture) under its atlas; later names replace earlier ones.
std::shared_ptr<Sprite> AddSprite(const SpriteDesc& desc, PaintFn paint);
std::shared_ptr<Texture> FindTexture(const std::string& name);

// The painters of each group (ItemsArt.cpp, GameArt.cpp, UiArt.cpp, FlagsArt.cpp).
void AddItemArt();
void AddGameArt();
void AddUiArt();
void AddFlagArt();
// The colour-blind mode's symbols "Symbol0".."Symbol13" (SymbolArt.cpp), one
// per entry of the colour table.
inline constexpr int SYMBOL_COUNT = 14;
void AddSymbolArt();
std::string SymbolSpriteName(int index);
// The shape's name, for the state line: "disc", "triangle", ...
std::string SymbolName(int index);

}  // namespace chroma::art
