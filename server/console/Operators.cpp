/*
 * Builds and stores operator accounts in two steps: NewOperator checks the input and hashes the
 * password without touching the store, then InsertOperator writes the row and its audit entry. The
 * caller commits.
 */
#include "server/console/Operators.h"

#include <nlohmann/json.hpp>

#include "server/console/Roles.h"

namespace chroma::server::console {

// Capitals are refused, not converted, so names differing only in case cannot coexist.
bool ValidOperatorName(std::string_view name) {
  if (name.size() < 2 || name.size() > 32) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!alnum(name.front())) return false;
  for (char c : name)
    if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

Result<store::OperatorRow> NewOperator(const std::string& name, const std::string& role, std::string_view password,
                                       const PasswordCost& cost, protocol::DateTime now) {
  if (!ValidOperatorName(name))
    return MakeError(ErrorCode::InvalidArgument,
                     "an operator name holds 2 to 32 of a-z, 0-9, '.', '_', '-' and starts with a letter or digit");
  if (!RoleByName(role)) return MakeError(ErrorCode::InvalidArgument, "the role is viewer, support or admin");
  if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength)
    return MakeError(ErrorCode::InvalidArgument, "a password holds 12 to 256 bytes");
  // Hashing comes last, so bad input is refused before its cost is paid.
  auto hash = HashPassword(password, cost);
  if (!hash) return MakeError(ErrorCode::Internal, "the password could not be hashed");
  return store::OperatorRow{0, name, role, *hash, false, now};
}

Result<store::OperatorRow> InsertOperator(store::Transaction& tx, const store::OperatorRow& row,
                                          const std::string& actor) {
  // A failed insert is answered like a name already found.
  if (tx.FindOperator(row.name) || !tx.InsertOperator(row))
    return MakeError(ErrorCode::OperatorExists, "an operator named " + row.name + " exists");
  // The audit entry leaves out the password hash.
  nlohmann::json after = {{"Name", row.name}, {"Role", row.role}, {"Disabled", row.disabled}};
  tx.AppendAudit(store::AuditRow{0, row.created, actor, "operator.add", row.name, "new operator", "null", after.dump()});
  // Read back because the row passed in has 0 as its first field; the caller gets the row as the
  // store holds it.
  auto stored = tx.FindOperator(row.name);
  if (!stored) return MakeError(ErrorCode::Internal, "the operator was not stored");
  return *stored;
}

}  // namespace chroma::server::console
