/*
 * Turns WAV files into 16-bit clips and passes the sources' requests on to the installed audio
 * device. LoadWav reads the whole file, decodes it in memory and falls back to a silent clip with
 * a warning, so callers get a clip either way. A source opens its channel at the first Play or
 * PlayOneShot that has a clip, and remembers which device gave it. The other requests reach the
 * device only while that same device is still installed, because a channel id has no meaning on
 * another one.
 */
#include "game/platform/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game/platform/Log.h"

namespace chroma {

// ---- AudioClip --------------------------------------------------------------

AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<int16_t> samples,
                     std::filesystem::path path)
    : Asset(std::move(name)),
      frequency_(frequency > 0 ? frequency : 44100),
      channels_(channels > 0 ? channels : 1),
      samples_(std::move(samples)),
      path_(std::move(path)) {}

std::shared_ptr<AudioClip> AudioClip::Silent(std::string name) {
  return std::make_shared<AudioClip>(std::move(name), 44100, 1, std::vector<int16_t>{});
}

// Counts frames, not single values: 88200 stereo samples give 44100. The constructor turns a
// channel count of zero or less into 1, so the division is defined.
int AudioClip::samplesPerChannel() const { return static_cast<int>(samples_.size()) / channels_; }

float AudioClip::length() const { return static_cast<float>(samplesPerChannel()) / static_cast<float>(frequency_); }

