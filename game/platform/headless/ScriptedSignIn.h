#pragma once
// The platform sign-in of tests and headless runs: every authentication
// answers `succeed` on the next frame, and a successful one hands over
// `authCode` as the server auth code. It counts the authentications and keeps
// the scope it was configured with. It stands for a device that has a
// platform sign-in unless `available` says otherwise (the headless program,
// which has none, as the desktop).
#include <functional>
#include <string>

#include "game/platform/PlatformSignIn.h"

namespace chroma {

class ScriptedSignIn : public IPlatformSignIn {
 public:
  bool succeed = false;
  bool available = true;
  bool IsAvailable() const override { return available; }
  std::string authCode;
  int authentications = 0;
  void Configure(const std::string& s, bool) override { scope = s; }
  void Authenticate(std::function<void(bool)> done) override;
  std::string GetServerAuthCode() override { return authCode; }
  std::string scope;
};

}  // namespace chroma
