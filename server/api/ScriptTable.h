// The server-side scripts, one row per protocol::ScriptId (names from the
// contract's kScripts): each row reads its argument object, calls the core,
// and writes the result value and the log lines.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "protocol/Records.h"
#include "server/core/Backend.h"

namespace chroma::server {

// UnknownScript for a name that is not in the table, UnknownArgument for an
// argument key the script does not take, InvalidArgument for an
// argument of the wrong shape (nothing is changed then).
Result<protocol::ScriptEnvelope> RunScript(Backend& backend, const Session& session, const std::string& name,
                                           const nlohmann::json& argument);

}  // namespace chroma::server
