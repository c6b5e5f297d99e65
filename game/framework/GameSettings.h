#pragma once
// Values that belong to the environment, not to the code: read from
// chroma.toml and the command line by the app, defaults here.
#include <string>

namespace chroma {

struct GameSettings {
  std::string titleId = "CHROMA";
  std::string backendUrl;  // empty: the embedded backend in the data folder
  std::string dataDir;     // empty: the platform's per-user folder
  std::string assetsDir;   // empty: share/chroma beside the program (game/platform/DataFolder.h)
  bool isTestAd = true;
  std::string bannerAdUnitId = "house-banner";
  std::string interstitialAdUnitId = "house-interstitial";
  std::string rewardedAdUnitId = "house-rewarded";
  std::string testBannerAdUnitId = "house-test-banner";
  std::string testInterstitialAdUnitId = "house-test-interstitial";
  std::string testRewardedAdUnitId = "house-test-rewarded";
  std::string supportMail = "support@chromaclimb.example";
  std::string musicAuthorUrl = "https://chromaclimb.example/music";
  std::string storeUrl = "https://chromaclimb.example/store";
  // The desktop's Google sign-in (the OAuth code flow in the browser, back
  // to a loopback address): off while no client id is named, and then the
  // options screen offers no Google link. The backend (a chroma-server at
  // backendUrl: the embedded one has no Google client) exchanges the code
  // with the same client id and redirect address in its own settings.
  std::string googleClientId;
  std::string googleRedirectUri = "http://127.0.0.1:53682/";
  std::string googleAuthUrl = "https://accounts.google.com/o/oauth2/v2/auth";
  unsigned seed = 0;  // 0: from the clock
  // Colour-blind mode: "off", "deuteranopia", "protanopia" or "tritanopia"
  // puts that mode in force at start (and keeps it, as the options switch
  // does); empty: the mode kept in the preferences.
  std::string colorBlindMode;
  // Only on request (--fresh-backend): an embedded database that cannot be
  // opened is moved aside and a fresh one started, never silently.
  bool freshBackend = false;
  // Softer fever for players who are bothered by motion and flashing: no
  // step flashes, tile bursts or heart flashes during a fever, no flash on
  // the fever button (chroma.toml "reducedMotion", --reduced-motion). True
  // puts it in force at start and keeps it, as the options switch does;
  // false leaves what the preferences keep (ReducedMotion.h).
  bool reducedMotion = false;

  static GameSettings& Get() {
    static GameSettings s;
    return s;
  }
};

}  // namespace chroma
