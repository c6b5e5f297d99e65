// The start-up sign-in's three roads, on the embedded backend: the platform
// sign-in succeeds and the backend accepts its server auth code (the Google
// account's profile loads); the platform sign-in fails, or the backend
// refuses the code (the guest road, with a guest id kept on the device).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/platform/Backend.h"
#include "game/platform/headless/HeadlessServices.h"
#include "protocol/Records.h"
#include "support/GameHarness.h"
#include "support/ScriptedIdentityProvider.h"

namespace chroma::testing {
namespace {

// The account the backend signs `request` in to, asked directly (no account
// is created); empty when it signs in to none.
std::string AccountFor(GameHarness& game, const std::string& path, const std::string& request) {
  std::optional<BackendResponse> reply;
  Backend::Get()->Send({"POST", path, request, ""}, [&reply](BackendResponse r) { reply = std::move(r); });
  game.Frames(1);
  if (!reply) return {};
  auto result = protocol::Parse<protocol::SignInResult>(reply->body);
  return result ? result->AccountId : std::string();
}

TEST(GoogleSignInTest, ThePlatformAndTheBackendChooseBetweenTheGoogleAccountAndTheGuest) {
  struct Case {
    const char* road;
    bool platformSignsIn;
    std::string authCode;
    std::vector<std::string> codesAsked;  // by the backend, of Google
    bool google;                          // the profile is the Google account's
  };
  const Case cases[] = {
      {"platform and backend accept", true, "code-known", {"code-known"}, true},
      {"platform sign-in fails", false, "", {}, false},
      {"backend refuses the code", true, "code-unknown", {"code-unknown"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    HeadlessServices services;
    services.ScriptSignIn(c.platformSignsIn, c.authCode);
    GameHarness game({.services = &services, .googleAccounts = {{"code-known", "google-subject-1"}}});
    ASSERT_TRUE(game.signedIn());
    EXPECT_EQ(services.signIn().authentications, 1);
    EXPECT_EQ(services.signIn().scope, "profile");
    EXPECT_EQ(game.google().asked, c.codesAsked);

    const std::string profile = DataManager::Instance()->accountId;
    ASSERT_FALSE(profile.empty());
    EXPECT_EQ(ServerManager::Instance()->isCheckGoogleLink, c.google);
    EXPECT_EQ(services.prefs().HasKey(ServerManager::KEY_USERID), !c.google) << "a guest id only on the guest road";
    if (c.google) {
      protocol::GoogleSignInRequest again;
      again.ServerAuthCode = c.authCode;
      again.CreateAccount = false;
      EXPECT_EQ(AccountFor(game, "/v1/auth/google", protocol::ToJson(again)), profile);
    } else {
      protocol::CustomIdSignInRequest guest;
      guest.CustomId = services.prefs().GetString(ServerManager::KEY_USERID);
      guest.CreateAccount = false;
      EXPECT_EQ(AccountFor(game, "/v1/auth/custom-id", protocol::ToJson(guest)), profile);
    }
  }
}

}  // namespace
}  // namespace chroma::testing
