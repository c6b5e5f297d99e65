#include "game/content/Content.h"

namespace chroma::content {

void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  // Text assets by name from assets/ (the word sheet "FilteringSheet").
  Resources::AddTextFolder(CHROMA_ASSETS_DIR);
  WireUpwardCalls();
  RegisterArt();
  RegisterDataContent();
  RegisterScreenTemplates();
  RegisterRunContent();
}

}  // namespace chroma::content
