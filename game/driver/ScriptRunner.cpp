#include "game/driver/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/driver/Driver.h"
#include "game/driver/Picture.h"
#include "game/driver/Rows.h"
#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/run/VariableJoystick.h"

namespace chroma::driver {

namespace {

using nlohmann::json;

// Upper bounds that keep a typo from running for hours.
constexpr long long kMaxFrames = 60LL * 60 * 60 * 24;

const std::map<std::string, KeyCode>& Keys() {
  static const std::map<std::string, KeyCode> keys{
      {"Escape", KeyCode::Escape}, {"Space", KeyCode::Space},   {"F", KeyCode::F},
      {"Return", KeyCode::Return}, {"Left", KeyCode::Left},     {"Right", KeyCode::Right},
      {"Up", KeyCode::Up},         {"Down", KeyCode::Down},     {"Alpha1", KeyCode::Alpha1},
      {"Alpha2", KeyCode::Alpha2}, {"Alpha3", KeyCode::Alpha3},
  };
  return keys;
}

// What a command's handler gets: its own value, the whole line (for the
// keys it takes besides its own) and the output for what it prints.
struct Line {
  // All four members are references, so a Line is valid only while the handler runs; RunLine keeps
  // what they refer to alive for that long.
  const std::string& name;
  const json& value;
  const json& command;
  std::ostream& out;
};

// A handler returns an error text when the script must stop. A bad target
// (no object at a path) is thrown as std::invalid_argument.
using Handler = std::string (*)(const Line&);

// Throws instead of returning an error text, so callers can use the result as a path at once. An
// empty string is rejected like a value of another type.
std::string PathOf(const Line& l) {
  if (!l.value.is_string() || l.value.get<std::string>().empty())
    throw std::invalid_argument("\"" + l.name + "\" needs an object path");
  return l.value.get<std::string>();
}

SceneObject* Find(const std::string& path) {
  SceneObject* o = Engine::Get().FindByPath(path);
  if (!o) throw std::invalid_argument("no object at \"" + path + "\"");
  return o;
}

Joystick* JoystickAt(const std::string& path) {
  auto* j = Find(path)->GetComponent<Joystick>();
  if (!j) throw std::invalid_argument("\"" + path + "\" has no joystick");
  return j;
}

// Reports a valid command that had no effect as a JSON line on the output. It is not an error: the
// handlers return an empty text afterwards and the script goes on.
void Ignored(const Line& l, const std::string& path, const std::string& why) {
  l.out << json{{"ignored", l.name}, {"path", path}, {"reason", why}}.dump() << "\n";
}

void PrintStateTo(std::ostream& out) {
  json state = json::object();
  CollectState(state);
  // Set after CollectState, so the driver's clock replaces any collected part of the same name.
  state["clock"] = {{"frame", Time::frameCount()}, {"time", Round(Time::time())}};
  out << state.dump() << "\n";
}

std::string Frames(const Line& l) {
  const json& v = l.value;
  // The type test comes first, so the conversions only see integers; 5.0 is a JSON float and is
  // refused. The upper limit is 5,184,000, which fits the int that the engine call is given.
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > kMaxFrames)
    return "\"frames\" needs a whole number of frames from 0 to " + std::to_string(kMaxFrames);
  Engine::Get().Frames(static_cast<int>(v.get<long long>()), kFrameSeconds);
  return {};
}

std::string Advance(const Line& l) {
  const json& v = l.value;
  // The limit in seconds is the frame limit times the frame length: 5,184,000 / 60 is about
  // 86,400.
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
      v.get<double>() > static_cast<double>(kMaxFrames) * kFrameSeconds)
    return "\"advance\" needs a number of seconds from 0 to one day";
  Engine::Get().Advance(v.get<float>(), kFrameSeconds);
  return {};
}

std::string CallCommand(const Line& l) {
  if (!l.value.is_string()) return "\"call\" needs an operation name";
  // A line without "args" passes an empty array, so the array test below and the called operation
  // see one form.
  const json args = l.command.contains("args") ? l.command.at("args") : json::array();
  if (!args.is_array()) return "\"args\" must be an array";
  json result;
  if (auto err = Call(l.value.get<std::string>(), args, result); !err.empty()) return err;
  // An operation that leaves the result null prints nothing, so only calls that yield a value add
  // a line to the output.
  if (!result.is_null()) l.out << json{{"call", l.value}, {"result", result}}.dump() << "\n";
  return {};
}

