/*
 * Reads and writes the reduced-motion switch in the preferences, with the game setting as the
 * fallback.
 */
#include "game/framework/ReducedMotion.h"

#include "game/framework/GameSettings.h"
#include "game/platform/Preferences.h"

namespace chroma::ReducedMotion {

bool On() { return Prefs::GetBool(KEY, GameSettings::Get().reducedMotion); }

void Store(bool on) { Prefs::SetBool(KEY, on); }

}  // namespace chroma::ReducedMotion
