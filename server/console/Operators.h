// Operator accounts: the name rule and the one way an operator is added, for
// the command line (`chroma-server operator add`) and the admin API alike.
#pragma once

#include <string>
#include <string_view>

#include "server/console/Passwords.h"
#include "server/core/Error.h"
#include "server/store/Store.h"

namespace chroma::server::console {

// The actor of audit rows written by `chroma-server operator add`.
inline constexpr const char* kCommandLineActor = "(command line)";

// 2 to 32 characters of a-z, 0-9, '.', '_' and '-', starting with a letter
// or a digit.
bool ValidOperatorName(std::string_view name);

// A new operator's row with its password hashed (slow by design: call it
// outside any transaction). InvalidArgument for a bad name, role or password.
Result<store::OperatorRow> NewOperator(const std::string& name, const std::string& role, std::string_view password,
                                       const PasswordCost& cost, protocol::DateTime now);

// Inserts the operator with its audit row inside the caller's transaction;
// OperatorExists when the name is taken.
Result<store::OperatorRow> InsertOperator(store::Transaction& tx, const store::OperatorRow& row,
                                          const std::string& actor);

}  // namespace chroma::server::console
