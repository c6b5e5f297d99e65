#include "game/platform/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game/platform/Log.h"
#include "game/platform/Time.h"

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

int AudioClip::samplesPerChannel() const { return static_cast<int>(samples_.size()) / channels_; }

float AudioClip::length() const { return static_cast<float>(samplesPerChannel()) / static_cast<float>(frequency_); }

namespace {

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
    const size_t avail = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (avail < 16) return "short fmt chunk";
      format = U16(chunk + 8);
      channels = U16(chunk + 10);
      frequency = static_cast<int>(U32(chunk + 12));
      bits = U16(chunk + 22);
      if (format == 0xFFFE && avail >= 26) format = U16(chunk + 8 + 24);  // extensible: sub-format
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = bytes.data() + body;
      dataSize = avail;
    }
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
    for (size_t i = 0; i < dataSize; ++i) out[i] = static_cast<int16_t>((static_cast<int>(data[i]) - 128) << 8);
  } else if (format == 3 && bits == 32) {
    out.resize(dataSize / 4);
    for (size_t i = 0; i < out.size(); ++i) {
      uint32_t w = U32(data + 4 * i);
      float f;
      std::memcpy(&f, &w, sizeof f);
      if (!std::isfinite(f)) f = 0;
      out[i] = static_cast<int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    }
  } else {
    return "unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits) + " bits";
  }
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

// ---- RecordingAudioDevice ---------------------------------------------------

RecordingAudioDevice::RecordingAudioDevice(Clock clock) : clock_(std::move(clock)) {}

double RecordingAudioDevice::Now() const { return clock_ ? clock_() : Time::realtimeSinceStartupAsDouble(); }

RecordingAudioDevice::Channel* RecordingAudioDevice::Find(int channel) {
  for (auto& c : channels_)
    if (c.id == channel && c.open) return &c;
  return nullptr;
}

const RecordingAudioDevice::Channel* RecordingAudioDevice::Find(int channel) const {
  for (const auto& c : channels_)
    if (c.id == channel && c.open) return &c;
  return nullptr;
}

double RecordingAudioDevice::Elapsed(const Voice& v, double now) const {
  return (v.pausedAt >= 0 ? v.pausedAt : now) - v.started;
}

void RecordingAudioDevice::Record(Op op, int channel, const std::shared_ptr<AudioClip>& clip, float volume,
                                  bool loop) {
  log_.push_back({op, channel, clip ? clip->name() : std::string(), volume, loop, Now()});
}

int RecordingAudioDevice::OpenChannel(AudioChannelKind kind) {
  Channel c;
  c.id = nextId_++;
  c.kind = kind;
  channels_.push_back(c);
  Record(Op::Open, c.id, nullptr, c.volume, false);
  return c.id;
}

void RecordingAudioDevice::CloseChannel(int channel) {
  auto it = std::find_if(channels_.begin(), channels_.end(), [&](const Channel& c) { return c.id == channel; });
  if (it == channels_.end()) return;
  Record(Op::Close, channel, nullptr, it->volume, false);
  channels_.erase(it);
}

void RecordingAudioDevice::Play(int channel, const std::shared_ptr<AudioClip>& clip, float volume, bool loop,
                                float offset) {
  Channel* c = Find(channel);
  if (!c || !clip) return;
  const double now = Now();
  c->volume = volume;
  c->main = Voice{clip, now - offset, -1, loop};
  c->hasMain = true;
  Record(Op::Play, channel, clip, volume, loop);
}

void RecordingAudioDevice::PlayOneShot(int channel, const std::shared_ptr<AudioClip>& clip, float volume) {
  Channel* c = Find(channel);
  if (!c || !clip) return;
  c->oneShots.push_back(Voice{clip, Now(), -1, false});
  Record(Op::PlayOneShot, channel, clip, volume, false);
}

void RecordingAudioDevice::Stop(int channel) {
  Channel* c = Find(channel);
  if (!c) return;
  c->hasMain = false;
  c->main = {};
  c->oneShots.clear();
  Record(Op::Stop, channel, nullptr, c->volume, false);
}

