/*
 * Logs the warning first and then raises the tamper callback, which is given neither the entry's
 * name nor where it was found.
 */
#include "game/platform/SealedEntries.h"

#include "game/platform/Log.h"
#include "game/platform/Obscured.h"

namespace chroma::sealed {

void ReportTampered(std::string_view name, std::string_view where) {
  Debug::LogWarning("preferences: entry \"" + std::string(name) + "\" " + std::string(where) +
                    " failed its check and is treated as absent");
  Obscured::NotifyPreferenceTamper();
}

}  // namespace chroma::sealed
