/*
 * Fills the shared GameSettings in two passes, the config file first and the command line over it,
 * and returns this start's own options beside it. ParseSettings finds the file by scanning argv,
 * hands its text to ApplyToml, then lets the CLI parser write into the same fields, so a setting
 * with no flag given keeps the file's value. Both passes take their text settings from one table.
 * An error in the file ends the start before the command line is parsed in full.
 */
#include "game/app/Settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

#include "game/data/ColorManager.h"
#include "game/framework/GameSettings.h"
#include "game/platform/Version.h"

namespace chroma::app {

namespace {

// One table of the setting names shared by the file and the command line.
struct TextSetting {
  const char* key;
  const char* flag;
  // A pointer to member, so one row can reach its field as s.*t.field in either pass.
  std::string GameSettings::*field;
  const char* help;
};
// A row added here is accepted in the file and offered as a flag at once. The settings that are
// not text (isTestAd, reducedMotion, seed) are handled by name in both functions instead.
const TextSetting kTextSettings[] = {
    {"titleId", "--title-id", &GameSettings::titleId, "backend title id"},
    {"backendUrl", "--backend-url", &GameSettings::backendUrl, "backend address (empty: embedded backend)"},
    {"dataDir", "--data-dir", &GameSettings::dataDir, "folder for preferences, database and logs"},
    {"assetsDir", "--assets-dir", &GameSettings::assetsDir,
     "folder of the game's files (default: share/chroma beside the program's folder)"},
    {"bannerAdUnitId", "--banner-ad-unit", &GameSettings::bannerAdUnitId, "banner ad unit id"},
    {"interstitialAdUnitId", "--interstitial-ad-unit", &GameSettings::interstitialAdUnitId,
     "full-screen ad unit id"},
    {"rewardedAdUnitId", "--rewarded-ad-unit", &GameSettings::rewardedAdUnitId, "rewarded ad unit id"},
    {"testBannerAdUnitId", "--test-banner-ad-unit", &GameSettings::testBannerAdUnitId, "test banner ad unit id"},
    {"testInterstitialAdUnitId", "--test-interstitial-ad-unit", &GameSettings::testInterstitialAdUnitId,
     "test full-screen ad unit id"},
    {"testRewardedAdUnitId", "--test-rewarded-ad-unit", &GameSettings::testRewardedAdUnitId,
     "test rewarded ad unit id"},
    {"supportMail", "--support-mail", &GameSettings::supportMail, "support e-mail address"},
    {"musicAuthorUrl", "--music-author-url", &GameSettings::musicAuthorUrl, "music author's page"},
    {"storeUrl", "--store-url", &GameSettings::storeUrl, "the game's store page"},
    {"googleClientId", "--google-client-id", &GameSettings::googleClientId,
     "OAuth client id of the desktop's Google sign-in (empty: none, and no Google link is offered)"},
    {"googleRedirectUri", "--google-redirect-uri", &GameSettings::googleRedirectUri,
     "loopback address the browser returns the Google sign-in to (http://127.0.0.1:PORT/)"},
    {"googleAuthUrl", "--google-auth-url", &GameSettings::googleAuthUrl, "the Google sign-in's consent page"},
    {"colorBlindMode", "--color-blind-mode", &GameSettings::colorBlindMode,
     "colour-blind mode at start: off, deuteranopia, protanopia or tritanopia (default: as last chosen)"},
};

// Checks the value already stored, so it runs after each pass, with source naming where the value
// came from. Empty is fine and means no mode was asked for. A bad mode in the file stops the start
// even when a flag would have replaced it.
std::string CheckColorBlindMode(const std::string& source) {
  const std::string& mode = GameSettings::Get().colorBlindMode;
  if (mode.empty() || ColorManager::ParseColorBlindMode(mode)) return {};
  return source + ": \"colorBlindMode\" must be off, deuteranopia, protanopia or tritanopia";
}

}  // namespace

// Fields are written as the keys are read, so on an error the settings read before the bad key
// stay changed; the caller must stop rather than go on with the mix.
std::string ApplyToml(const std::string& text, const std::string& source) {
  toml::table doc;
  try {
    doc = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    std::ostringstream msg;
    msg << source << ": " << e.description() << " (line " << e.source().begin.line << ")";
    return msg.str();
  }
  GameSettings& s = GameSettings::Get();
  for (auto&& [key, node] : doc) {
    const std::string k(key.str());
    bool known = false;
    for (const auto& t : kTextSettings) {
      if (k != t.key) continue;
      known = true;
      auto v = node.value<std::string>();
      if (!v) return source + ": \"" + k + "\" must be a string";
      s.*t.field = *v;
    }
    if (k == "isTestAd") {
      known = true;
      auto v = node.value<bool>();
      if (!v) return source + ": \"isTestAd\" must be true or false";
      s.isTestAd = *v;
    } else if (k == "reducedMotion") {
      known = true;
      // value_exact takes a TOML boolean only, with no conversion from a number such as 1.
      auto v = node.value_exact<bool>();
      if (!v) return source + ": \"reducedMotion\" must be true or false";
      s.reducedMotion = *v;
    } else if (k == "seed") {
      known = true;
      auto v = node.value<int64_t>();
      // The range is checked before the cast to unsigned: 4294967296 would otherwise wrap to 0,
      // which asks for a seed from the clock.
      if (!v || *v < 0 || *v > 0xffffffffLL) return source + ": \"seed\" must be a whole number from 0 to 4294967295";
      s.seed = static_cast<unsigned>(*v);
    }
    // A misspelt key is an error rather than ignored. Options that exist only as flags, such as
    // the fresh backend, are unknown here too.
    if (!known) return source + ": unknown setting \"" + k + "\"";
  }
  return CheckColorBlindMode(source);
}

bool ParseSize(const std::string& text, int& w, int& h) {
  if (text.empty()) return true;
  int a = 0, b = 0;
  char x = 0, extra = 0;
  // Exactly three conversions must succeed: "540x960" gives 3, "540" gives 1, and "540x960p" gives
  // 4 because the last %c catches the trailing character.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (a < 90 || b < 90 || a > 8192 || b > 8192) return false;
  // Written only after both checks, which keeps the caller's values on failure.
  w = a;
  h = b;
  return true;
}

ParseResult ParseSettings(int argc, char** argv) {
  ParseResult result;
  StartOptions& opt = result.options;
  GameSettings& s = GameSettings::Get();

  // The config file comes first so the command line overrides it: find
  // --config before the full parse.
  opt.configPath = "chroma.toml";
  // Tells a file the player named, which must exist, from the default chroma.toml, which may be
  // missing.
  bool configGiven = false;
  // Accepts both "--config FILE" and "--config=FILE"; the last one wins. A closing --config
  // without a value is left for the full parse to report.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--config" && i + 1 < argc) {
      opt.configPath = argv[i + 1];
      configGiven = true;
    } else if (a.rfind("--config=", 0) == 0) {
      opt.configPath = a.substr(9);
      configGiven = true;
    }
  }
  std::error_code ec;
  // With the error code, exists does not throw; a path that cannot be examined counts as absent.
  if (std::filesystem::exists(opt.configPath, ec)) {
    std::ifstream in(opt.configPath);
    std::stringstream text;
    text << in.rdbuf();
    if (auto err = ApplyToml(text.str(), opt.configPath); !err.empty()) {
      std::cerr << "chroma: " << err << "\n";
      result.exitStatus = 2;
      return result;
    }
  } else if (configGiven) {
    std::cerr << "chroma: config file " << opt.configPath << " not found\n";
    result.exitStatus = 2;
    return result;
  }

  CLI::App cli("Chroma Climb: climb the column of coloured tiles.", "chroma");
  cli.set_version_flag("--version", std::string(BuildVersion()));
  // Registered again although the file has been read by now, so that the parser accepts the option
  // and lists it in the help.
  cli.add_option("--config", opt.configPath, "settings file (default chroma.toml when present)");
  cli.add_flag("--headless", opt.headless, "run without a window, driven by --script");
  cli.add_option("--script", opt.script, "headless command script (JSON lines; - reads standard input)");
  cli.add_option("--screenshot", opt.screenshot, "run --script, then save its last frame as this PNG (desktop build)");
  cli.add_option("--size", opt.size,
                 "window (points), screenshot or headless window size, WxH of any shape from 90x90 to 8192x8192 (default 540x960; headless 1080x1920)");
  auto* software = cli.add_flag("--software", opt.software, "draw with the software renderer");
  cli.add_flag("--accelerated", opt.accelerated,
               "draw with the accelerated renderer even when its OpenGL runs on the CPU (by default the software "
               "renderer is taken then)")
      ->excludes(software);
  cli.add_option("--seed", s.seed, "random seed of the run (0: from the clock)");
  cli.add_option("--is-test-ad", s.isTestAd, "use the test ad units (true/false)");
  cli.add_flag("--fresh-backend", s.freshBackend,
               "when the data folder's backend.db cannot be opened, move it aside and start with a fresh one");
  cli.add_flag("--reduced-motion", s.reducedMotion,
               "soften the fever: no step flashes, tile bursts, heart flashes or flashing button");
  // The options are bound to the fields themselves, and the parser writes only those that were
  // given.
  for (const auto& t : kTextSettings) cli.add_option(t.flag, s.*t.field, t.help);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as exceptions; exit prints their text and answers 0.
    // The library's various error codes all become 2.
    result.exitStatus = cli.exit(e);
    if (*result.exitStatus != 0) result.exitStatus = 2;
    return result;
  }
  if (auto err = CheckColorBlindMode("--color-blind-mode"); !err.empty()) {
    std::cerr << "chroma: " << err << "\n";
    result.exitStatus = 2;
  }
  // Only validates: w and h are dropped and the text stays in opt.size. There is no return after
  // the colour-blind check, so a start with both values wrong prints both messages.
  if (int w = 0, h = 0; !ParseSize(opt.size, w, h)) {
    std::cerr << "chroma: --size wants WxH between 90x90 and 8192x8192, got \"" << opt.size << "\"\n";
    result.exitStatus = 2;
  }
  return result;
}

}  // namespace chroma::app