namespace {

// Reads little-endian byte by byte, so neither the host's byte order nor the alignment of p
// matters. The top byte is widened to unsigned first, since 128 or more shifted by 24 would reach
// the sign bit of an int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Decodes a RIFF/WAVE image; an error text on failure.
std::string DecodeWav(const std::vector<unsigned char>& bytes, int& frequency, int& channels,
                      std::vector<int16_t>& out) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return "not a RIFF/WAVE file";
  uint16_t format = 0, bits = 0;
  bool haveFmt = false;
  const unsigned char* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + pos;
    const size_t size = U32(chunk + 4);
    const size_t body = pos + 8;
    // A chunk may claim more bytes than the file holds. Only those present count, so a truncated
    // data chunk still gives the samples that are there.
    const size_t avail = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (avail < 16) return "short fmt chunk";
      format = U16(chunk + 8);
      channels = U16(chunk + 10);
      frequency = static_cast<int>(U32(chunk + 12));
      bits = U16(chunk + 22);
      // The sub-format starts 24 bytes into the chunk body and takes two bytes, hence the demand
      // for 26.
      if (format == 0xFFFE && avail >= 26) format = U16(chunk + 8 + 24);  // extensible: sub-format
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = bytes.data() + body;
      dataSize = avail;
    }
    // Chunks are padded to an even length: a body of 5 bytes is stepped over as 6.
    pos = body + size + (size & 1);
  }
  if (!haveFmt) return "no fmt chunk";
  if (!data) return "no data chunk";
  if (channels <= 0 || frequency <= 0) return "bad channel count or rate";
  out.clear();
  if (format == 1 && bits == 16) {
    out.resize(dataSize / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(U16(data + 2 * i));
  } else if (format == 1 && bits == 8) {
    out.resize(dataSize);
    // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    for (size_t i = 0; i < dataSize; ++i) out[i] = static_cast<int16_t>((static_cast<int>(data[i]) - 128) << 8);
  } else if (format == 3 && bits == 32) {
    out.resize(dataSize / 4);
    for (size_t i = 0; i < out.size(); ++i) {
      uint32_t w = U32(data + 4 * i);
      float f;
      std::memcpy(&f, &w, sizeof f);
      // NaN would pass through the clamp below and has no defined rounding to an integer.
      // Infinities become silence too, not full scale.
      if (!std::isfinite(f)) f = 0;
      out[i] = static_cast<int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    }
  } else {
    return "unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits) + " bits";
  }
  // Drops an incomplete last frame, so 7 stereo samples become 6 and the interleaving holds to the
  // end.
  out.resize(out.size() - out.size() % static_cast<size_t>(channels));
  return {};
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::LoadWav(std::string name, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Debug::LogWarning("Audio: no clip file " + path.string() + "; \"" + name + "\" is silent");
    return Silent(std::move(name));
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int frequency = 0, channels = 0;
  std::vector<int16_t> samples;
  if (std::string error = DecodeWav(bytes, frequency, channels, samples); !error.empty()) {
    Debug::LogWarning("Audio: cannot read " + path.string() + " (" + error + "); \"" + name + "\" is silent");
    return Silent(std::move(name));
  }
  return std::make_shared<AudioClip>(std::move(name), frequency, channels, std::move(samples), path);
}

// ---- Audio front ------------------------------------------------------------

namespace {

IAudioDevice* g_device = nullptr;

class SilentAudioDevice final : public IAudioDevice {
 public:
  // Ids start at 1 because a source reads channel 0 as not opened yet.
  int OpenChannel(AudioChannelKind) override { return next_++; }
  void CloseChannel(int) override {}
  void Play(int, const std::shared_ptr<AudioClip>&, float, bool, float) override {}
  void PlayOneShot(int, const std::shared_ptr<AudioClip>&, float) override {}
  void Stop(int) override {}
  void Pause(int) override {}
  void Resume(int) override {}
  void SetVolume(int, float) override {}
  bool IsPlaying(int) override { return false; }
  float Position(int) override { return 0; }

 private:
  int next_ = 1;
};

}  // namespace

IAudioDevice& Audio::Device() {
  static SilentAudioDevice silent;
  return g_device ? *g_device : silent;
}

void Audio::SetDevice(IAudioDevice* device) { g_device = device; }

// ---- AudioSource ------------------------------------------------------------

int AudioSource::Channel() {
  IAudioDevice* current = &Audio::Device();
  // A new channel is needed on first use and after a change of device. It is given the stored
  // volume at once, since volume() may have been called while no channel was there to receive it.
  if (channel_ == 0 || device_ != current) {
    device_ = current;
    channel_ = device_->OpenChannel(channelKind);
    device_->SetVolume(channel_, volume_);
  }
  return channel_;
}

void AudioSource::volume(float value) {
  // Clamping does not catch NaN, so it is replaced before it can reach the device.
  if (!std::isfinite(value)) value = 0;
  volume_ = std::clamp(value, 0.0f, 1.0f);
  if (channel_ != 0 && device_ == &Audio::Device()) device_->SetVolume(channel_, volume_);
}

void AudioSource::Play() {
  if (!clip) return;
  // Channel() must run before device_ is used, because it is what sets device_.
  const int ch = Channel();
  device_->Play(ch, clip, volume_, loop);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) return;
  const int ch = Channel();
  // The scale works on top of the source's volume: 0.5 and 0.5 give 0.25. Scales above 1 count as
  // 1.
  device_->PlayOneShot(ch, oneShot, volume_ * std::clamp(volumeScale, 0.0f, 1.0f));
}

void AudioSource::Pause() {
  if (channel_ != 0 && device_ == &Audio::Device()) device_->Pause(channel_);
}

void AudioSource::UnPause() {
  if (channel_ != 0 && device_ == &Audio::Device()) device_->Resume(channel_);
}

void AudioSource::Stop() {
  if (channel_ != 0 && device_ == &Audio::Device()) device_->Stop(channel_);
}

bool AudioSource::isPlaying() {
  return channel_ != 0 && device_ == &Audio::Device() && device_->IsPlaying(channel_);
}

float AudioSource::time() { return channel_ != 0 && device_ == &Audio::Device() ? device_->Position(channel_) : 0.0f; }

// Stopping, not pausing, means that enabling the source again does not resume the clip.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  if (channel_ != 0 && device_ == &Audio::Device()) device_->CloseChannel(channel_);
  channel_ = 0;
  device_ = nullptr;
}

}  // namespace chroma
