#pragma once
// For touch targets with transparent parts: a touch on a pixel of the
// object's image whose alpha is below 0.1 passes through the image.
#include "game/platform/SceneObject.h"

namespace chroma {

class buttoTEmp : public Component {
 public:
  static constexpr float ALPHA_THRESHOLD = 0.1f;
  void Start() override;
};

}  // namespace chroma
