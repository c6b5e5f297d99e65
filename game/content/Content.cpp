#include "game/content/Content.h"

namespace chroma::content {

void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterArt();
  RegisterDataContent();
  RegisterScreenTemplates();
  RegisterRunContent();
}

}  // namespace chroma::content
