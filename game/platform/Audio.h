#pragma once
// Audio: clips, the source component and the device the sources play on.
//
// An AudioClip is an asset holding 16-bit PCM samples (loaded from a WAV file)
// and the file it came from, so a front end may decode it itself. A clip whose
// file is missing is silent: it keeps its name and has no samples.
//
// An AudioSource is a component with one channel on the device: Play starts
// the source's clip on that channel (replacing what it played), PlayOneShot
// adds a clip on top without touching it. Volume, Pause, UnPause and Stop act
// on the channel, its own clip and the one-shots still sounding on it.
//
// IAudioDevice is what a front end implements (the desktop one with
// SDL_mixer: the music channel on the music stream, effect channels on mixer
// channels); headless runs and tests use the headless RecordingAudioDevice,
// which records every request. With none installed the sources play on a
// silent device.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/SceneObject.h"

namespace chroma {

class AudioClip : public Asset {
 public:
  // Interleaved 16-bit samples.
  AudioClip(std::string name, int frequency, int channels, std::vector<int16_t> samples,
            std::filesystem::path path = {});
  // A silent clip of the given name (no samples, zero length).
  static std::shared_ptr<AudioClip> Silent(std::string name);
  // Reads a PCM WAV file (8/16-bit integer or 32-bit float, any channel
  // count). A missing or unreadable file gives a silent clip of that name and
  // one log line.
  static std::shared_ptr<AudioClip> LoadWav(std::string name, const std::filesystem::path& path);

  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  int samplesPerChannel() const;
  float length() const;  // seconds
  bool silent() const { return samples_.empty(); }
  const std::vector<int16_t>& samples() const { return samples_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int frequency_;
  int channels_;
  std::vector<int16_t> samples_;
  std::filesystem::path path_;
};

enum class AudioChannelKind { Music, Effect };

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;

  // A channel for one source; ids are never reused.
  virtual int OpenChannel(AudioChannelKind kind) = 0;
  // Stops everything on the channel and forgets it.
  virtual void CloseChannel(int channel) = 0;

  // Starts `clip` on the channel from its start (or from `offset` seconds),
  // replacing the channel's clip; one-shots on the channel go on.
  virtual void Play(int channel, const std::shared_ptr<AudioClip>& clip, float volume, bool loop,
                    float offset = 0.0f) = 0;
  // Plays `clip` once on top of whatever the channel plays; `volume` is the
  // channel volume times the one-shot's own scale.
  virtual void PlayOneShot(int channel, const std::shared_ptr<AudioClip>& clip, float volume) = 0;
  // Stops the channel's clip and its one-shots.
  virtual void Stop(int channel) = 0;
  virtual void Pause(int channel) = 0;
  virtual void Resume(int channel) = 0;
  virtual void SetVolume(int channel, float volume) = 0;

  // Whether the channel's own clip is sounding (false while paused).
  virtual bool IsPlaying(int channel) = 0;
  // Playback position of the channel's own clip, seconds.
  virtual float Position(int channel) = 0;

  // Called once per frame by the front end's loop (finished voices, queues).
  virtual void Pump() {}
};

// The process's audio device. Until one is set, a silent device serves: it
// opens channels and drops every request (nothing plays, nothing is playing).
class Audio {
 public:
  static IAudioDevice& Device();
  static void SetDevice(IAudioDevice* device);  // not owned; nullptr restores the silent one
};

class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  // Music sources play on the device's music channel kind.
  AudioChannelKind channelKind = AudioChannelKind::Effect;

  float volume() const { return volume_; }
  void volume(float value);  // clamped to [0, 1]

  void Play();
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying();
  float time();  // position of the source's clip, seconds

  void OnDisable() override;
  void OnDestroy() override;

 private:
  int Channel();
  int channel_ = 0;
  IAudioDevice* device_ = nullptr;
  float volume_ = 1.0f;
};

}  // namespace chroma
