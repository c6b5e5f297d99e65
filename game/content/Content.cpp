#include "game/content/Content.h"

#include "game/framework/GameSettings.h"
#include "game/platform/DataFolder.h"

namespace chroma::content {

void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  // Text assets by name from the game's files (the word sheet "FilteringSheet").
  Resources::AddTextFolder(FindDataFolder(GameSettings::Get().assetsDir).string());
  WireUpwardCalls();
  RegisterArt();
  RegisterDataContent();
  RegisterScreenTemplates();
  RegisterRunContent();
}

}  // namespace chroma::content
