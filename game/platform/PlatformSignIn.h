#pragma once
// The platform's game-services sign-in: authenticate the local user, then
// hand over a one-time server auth code for the backend. Desktops have none
// unless the settings name an OAuth client (LoopbackSignIn); without one,
// authentication fails, so the game signs in as a guest, and nothing offers
// the player a sign-in that cannot work (IsAvailable). Tests script it with
// the headless ScriptedSignIn.
#include <functional>
#include <string>

namespace chroma {

class IPlatformSignIn {
 public:
  virtual ~IPlatformSignIn() = default;
  // Whether this device can sign in at all: false where there is no
  // platform sign-in, so screens hide what would only fail.
  virtual bool IsAvailable() const = 0;
  // Configure with the scope "profile" and a server auth code request.
  virtual void Configure(const std::string& scope, bool requestServerAuthCode) = 0;
  // Signs the local user in without asking anything of the player (at
  // start, to renew a session); fails where that needs the player.
  virtual void Authenticate(std::function<void(bool success)> done) = 0;
  // The same when the player asked for it (the options' Google link): a
  // sign-in that needs a page of its own may show it. On most platforms
  // there is no difference.
  virtual void AuthenticateInteractive(std::function<void(bool success)> done) { Authenticate(std::move(done)); }
  virtual std::string GetServerAuthCode() = 0;
};

// No platform sign-in: every authentication fails (on the next frame).
class NoPlatformSignIn : public IPlatformSignIn {
 public:
  bool IsAvailable() const override { return false; }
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
