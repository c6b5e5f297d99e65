/*
 * Simulates playback with clock arithmetic alone. Each channel has one main voice and a list of
 * one-shots, and a voice's position is worked out from its start and pause readings when asked
 * for, so nothing needs a regular update. Requests look up the channel, change its state and then
 * append to the log; those for an unknown channel change nothing and are not logged.
 */
#include "game/platform/headless/RecordingAudioDevice.h"

#include <algorithm>
#include <cmath>

#include "game/platform/Time.h"

namespace chroma {

RecordingAudioDevice::RecordingAudioDevice(Clock clock) : clock_(std::move(clock)) {}

double RecordingAudioDevice::Now() const { return clock_ ? clock_() : Time::realtimeSinceStartupAsDouble(); }

// The pointer goes into the channels_ vector, so it must not be kept across OpenChannel or
// CloseChannel.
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
  // A paused voice is measured up to its pause reading, which freezes its position however far the
  // clock runs on.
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
  // Logged before the erase, because the volume is read from the channel that is about to go.
  Record(Op::Close, channel, nullptr, it->volume, false);
  channels_.erase(it);
}

void RecordingAudioDevice::Play(int channel, const std::shared_ptr<AudioClip>& clip, float volume, bool loop,
                                float offset) {
  Channel* c = Find(channel);
  if (!c || !clip) return;
  const double now = Now();
  c->volume = volume;
  // Moving the start back by the offset makes the voice begin there: at clock 10 with offset 3 it
  // starts at 7, so 3 seconds have elapsed. The previous main voice is replaced, while one-shots
  // carry on.
  c->main = Voice{clip, now - offset, -1, loop};
  c->hasMain = true;
  Record(Op::Play, channel, clip, volume, loop);
}

void RecordingAudioDevice::PlayOneShot(int channel, const std::shared_ptr<AudioClip>& clip, float volume) {
  Channel* c = Find(channel);
  if (!c || !clip) return;
  // The volume of a one-shot is kept only in the log; the channel's own volume does not change.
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
  // A voice that is already paused keeps its first reading, so a second Pause does not move its
  // position.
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
      // The start moves on by the length of the pause. Started at 10, paused at 14 and resumed at
      // 20, it becomes 16, and the position is still 4.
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

// Looks at the main voice only: a channel with nothing but one-shots sounding reports false. A
// loop plays until it is paused, stopped or replaced.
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
  // A loop wraps and a single play stays at its end: with length 4 and 10 seconds elapsed, the
  // position is 2 for a loop and 4 otherwise.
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
  // An unknown channel reads as Effect, so the result alone does not show that the channel exists.
  return c ? c->kind : AudioChannelKind::Effect;
}

int RecordingAudioDevice::ActiveOneShots(int channel) {
  Channel* c = Find(channel);
  if (!c) return 0;
  const double now = Now();
  // Finished one-shots are dropped here, when someone asks, and otherwise stay listed until Stop
  // or CloseChannel. Paused ones do not age and still count.
  std::erase_if(c->oneShots, [&](const Voice& v) { return Elapsed(v, now) >= v.clip->length(); });
  return static_cast<int>(c->oneShots.size());
}

}  // namespace chroma
