// IAudioDevice over SDL_mixer. Each source channel owns one reserved mixer
// channel for its own clip (music sources included, so every clip plays from
// memory the same way); one-shots take free mixer channels from the shared
// pool. Clips are converted once to the device's format and kept.
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "game/platform/Log.h"
#include "game/platform/sdl/SdlInternal.h"

namespace chroma::sdl {
namespace {

// Callers hold integer ids that map to Channel records, and requests made through an unknown id do
// nothing. Play and PlayOneShot both go through Convert, whose cached chunks stay alive until the
// device is destroyed, so records can keep raw chunk pointers. SDL_mixer does the mixing, while
// clip position is worked out here from millisecond ticks. Pump has to be called regularly: it
// drops finished one-shots and carries a loop that began at an offset over to the whole clip.
constexpr int kReserved = 24;  // mixer channels for sources' own clips
constexpr int kTotal = 64;

// The chunk points into data without copying it, so data must keep its buffer for as long as the
// chunk exists.
struct Converted {
  std::shared_ptr<AudioClip> clip;
  std::vector<Uint8> data;
  Mix_Chunk* chunk = nullptr;
  int bytesPerSecond = 0;
};

class MixerDevice final : public IAudioDevice {
 public:
  bool Open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = std::string("SDL audio: ") + SDL_GetError();
      return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
      if (error) *error = std::string("SDL_mixer: ") + Mix_GetError();
      // Undoes the subsystem start here because open_ is still false, which makes the destructor
      // skip its own shutdown.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // The device may have opened with other values than those requested; Convert and SubChunk work
    // from the ones read back here.
    Mix_QuerySpec(&freq_, &format_, &channels_);
    Mix_AllocateChannels(kTotal);
    // Keeps Mix_PlayChannel(-1) off the first 24 channels, leaving 40 of the 64 for one-shots.
    Mix_ReserveChannels(kReserved);
    open_ = true;
    return true;
  }
  ~MixerDevice() override {
    if (!open_) return;
    // Playback stops before the chunks are freed, and the sample buffers go last, with the map.
    Mix_HaltChannel(-1);
    for (auto& [k, c] : converted_) {
      if (c.chunk) Mix_FreeChunk(c.chunk);
      for (auto* sub : c.offsets) Mix_FreeChunk(sub);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  int OpenChannel(AudioChannelKind kind) override {
    Channel ch;
    ch.id = nextId_++;
    ch.kind = kind;
    // Takes the lowest reserved number that no open source holds, so closing a source makes its
    // number available again. With all 24 taken, mix stays -1 and Play returns early.
    for (int m = 0; m < kReserved; ++m)
      if (std::none_of(channels_map_.begin(), channels_map_.end(), [m](auto& p) { return p.second.mix == m; })) {
        ch.mix = m;
        break;
      }
    if (ch.mix < 0) Debug::LogWarning("audio: out of mixer channels; the source plays one-shots only");
    channels_map_[ch.id] = ch;
    return ch.id;
  }
  void CloseChannel(int id) override {
    Stop(id);
    channels_map_.erase(id);
  }

  void Play(int id, const std::shared_ptr<AudioClip>& clip, float volume, bool loop, float offset) override {
    Channel* ch = Find(id);
    if (!ch || ch->mix < 0) return;
    Mix_HaltChannel(ch->mix);
    ch->clip = clip;
    ch->loop = loop;
    ch->volume = std::clamp(volume, 0.0f, 1.0f);
    ch->paused = false;
    Converted* c = Convert(clip);
    if (!c || !c->chunk) {
      // With no clip held, IsPlaying reports false and Position reports 0.
      ch->clip.reset();
      return;
    }
    Mix_Chunk* chunk = c->chunk;
    float length = clip->length();
    if (offset > 0 && length > 0 && offset < length) chunk = SubChunk(*c, offset);
    Mix_Volume(ch->mix, ToMix(ch->volume));
    // A looping clip started at an offset plays the rest once and then loops
    // from the start: queue the whole clip on the channel after the part.
    Mix_PlayChannel(ch->mix, chunk, loop && chunk == c->chunk ? -1 : 0);
    ch->chunk = chunk;
    ch->whole = c->chunk;
    // Backdates the start so that Position counts from the clip's beginning: an offset of 2.5 puts
    // it 2500 ms in the past.
    ch->started = SDL_GetTicks64() - static_cast<Uint64>(offset * 1000.0f);
  }

  void PlayOneShot(int id, const std::shared_ptr<AudioClip>& clip, float volume) override {
    Channel* ch = Find(id);
    if (!ch) return;
    Converted* c = Convert(clip);
    if (!c || !c->chunk) return;
    // Returns -1 when every shared channel is busy, and the one-shot is then dropped.
    int mix = Mix_PlayChannel(-1, c->chunk, 0);
    if (mix < 0) return;
    // Remembers loudness relative to the source so SetVolume can rescale it: 0.4 on a source at
    // 0.8 gives 0.5, and a later source volume of 0.6 plays it at 0.3. A muted source gives no
    // ratio, so 1 is used.
    float scale = ch->volume > 0 ? std::clamp(volume / ch->volume, 0.0f, 1.0f) : 1.0f;
    Mix_Volume(mix, ToMix(volume));
    if (ch->paused) Mix_Pause(mix);
    ch->oneShots.push_back({mix, c->chunk, scale});
  }

  void Stop(int id) override {
    Channel* ch = Find(id);
    if (!ch) return;
    if (ch->mix >= 0) Mix_HaltChannel(ch->mix);
    // A finished one-shot's mixer channel may already carry another sound, so it is touched only
    // while it still holds the recorded chunk. Pause, Resume and SetVolume make the same check.
    for (auto& s : ch->oneShots)
      if (Mix_GetChunk(s.mix) == s.chunk) Mix_HaltChannel(s.mix);
    ch->oneShots.clear();
    ch->clip.reset();
    ch->paused = false;
  }
  void Pause(int id) override {
    Channel* ch = Find(id);
    if (!ch || ch->paused) return;
    ch->paused = true;
    ch->pausedAt = SDL_GetTicks64();
    if (ch->mix >= 0) Mix_Pause(ch->mix);
    for (auto& s : ch->oneShots)
      if (Mix_GetChunk(s.mix) == s.chunk) Mix_Pause(s.mix);
  }
  void Resume(int id) override {
    Channel* ch = Find(id);
    if (!ch || !ch->paused) return;
    ch->paused = false;
    // Moves the start forward by the length of the pause: paused at 5000 and resumed at 8000 adds
    // 3000, so the position carries on where it stopped.
    ch->started += SDL_GetTicks64() - ch->pausedAt;
    if (ch->mix >= 0) Mix_Resume(ch->mix);
    for (auto& s : ch->oneShots)
      if (Mix_GetChunk(s.mix) == s.chunk) Mix_Resume(s.mix);
  }
  void SetVolume(int id, float volume) override {
    Channel* ch = Find(id);
    if (!ch) return;
    ch->volume = std::clamp(volume, 0.0f, 1.0f);
    if (ch->mix >= 0) Mix_Volume(ch->mix, ToMix(ch->volume));
    for (auto& s : ch->oneShots)
      if (Mix_GetChunk(s.mix) == s.chunk) Mix_Volume(s.mix, ToMix(ch->volume * s.scale));
  }
  bool IsPlaying(int id) override {
    Channel* ch = Find(id);
    if (!ch || ch->mix < 0 || !ch->clip || ch->paused) return false;
    Mix_Chunk* now = Mix_GetChunk(ch->mix);
    return Mix_Playing(ch->mix) && (now == ch->chunk || now == ch->whole);
  }
  float Position(int id) override {
    Channel* ch = Find(id);
    if (!ch || !ch->clip) return 0;
    // While paused, the clock is frozen at the moment of the pause.
    Uint64 now = ch->paused ? ch->pausedAt : SDL_GetTicks64();
    float t = static_cast<float>(now - ch->started) / 1000.0f;
    float len = ch->clip->length();
    if (len <= 0) return 0;
    // A 10 second loop started at 7 seconds reads 2 after 5 more seconds, since 12 wraps around.
    return ch->loop ? std::fmod(t, len) : std::min(t, len);
  }
  void Pump() override {
    for (auto& [id, ch] : channels_map_) {
      ch.oneShots.erase(std::remove_if(ch.oneShots.begin(), ch.oneShots.end(),
                                       [](const OneShot& s) { return !Mix_Playing(s.mix) || Mix_GetChunk(s.mix) != s.chunk; }),
                        ch.oneShots.end());
      // A looping clip started at an offset: when the rest ends, loop the whole clip.
      if (ch.mix >= 0 && ch.clip && ch.loop && !ch.paused && ch.chunk != ch.whole && !Mix_Playing(ch.mix)) {
        Mix_PlayChannel(ch.mix, ch.whole, -1);
        // Marks the handover as done, so the next Pump does not restart the loop.
        ch.chunk = ch.whole;
      }
    }
  }

 private:
  struct OneShot {
    int mix;
    Mix_Chunk* chunk;
    float scale;
  };
  struct Channel {
    int id = 0;
    AudioChannelKind kind = AudioChannelKind::Effect;
    int mix = -1;
    std::shared_ptr<AudioClip> clip;
    Mix_Chunk* chunk = nullptr;
    Mix_Chunk* whole = nullptr;
    bool loop = false, paused = false;
    float volume = 1;
    Uint64 started = 0, pausedAt = 0;
    std::vector<OneShot> oneShots;
  };
  // Convert hands out only Entry objects as Converted pointers, which is what makes the downcast
  // in SubChunk valid.
  struct Entry : Converted {
    std::vector<Mix_Chunk*> offsets;
  };

  // Rounds to the nearest mixer step: with a maximum of 128, 0.3 becomes 38.
  static int ToMix(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }
  Channel* Find(int id) {
    auto it = channels_map_.find(id);
    return it == channels_map_.end() ? nullptr : &it->second;
  }

  // Returns null for a clip that cannot be played. Failed conversions are not cached, so the next
  // play tries again and warns again.
  Converted* Convert(const std::shared_ptr<AudioClip>& clip) {
    if (!clip || clip->silent() || clip->frequency() <= 0 || clip->channels() <= 0) return nullptr;
    auto it = converted_.find(clip.get());
    if (it != converted_.end()) return &it->second;
    Entry e;
    // Holding the clip keeps its address from being reused by another clip, which matters because
    // the cache is keyed by that address.
    e.clip = clip;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip->channels()), clip->frequency(), format_,
                          static_cast<Uint8>(channels_), freq_) < 0) {
      Debug::LogWarning("audio: cannot convert clip " + clip->name());
      return nullptr;
    }
    size_t bytes = clip->samples().size() * sizeof(int16_t);
    // SDL converts in place, so the buffer needs room for the largest intermediate size, not just
    // the input.
    e.data.resize(bytes * static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(e.data.data(), clip->samples().data(), bytes);
    cvt.buf = e.data.data();
    cvt.len = static_cast<int>(bytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
      Debug::LogWarning("audio: cannot convert clip " + clip->name());
      return nullptr;
    }
    e.data.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
    e.bytesPerSecond = freq_ * channels_ * static_cast<int>(SDL_AUDIO_BITSIZE(format_) / 8);
    e.chunk = Mix_QuickLoad_RAW(e.data.data(), static_cast<Uint32>(e.data.size()));
    // Moving the vector keeps its heap buffer, so the chunk still points at valid samples, and map
    // nodes do not move when other clips are added.
    auto& slot = converted_[clip.get()] = std::move(e);
    return &slot;
  }

