#pragma once
// The platform sign-in of tests and headless runs: every authentication
// answers `succeed` on the next frame, and a successful one hands over
// `authCode` as the server auth code. It counts the authentications and keeps
// the scope it was configured with.
#include <functional>
#include <string>

#include "game/platform/PlatformSignIn.h"

namespace chroma {

class ScriptedSignIn : public IPlatformSignIn {
 public:
  bool succeed = false;
  std::string authCode;
  int authentications = 0;
  void Configure(const std::string& s, bool) override { scope = s; }
  void Authenticate(std::function<void(bool)> done) override;
  std::string GetServerAuthCode() override { return authCode; }
  std::string scope;
};

}  // namespace chroma
