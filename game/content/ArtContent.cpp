// Art generated at start-up by our own code (game/content/art/): every sprite
// is a texture painted on first use, so headless runs never paint.
//
// Sprites provided (content::ArtSprite(name), and through the atlases that
// ResourceManager searches):
//   Items:  Shape000..Shape015 (bodies, white, 256 px = 1 unit), Face000..Face015
//           (faces, white features to tint, same frame as the bodies),
//           Fx000..Fx011 (trail icons for the shop); textures at
//           "Player_fx/Fx000".."Player_fx/Fx011" (64 px particle shapes, white);
//           Color000..Color013 (colour swatches, white with a motif, one per
//           entry of the colour table). art/ItemsArt.cpp names the catalogue's.
//   Game:   Tile (400x112, 3 x 0.84 units), TileSpot, TileCoin (white coin, tinted
//           by the tile), TileFx (flash), TileChange (fever change outline),
//           Coin, CoinBig (gold), PlayerGlow, PlayerShadow, PlayerDead, Particle,
//           Sparkle, White, Heart (white, for gradients), HeartRed, GaugeBack and
//           GaugeBar (480x36, for bars about 14:1), FeverTicket, Icon_feverStart,
//           Fever, FeverGlow,
//           JoystickBackground, JoystickSector0..2 and JoystickSectorLight0..2
//           (full-circle frames; 0 left, 1 lower right, 2 upper right),
//           JoystickHandle, JoystickSelect (points 55 degrees counter-clockwise
//           from rightward, so a turn of -55 - a aims it at a), JumpButton,
//           Symbol0..Symbol13 (the colour-blind mode's shapes, white, one per
//           entry of the colour table; art/SymbolArt.cpp).
//   UI:     Panel, PanelSmall, PanelOutline, PopupPanel, Button, ButtonFlat,
//           ButtonCircle, Circle, Ring, SoftCircle, Badge, Shadow, Vignette,
//           Stamp, Logo; white icons IconPause, IconPlay, IconClose, IconBack,
//           IconNext, IconArrowUp, IconHome, IconRetry, IconSettings, IconShop,
//           IconTrophy, IconCrown, IconCalendar, IconMission, IconCheck, IconLock,
//           IconGift, IconMail, IconStar, IconSound, IconMusic, IconLink,
//           IconCopy, IconInfo, IconQuestion, IconHand, IconPalette, IconAd,
//           IconNoAds, IconUser, IconLanguage, IconGamepad, IconPlus, IconMinus.
//   Flags:  AR AT AU BE BR CA CN DE DK ES FI FR GB ID IE IN IT JP KR MX NL NO PH
//           PL RU SE TH TR UA US VN (96x64).
// Panel*, PopupPanel and Button* are meant for ImageType::Sliced: their
// corners then stay round at any size (stretched as Simple they turn oval).
// Text gradient presets (Text::gradientPreset): see art/TextPresets.h.
#include <map>
#include <mutex>

#include "game/content/Content.h"
#include "game/content/art/ArtLibrary.h"

namespace chroma::art {
namespace {
struct Library {
  std::map<std::string, std::shared_ptr<SpriteAtlas>> atlases;
  std::vector<std::shared_ptr<SpriteAtlas>> order;
  std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures;
};
Library& Lib() {
  static Library lib;
  return lib;
}
void BuildOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* name : {"Items", "Game", "UI", "Flags"}) {
      auto atlas = std::make_shared<SpriteAtlas>(name);
      Lib().atlases[name] = atlas;
      Lib().order.push_back(atlas);
    }
    AddItemArt();
    AddGameArt();
    AddUiArt();
    AddFlagArt();
    AddSymbolArt();
  });
}
}  // namespace

std::shared_ptr<Sprite> AddSprite(const SpriteDesc& desc, PaintFn paint) {
  auto texture = std::make_shared<Texture>(desc.name, desc.width, desc.height, [paint = std::move(paint)](Texture& t) {
    Painter p(t);
    paint(p);
  });
  auto sprite = std::make_shared<Sprite>(desc.name, texture,
                                         Rect(0, 0, static_cast<float>(desc.width), static_cast<float>(desc.height)),
                                         desc.pivot, desc.pixelsPerUnit);
  auto& lib = Lib();
  auto it = lib.atlases.find(desc.atlas);
  if (it != lib.atlases.end()) it->second->Add(sprite);
  lib.sprites[desc.name] = sprite;
  lib.textures[desc.name] = texture;
  return sprite;
}

std::shared_ptr<Texture> FindTexture(const std::string& name) {
  BuildOnce();
  auto it = Lib().textures.find(name);
  return it == Lib().textures.end() ? nullptr : it->second;
}

}  // namespace chroma::art

namespace chroma::content {

void RegisterArt() {
  art::BuildOnce();
  Resources::RegisterPrefix("Player_fx/", [](std::string_view rest) -> std::shared_ptr<Asset> {
    return art::FindTexture("Player_fx/" + std::string(rest));
  });
}

std::vector<std::shared_ptr<SpriteAtlas>> SpriteAtlases() {
  art::BuildOnce();
  return art::Lib().order;
}

std::shared_ptr<Sprite> ArtSprite(const std::string& name) {
  art::BuildOnce();
  auto it = art::Lib().sprites.find(name);
  if (it == art::Lib().sprites.end()) return nullptr;
  // "Player_fx/..." names are textures for particles, not sprites to show.
  return it->second;
}

}  // namespace chroma::content