std::string KeyCommand(const Line& l) {
  // Checked before the lookup below, because at() would throw for a name the map lacks. The names
  // are case-sensitive.
  if (!l.value.is_string() || !Keys().count(l.value.get<std::string>())) return "unknown key " + l.value.dump();
  Input::PressKey(Keys().at(l.value.get<std::string>()));
  return {};
}

std::string Click(const Line& l) {
  const std::string path = PathOf(l);
  auto* button = Find(path)->GetComponent<Button>();
  if (!button) return "\"" + path + "\" has no button";
  // A hidden button is reported as "not shown" even if it is also not interactable. In both cases
  // the press is skipped and the script continues.
  if (!button->gameObject()->activeInHierarchy())
    Ignored(l, path, "not shown");
  else if (!button->interactable)
    Ignored(l, path, "not interactable");
  else
    button->Press();
  return {};
}

std::string Drag(const Line& l) {
  const std::string path = PathOf(l);
  const json& c = l.command;
  if (!c.contains("x") || !c.contains("y") || !c.at("x").is_number() || !c.at("y").is_number())
    return "\"drag\" needs numbers \"x\" and \"y\" (offset in radii, y up)";
  Joystick* j = JoystickAt(path);
  if (!j->isActiveAndEnabled()) {
    Ignored(l, path, "not shown");
    return {};
  }
  // The press starts at the centre only if none is under way, so several drags in a row move one
  // continuous touch until "release" ends it.
  if (!j->isPressed()) j->OnPointerDown(j->Center());
  const Vec2 offset{c.at("x").get<float>(), c.at("y").get<float>()};
  // The script's offset is scaled by the radius: with a radius of 50, x 0 and y -1 drag to 50
  // units below the centre.
  j->OnDrag(j->Center() + offset * j->Radius());
  return {};
}

std::string Release(const Line& l) {
  Joystick* j = JoystickAt(PathOf(l));
  // Releasing a joystick that is not pressed does nothing and prints no "ignored" line. Visibility
  // is not tested, so a joystick hidden during a drag can still be released.
  if (j->isPressed()) j->OnPointerUp(j->Center());
  return {};
}

// {"tap": "OK"}: presses the frontmost drawn button or toggle labelled "OK"
// (as drawn, in the current language) at the centre of its box;
// {"tap": [x, y]}: presses at that point of the window (points, y down; a
// headless window's points are its pixels). Both go through the pointer's
// hit test, as a mouse click does, and in a real window through its event
// queue (Window.h).
std::optional<Vec2> PointOf(const json& v) {
  if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
    return Vec2{v[0].get<float>(), v[1].get<float>()};
  return std::nullopt;
}

std::string Tap(const Line& l) {
  const json& v = l.value;
  if (v.is_string() && !v.get<std::string>().empty()) return TapLabel(v.get<std::string>());
  if (auto p = PointOf(v)) return TapPoint(*p);
  return "\"tap\" needs a button's label or a point [x, y] in window points";
}

// {"tapAt": [x, y]}: the point form of "tap" under a name of its own.
std::string TapAt(const Line& l) {
  if (auto p = PointOf(l.value)) return TapPoint(*p);
  return "\"tapAt\" needs a point [x, y] in window points";
}

// {"tapPath": PATH}: a tap at the centre of the object's box, for a control
// that draws no label (an icon); unlike "click", it takes the pointer's way
// and fails where a player's tap would not reach the object.
std::string TapPath(const Line& l) {
  const std::string path = PathOf(l);
  SceneObject* o = Find(path);
  if (!o->activeInHierarchy()) {
    Ignored(l, path, "not shown");
    return {};
  }
  return TapObject(*o);
}

// {"focus": false}: the window lost the focus (the app went to the
// background); {"focus": true}: it came back. What a desktop window's focus
// events do, passed to the engine at once.
std::string Focus(const Line& l) {
  if (!l.value.is_boolean()) return "\"focus\" must be true or false";
  // The value is inverted because the engine takes a pause flag: losing the focus (false) pauses
  // with true.
  Engine::Get().SetApplicationPause(!l.value.get<bool>());
  return {};
}

