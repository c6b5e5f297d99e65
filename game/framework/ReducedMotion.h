#pragma once
// Reduced motion: a softer fever for players bothered by motion and flashing
// (no step flashes, tile bursts or heart flashes during a fever, no flash on
// the fever button). The options switch keeps it in the preferences; the
// setting (chroma.toml "reducedMotion", --reduced-motion) turns it on at
// start and is what a device with nothing stored yet starts with.
namespace chroma::ReducedMotion {

inline constexpr const char* KEY = "user_reducedMotion";

bool On();
void Store(bool on);

}  // namespace chroma::ReducedMotion
