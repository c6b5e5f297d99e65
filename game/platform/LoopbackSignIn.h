#pragma once
// The desktop's platform sign-in when the settings name an OAuth client:
// the OAuth 2.0 authorisation-code flow through the player's browser with a
// loopback redirect. When the player asks (AuthenticateInteractive), it
// opens the consent page through the OS and listens on the redirect address
// (127.0.0.1 only) for the browser to come back with a code; the code is
// the server auth code the backend exchanges (with the same client and
// redirect address in its own settings). It never opens a browser
// unasked: the start-up's sign-in fails and the guest road runs, which
// reaches a linked guest's account all the same.
//
// The browser's request is read a frame at a time without blocking: at most
// 8 KiB, a few seconds per connection, one connection at a time. Its state
// must be the one this sign-in sent, so a page that sends the browser to the
// address with a code of its own is turned away. No answer within the wait
// is a failure, as is a consent page the OS cannot open.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "game/platform/PlatformSignIn.h"

namespace chroma {

struct LoopbackSignInOptions {
  std::string clientId;
  std::string authorizationUrl = "https://accounts.google.com/o/oauth2/v2/auth";
  // http://127.0.0.1:PORT/PATH or http://localhost:PORT/PATH; port 0 lets
  // the system choose (tests: the page's address then carries the port).
  std::string redirectUri = "http://127.0.0.1:53682/";
  std::chrono::milliseconds wait{std::chrono::minutes(3)};
};

class LoopbackSignIn final : public IPlatformSignIn {
 public:
  // Null with `error` set when the client id is empty or the redirect
  // address is not a loopback http address with a port.
  static std::unique_ptr<LoopbackSignIn> Create(LoopbackSignInOptions options, std::string* error);
  ~LoopbackSignIn() override;

  bool IsAvailable() const override { return true; }
  void Configure(const std::string& scope, bool requestServerAuthCode) override;
  // The browser needs the player: without being asked (at start) this
  // fails on the next frame, so the game takes the guest road at once.
  void Authenticate(std::function<void(bool success)> done) override;
  // Opens the consent page and waits for the browser; a second call while
  // one waits fails at once.
  void AuthenticateInteractive(std::function<void(bool success)> done) override;
  std::string GetServerAuthCode() override;

  // The port the redirect listens on while an authentication waits (0
  // otherwise).
  int listeningPort() const;

  struct Flow;

 private:
  explicit LoopbackSignIn(LoopbackSignInOptions options);
  LoopbackSignInOptions options_;
  std::string host_, path_;
  int port_ = 0;
  std::string scope_ = "profile";
  std::string code_;
  std::shared_ptr<Flow> flow_;
};

}  // namespace chroma
