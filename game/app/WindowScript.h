#pragma once
// The desktop window's frame, shared by the real-time loop and a script
// played in the window, and the script player itself.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "game/platform/sdl/FrontEnd.h"

namespace chroma::app {

// Shows the window's frames: a frame that draws what the last one drew
// (same draws, same mapping, nothing lost) is not presented again after the
// frame that follows it (the second keeps a double-buffered window's other
// buffer up to date).
class FrameShower {
 public:
  // Presents the frame just rendered when it must be; true when it did.
  bool Show(sdl::Window& window);
  // Frames in a row that drew what the one before drew.
  int stillFrames() const { return stillFrames_; }

  // Keeps a copy of every frame it presents: the picture the window shows,
  // whatever was drawn after it (a script's screenshots).
  void KeepShown() { keep_ = true; }
  const std::vector<uint32_t>& shown() const { return shown_; }
  // The mapping the shown picture was drawn with.
  const draw::WindowMapping& shownMapping() const { return shownMapping_; }

 private:
  int stillFrames_ = 0;
  bool keep_ = false;
  std::vector<uint32_t> shown_;
  draw::WindowMapping shownMapping_;
};

// One frame of the window: its events, the engine's tick of `seconds`, the
// picture, shown when it changed. False once the window was asked to close.
bool WindowFrame(sdl::Window& window, FrameShower& shower, float seconds, bool* shown = nullptr);

// Plays a driver script in the window, frame by frame at 1/60 s (see
// README, "The window driven by a script"): the headless driver's commands,
// each frame pumped, ticked, drawn and shown. The driver follows the window
// meanwhile (driver/Window.h): the state line's boxes are in its points, as
// of its last resize, and "tap", "tapAt" and "tapPath" post their click to
// its event queue (it lands in the next frame), each printing
// {"tap": ..., "at": [X, Y]} with the window point it posted. Plus the
// window's own
//   {"resize": "WxH"}       asks the window system for a new size and waits
//                           until the window has it (no frame runs)
//   {"box": PATH}           prints the object's box on screen in window
//                           points, and whether it is shown
//   {"screenshot": FILE}    runs a frame and saves what the window shows
//                           (the last frame presented), bars included, as
//                           a PNG; prints the mapping it was drawn with and
//                           whether this frame was the one shown
// Returns 0 at the end, 2 after an error (reported on `err` with its line
// number), 1 when the window was closed.
int PlayScriptInWindow(sdl::Window& window, std::istream& script, std::ostream& out, std::ostream& err);

}  // namespace chroma::app
