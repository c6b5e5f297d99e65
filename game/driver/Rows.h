#pragma once
// Building blocks of the area files: rows for calls of the common shapes,
// and the state line's number format.
#include <cmath>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/driver/Driver.h"
#include "game/platform/SceneObject.h"

namespace chroma::driver {

// Floats rounded to 1e-4 so the line reads well and compares as text.
inline double Round(float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; }

// The signed-in account's id inside a text reads "{accountId}", so the same
// seed and script print the same lines.
std::string MaskAccountId(std::string text);

inline bool Shown(const SceneObject* o) { return o && o->activeInHierarchy(); }
inline bool Shown(const Component* c) { return c && Shown(c->gameObject()); }

// Argument checks: an error text naming the call, or empty with `out` set.
std::string NoArgs(const nlohmann::json& args, const std::string& name);
std::string IntArg(const nlohmann::json& args, const std::string& name, int& out);
std::string BoolArg(const nlohmann::json& args, const std::string& name, bool& out);

// A call that takes no arguments (an empty array or none).
CallRow NoArgCall(std::string name, std::function<void()> fn);
// A call of one integer; fn may refuse the value with an error text.
CallRow IntCall(std::string name, std::function<std::string(int)> fn);
// A call of one true/false.
CallRow BoolCall(std::string name, std::function<void(bool)> fn);
// A call that ignores its arguments; an exception from the game becomes its
// error text (Guarded).
CallRow GuardedCall(std::string name, std::function<void()> fn);

}  // namespace chroma::driver