std::string State(const Line& l) {
  if (l.value != true) return "\"state\" must be true";
  PrintStateTo(l.out);
  return {};
}

struct Command {
  std::string_view name;
  // The keys the command takes besides its own.
  std::vector<std::string_view> extras;
  // A plain function pointer, so a handler keeps no state between lines; what it needs arrives in
  // its Line.
  Handler run;

  bool Takes(std::string_view key) const {
    return key == name || std::find(extras.begin(), extras.end(), key) != extras.end();
  }
};

// One row per command; RunLine finds a line's command by its key.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands{
      {"frames", {}, Frames},
      {"advance", {}, Advance},
      {"call", {"args"}, CallCommand},
      {"key", {}, KeyCommand},
      {"click", {}, Click},
      {"tap", {}, Tap},
      {"tapAt", {}, TapAt},
      {"tapPath", {}, TapPath},
      {"drag", {"x", "y"}, Drag},
      {"release", {}, Release},
      {"focus", {}, Focus},
      {"state", {}, State},
  };
  return commands;
}

const Command* CommandNamed(std::string_view name) {
  const auto& commands = Commands();
  auto it = std::find_if(commands.begin(), commands.end(), [name](const Command& c) { return c.name == name; });
  return it == commands.end() ? nullptr : &*it;
}

}  // namespace

void ScriptRunner::PrintState() { PrintStateTo(out_); }

// Applies the same tests as Frames and Advance, so a change to a limit there must be made here
// too. A line with a second key gives nothing, since neither command takes extras.
std::optional<long long> ScriptRunner::FramesOf(const std::string& line) {
  const json cmd = json::parse(line, nullptr, false);
  if (!cmd.is_object() || cmd.size() != 1) return std::nullopt;
  const json& v = cmd.begin().value();
  if (cmd.contains("frames")) {
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > kMaxFrames) return std::nullopt;
    return v.get<long long>();
  }
  // The count is rounded up: 0.5 s gives 30 frames, and 0.051 s, about 3.06 frames, gives 4. The
  // small amount subtracted absorbs float error, so a quotient a hair above 3 still gives 3.
  if (cmd.contains("advance")) {
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
        v.get<double>() > static_cast<double>(kMaxFrames) * kFrameSeconds)
      return std::nullopt;
    // Engine::Advance's count for this length of frame.
    return static_cast<long long>(std::ceil(v.get<float>() / kFrameSeconds - 1e-4));
  }
  return std::nullopt;
}

std::string ScriptRunner::RunLine(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return {};
  const json cmd = json::parse(line, nullptr, false);
  if (cmd.is_discarded()) return "malformed line (not JSON): " + line;
  if (!cmd.is_object()) return "a command must be a JSON object: " + line;

  // Exactly one key of the line names a command; the others must be keys
  // that command takes.
  const Command* command = nullptr;
  for (auto& [key, value] : cmd.items()) {
    (void)value;
    if (const Command* c = CommandNamed(key)) {
      if (command) return "two commands on one line (\"" + std::string(command->name) + "\", \"" + key + "\")";
      command = c;
    }
  }
  if (!command) {
    const std::string key = cmd.empty() ? std::string("(empty)") : cmd.begin().key();
    return "unknown command \"" + key + "\"";
  }
  const std::string name(command->name);
  for (auto& [key, value] : cmd.items()) {
    (void)value;
    if (!command->Takes(key)) return "\"" + name + "\" does not take \"" + key + "\"";
  }

  try {
    if (std::string error = command->run(Line{name, cmd.at(name), cmd, out_}); !error.empty()) return error;
    // The screens stand as the line left them, and as every frame it ran did.
    Engine::Get().RunFrameChecks();
    return TakeCheckFailure();
  } catch (const std::invalid_argument& e) {
    return e.what();
  } catch (const json::exception& e) {
    return std::string("bad value: ") + e.what();
  }
}

int ScriptRunner::Run(std::istream& in, std::ostream& err) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before the line runs, and for blank and comment lines too, so the reported number
    // matches the script's text.
    ++number;
    if (auto e = RunLine(line); !e.empty()) {
      // Flushed first, so the output of the lines that succeeded is written before the error
      // message.
      out_.flush();
      err << "chroma: script line " << number << ": " << e << "\n";
      return 2;
    }
  }
  out_.flush();
  return 0;
}

}  // namespace chroma::driver
