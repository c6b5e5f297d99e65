// Every screen of the lobby and the run, in each of the four languages: each
// text it asks for is a term of the tables, and nothing it shows belongs to
// another language.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/data/DataManager.h"
#include "game/data/eItemPriceType.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/UIManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/PausePopup.h"
#include "game/run/TileObject.h"
#include "game/screens/DisplayNamePopup.h"
#include "game/screens/OptionPopup.h"
#include "game/screens/QuitPopup.h"
#include "game/screens/ReviewPopup.h"
#include "game/screens/TutorialPopup.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

// The terms the tables lacked, as the localisation service reports them.
class MissingTerms {
 public:
  // The sink captures this object's address, so the collector must stay where it was built until
  // its destructor has run.
  MissingTerms() {
    Debug::SetQuiet(true);
    Debug::SetSink([this](LogLevel, std::string_view line) {
      // Lines are matched by their wording alone; a log line without this text is dropped, so
      // rewording the service's message would leave the list empty and the check on it passing.
      if (line.find("localization: term") != std::string_view::npos) lines.emplace_back(line);
    });
  }
  // The sink is removed before the member it appends to is destroyed, so no later log line writes
  // into a dead vector.
  ~MissingTerms() {
    Debug::SetSink({});
    Debug::SetQuiet(false);
  }
  std::vector<std::string> lines;
};

// The instance is looked up when the returned function runs, not when it is made: the tables of
// moments are built before any harness exists and are reused for the harness of each language.
template <typename T>
std::function<void(GameHarness&)> Screen() {
  return [](GameHarness&) { T::Instance()->Open(); };
}

TEST(LocalizedScreensTest, EveryScreenShowsOnlyTheCurrentLanguage) {
  struct Moment {
    const char* what;
    std::function<void(GameHarness&)> open;
  };
  // Each entry starts from the bare lobby, because the loop below clears the screen after every
  // one.
  const std::vector<Moment> lobby = {
      {"lobby", [](GameHarness&) {}},
      {"options", Screen<OptionPopup>()},
      {"options' control panel", [](GameHarness&) {
         OptionPopup::Instance()->Open();
         OptionPopup::Instance()->OnClickJoystickOpen();
       }},
      {"tutorial", Screen<TutorialPopup>()},
      {"quit", [](GameHarness& g) { g.Key(KeyCode::Escape); }},
      {"review", Screen<ReviewPopup>()},
      {"leaderboard", [](GameHarness& g) { g.Click("Canvas/Lobby/Menu/LeaderBoardButton"); }},
      {"name", Screen<DisplayNamePopup>()},
      {"busy indicator", Screen<ServerIndicatorPopup>()},
      {"alert", [](GameHarness&) {
         AlertPopup::Instance()->OpenTwoButton(Localization::Get().GetTranslation("name_purchase"), nullptr, nullptr);
       }},
      {"coins received", [](GameHarness&) { RewardConfirmPopup::Instance()->Open(eItemPriceType::Coin, 50); }},
      {"item received",
       [](GameHarness&) { RewardConfirmPopup::Instance()->Open(*DataManager::Instance()->faceItems.at(1)); }},
      {"rewarded ad", [](GameHarness& g) {
         AdsManager::Instance()->OpenRewardAd([] {}, [] {});
         g.Advance(1.5f);
       }},
      {"full-screen ad", [](GameHarness& g) {
         AdsManager::Instance()->OpenFullScreenAd([](bool) {});
         g.Advance(0.5f);
       }},
  };
  // Unlike the lobby's, these moments build on each other with no reset between them, so their
  // order matters.
  const std::vector<Moment> run = {
      {"run", [](GameHarness&) {}},
      {"pause", [](GameHarness& g) { g.Key(KeyCode::Escape); }},
      {"continue", [](GameHarness& g) {
         // The pause popup is still open from the previous moment.
         PausePopup::Instance()->Close();
         GameManager* gm = GameManager::Instance();
         // Picks a colour other than the front tile's: with index 2, (2 + 1) % 3 gives 0. The
         // wrong press leads to the continue popup that the next moment clicks in.
         gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
         g.Advance(1.1f);
       }},
      {"not enough coins", [](GameHarness& g) { g.Click("Canvas/ContinuePopup/Panel/CoinButton"); }},
      {"result", [](GameHarness& g) {
         ContinuePopup::Instance()->Close();
         g.Frames(2);
       }},
  };

  for (const char* language : {"English", "Korean", "Italian", "Russian"}) {
    SCOPED_TRACE(language);
    // Declared before the harness, so it already listens while the game boots and outlives it on
    // the way out.
    MissingTerms missing;
    GameHarness game;
    ASSERT_TRUE(Localization::Get().SetCurrentLanguage(language));
    // A failure names both language and moment through the nested traces, and prints the whole
    // language state.
    auto check = [&](const Moment& m) {
      SCOPED_TRACE(m.what);
      m.open(game);
      game.Frames(2);
      const auto state = game.State();
      EXPECT_EQ(state["language"]["foreign"], nlohmann::json::array()) << state["language"].dump();
    };
    for (const Moment& m : lobby) {
      check(m);
      // Back to the bare lobby: every screen closed, no ad on screen.
      UIManager::Instance()->OnEventSceneChanged();
      if (auto* house = dynamic_cast<HouseAdNetwork*>(&AdNetwork::Get()); house && house->HasOverlay()) {
        // The countdown is finished first, so the close press does not have to wait for it.
        house->FinishCountdown();
        house->PressClose();
      }
      game.Advance(2);
    }
    ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
    game.Advance(1.5f);
    for (const Moment& m : run) check(m);
    // Comparing whole lists makes a failure print the missing terms themselves.
    EXPECT_EQ(missing.lines, std::vector<std::string>{});
    // The language belongs to the process and would carry over into the next test.
    Localization::Get().SetCurrentLanguage("English");
  }
}

}  // namespace
}  // namespace chroma::testing
