// The audio device over OpenAL, which emscripten plays through Web Audio:
// each channel has a source for its own clip and a few for its one-shots;
// a clip's samples become one OpenAL buffer, kept while the clip lives.
// Browsers start the audio context on the player's first gesture.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <map>
#include <vector>

#include "game/platform/Log.h"
#include "game/platform/web/WebFrontEnd.h"

namespace chroma::web {

namespace {

// Maps channel numbers to OpenAL sources and clips to shared buffers. Play and PlayOneShot both
// fetch the buffer through BufferOf; Pump must be called regularly to reclaim finished one-shots
// and unused buffers. Calls with an unknown channel number do nothing or return false or 0.
class OpenAlDevice final : public IAudioDevice {
 public:
  // On failure the device may already be open; the destructor closes whatever was obtained.
  bool Open(std::string* error) {
    device_ = alcOpenDevice(nullptr);
    if (!device_) {
      if (error) *error = "no audio device";
      return false;
    }
    context_ = alcCreateContext(device_, nullptr);
    if (!context_ || !alcMakeContextCurrent(context_)) {
      if (error) *error = "no audio context";
      return false;
    }
    return true;
  }

  ~OpenAlDevice() override {
    // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
    // source. Both need the context, which is released before the device is closed.
    for (auto& [id, ch] : channels_) Release(ch);
    for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.buffer);
    if (context_) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
  }

  int OpenChannel(AudioChannelKind) override {
    // Numbers start at 1 and are not reused after a channel closes, so a stale number cannot reach
    // a newer channel.
    const int id = ++next_;
    Channel& ch = channels_[id];
    alGenSources(1, &ch.source);
    return id;
  }

  void CloseChannel(int channel) override {
    auto it = channels_.find(channel);
    if (it == channels_.end()) return;
    Release(it->second);
    channels_.erase(it);
  }