void RecordingAudioDevice::Pause(int channel) {
  Channel* c = Find(channel);
  if (!c) return;
  const double now = Now();
  if (c->hasMain && c->main.pausedAt < 0) c->main.pausedAt = now;
  for (auto& v : c->oneShots)
    if (v.pausedAt < 0) v.pausedAt = now;
  Record(Op::Pause, channel, c->hasMain ? c->main.clip : nullptr, c->volume, false);
}

void RecordingAudioDevice::Resume(int channel) {
  Channel* c = Find(channel);
  if (!c) return;
  const double now = Now();
  auto resume = [now](Voice& v) {
    if (v.pausedAt >= 0) {
      v.started += now - v.pausedAt;
      v.pausedAt = -1;
    }
  };
  if (c->hasMain) resume(c->main);
  for (auto& v : c->oneShots) resume(v);
  Record(Op::Resume, channel, c->hasMain ? c->main.clip : nullptr, c->volume, false);
}

void RecordingAudioDevice::SetVolume(int channel, float volume) {
  Channel* c = Find(channel);
  if (!c) return;
  c->volume = volume;
  Record(Op::SetVolume, channel, nullptr, volume, false);
}

bool RecordingAudioDevice::IsPlaying(int channel) {
  Channel* c = Find(channel);
  if (!c || !c->hasMain || c->main.pausedAt >= 0) return false;
  const double length = c->main.clip->length();
  if (length <= 0) return false;
  return c->main.loop || Elapsed(c->main, Now()) < length;
}

float RecordingAudioDevice::Position(int channel) {
  Channel* c = Find(channel);
  if (!c || !c->hasMain) return 0;
  const double length = c->main.clip->length();
  if (length <= 0) return 0;
  const double elapsed = std::max(0.0, Elapsed(c->main, Now()));
  return static_cast<float>(c->main.loop ? std::fmod(elapsed, length) : std::min(elapsed, length));
}

std::vector<RecordingAudioDevice::Entry> RecordingAudioDevice::Entries(Op op) const {
  std::vector<Entry> out;
  for (const auto& e : log_)
    if (e.op == op) out.push_back(e);
  return out;
}

std::string RecordingAudioDevice::CurrentClip(int channel) const {
  const Channel* c = Find(channel);
  return c && c->hasMain ? c->main.clip->name() : std::string();
}

float RecordingAudioDevice::Volume(int channel) const {
  const Channel* c = Find(channel);
  return c ? c->volume : 0.0f;
}

bool RecordingAudioDevice::IsPaused(int channel) const {
  const Channel* c = Find(channel);
  return c && c->hasMain && c->main.pausedAt >= 0;
}

AudioChannelKind RecordingAudioDevice::Kind(int channel) const {
  const Channel* c = Find(channel);
  return c ? c->kind : AudioChannelKind::Effect;
}

int RecordingAudioDevice::ActiveOneShots(int channel) {
  Channel* c = Find(channel);
  if (!c) return 0;
  const double now = Now();
  std::erase_if(c->oneShots, [&](const Voice& v) { return Elapsed(v, now) >= v.clip->length(); });
  return static_cast<int>(c->oneShots.size());
}

// ---- Audio front ------------------------------------------------------------

namespace {
IAudioDevice* g_device = nullptr;
}

RecordingAudioDevice& Audio::Headless() {
  static RecordingAudioDevice device;
  return device;
}

IAudioDevice& Audio::Device() { return g_device ? *g_device : Headless(); }

void Audio::SetDevice(IAudioDevice* device) { g_device = device; }

// ---- AudioSource ------------------------------------------------------------

int AudioSource::Channel() {
  IAudioDevice* current = &Audio::Device();
  if (channel_ == 0 || device_ != current) {
    device_ = current;
    channel_ = device_->OpenChannel(channelKind);
    device_->SetVolume(channel_, volume_);
  }
  return channel_;
}

void AudioSource::volume(float value) {
  if (!std::isfinite(value)) value = 0;
  volume_ = std::clamp(value, 0.0f, 1.0f);
  if (channel_ != 0 && device_ == &Audio::Device()) device_->SetVolume(channel_, volume_);
}

void AudioSource::Play() {
  if (!clip) return;
  const int ch = Channel();
  device_->Play(ch, clip, volume_, loop);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) return;
  const int ch = Channel();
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

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  if (channel_ != 0 && device_ == &Audio::Device()) device_->CloseChannel(channel_);
  channel_ = 0;
  device_ = nullptr;
}

}  // namespace chroma
