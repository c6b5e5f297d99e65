/*
 * Plays a command script in a real window, line by line, until the script ends, a line fails or
 * the window closes. Run steps frames and handles the window's own commands itself, and passes
 * other lines to the driver's ScriptRunner. A frame takes one path: pump events, tick the engine,
 * render, then let FrameShower decide whether to present. FrameShower also keeps the last
 * presented pixels with their mapping, which the screenshot command writes out.
 */
#include "game/app/WindowScript.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/driver/Driver.h"
#include "game/driver/ScriptRunner.h"
#include "game/driver/Window.h"
#include "game/platform/Engine.h"
#include "game/platform/SceneObject.h"
#include "game/platform/draw/WindowMapping.h"

namespace chroma::app {

// A changed frame resets the count and the first unchanged one after it is still presented; from
// the second on nothing is, until the picture changes. The early return leaves the kept pixels
// alone, so they remain those of the last presented frame.
bool FrameShower::Show(sdl::Window& window) {
  sdl::Renderer& r = window.renderer();
  stillFrames_ = r.frameChanged() ? 0 : stillFrames_ + 1;
  if (stillFrames_ >= 2) return false;
  // Read before presenting: a hardware renderer's picture is gone after.
  if (keep_) {
    // A failed read clears the copy, so an older picture is not taken for this one. The mapping is
    // stored with the pixels because the window may be resized later.
    if (!r.ReadOutput(shown_)) shown_.clear();
    shownMapping_ = r.mapping();
  }
  window.Present();
  return true;
}

// Events come before the tick, so the game sees this frame's input. False means the window closed:
// no tick ran and *shown is untouched.
bool WindowFrame(sdl::Window& window, FrameShower& shower, float seconds, bool* shown) {
  if (!window.PumpEvents()) return false;
  Engine::Get().Tick(seconds);
  window.renderer().Render();
  const bool presented = shower.Show(window);
  if (shown) *shown = presented;
  return true;
}

namespace {

using nlohmann::json;

constexpr auto kResizeWait = std::chrono::seconds(5);

// Rounds to tenths in double: 12.34 gives 12.3, where a float result would print as
// 12.300000190734863.
json BoxJson(const draw::FRect& r) {
  auto round1 = [](float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; };
  return json::array({round1(r.x), round1(r.y), round1(r.w), round1(r.h)});
}

// Window and drawable sizes are listed apart because they can differ, as on a high-density screen.
json MappingJson(const draw::WindowMapping& m) {
  return {{"window", {m.windowW, m.windowH}},
          {"drawable", {m.drawableW, m.drawableH}},
          {"picture", {m.box.x, m.box.y, m.box.w, m.box.h}}};
}

class WindowScript {
 public:
  // The callbacks hold this, which is why the class cannot be copied and the destructor must
  // unhook them. The window and stream must outlive the player.
  WindowScript(sdl::Window& window, std::ostream& out) : window_(window), out_(out), runner_(out) {
    shower_.KeepShown();
    // The driver's state and taps are in this window: its mapping, and
    // clicks through its event queue.
    driver::FollowWindow({[this] { return window_.renderer().mapping(); },
                          [this](Vec2 p) {
                            window_.PostClick(p);
                            clicks_.push_back(p);
                          }});
  }
  ~WindowScript() { driver::StopFollowingWindow(); }
  WindowScript(const WindowScript&) = delete;
  WindowScript& operator=(const WindowScript&) = delete;

  // The line's error, empty when it ran; `closed` once the window closed.
  std::string Run(const std::string& line, bool& closed) {
    // Skips blank lines and # comments; \r is included so that an empty line of a CRLF file counts
    // as blank.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') return {};
    // Frames are stepped here, not by the runner, because each must also pump and present the
    // window. A close midway drops the remaining frames and is no error.
    if (auto frames = driver::ScriptRunner::FramesOf(line)) {
      for (long long i = 0; i < *frames; ++i)
        if (!WindowFrame(window_, shower_, driver::kFrameSeconds)) {
          closed = true;
          return {};
        }
      return {};
    }
    // With exceptions off, bad JSON gives a discarded value that is not an object, so the line
    // falls through to the runner.
    const json cmd = json::parse(line, nullptr, false);
    if (cmd.is_object() && cmd.size() == 1) {
      const std::string& key = cmd.begin().key();
      const json& value = cmd.begin().value();
      if (key == "resize") return Resize(value, closed);
      if (key == "box") return Box(value);
      if (key == "screenshot") return Screenshot(value, closed);
    }
    // Everything else is the headless driver's; a tap of it posts its
    // click here, and the line says where.
    clicks_.clear();
    std::string error = runner_.RunLine(line);
    // Only a line that succeeded is echoed, once for each click it posted.
    if (error.empty() && cmd.is_object() && cmd.size() == 1)
      for (const Vec2& p : clicks_) out_ << json{{cmd.begin().key(), cmd.begin().value()}, {"at", {p.x, p.y}}}.dump() << "\n";
    clicks_.clear();
    return error;
  }

