/*
 * Keeps the driver's calls and state parts in two tables keyed by name. The area functions fill
 * them through RegisterAll, which must run before Call or CollectState finds anything in the
 * process's registry. Errors travel back as text: Guarded turns the game's exceptions into it,
 * Registry::Call the JSON ones. Frame checks bypass the registry and leave one failure text for
 * TakeCheckFailure to collect.
 */
#include "game/driver/Driver.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/framework/BaseScreen.h"
#include "game/platform/Engine.h"
#include "game/platform/Time.h"

namespace chroma::driver {

void Registry::AddCall(CallRow row) {
  // Checked first because emplace on a taken key would silently keep the old row.
  if (calls_.count(row.name)) throw DuplicateName("the driver's call \"" + row.name + "\" is registered twice");
  calls_.emplace(std::move(row.name), std::move(row.run));
}

void Registry::AddState(StateRow row) {
  if (states_.count(row.key)) throw DuplicateName("the driver's state part \"" + row.key + "\" is registered twice");
  states_.emplace(std::move(row.key), std::move(row.fill));
}

void Registry::AddCalls(std::initializer_list<CallRow> rows) {
  // Rows go in one by one, so those ahead of a duplicate stay registered when it throws.
  for (const CallRow& row : rows) AddCall(row);
}

void Registry::AddStates(std::initializer_list<StateRow> rows) {
  for (const StateRow& row : rows) AddState(row);
}

std::string Registry::Call(const std::string& name, const nlohmann::json& args, nlohmann::json& result) const {
  auto it = calls_.find(name);
  if (it == calls_.end()) return "unknown call \"" + name + "\"";
  try {
    return it->second(args, result);
  } catch (const nlohmann::json::exception& e) {
    return "bad arguments for \"" + name + "\": " + e.what();
  }
}

void Registry::CollectState(nlohmann::json& state) const {
  for (const auto& [key, fill] : states_) {
    // Fresh for each key, so a fill that writes nothing yields null.
    nlohmann::json part;
    fill(part);
    state[key] = std::move(part);
  }
}

std::string Guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const nlohmann::json::exception&) {
    // Must come before the std::exception handler, which would also catch JSON errors and lose the
    // call's name.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void AddAllRows(Registry& registry) {
  AddRunRows(registry);
  AddScreenRows(registry);
  AddAdRows(registry);
  AddProfileRows(registry);
  AddLeaderboardRows(registry);
  AddLobbyRows(registry);
  AddCoinShopRows(registry);
  AddDailyRows(registry);
  AddOptionRows(registry);
  AddShopRows(registry);
  AddPictureRows(registry);
}

Registry& Global() {
  static Registry registry;
  return registry;
}

void RegisterAll() {
  static bool done = false;
  if (done) return;
  AddAllRows(Global());
  done = true;
}

std::string Call(const std::string& name, const nlohmann::json& args, nlohmann::json& result) {
  return Global().Call(name, args, result);
}

void CollectState(nlohmann::json& state) { Global().CollectState(state); }

namespace {
std::string& KeptFailure() {
  static std::string failure;
  return failure;
}
}  // namespace

void AddFrameChecks() {
  Engine& engine = Engine::Get();
  engine.AddFrameCheck("screens", CheckShownScreens);
  engine.onFrameCheckFailed = [](const std::string& name, const std::string& failure) {
    // Later failures are dropped until the text is taken: failing in frames 10 and 11 reports
    // frame 10.
    if (KeptFailure().empty())
      KeptFailure() = "frame " + std::to_string(Time::frameCount()) + ", check \"" + name + "\": " + failure;
  };
}

std::string TakeCheckFailure() { return std::exchange(KeptFailure(), std::string()); }

}  // namespace chroma::driver
