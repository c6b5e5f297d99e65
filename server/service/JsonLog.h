// JSON-lines logging for chroma-server: every log line is one JSON object
// {"time": ISO 8601 UTC, "level": ..., "msg": ...} on standard error.
#pragma once

#include <string>

namespace chroma::server {

void UseJsonLog(const std::string& level);

// Escapes text for a JSON string (without the quotes).
std::string JsonEscape(std::string_view text);

}  // namespace chroma::server
