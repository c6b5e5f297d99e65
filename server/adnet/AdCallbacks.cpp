/*
 * Builds, signs and checks the callbacks that report a rewarded ad as watched, and hands accepted
 * ones to the backend to complete the view. Signing and checking both hash the text from
 * CallbackMessage, so they agree on what is covered. A house ad report is made into a signed
 * callback and goes through ReceiveCallback too.
 */
#include "server/adnet/AdCallbacks.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "protocol/DateTime.h"

namespace chroma::server::adnet {

// The line breaks keep neighbouring fields apart: without them, "ab" then "c" would read the same
// as "a" then "bc". Any change here invalidates signatures made over the old text.
std::string CallbackMessage(const protocol::AdCallback& c) {
  return "chroma ad view 1\n" + c.AdId + "\n" + c.AccountId + "\n" + c.Placement + "\n" +
         protocol::FormatDateTime(c.Completed);
}

std::string SignCallback(const std::array<unsigned char, 32>& key, const protocol::AdCallback& callback) {
  std::string message = CallbackMessage(callback);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(), key.data());
  // One byte more than the 64 digits, for the terminating zero sodium_bin2hex writes; pop_back
  // then drops it.
  std::string hex(sizeof mac * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), mac, sizeof mac);
  hex.pop_back();
  return hex;
}

bool SignatureHolds(const std::array<unsigned char, 32>& key, const protocol::AdCallback& callback) {
  unsigned char given[crypto_auth_hmacsha256_BYTES];
  size_t length = 0;
  const std::string& hex = callback.Signature;
  // Exactly 64 hex digits must decode to 32 bytes, so the comparison never reads a partly filled
  // buffer.
  if (hex.size() != sizeof given * 2 ||
      sodium_hex2bin(given, sizeof given, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != sizeof given)
    return false;
  std::string message = CallbackMessage(callback);
  // crypto_auth_hmacsha256_verify compares in constant time.
  return crypto_auth_hmacsha256_verify(given, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.data()) == 0;
}

Result<protocol::AdCompletion> ReceiveCallback(Backend& backend, const protocol::AdCallback& callback) {
  auto key = backend.AdCallbackKey();
  if (!key) return key.error();
  if (!SignatureHolds(key.value(), callback)) {
    spdlog::warn("ad callback for view {} refused: its signature is not the network's", callback.AdId);
    return MakeError(ErrorCode::AdSignatureInvalid, "the callback is not signed with the ad network's key");
  }
  return backend.CompleteAdView(callback.AdId, callback.AccountId, callback.Placement);
}

Result<protocol::AdCompletion> HouseAdWatched(Backend& backend, const Session& session,
                                              const protocol::AdWatchedRequest& request) {
  auto key = backend.AdCallbackKey();
  if (!key) return key.error();
  protocol::AdCallback callback;
  callback.AdId = request.AdId;
  // Taken from the session, not from the request.
  callback.AccountId = session.accountId;
  callback.Placement = request.Placement;
  callback.Completed = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // Signed last, since the signature covers the four fields above.
  callback.Signature = SignCallback(key.value(), callback);
  return ReceiveCallback(backend, callback);
}

}  // namespace chroma::server::adnet
