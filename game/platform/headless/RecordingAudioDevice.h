#pragma once
// The audio device of tests and headless runs: it plays nothing, keeps the
// state a real device would have (what plays on each channel, from when,
// paused or not, at what volume) and records every request with the time it
// was made. Its clock is the engine's real-time clock unless one is given, so
// tests that drive the engine by hand get exact times.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/platform/Audio.h"

namespace chroma {

class RecordingAudioDevice final : public IAudioDevice {
 public:
  enum class Op { Open, Close, Play, PlayOneShot, Stop, Pause, Resume, SetVolume };
  struct Entry {
    Op op;
    int channel;
    std::string clip;  // empty when the request names no clip
    float volume;      // volume given, or the channel's at the time
    bool loop;
    double time;  // clock reading when requested
  };
  using Clock = std::function<double()>;

  explicit RecordingAudioDevice(Clock clock = {});

  int OpenChannel(AudioChannelKind kind) override;
  void CloseChannel(int channel) override;
  void Play(int channel, const std::shared_ptr<AudioClip>& clip, float volume, bool loop,
            float offset = 0.0f) override;
  void PlayOneShot(int channel, const std::shared_ptr<AudioClip>& clip, float volume) override;
  void Stop(int channel) override;
  void Pause(int channel) override;
  void Resume(int channel) override;
  void SetVolume(int channel, float volume) override;
  bool IsPlaying(int channel) override;
  float Position(int channel) override;

  const std::vector<Entry>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Requests of one kind, in order.
  std::vector<Entry> Entries(Op op) const;
  // Name of the clip the channel plays (empty when none or stopped).
  std::string CurrentClip(int channel) const;
  float Volume(int channel) const;
  bool IsPaused(int channel) const;
  AudioChannelKind Kind(int channel) const;
  // One-shots still sounding on the channel at the clock's current reading.
  int ActiveOneShots(int channel);

 private:
  struct Voice {
    std::shared_ptr<AudioClip> clip;
    double started = 0;       // clock reading at position 0
    double pausedAt = -1;     // clock reading when paused, -1 when running
    bool loop = false;
  };
  struct Channel {
    int id = 0;
    AudioChannelKind kind = AudioChannelKind::Effect;
    float volume = 1.0f;
    bool open = true;
    Voice main;
    bool hasMain = false;
    std::vector<Voice> oneShots;
  };
  Channel* Find(int channel);
  const Channel* Find(int channel) const;
  double Now() const;
  double Elapsed(const Voice& v, double now) const;
  void Record(Op op, int channel, const std::shared_ptr<AudioClip>& clip, float volume, bool loop);

  Clock clock_;
  int nextId_ = 1;
  std::vector<Channel> channels_;
  std::vector<Entry> log_;
};

}  // namespace chroma
