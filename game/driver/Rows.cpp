/*
 * Wraps plain functions into call rows, most of which check their JSON arguments first. Each
 * checker returns an error text, empty when the arguments fit; the row returns that text at once
 * or goes on to its function. Only the guarded row turns an exception into text; the others let it
 * pass through.
 */
#include "game/driver/Rows.h"

#include "game/data/DataManager.h"

namespace chroma::driver {

using nlohmann::json;

std::string MaskAccountId(std::string text) {
  const std::string& id = DataManager::Instance()->accountId;
  // An empty id matches at every position, so without this return the loop would insert forever.
  if (id.empty()) return text;
  for (size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1)) text.replace(at, id.size(), "{accountId}");
  return text;
}

std::string NoArgs(const json& args, const std::string& name) {
  // Null and [] pass; an empty object {} is refused.
  if (!args.is_null() && !(args.is_array() && args.empty())) return "\"" + name + "\" takes no arguments";
  return {};
}

std::string IntArg(const json& args, const std::string& name, int& out) {
  // The order matters: args[0] is read only once args is known to hold one element. [3] passes,
  // [3.0] does not.
  if (!args.is_array() || args.size() != 1 || !args[0].is_number_integer())
    return "\"" + name + "\" takes one integer argument";
  out = args[0].get<int>();
  return {};
}

std::string BoolArg(const json& args, const std::string& name, bool& out) {
  if (!args.is_array() || args.size() != 1 || !args[0].is_boolean())
    return "\"" + name + "\" takes one true/false argument";
  out = args[0].get<bool>();
  return {};
}

CallRow NoArgCall(std::string name, std::function<void()> fn) {
  return {name, [name, fn = std::move(fn)](const json& args, json&) -> std::string {
            if (auto err = NoArgs(args, name); !err.empty()) return err;
            fn();
            return {};
          }};
}

CallRow IntCall(std::string name, std::function<std::string(int)> fn) {
  return {name, [name, fn = std::move(fn)](const json& args, json&) -> std::string {
            int v = 0;
            if (auto err = IntArg(args, name, v); !err.empty()) return err;
            return fn(v);
          }};
}

CallRow BoolCall(std::string name, std::function<void(bool)> fn) {
  return {name, [name, fn = std::move(fn)](const json& args, json&) -> std::string {
            bool v = false;
            if (auto err = BoolArg(args, name, v); !err.empty()) return err;
            fn(v);
            return {};
          }};
}

CallRow GuardedCall(std::string name, std::function<void()> fn) {
  // The name can be moved here because the function does not need it for error texts.
  return {std::move(name), [fn = std::move(fn)](const json&, json&) { return Guarded(fn); }};
}

}  // namespace chroma::driver
