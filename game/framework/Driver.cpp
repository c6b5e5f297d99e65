/*
 * Keeps two tables, one of callable operations and one of state reporters, that the rest of the
 * game fills and a script runner queries. A call is looked up by name and its JSON exceptions
 * become error text, while a state request runs each reporter into its own slot. Registering a
 * name again replaces the earlier entry.
 */
#include "game/framework/Driver.h"

#include <map>

#include <nlohmann/json.hpp>

namespace chroma::driver {
namespace {
// A function-local static is built on first use, so registrations made during static
// initialisation find the table ready.
std::map<std::string, CallFn>& Calls() {
  static std::map<std::string, CallFn> calls;
  return calls;
}
std::map<std::string, StateFn>& States() {
  static std::map<std::string, StateFn> states;
  return states;
}
}  // namespace

void RegisterCall(const std::string& name, CallFn fn) { Calls()[name] = std::move(fn); }
void RegisterState(const std::string& key, StateFn fn) { States()[key] = std::move(fn); }
std::string Guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const nlohmann::json::exception&) {
    // This handler must come first: JSON exceptions derive from std::exception, and the next one
    // would swallow them before Call could add the name.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

bool HasCall(const std::string& name) { return Calls().count(name) > 0; }

std::string Call(const std::string& name, const nlohmann::json& args, nlohmann::json& result) {
  auto it = Calls().find(name);
  if (it == Calls().end()) return "unknown call \"" + name + "\"";
  try {
    return it->second(args, result);
  } catch (const nlohmann::json::exception& e) {
    return "bad arguments for \"" + name + "\": " + e.what();
  }
}

void CollectState(nlohmann::json& state) {
  for (auto& [key, fn] : States()) {
    nlohmann::json part;
    fn(part);
    state[key] = std::move(part);
  }
}

}  // namespace chroma::driver
