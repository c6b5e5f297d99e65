// The rewarded-ad network's side of a view, as an ad provider's servers play
// it: when a view has played out, the network calls the game's server back
// with the view, its account and placement and the time, signed with the key
// the two share (HMAC-SHA-256 over CallbackMessage, hex). The server takes
// a callback only with that signature, compared in constant time; the core
// then marks the view complete, no sooner than the ad's length after its
// ticket.
//
// The house-ad network is this game's own network, so its servers are this
// server: the player's device reports the view played out
// (HouseAdWatched), and the house network's side signs the callback with the
// server's key and delivers it here, as any other network's would arrive on
// /v1/ads/callback (ReceiveCallback).
#pragma once

#include <array>
#include <string>

#include "protocol/Records.h"
#include "server/core/Backend.h"

namespace chroma::server::adnet {

// The text a callback's signature covers.
std::string CallbackMessage(const protocol::AdCallback& callback);
// The hex HMAC-SHA-256 of the callback's message under the key.
std::string SignCallback(const std::array<unsigned char, 32>& key, const protocol::AdCallback& callback);
// The callback's signature is the key's, compared in constant time.
bool SignatureHolds(const std::array<unsigned char, 32>& key, const protocol::AdCallback& callback);

// A callback from an ad network: AdSignatureInvalid unless it is signed
// with the server's key; then the core's word on the view.
Result<protocol::AdCompletion> ReceiveCallback(Backend& backend, const protocol::AdCallback& callback);

// The house network's report from the session's device: the view played
// out. Signed as the network's callback and delivered.
Result<protocol::AdCompletion> HouseAdWatched(Backend& backend, const Session& session,
                                              const protocol::AdWatchedRequest& request);

}  // namespace chroma::server::adnet
