#pragma once
// The booted game for the daily screens' tests: a new guest on the embedded
// backend, its analytics recorded, and helpers that open the two screens,
// read their state parts, watch a rewarded house ad and count the script
// requests sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "game/data/DataManager.h"
#include "game/data/TimeManager.h"
#include "game/framework/SoundManager.h"
#include "game/platform/AdNetwork.h"
#include "game/platform/Analytics.h"
#include "game/platform/Audio.h"
#include "game/platform/HouseAdNetwork.h"
#include "support/CountedRequests.h"
#include "support/GameHarness.h"

namespace chroma::testing {

class DailyFixture : public ::testing::Test {
 protected:
  static constexpr const char* kScriptPath = "/v1/scripts/run";
  static constexpr const char* kRewardButton = "Canvas/Lobby/DailyRewardButton";
  static constexpr const char* kMissionButton = "Canvas/Lobby/DailyMissionButton";
  static constexpr const char* kClaimButton = "Canvas/DailyRewardPopup/BackGround/ButtonClaim";

  GameHarness game;
  MemoryAnalytics analytics;
  IAnalyticsService* previousAnalytics = nullptr;

  void SetUp() override {
    previousAnalytics = &Analytics::Get();
    Analytics::Set(&analytics);
    game.services().audio().ClearLog();
  }
  void TearDown() override { Analytics::Set(previousAnalytics); }

  static DataManager* Dm() { return DataManager::Instance(); }

  // A few frames: a script's reply comes back a frame after its request.
  void Settle() { game.Frames(4); }

  nlohmann::json MissionCell(int index) { return game.State()["dailyMission"]["cells"].at(static_cast<size_t>(index)); }
  nlohmann::json Calendar() { return game.State()["dailyReward"]; }
  nlohmann::json Day(int index) { return Calendar()["cells"].at(static_cast<size_t>(index)); }

  void OpenMissions() {
    ASSERT_TRUE(game.Click(kMissionButton));
    Settle();
  }
  void OpenCalendar() {
    ASSERT_TRUE(game.Click(kRewardButton));
    Settle();
  }
  std::string MissionClaimPath(int index) {
    return "Canvas/DailyMissionPopup/BackGround/Group/Mission" + std::to_string(index) + "/ButtonClaim";
  }

  // The rewarded ad on screen now, watched to its end (or closed early), the
  // second after it in which the ad front reports, and the time the next ad
  // takes to load.
  void FinishRewardedAd(bool watchToTheEnd) {
    auto* house = dynamic_cast<HouseAdNetwork*>(&AdNetwork::Get());
    ASSERT_NE(house, nullptr);
    game.Frames(2);
    ASSERT_TRUE(house->HasOverlay());
    if (watchToTheEnd) house->FinishCountdown();
    game.Frames(1);
    ASSERT_TRUE(house->PressClose());
    game.Advance(1.2f);
    Settle();
    game.Advance(1.0f);
  }

  // The player's calendar progress as the profile holds it, the last claim
  // `hoursAgo` before the server clock.
  static void SetRewardProgress(std::vector<int32_t> day, std::vector<int32_t> ad, int hoursAgo) {
    auto& p = Dm()->userDailyRewardData;
    p.Day = std::move(day);
    p.AD = std::move(ad);
    p.Time = TimeManager::Instance()->currentTime() - std::chrono::hours(hoursAgo);
  }

  // Effects of the Daily sound played since the test began.
  int DailySounds() {
    const auto& clip = SoundManager::Instance()->dailyClip;
    int n = 0;
    for (const auto& e : game.services().audio().Entries(RecordingAudioDevice::Op::PlayOneShot))
      if (clip && e.clip == clip->name()) ++n;
    return n;
  }
};

}  // namespace chroma::testing