  void Play(int channel, const std::shared_ptr<AudioClip>& clip, float volume, bool loop, float offset) override {
    Channel* ch = Find(channel);
    if (!ch) return;
    alSourceStop(ch->source);
    // Detaching the old buffer first lets BufferOf delete it if it is out of date, and leaves the
    // channel without sound if the new clip has no buffer.
    alSourcei(ch->source, AL_BUFFER, 0);
    ch->clip = clip;
    ch->volume = volume;
    ALuint buffer = BufferOf(clip);
    if (!buffer) return;
    alSourcei(ch->source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(ch->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(ch->source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
    // The offset is in seconds and applies to the attached buffer, so it is set after attaching.
    if (offset > 0) alSourcef(ch->source, AL_SEC_OFFSET, offset);
    alSourcePlay(ch->source);
  }

  // Each one-shot gets a source of its own, so it can overlap the channel's clip and other
  // one-shots. Its volume is fixed here; SetVolume changes only the channel's main source.
  void PlayOneShot(int channel, const std::shared_ptr<AudioClip>& clip, float volume) override {
    Channel* ch = Find(channel);
    ALuint buffer = ch ? BufferOf(clip) : 0;
    // An unknown channel also gives buffer 0, so ch is not null past this point.
    if (!buffer) return;
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
    alSourcePlay(source);
    // Holding the clip keeps its buffer from being freed by Pump while the shot plays.
    ch->shots.push_back({source, clip});
  }

  void Stop(int channel) override {
    Channel* ch = Find(channel);
    if (!ch) return;
    alSourceStop(ch->source);
    StopShots(*ch);
  }

  void Pause(int channel) override {
    if (Channel* ch = Find(channel)) {
      alSourcePause(ch->source);
      for (auto& s : ch->shots) alSourcePause(s.source);
    }
  }

  void Resume(int channel) override {
    Channel* ch = Find(channel);
    if (!ch) return;
    ALint state = 0;
    alGetSourcei(ch->source, AL_SOURCE_STATE, &state);
    // Only paused sources are started: playing a source that already runs would rewind it, and a
    // stopped one would start over.
    if (state == AL_PAUSED) alSourcePlay(ch->source);
    for (auto& s : ch->shots) {
      alGetSourcei(s.source, AL_SOURCE_STATE, &state);
      if (state == AL_PAUSED) alSourcePlay(s.source);
    }
  }

  void SetVolume(int channel, float volume) override {
    if (Channel* ch = Find(channel)) {
      ch->volume = volume;
      alSourcef(ch->source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
    }
  }

  // Reports the main source alone: a paused clip counts as not playing, and one-shots are ignored.
  bool IsPlaying(int channel) override {
    Channel* ch = Find(channel);
    if (!ch) return false;
    ALint state = 0;
    alGetSourcei(ch->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  float Position(int channel) override {
    Channel* ch = Find(channel);
    if (!ch) return 0;
    ALfloat seconds = 0;
    alGetSourcef(ch->source, AL_SEC_OFFSET, &seconds);
    return seconds;
  }

  void Pump() override {
    // One-shots that have finished give their sources back; buffers of
    // clips nobody holds are freed.
    for (auto& [id, ch] : channels_) {
      auto done = [](const Shot& s) {
        ALint state = 0;
        alGetSourcei(s.source, AL_SOURCE_STATE, &state);
        // Paused one-shots are not in the stopped state, so they survive until they are resumed
        // and finish.
        if (state != AL_STOPPED) return false;
        alDeleteSources(1, &s.source);
        return true;
      };
      ch.shots.erase(std::remove_if(ch.shots.begin(), ch.shots.end(), done), ch.shots.end());
    }
    if (++pumps_ % 600 != 0) return;
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      // The scan runs on every 600th call. A buffer goes only when its clip is dead and no
      // channel's main source has it attached.
      if (it->second.clip.expired() && !InUse(it->second.buffer)) {
        alDeleteBuffers(1, &it->second.buffer);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  struct Shot {
    ALuint source = 0;
    std::shared_ptr<AudioClip> clip;
  };
  struct Channel {
    ALuint source = 0;
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    std::vector<Shot> shots;
  };
  struct Buffer {
    ALuint buffer = 0;
    // Weak, so that caching a buffer does not keep its clip alive.
    std::weak_ptr<AudioClip> clip;
  };

  Channel* Find(int channel) {
    auto it = channels_.find(channel);
    return it == channels_.end() ? nullptr : &it->second;
  }

  void StopShots(Channel& ch) {
    for (auto& s : ch.shots) {
      alSourceStop(s.source);
      alDeleteSources(1, &s.source);
    }
    ch.shots.clear();
  }

  void Release(Channel& ch) {
    StopShots(ch);
    alSourceStop(ch.source);
    alDeleteSources(1, &ch.source);
  }

  // Looks at main sources only; one-shots need no check because they hold their clips, which then
  // cannot expire.
  bool InUse(ALuint buffer) {
    for (auto& [id, ch] : channels_) {
      ALint b = 0;
      alGetSourcei(ch.source, AL_BUFFER, &b);
      if (static_cast<ALuint>(b) == buffer) return true;
    }
    return false;
  }

  // Returns the clip's buffer, loading it on first use. Null or silent clips, and those with
  // neither one nor two channels, give 0, which callers take as nothing to play.
  ALuint BufferOf(const std::shared_ptr<AudioClip>& clip) {
    if (!clip || clip->silent() || (clip->channels() != 1 && clip->channels() != 2)) return 0;
    auto it = buffers_.find(clip.get());
    // A new clip may sit at a dead clip's address, so the owner is compared as well; on a mismatch
    // the old buffer is replaced.
    if (it != buffers_.end() && it->second.clip.lock() == clip) return it->second.buffer;
    if (it != buffers_.end()) {
      alDeleteBuffers(1, &it->second.buffer);
      buffers_.erase(it);
    }
    Buffer b;
    b.clip = clip;
    alGenBuffers(1, &b.buffer);
    const auto& s = clip->samples();
    // The size is in bytes: one second of mono at 44100 Hz is 44100 samples, or 88200 bytes.
    alBufferData(b.buffer, clip->channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, s.data(),
                 static_cast<ALsizei>(s.size() * sizeof(int16_t)), clip->frequency());
    if (alGetError() != AL_NO_ERROR) {
      Debug::LogWarning("audio: cannot load \"" + clip->name() + "\" into OpenAL; it is silent");
      alDeleteBuffers(1, &b.buffer);
      // Nothing is cached on failure, so the next play tries to load the clip again.
      return 0;
    }
    buffers_[clip.get()] = b;
    return b.buffer;
  }

  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  std::map<int, Channel> channels_;
  std::map<const AudioClip*, Buffer> buffers_;
  int next_ = 0;
  long long pumps_ = 0;
};

}  // namespace

std::unique_ptr<IAudioDevice> CreateAudioDevice(std::string* error) {
  auto device = std::make_unique<OpenAlDevice>();
  // Returning null here destroys the device object, which releases anything Open had acquired.
  if (!device->Open(error)) return nullptr;
  return device;
}

}  // namespace chroma::web
