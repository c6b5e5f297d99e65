#include "game/content/Content.h"

namespace chroma::content {
void RegisterRunContent() {}
}  // namespace chroma::content
