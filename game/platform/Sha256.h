#pragma once
// SHA-256 and HMAC-SHA-256 (FIPS 180-4, RFC 2104), for the browser's
// preferences, which have no libsodium: the tamper check of their entries.
#include <array>
#include <cstdint>
#include <string_view>

namespace chroma {

using Digest256 = std::array<unsigned char, 32>;

Digest256 Sha256(std::string_view data);
Digest256 HmacSha256(std::string_view key, std::string_view data);

}  // namespace chroma
