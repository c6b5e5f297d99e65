// `chroma-server operator add NAME --role viewer|support|admin`: adds an
// operator, the password read as one line of standard input (without echo
// when it is a terminal). The way to make the first admin.
#pragma once

#include <iosfwd>
#include <string>

#include "server/config/ConsoleSettings.h"
#include "server/core/Clock.h"
#include "server/store/Store.h"

namespace chroma::server::console {

// The process's exit code; what went wrong is written to err.
int RunOperatorAdd(store::Store& store, const Clock& clock, const ConsoleSettings& settings, const std::string& name,
                   const std::string& role, std::istream& in, std::ostream& err);

}  // namespace chroma::server::console
