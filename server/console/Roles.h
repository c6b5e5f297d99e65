// Operator roles, each allowed what the one below it is and more: a viewer
// reads; support also changes players (grant and take, ban, rename, export,
// delete); an admin also edits the catalogue and the title data and manages
// operators.
#pragma once

#include <optional>
#include <string_view>

namespace chroma::server::console {

enum class Role { Viewer = 0, Support = 1, Admin = 2 };

std::optional<Role> RoleByName(std::string_view name);
std::string_view RoleName(Role role);

constexpr bool Permits(Role held, Role needed) { return static_cast<int>(held) >= static_cast<int>(needed); }

}  // namespace chroma::server::console
