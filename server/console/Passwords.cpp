/*
 * Wraps libsodium for password hashes, session tokens and the values derived from them. Binary
 * results leave as hex text, and the functions that hash passwords or draw random bytes initialise
 * the library first.
 */
#include "server/console/Passwords.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace chroma::server::console {

namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
  // sodium_bin2hex also writes a terminating NUL: 32 bytes need 65 characters, and pop_back leaves
  // 64.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

void InitSodium() {
  // Repeated calls are fine: sodium_init returns 1 when already initialised, and only a negative
  // result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password, const PasswordCost& cost) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit,
                            static_cast<size_t>(cost.memLimitKib) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out);
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  InitSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string NewSessionToken() {
  InitSodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

std::string TokenHash(std::string_view token) {
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  return Hex(out, sizeof out);
}

std::string CsrfTokenOf(std::string_view sessionToken) {
  static constexpr std::string_view kPurpose = "chroma console csrf";
  unsigned char out[crypto_generichash_BYTES];
  // A session token of 64 hex digits just fits the 64-byte key limit, so all of it enters the
  // hash.
  size_t keySize = std::min<size_t>(sessionToken.size(), crypto_generichash_KEYBYTES_MAX);
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size(),
                     reinterpret_cast<const unsigned char*>(sessionToken.data()), keySize);
  return Hex(out, sizeof out);
}

bool SameSecret(std::string_view a, std::string_view b) {
  // sodium_memcmp needs equal lengths. Empty texts never match, so a missing token cannot equal
  // another missing one.
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace chroma::server::console
