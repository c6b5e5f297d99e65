/*
 * Boots the game without a window and then drives it from text, one JSON object per line. Run
 * passes each line to RunLine, which picks out the single command key, refuses keys that command
 * does not take, and then acts on the engine, the input or a scene object. Helpers report a bad
 * path by throwing, and RunLine turns that into its returned error text; an empty text means the
 * line was accepted. Objects are looked up by path in the engine, so a scene has to be loaded
 * before commands that name one.
 */
#include "game/app/ScriptRunner.h"

#include "game/backend/ServerManager.h"
#include "game/framework/AlertPopup.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <istream>
#include <map>
#include <ostream>
#include <set>

#include <nlohmann/json.hpp>

#include "game/content/Content.h"
#include "game/framework/Driver.h"
#include "game/framework/GameSettings.h"
#include "game/platform/Engine.h"
#include "game/platform/Input.h"
#include "game/platform/Time.h"
#include "game/platform/UI.h"
#include "game/run/VariableJoystick.h"

namespace chroma::app {

namespace {

using nlohmann::json;

// A fixed step ties game time to the number of frames run, not to the wall clock: 60 frames are
// one second.
constexpr float kFrame = 1.0f / 60.0f;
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

// The keys each command may carry besides its own.
const std::map<std::string, std::set<std::string>>& Commands() {
  // The outer keys double as the list of known commands; an empty set means the command takes no
  // other key.
  static const std::map<std::string, std::set<std::string>> commands{
      {"frames", {}}, {"advance", {}}, {"call", {"args"}}, {"key", {}},
      {"click", {}},  {"drag", {"x", "y"}}, {"release", {}}, {"state", {}},
  };
  return commands;
}

std::string PathOf(const json& v, const std::string& command) {
  if (!v.is_string() || v.get<std::string>().empty()) throw std::invalid_argument("\"" + command + "\" needs an object path");
  return v.get<std::string>();
}

// Never answers null: a missing object throws, so callers can use the result without a test.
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

// Reports a command that had no effect as an output line, not as an error, so the script goes on.
void Ignored(std::ostream& out, const std::string& command, const std::string& path, const std::string& why) {
  out << json{{"ignored", command}, {"path", path}, {"reason", why}}.dump() << "\n";
}

}  // namespace

void BootHeadless() {
  content::RegisterAll();
  SceneManager::LoadSceneNow(SceneManager::NameOfBuildIndex(0));
  Engine::Get().Frames(1, kFrame);
  // The intro, then sign-in and the profile load: a script starts in the
  // signed-in lobby (or with the failure alert open), at most 15 s later.
  // Over HTTP the answers take real time: give each boot frame a moment.
  const bool remote = !GameSettings::Get().backendUrl.empty();
  // 900 frames of 1/60 s make the 15 s. If sign-in has not settled by then the loop simply ends,
  // and the caller is not told.
  for (int i = 0; i < 15 * 60 && !SignInSettled(); ++i) {
    if (remote) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Engine::Get().Frames(1, kFrame);
  }
}

// True for either outcome, success or failure. Both singletons are tested for existence before
// Instance() is used.
bool SignInSettled() {
  if (ServerManager::HasLiveInstance() && ServerManager::Instance()->isLoggedIn()) return true;
  // A failed sign-in leaves the alert open and the indicator closed.
  return BaseUI<AlertPopup>::HasInstance() && BaseUI<AlertPopup>::Instance()->gameObject()->activeSelf();
}

void ScriptRunner::PrintState() {
  json state = json::object();
  driver::CollectState(state);
  // Rounds to four decimals, so a time of 0.016667 is written as 0.0167.
  state["clock"] = {{"frame", Time::frameCount()}, {"time", std::round(Time::time() * 10000.0) / 10000.0}};
  out_ << state.dump() << "\n";
}

std::string ScriptRunner::RunLine(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return {};
  // With exceptions turned off a bad line yields a discarded value; this call stands outside the
  // try block below.
  json cmd = json::parse(line, nullptr, false);
  if (cmd.is_discarded()) return "malformed line (not JSON): " + line;
  if (!cmd.is_object()) return "a command must be a JSON object: " + line;

  std::string name;
  // Items come in key order, not in the order typed: {"frames":1,"click":"a"} is refused naming
  // "click" first. Keys that are no command are left for the second pass, which knows the command
  // they belong to.
  for (auto& [key, value] : cmd.items()) {
    (void)value;
    if (Commands().count(key)) {
      if (!name.empty()) return "two commands on one line (\"" + name + "\", \"" + key + "\")";
      name = key;
    }
  }
  if (name.empty()) {
    const std::string key = cmd.empty() ? std::string("(empty)") : cmd.begin().key();
    return "unknown command \"" + key + "\"";
  }
  const auto& extras = Commands().at(name);
  for (auto& [key, value] : cmd.items()) {
    (void)value;
    if (key != name && !extras.count(key)) return "\"" + name + "\" does not take \"" + key + "\"";
  }
  // The key is known to exist here, so the indexing cannot insert a null.
  const json& v = cmd[name];

  try {
    if (name == "frames") {
      // The type test comes first because get would throw on a string. The limit is 5,184,000
      // frames, which fits the int cast below; 10.0 is refused, as it is not an integer in JSON.
      if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > kMaxFrames)
        return "\"frames\" needs a whole number of frames from 0 to " + std::to_string(kMaxFrames);
      Engine::Get().Frames(static_cast<int>(v.get<long long>()), kFrame);
    } else if (name == "advance") {
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
          v.get<double>() > static_cast<double>(kMaxFrames) * kFrame)
        return "\"advance\" needs a number of seconds from 0 to one day";
      Engine::Get().Advance(v.get<float>(), kFrame);
    } else if (name == "call") {
      if (!v.is_string()) return "\"call\" needs an operation name";
      const json args = cmd.contains("args") ? cmd["args"] : json::array();
      if (!args.is_array()) return "\"args\" must be an array";
      json result;
      // An error text from the driver becomes this line's error; a null result prints nothing.
      if (auto err = driver::Call(v.get<std::string>(), args, result); !err.empty()) return err;
      if (!result.is_null()) out_ << json{{"call", v}, {"result", result}}.dump() << "\n";
    } else if (name == "key") {
      if (!v.is_string() || !Keys().count(v.get<std::string>())) return "unknown key " + v.dump();
      Input::PressKey(Keys().at(v.get<std::string>()));
    } else if (name == "click") {
      const std::string path = PathOf(v, name);
      auto* button = Find(path)->GetComponent<Button>();
      if (!button) return "\"" + path + "\" has no button";
      if (!button->gameObject()->activeInHierarchy())
        Ignored(out_, name, path, "not shown");
      else if (!button->interactable)
        Ignored(out_, name, path, "not interactable");
      else
        button->Press();
    } else if (name == "drag") {
      const std::string path = PathOf(v, name);
      if (!cmd.contains("x") || !cmd.contains("y") || !cmd["x"].is_number() || !cmd["y"].is_number())
        return "\"drag\" needs numbers \"x\" and \"y\" (offset in radii, y up)";
      Joystick* j = JoystickAt(path);
      if (!j->isActiveAndEnabled()) {
        Ignored(out_, name, path, "not shown");
        return {};
      }
      // Only the first drag presses the stick. Later drags move the same press, which this runner
      // holds until a "release" line.
      if (!j->isPressed()) j->OnPointerDown(j->Center());
      const Vec2 offset{cmd["x"].get<float>(), cmd["y"].get<float>()};
      // The offset is scaled by the radius: with a radius of 100, x 0.5 and y 0 give a point 50 to
      // the right of the centre.
      j->OnDrag(j->Center() + offset * j->Radius());
    } else if (name == "release") {
      const std::string path = PathOf(v, name);
      Joystick* j = JoystickAt(path);
      // Releasing a stick that is not pressed does nothing and prints nothing.
      if (j->isPressed()) j->OnPointerUp(j->Center());
    } else if (name == "state") {
      if (v != true) return "\"state\" must be true";
      PrintState();
    }
  } catch (const std::invalid_argument& e) {
    // Whatever the command did before throwing stays done.
    return e.what();
  } catch (const json::exception& e) {
    return std::string("bad value: ") + e.what();
  }
  return {};
}

// Stops at the first failing line with status 2, without undoing earlier ones. Blank and comment
// lines are counted too, so the number matches the script file.
int ScriptRunner::Run(std::istream& in, std::ostream& err) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto e = RunLine(line); !e.empty()) {
      // Flushed first so that the output of the lines before reaches its stream ahead of the error
      // message.
      out_.flush();
      err << "chroma: script line " << number << ": " << e << "\n";
      return 2;
    }
  }
  out_.flush();
  return 0;
}

}  // namespace chroma::app
