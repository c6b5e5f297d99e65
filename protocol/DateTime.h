// Date-times on the wire are ISO 8601 texts in UTC, millisecond precision.
// The earliest value, 0001-01-01T00:00:00Z, stands for "never".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace chroma::protocol {

using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;

// 0001-01-01T00:00:00Z.
DateTime EarliestDateTime();

// "2026-12-22T20:31:05Z", or "2026-12-22T20:31:05.250Z" when the milliseconds
// are not zero.
std::string FormatDateTime(DateTime value);

// Accepts "YYYY-MM-DDTHH:MM:SS" with an optional fraction and an optional
// "Z" or "+hh:mm"/"-hh:mm" offset (no offset means UTC). Anything else, or an
// impossible date, gives no value.
std::optional<DateTime> ParseDateTime(std::string_view text);

}  // namespace chroma::protocol
