#include "game/content/Content.h"

namespace chroma::content {
void RegisterScreenTemplates() {}
void BuildScreenInfrastructure(Scene&, SceneObject*) {}
}  // namespace chroma::content
