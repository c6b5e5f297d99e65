#pragma once
// The headless driver's registry: the operations a script may call
// ({"call": "GameManager.GameStart", "args": [...]}) and the parts of the
// state line ({"state": true}), each under a name of its own. The rows come
// from one file per area of the game (RunCalls.cpp, ScreenCalls.cpp, ...),
// registered together by RegisterAll; the script runner (ScriptRunner.h)
// reads scripts and prints the state.
//
// A name is registered once: a second row under the same name is a mistake
// in an area file, raised at registration as DuplicateName rather than one
// row silently replacing the other.
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace chroma::driver {

// Runs the operation with the script's argument array; returns an error text
// (empty on success). A call may write a result into `result`.
using CallFn = std::function<std::string(const nlohmann::json& args, nlohmann::json& result)>;
// Fills one part of the state line.
using StateFn = std::function<void(nlohmann::json& part)>;

struct CallRow {
  std::string name;
  CallFn run;
};

struct StateRow {
  std::string key;
  StateFn fill;
};

class DuplicateName : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Registry {
 public:
  // Throw DuplicateName when the name or key is already taken.
  void AddCall(CallRow row);
  void AddState(StateRow row);
  void AddCalls(std::initializer_list<CallRow> rows);
  void AddStates(std::initializer_list<StateRow> rows);

  // Unknown name: an error text naming it. An argument error (a JSON
  // exception from the call) becomes an error text naming the call.
  std::string Call(const std::string& name, const nlohmann::json& args, nlohmann::json& result) const;
  // Fills state[key] for every registered key, in key order.
  void CollectState(nlohmann::json& state) const;

 private:
  std::map<std::string, CallFn, std::less<>> calls_;
  std::map<std::string, StateFn, std::less<>> states_;
};

// Runs fn for a call: an exception from the game becomes the call's error
// text; argument errors (JSON exceptions) pass on to Call, which names them.
std::string Guarded(const std::function<void()>& fn);

// The process's registry, which the script runner and the tests read.
Registry& Global();
// Fills the process's registry with every area's rows, once per process (it
// is safe to call again).
void RegisterAll();

// The game's checks of every frame's end (the shown screens against the
// popup stack, CheckShownScreens) on the engine, their failures kept for
// TakeCheckFailure. The headless program adds them once it has booted; an
// engine reset drops them.
void AddFrameChecks();
// The first failure kept since the last call ("frame N, check ...: what"),
// or empty.
std::string TakeCheckFailure();

// Shorthands for the process's registry.
std::string Call(const std::string& name, const nlohmann::json& args, nlohmann::json& result);
void CollectState(nlohmann::json& state);

}  // namespace chroma::driver
