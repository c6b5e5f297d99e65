// Google sign-in for the backend: exchanges a server auth code at the
// configured OAuth 2.0 token endpoint and takes the account's subject ("sub")
// from the ID token of the reply.
//
// The ID token arrives straight from the token endpoint over TLS, so its
// issuer is the endpoint itself and its signature is not checked again; the
// audience must be our client id. For that reason the endpoint must be https,
// except on the loopback interface (tests run a local stand-in).
#pragma once

#include <memory>
#include <string>

#include "server/core/IdentityProvider.h"
#include "server/core/Settings.h"

namespace chroma::server {

// Null (with an error text) when the endpoint is empty or not acceptable.
std::unique_ptr<IdentityProvider> MakeGoogleOAuth(const GoogleSettings& settings, std::string* error);

}  // namespace chroma::server
