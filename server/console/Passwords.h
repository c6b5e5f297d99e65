// Operator passwords, stored only as Argon2id hashes (libsodium's string
// form, which carries its salt and cost), and the random tokens of operator
// sessions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chroma::server::console {

struct PasswordCost {
  uint64_t opsLimit = 2;
  uint64_t memLimitKib = 64 * 1024;
};

// Passwords hold 12 to 256 bytes.
inline constexpr size_t kMinPasswordLength = 12;
inline constexpr size_t kMaxPasswordLength = 256;

// None when libsodium cannot hash (out of memory, a cost out of its range).
std::optional<std::string> HashPassword(std::string_view password, const PasswordCost& cost);
bool VerifyPassword(const std::string& hash, std::string_view password);

// 256 random bits as 64 hex digits.
std::string NewSessionToken();
// What the store keeps of a token: its BLAKE2b hash in hex.
std::string TokenHash(std::string_view token);
// The CSRF token of a session, derived from its token: the page reads it
// from a reply, never from the cookie, which scripts cannot read.
std::string CsrfTokenOf(std::string_view sessionToken);
// Equal texts, compared in time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace chroma::server::console
