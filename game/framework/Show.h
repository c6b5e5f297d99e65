#pragma once
// Shows or hides an object, or the object of a component; a missing one
// (null) is passed over silently, unlike ExtendMethod::SetActive, which
// reports it.
#include "game/platform/SceneObject.h"

namespace chroma {

inline void Show(SceneObject* o, bool on) {
  if (o) o->SetActive(on);
}
inline void Show(Component* c, bool on) {
  if (c) Show(c->gameObject(), on);
}

}  // namespace chroma
