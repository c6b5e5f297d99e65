#pragma once
// The headless driver's open tables: each part of the game registers the
// operations a script may call ({"call": "GameManager.GameStart", "args": [...]})
// and the pieces of the state line it reports ({"state": true}). The driver
// program in game/app reads scripts and prints the state.
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace chroma::driver {

// Runs the operation with the script's argument array; returns an error text
// (empty on success). A call may write a result into `result`.
using CallFn = std::function<std::string(const nlohmann::json& args, nlohmann::json& result)>;
using StateFn = std::function<void(nlohmann::json& state)>;

void RegisterCall(const std::string& name, CallFn fn);
// Runs fn for a call: an exception from the game becomes the call's error
// text; argument errors (JSON exceptions) pass on to Call, which names them.
std::string Guarded(const std::function<void()>& fn);
void RegisterState(const std::string& key, StateFn fn);

bool HasCall(const std::string& name);
// Unknown name: an error text naming it.
std::string Call(const std::string& name, const nlohmann::json& args, nlohmann::json& result);
// Fills state[key] for every registered key, in key order.
void CollectState(nlohmann::json& state);

}  // namespace chroma::driver
