// Exchange of a Google server auth code for the account's subject.
// server/identity supplies the real OAuth 2.0 client; the core only sees this.
#pragma once

#include <string>
#include <string_view>

#include "server/core/Error.h"

namespace chroma::server {

class IdentityProvider {
 public:
  virtual ~IdentityProvider() = default;
  // The stable subject id of the Google account, or GoogleAuthFailed.
  virtual Result<std::string> SubjectForCode(std::string_view serverAuthCode) = 0;
};

}  // namespace chroma::server
