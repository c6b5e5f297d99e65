// The SDL_mixer device on SDL's dummy audio driver: a channel's own clip and
// the one-shots on top, pause and resume, volume, stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "game/platform/sdl/FrontEnd.h"

namespace chroma::test {
namespace {

// Builds quiet sine clips in memory and plays them through a real device object, checking what it
// reports about each channel. The fixture makes a new device for each test, and the tests then
// open channels, play on them and read back the playing state and position. Positions advance in
// real time, so the checks use sleeps and tolerances instead of exact values. A clip's length is
// seconds times 22050 mono samples, so 0.2 s gives 4410.
std::shared_ptr<AudioClip> Tone(const std::string& name, float seconds) {
  const int rate = 22050;
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<float>(i) * 0.05f));
  return std::make_shared<AudioClip>(name, rate, 1, std::move(samples));
}

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zero keeps a driver already set in the environment. This has to come before the device
    // is created, since SDL reads the variable when audio opens.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    device = sdl::CreateAudioDevice(&error);
    // Skipping in SetUp also keeps the test body from running, so the tests can use the device
    // without a null check.
    if (!device) GTEST_SKIP() << "no audio device: " << error;
  }
  std::unique_ptr<IAudioDevice> device;
};

TEST_F(MixerTest, OwnClipPausesResumesAndStopsWhileOneShotsPlayOnTop) {
  int music = device->OpenChannel(AudioChannelKind::Music);
  int effects = device->OpenChannel(AudioChannelKind::Effect);
  EXPECT_NE(music, effects);
  device->Play(music, Tone("bgm", 2.0f), 0.5f, true);
  EXPECT_TRUE(device->IsPlaying(music));
  device->PlayOneShot(music, Tone("tile", 0.2f), 0.5f);
  EXPECT_TRUE(device->IsPlaying(music));  // a one-shot does not replace the clip
  EXPECT_FALSE(device->IsPlaying(effects));

  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  float pos = device->Position(music);
  EXPECT_GT(pos, 0.05f);
  device->Pause(music);
  EXPECT_FALSE(device->IsPlaying(music));
  float paused = device->Position(music);
  // A clip still running would move about 0.08 s here, far beyond the 0.002 s tolerance below.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_NEAR(device->Position(music), paused, 0.002f);  // the position holds while paused
  device->Resume(music);
  EXPECT_TRUE(device->IsPlaying(music));
  device->SetVolume(music, 2.0f);  // clamped, no failure
  device->Stop(music);
  EXPECT_FALSE(device->IsPlaying(music));
  device->Pump();
  device->CloseChannel(music);
  device->CloseChannel(effects);
}

TEST_F(MixerTest, SilentClipsAndUnknownChannelsAreIgnored) {
  int ch = device->OpenChannel(AudioChannelKind::Effect);
  device->Play(ch, AudioClip::Silent("missing"), 1, false);
  EXPECT_FALSE(device->IsPlaying(ch));
  // 999 is an id this test never got from OpenChannel.
  device->Play(999, Tone("x", 0.1f), 1, false);
  EXPECT_FALSE(device->IsPlaying(999));
  EXPECT_EQ(device->Position(999), 0.0f);
}

TEST_F(MixerTest, PlayFromAnOffsetStartsThere) {
  int ch = device->OpenChannel(AudioChannelKind::Music);
  device->Play(ch, Tone("bgm", 3.0f), 1, false, 1.5f);
  EXPECT_TRUE(device->IsPlaying(ch));
  // The lower bound leaves 0.01 s for rounding; the upper one shows the 3 s clip has not run to
  // its end.
  EXPECT_GE(device->Position(ch), 1.49f);
  EXPECT_LT(device->Position(ch), 2.9f);
}

}  // namespace
}  // namespace chroma::test
