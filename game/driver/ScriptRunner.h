#pragma once
// The driver's program side: reads a script of JSON lines, one command per
// line, and runs it against the booted game (see README, "Headless driver").
//
//   {"frames": N}                     N frames of 1/60 s
//   {"advance": S}                    S seconds in frames of 1/60 s
//   {"call": "GameManager.OnClickUp", "args": [1]}
//   {"key": "Space"}                  key down in the next frame
//   {"click": "Canvas/Lobby/StartButton"}
//   {"tap": "OK"}                     presses the drawn button labelled "OK"
//   {"tap": [270, 480]}               presses at a point of the window
//   {"drag": "Canvas/HUD/Left/ColorJoystick", "x": 0, "y": -1}
//   {"release": "Canvas/HUD/Left/ColorJoystick"}
//   {"state": true}                   prints the state as one JSON line
//
// Blank lines and lines starting with '#' are skipped. An unknown command, a
// malformed line, a target that does not exist, a tap that reaches nothing
// or a frame check that fails (Driver.h, AddFrameChecks) stops the script. Calls and
// state parts come from the process's registry (Driver.h), which must be
// filled first (RegisterAll).
#include <iosfwd>
#include <optional>
#include <string>

namespace chroma::driver {

// The length of one frame a script runs.
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

class ScriptRunner {
 public:
  explicit ScriptRunner(std::ostream& out) : out_(out) {}

  // Runs one line; an error text when the script must stop.
  std::string RunLine(const std::string& line);
  // Runs every line; 0 at the end, 2 after an error (reported on `err` with
  // its line number).
  int Run(std::istream& in, std::ostream& err);
  void PrintState();

  // The number of frames a valid "frames" or "advance" line runs; nothing
  // for any other line (which RunLine runs, or rejects). A runner that must
  // wait between frames (the browser page, for its server's answers) runs
  // them one at a time: as many frames, of the same length, as RunLine runs.
  static std::optional<long long> FramesOf(const std::string& line);

 private:
  std::ostream& out_;
};

}  // namespace chroma::driver
