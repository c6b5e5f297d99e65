/*
 * Translates between roles and their lower-case names; matching is exact, so "Admin" gives no
 * role.
 */
#include "server/console/Roles.h"

namespace chroma::server::console {

std::optional<Role> RoleByName(std::string_view name) {
  if (name == "viewer") return Role::Viewer;
  if (name == "support") return Role::Support;
  if (name == "admin") return Role::Admin;
  return std::nullopt;
}

std::string_view RoleName(Role role) {
  switch (role) {
    case Role::Viewer: return "viewer";
    case Role::Support: return "support";
    case Role::Admin: return "admin";
  }
  // A value outside the enum gets the lowest role's name.
  return "viewer";
}

}  // namespace chroma::server::console
