/*
 * Sets the image's alpha hit threshold once at start, if there is an image.
 */
#include "game/framework/buttoTEmp.h"

#include "game/platform/UI.h"

namespace chroma {

void buttoTEmp::Start() {
  if (Image* image = GetComponent<Image>()) image->alphaHitTestMinimumThreshold = ALPHA_THRESHOLD;
}

}  // namespace chroma
