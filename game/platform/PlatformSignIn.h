#pragma once
// The platform's game-services sign-in: authenticate the local user, then
// hand over a one-time server auth code for the backend. Desktops have none
// (authentication fails, so the game signs in as a guest); tests script it
// with the headless ScriptedSignIn.
#include <functional>
#include <string>

namespace chroma {

class IPlatformSignIn {
 public:
  virtual ~IPlatformSignIn() = default;
  // Configure with the scope "profile" and a server auth code request.
  virtual void Configure(const std::string& scope, bool requestServerAuthCode) = 0;
  virtual void Authenticate(std::function<void(bool success)> done) = 0;
  virtual std::string GetServerAuthCode() = 0;
};

// No platform sign-in: every authentication fails (on the next frame).
class NoPlatformSignIn : public IPlatformSignIn {
 public:
  void Configure(const std::string&, bool) override {}
  void Authenticate(std::function<void(bool)> done) override;
  std::string GetServerAuthCode() override { return {}; }
};

class PlatformSignIn {
 public:
  static IPlatformSignIn& Get();
  static void Set(IPlatformSignIn* signIn);  // not owned; nullptr: NoPlatformSignIn
};

}  // namespace chroma
