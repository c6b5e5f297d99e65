#pragma once
// A stand-in for Google's token exchange in the embedded backend: a server
// auth code it knows names its Google account; any other code is refused as
// Google would refuse it. It remembers the codes it was asked about.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/IdentityProvider.h"

namespace chroma::testing {

class ScriptedIdentityProvider final : public server::IdentityProvider {
 public:
  // Server auth code -> Google account subject.
  std::map<std::string, std::string, std::less<>> accounts;
  std::vector<std::string> asked;

  server::Result<std::string> SubjectForCode(std::string_view serverAuthCode) override {
    asked.emplace_back(serverAuthCode);
    auto it = accounts.find(serverAuthCode);
    if (it == accounts.end())
      return server::MakeError(server::ErrorCode::GoogleAuthFailed, "the server auth code is not valid");
    return it->second;
  }
};

}  // namespace chroma::testing
