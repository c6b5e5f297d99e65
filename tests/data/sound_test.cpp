/*
 * Runs the sound manager against a recording audio device and reads back what was opened, played
 * and mixed, so no real sound is needed. Build() assembles the manager with its two sources and
 * short generated clips; the tests then move engine time forward and compare clips, volumes and
 * positions. Volumes also pass through the preferences, which outlive an engine reset and so link
 * one start to the next. The last test leaves the manager aside and loads clips from WAV files
 * written on the spot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "game/framework/SoundManager.h"
#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/MemoryPreferences.h"
#include "game/platform/headless/RecordingAudioDevice.h"
#include "support/EngineFixture.h"
#include "game/platform/Time.h"

namespace chroma {
namespace {

using Op = RecordingAudioDevice::Op;

// Makes a mono clip of constant samples whose length follows from the sample count: 0.2 s at 8000
// Hz gives 1600 samples. Tests rely on these lengths to know when a sound ends.
std::shared_ptr<AudioClip> Tone(const std::string& name, float seconds) {
  const int rate = 8000;
  return std::make_shared<AudioClip>(name, rate, 1,
                                     std::vector<int16_t>(static_cast<size_t>(seconds * rate), 1000));
}

class SoundTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    Debug::SetSink([this](LogLevel, std::string_view line) { logs_.emplace_back(line); });
  }
  // The sink captures this, so it has to be removed before the fixture is destroyed, or a later
  // log line would write into a dead logs_.
  void TearDown() override { Debug::SetSink(nullptr); }

  // Built the way the scene content builds it: sources and clips in place
  // before the manager's creation step.
  SoundManager* Build() {
    SceneObject* root = SceneObject::Create("SoundManager");
    // Keeping the root inactive holds back the manager's creation step until SetActive(true)
    // below. Activating earlier would let it run with null sources and clips.
    root->SetActive(false);
    auto* m = root->AddComponent<SoundManager>();
    auto* bgm = SceneObject::Create("BGM", root)->AddComponent<AudioSource>();
    bgm->channelKind = AudioChannelKind::Music;
    bgm->loop = true;
    m->bgmSound = bgm;
    m->effectSound = SceneObject::Create("Effect", root)->AddComponent<AudioSource>();
    m->lobbyClip = Tone("lobby", 8.0f);
    m->gameClip = Tone("game", 8.0f);
    m->tileClip = Tone("tile", 0.2f);
    m->coinClip = Tone("coin", 0.3f);
    m->deadClip = Tone("dead", 0.5f);
    bgm->clip = m->lobbyClip;
    root->SetActive(true);
    return m;
  }
  // Finds the device channel behind a source by comparing kinds, since the source doesn't expose
  // its channel here. The first opened match wins, so this works while a test has one source of
  // each kind; 0 means none was opened.
  int Channel(AudioSource* s) {
    for (const auto& e : device_.Entries(Op::Open))
      if (device_.Kind(e.channel) == s->channelKind) return e.channel;
    return 0;
  }

  MemoryPreferences& prefs_ = services.prefs();
  RecordingAudioDevice& device_ = services.audio();
  std::vector<std::string> logs_;
};

TEST_F(SoundTest, FreshInstallPlaysAtFullVolumeAndStartsMusicAfterFourSeconds) {
  SoundManager* m = Build();
  EXPECT_EQ(m->bgmValue(), 1.0f);
  EXPECT_EQ(m->effectValue(), 1.0f);
  EXPECT_EQ(m->bgmSound->volume(), 1.0f);
  EXPECT_EQ(m->effectSound->volume(), 1.0f);
  // The two steps bracket the four-second delay: nothing has played at 3.9 s, and exactly one play
  // is recorded by 4.1 s.
  Engine::Get().Advance(3.9f);
  EXPECT_TRUE(device_.Entries(Op::Play).empty());
  Engine::Get().Advance(0.2f);
  auto plays = device_.Entries(Op::Play);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].clip, "lobby");
  EXPECT_TRUE(plays[0].loop);
  EXPECT_EQ(device_.Kind(plays[0].channel), AudioChannelKind::Music);
  EXPECT_TRUE(m->bgmSound->isPlaying());
}

TEST_F(SoundTest, VolumesApplyAtOnceAndAreRestoredAtNextStart) {
  SoundManager* m = Build();
  m->bgmValue(0.3f);
  m->effectValue(0.6f);
  EXPECT_FLOAT_EQ(m->bgmSound->volume(), 0.3f);
  EXPECT_FLOAT_EQ(m->effectSound->volume(), 0.6f);
  EXPECT_FLOAT_EQ(prefs_.GetFloat("bgm"), 0.3f);
  EXPECT_FLOAT_EQ(prefs_.GetFloat("effect"), 0.6f);

  // The reset ends the first manager's life, so m must not be used from here on. prefs_ belongs to
  // the fixture and keeps the 0.3 and 0.6 that the new manager reads.
  Engine::Reset();  // the next start, same preferences
  SceneManager::LoadSceneNow("Main");
  SoundManager* again = Build();
  EXPECT_FLOAT_EQ(again->bgmValue(), 0.3f);
  EXPECT_FLOAT_EQ(again->bgmSound->volume(), 0.3f);
  EXPECT_FLOAT_EQ(again->effectSound->volume(), 0.6f);
}

TEST_F(SoundTest, EffectsPlayOnTopAndNoneOrUnknownPlayNothing) {
  SoundManager* m = Build();
  m->SetSound(eSoundType::None);
  // A value outside the enum must fall through quietly, just like None.
  m->SetSound(static_cast<eSoundType>(99));
  m->SetSound(eSoundType::Congratulations);  // no clip assigned here
  EXPECT_TRUE(device_.Entries(Op::PlayOneShot).empty());

  m->SetSound(eSoundType::Tile);
  m->SetSound(eSoundType::Coin);
  auto shots = device_.Entries(Op::PlayOneShot);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].clip, "tile");
  EXPECT_EQ(shots[1].clip, "coin");
  // Both shots share one channel and overlap instead of cutting each other off. After 0.25 s the
  // 0.2 s tile clip is over, while the 0.3 s coin clip still sounds.
  EXPECT_EQ(device_.ActiveOneShots(shots[0].channel), 2);
  Engine::Get().Advance(0.25f);
  EXPECT_EQ(device_.ActiveOneShots(shots[0].channel), 1);  // the tile sound has ended
}

TEST_F(SoundTest, RunMusicFadesOutTheLobbyMusicOverOneSecond) {
  prefs_.SetFloat("bgm", 0.5f);
  SoundManager* m = Build();
  m->SetLobbyBGM();
  Engine::Get().Frames(1);
  m->SetGameBGM();
  Engine::Get().Advance(0.5f);
  // Starting from 0.5, the volume is already at zero after half a second. A fade scaled to the
  // starting volume would still stand at 0.25 here.
  EXPECT_NEAR(m->bgmSound->volume(), 0.0f, 1e-4);
  EXPECT_EQ(device_.CurrentClip(Channel(m->bgmSound)), "lobby");
  Engine::Get().Advance(0.45f);
  // The music stays silent until the full second is up, and only then does the clip change: still
  // "lobby" at 0.95 s, "game" at 1.05 s. The stored volume of 0.5 then returns on both source and
  // device.
  EXPECT_EQ(m->bgmSound->volume(), 0.0f);
  EXPECT_EQ(device_.CurrentClip(Channel(m->bgmSound)), "lobby");
  Engine::Get().Advance(0.1f);
  EXPECT_EQ(device_.CurrentClip(Channel(m->bgmSound)), "game");
  EXPECT_FLOAT_EQ(m->bgmSound->volume(), 0.5f);
  EXPECT_FLOAT_EQ(device_.Volume(Channel(m->bgmSound)), 0.5f);
}

TEST_F(SoundTest, FadeFollowsGameTimeAndLobbyResetCancelsIt) {
  SoundManager* m = Build();
  m->SetLobbyBGM();
  Engine::Get().Frames(1);
  m->SetGameBGM();
  Time::timeScale(0.0f);
  // With the time scale at zero, two seconds pass without moving the fade, though they would be
  // enough to finish it twice.
  Engine::Get().Advance(2.0f);
  EXPECT_EQ(device_.CurrentClip(Channel(m->bgmSound)), "lobby");
  Time::timeScale(1.0f);
  Engine::Get().Advance(0.3f);
  m->SetLobbyBGM();  // back to the lobby mid-fade
  // Together with the 0.3 s before, this goes well past the one-second fade. A fade still running
  // would have switched to "game" by now, and a half-cancelled one would have left the volume
  // below 1.
  Engine::Get().Advance(1.5f);
  EXPECT_EQ(device_.CurrentClip(Channel(m->bgmSound)), "lobby");
  EXPECT_FLOAT_EQ(m->bgmSound->volume(), 1.0f);
}

TEST_F(SoundTest, PausedMusicHoldsItsPosition) {
  SoundManager* m = Build();
  m->SetLobbyBGM();
  Engine::Get().Advance(1.0f);
  m->bgmSound->Pause();
  // The position is read after Pause(), so it is the held value. Playback reaches only about 1.5 s
  // of the 8 s clip, so looping can't disturb the comparison.
  const float at = m->bgmSound->time();
  EXPECT_FALSE(m->bgmSound->isPlaying());
  Engine::Get().Advance(2.0f);
  EXPECT_FLOAT_EQ(m->bgmSound->time(), at);
  m->bgmSound->UnPause();
  Engine::Get().Advance(0.5f);
  EXPECT_NEAR(m->bgmSound->time(), at + 0.5f, 0.02f);
  EXPECT_TRUE(m->bgmSound->isPlaying());
}

TEST_F(SoundTest, SourceStopsWhenItsClipEndsUnlessLooping) {
  SceneObject* o = SceneObject::Create("Src");
  auto* src = o->AddComponent<AudioSource>();
  src->clip = Tone("once", 1.0f);
  src->Play();
  Engine::Get().Advance(0.9f);
  EXPECT_TRUE(src->isPlaying());
  Engine::Get().Advance(0.2f);
  EXPECT_FALSE(src->isPlaying());
  src->loop = true;
  src->Play();
  Engine::Get().Advance(2.5f);
  EXPECT_TRUE(src->isPlaying());
  // Two full rounds of the one-second clip plus half of a third leave the position near 0.5, not
  // at 2.5.
  EXPECT_NEAR(src->time(), 0.5f, 0.03f);
}

// Writes a minimal 16-bit mono PCM WAV file. Numbers go out in the host's byte order, which
// matches the format on little-endian machines.
void WriteWav16(const std::filesystem::path& path, int rate, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the samples,
  // so 800 samples give 36 + 1600 = 1636.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame and bits per sample; with one channel of two-byte
  // samples these are rate * 2, 2 and 16.
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

TEST_F(SoundTest, ClipsLoadFromWavAndMissingFilesAreSilent) {
  // The process id keeps test programs running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("chroma_wav_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  WriteWav16(dir / "tile.wav", 8000, std::vector<int16_t>(800, -1234));
  {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadWav opens the file.
    std::ofstream(dir / "junk.wav") << "not a wave";
  }

  auto tile = AudioClip::LoadWav("tile", dir / "tile.wav");
  EXPECT_EQ(tile->name(), "tile");
  EXPECT_EQ(tile->frequency(), 8000);
  EXPECT_FLOAT_EQ(tile->length(), 0.1f);
  EXPECT_EQ(tile->samples().front(), -1234);

  // Cleared so the counts below belong to the failed loads alone: one line for the missing file, a
  // second for the junk one. Both still return a usable, silent clip rather than null.
  logs_.clear();
  auto missing = AudioClip::LoadWav("dead", dir / "dead.wav");
  EXPECT_EQ(missing->name(), "dead");
  EXPECT_TRUE(missing->silent());
  EXPECT_EQ(logs_.size(), 1u);
  auto junk = AudioClip::LoadWav("junk", dir / "junk.wav");
  EXPECT_TRUE(junk->silent());
  EXPECT_EQ(logs_.size(), 2u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace chroma