  Mix_Chunk* SubChunk(Converted& c, float offset) {
    auto& e = static_cast<Entry&>(c);
    int frame = channels_ * static_cast<int>(SDL_AUDIO_BITSIZE(format_) / 8);
    size_t start = static_cast<size_t>(offset * static_cast<float>(e.bytesPerSecond));
    // Rounds down to a whole frame so the left and right samples stay in step: with 4-byte frames,
    // byte 17642 becomes 17640.
    start -= start % static_cast<size_t>(std::max(1, frame));
    if (start >= e.data.size()) return e.chunk;
    Mix_Chunk* sub = Mix_QuickLoad_RAW(e.data.data() + start, static_cast<Uint32>(e.data.size() - start));
    if (!sub) return e.chunk;
    // The part shares the entry's sample buffer; only its chunk header is new, and the destructor
    // frees it.
    e.offsets.push_back(sub);
    return sub;
  }

  bool open_ = false;
  int freq_ = 44100, channels_ = 2;
  Uint16 format_ = AUDIO_S16SYS;
  int nextId_ = 1;
  std::map<int, Channel> channels_map_;
  std::map<const AudioClip*, Entry> converted_;
};
}  // namespace

std::unique_ptr<IAudioDevice> CreateAudioDevice(std::string* error) {
  auto d = std::make_unique<MixerDevice>();
  if (!d->Open(error)) return nullptr;
  return d;
}

}  // namespace chroma::sdl
