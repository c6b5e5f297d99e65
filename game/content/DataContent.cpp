#include "game/content/Content.h"

namespace chroma::content {
void RegisterDataContent() {}
void BuildDataObjects(Scene&) {}
}  // namespace chroma::content
