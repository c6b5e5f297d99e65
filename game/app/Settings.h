#pragma once
// The program's settings: chroma.toml (or the file named by --config), then
// the command line, into GameSettings; plus the options of this start.
#include <optional>
#include <string>

namespace chroma::app {

struct StartOptions {
  bool headless = false;
  std::string script;  // empty: none; "-": standard input
  std::string configPath;
  // Desktop front end: the PNG to write from the last frame of --script, the
  // window or picture size ("540x960"), the renderer forced either way (by
  // default the accelerated one unless its OpenGL runs on the CPU).
  std::string screenshot;
  std::string size;
  bool software = false;
  bool accelerated = false;
};

// Fills GameSettings::Get(). Returns the options, or an exit status when the
// program should stop now (0 after --help, 2 on a bad option or config file;
// the message has been printed).
struct ParseResult {
  StartOptions options;
  std::optional<int> exitStatus;
};
ParseResult ParseSettings(int argc, char** argv);

// A window or picture size "WxH" (or "WXH"), from 90x90 to 8192x8192, into
// w and h; false, leaving them, when the text is not one. An empty text is
// fine and leaves them.
bool ParseSize(const std::string& text, int& w, int& h);

// Reads one TOML document into GameSettings; an error text (empty when fine).
std::string ApplyToml(const std::string& text, const std::string& source);

}  // namespace chroma::app