 private:
  std::string Resize(const json& value, bool& closed) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The type test must come first, since get throws on a value that is not a string.
    if (!value.is_string() ||
        std::sscanf(value.get<std::string>().c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
      return "\"resize\" needs a size \"WxH\" in points";
    if (!window_.Resize(w, h)) return "the window refuses the size " + value.get<std::string>();
    // The window system answers in its own time; the window hears it as
    // any resize. No frame runs meanwhile: the game's clock stands still.
    const auto deadline = std::chrono::steady_clock::now() + kResizeWait;
    // The size is tested before the deadline, so a window that already fits returns on the first
    // pass. The comparison is in window points, not drawable pixels.
    while (true) {
      if (!window_.PumpEvents()) {
        closed = true;
        return {};
      }
      const draw::WindowMapping& m = window_.renderer().mapping();
      if (m.windowW == w && m.windowH == h) return {};
      if (std::chrono::steady_clock::now() > deadline)
        return "the window did not take the size " + value.get<std::string>() + " within 5 s (it is " +
               std::to_string(m.windowW) + "x" + std::to_string(m.windowH) + ")";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The object at the line's path, or the error.
  static std::string Find(const char* command, const json& value, SceneObject*& o) {
    if (!value.is_string() || value.get<std::string>().empty())
      return "\"" + std::string(command) + "\" needs an object path";
    o = Engine::Get().FindByPath(value.get<std::string>());
    if (!o) return "no object at \"" + value.get<std::string>() + "\"";
    return {};
  }

  // Runs no frame, so the box is the object's place as the last line left it. An inactive object
  // still gets a box, with shown false.
  std::string Box(const json& value) {
    SceneObject* o = nullptr;
    if (auto e = Find("box", value, o); !e.empty()) return e;
    const draw::FRect box = window_.renderer().mapping().PictureToWindow(draw::PictureRectOf(*o));
    out_ << json{{"box", value}, {"window", BoxJson(box)}, {"shown", o->activeInHierarchy()}}.dump() << "\n";
    return {};
  }

  // Steps one frame first, so a screenshot also moves the game's time on. If that frame was not
  // presented, the file holds the last one that was and the output says shown false.
  std::string Screenshot(const json& value, bool& closed) {
    if (!value.is_string() || value.get<std::string>().empty()) return "\"screenshot\" needs a file name";
    const std::string path = value.get<std::string>();
    bool shown = false;
    if (!WindowFrame(window_, shower_, driver::kFrameSeconds, &shown)) {
      closed = true;
      return {};
    }
    // Taken from the shower, not the window, so that width and height belong to the kept pixels.
    const draw::WindowMapping& m = shower_.shownMapping();
    std::string error;
    if (!sdl::WritePNG(path, m.drawableW, m.drawableH, shower_.shown(), &error)) return error;
    json line = MappingJson(m);
    line["screenshot"] = path;
    line["shown"] = shown;
    out_ << line.dump() << "\n";
    return {};
  }

  sdl::Window& window_;
  std::ostream& out_;
  driver::ScriptRunner runner_;
  FrameShower shower_;
  std::vector<Vec2> clicks_;  // posted by the line running
};

}  // namespace

// Returns 0 at the script's end, 1 when the window closed and 2 on a line's error. Blank and
// comment lines are counted, so the number matches the script's text. While getline waits for
// input, no frame runs.
int PlayScriptInWindow(sdl::Window& window, std::istream& script, std::ostream& out, std::ostream& err) {
  WindowScript player(window, out);
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    bool closed = false;
    const std::string e = player.Run(line, closed);
    // Flushed after each line, so a program feeding the script through a pipe can read the answer
    // before it sends the next.
    out.flush();
    if (!e.empty()) {
      err << "chroma: script line " << number << ": " << e << "\n";
      return 2;
    }
    if (closed) {
      err << "chroma: the window was closed at script line " << number << "\n";
      return 1;
    }
  }
  out.flush();
  return 0;
}

}  // namespace chroma::app
