/*
 * Checks the data objects that the content code places in a scene, the generated sound files and
 * the profile part of the driver's state. The fixture registers the content and loads a scene
 * built from it, so each test starts with the objects in place but before a frame of its own has
 * run. The state test signs in first and then reads the profile back as JSON.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "DataFixture.h"
#include "game/content/Content.h"
#include "game/content/DataContent.h"
#include "game/framework/AnalyticsManager.h"
#include "game/driver/Areas.h"
#include "game/framework/SoundManager.h"
#include "game/platform/headless/MemoryAnalytics.h"

namespace chroma::testing {
namespace {

class DataContentTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Registration comes before the scene is built, so the builder runs with the content already
    // known.
    content::RegisterDataContent();
    SceneManager::Register("Lobby", [](Scene& s) { content::BuildDataObjects(s); });
    SceneManager::LoadSceneNow("Lobby");
  }
  MemoryAnalytics& analytics_ = services.analytics();
};

TEST_F(DataContentTest, SceneHoldsSoundAnalyticsAndClock) {
  SoundManager* sound = Engine::Get().FindObjectOfType<SoundManager>();
  ASSERT_NE(sound, nullptr);
  // Pairs each clip field with the name its clip must carry, so two swapped clips fail even though
  // both are set.
  const std::pair<const char*, std::shared_ptr<AudioClip>> clips[] = {
      {"lobby", sound->lobbyClip},       {"game", sound->gameClip},
      {"tile", sound->tileClip},         {"coin", sound->coinClip},
      {"feverStart", sound->feverStartClip}, {"fever", sound->feverClip},
      {"intro", sound->introClip},       {"uiChange", sound->uiChangeClip},
      {"popupOn", sound->popupOnClip},   {"popupClose", sound->popupCloseClip},
      {"congratulations", sound->congratulationsClip}, {"dead", sound->deadClip},
      {"daily", sound->dailyClip},       {"feverItem", sound->feverItemClip},
  };
  for (const auto& [name, clip] : clips) {
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_EQ(clip->name(), name);
  }
  ASSERT_TRUE(sound->bgmSound);
  ASSERT_TRUE(sound->effectSound);
  EXPECT_EQ(sound->bgmSound->channelKind, AudioChannelKind::Music);
  EXPECT_EQ(sound->bgmSound->clip, sound->lobbyClip);

  ASSERT_NE(Engine::Get().FindObjectOfType<TimeManager>(), nullptr);
  ASSERT_NE(Engine::Get().FindObjectOfType<AnalyticsManager>(), nullptr);
  // Init is counted after a frame because the analytics manager sends it then and not when it is
  // created.
  Engine::Get().Frames(1);
  EXPECT_EQ(analytics_.Count("Init"), 1u);
}

TEST_F(DataContentTest, GeneratedClipsLoadFromTheBuildTree) {
  // An empty path clears any folder set earlier, so the lookup has to find the build tree by
  // itself.
  content::SetSoundFolder({});
  const auto expected = std::filesystem::path(CHROMA_BINARY_DIR) / "share" / "chroma" / "sound";
  // The sound files are made by a separate tool, so a build without them skips this test instead
  // of failing it.
  if (!std::filesystem::exists(expected / "tile.wav")) GTEST_SKIP() << "the sound tool has not run";
  // Both paths are normalised first; a link or a ".." in one of them would otherwise make equal
  // folders differ.
  EXPECT_EQ(std::filesystem::weakly_canonical(content::SoundFolder()), std::filesystem::weakly_canonical(expected));
  auto tile = Resources::Load<AudioClip>("Sound/tile");
  ASSERT_NE(tile, nullptr);
  EXPECT_FALSE(tile->silent());
  EXPECT_GT(tile->length(), 0.0f);
}

TEST_F(DataContentTest, StateLineCarriesTheProfile) {
  protocol::LoginData login;
  login.Time = At("2026-12-22T10:00:00Z");
  login.FeverTicket = 2;
  login.Catalog = {Entry("Body_000", "Body", 0), Entry("Face_000", "Face", 0), Entry("Fx_000", "Effect", 0)};
  protocol::SignInPayload payload;
  payload.VirtualCurrency["CO"] = 75;
  SignIn(payload, login);
  // Set after signing in, because signing in without a stored mission record starts the counters
  // at 0.
  dm()->missionScore(120);

  driver::Registry profileOnly;
  // Only the profile rows are registered, so the result does not depend on what other areas add to
  // the state.
  driver::AddProfileRows(profileOnly);
  nlohmann::json state;
  profileOnly.CollectState(state);
  ASSERT_TRUE(state.contains("profile"));
  const auto& p = state["profile"];
  EXPECT_EQ(p["coin"], 75);
  EXPECT_EQ(p["feverTicket"], 2);
  EXPECT_EQ(p["color3"], nlohmann::json::array({0, 1, 2}));
  EXPECT_EQ(p["missionPlay"], 0);
  EXPECT_EQ(p["missionScore"], 120);
  EXPECT_EQ(p["missionFever"], 0);
  EXPECT_EQ(p["body"]["itemId"], "Body_000");
  EXPECT_EQ(p["face"]["index"], 0);
  EXPECT_EQ(p["effect"]["itemId"], "Fx_000");
}

}  // namespace
}  // namespace chroma::testing
