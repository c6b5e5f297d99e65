/*
 * Reads both volumes from the preferences, applies them to the sources and schedules the delayed
 * music start; the setters later clamp, apply and store each change. Lobby and run music share one
 * source, so both switches first stop a running fade through one handle, fade_. A fade moves only
 * the source's volume, while _bgmValue keeps the level to return to.
 */
#include "game/framework/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "game/framework/YieldInstructionCache.h"
#include "game/platform/Preferences.h"
#include "game/platform/Time.h"

namespace chroma {

namespace {

float Volume01(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f; }

}  // namespace

void SoundManager::Awake() {
  _bgmValue = Volume01(Prefs::GetFloat(KEY_BGM, 1.0f));
  _effectValue = Volume01(Prefs::GetFloat(KEY_EFFECT, 1.0f));
  if (bgmSound) bgmSound->volume(_bgmValue);
  if (effectSound) effectSound->volume(_effectValue);
  StartCoroutine(StartBGM());
}

Routine SoundManager::StartBGM() {
  co_await YieldInstructionCache::WaitForSeconds(BGM_START_DELAY);
  // Music already started by the lobby or a run is left as it is.
  if (bgmSound && !bgmSound->isPlaying()) bgmSound->Play();
}

void SoundManager::bgmValue(float value) {
  _bgmValue = Volume01(value);
  if (bgmSound) bgmSound->volume(_bgmValue);
  Prefs::SetFloat(KEY_BGM, _bgmValue);
}

void SoundManager::effectValue(float value) {
  _effectValue = Volume01(value);
  if (effectSound) effectSound->volume(_effectValue);
  Prefs::SetFloat(KEY_EFFECT, _effectValue);
}

std::shared_ptr<AudioClip> SoundManager::ClipOf(eSoundType type) const {
  switch (type) {
    case eSoundType::Tile: return tileClip;
    case eSoundType::Coin: return coinClip;
    case eSoundType::Fever: return feverClip;
    case eSoundType::FeverStart: return feverStartClip;
    case eSoundType::Intro: return introClip;
    case eSoundType::UIChange: return uiChangeClip;
    case eSoundType::PopupOn: return popupOnClip;
    case eSoundType::PopupClose: return popupCloseClip;
    case eSoundType::Congratulations: return congratulationsClip;
    case eSoundType::Dead: return deadClip;
    case eSoundType::Daily: return dailyClip;
    case eSoundType::FeverItem: return feverItemClip;
    case eSoundType::None: break;
  }
  return nullptr;
}

void SoundManager::SetSound(eSoundType type) {
  auto clip = ClipOf(type);
  if (clip && effectSound) effectSound->PlayOneShot(clip);
}

void SoundManager::SetLobbyBGM() {
  // A run-music fade still going would otherwise switch to the run music
  // after the lobby music started.
  if (fade_ && !fade_.done()) {
    StopCoroutine(fade_);
    // The stopped fade left the source partly turned down; without this the lobby music would
    // start too quiet.
    if (bgmSound) bgmSound->volume(_bgmValue);
  }
  fade_ = {};
  if (!bgmSound) return;
  bgmSound->clip = lobbyClip;
  bgmSound->Play();
}

void SoundManager::SetGameBGM() {
  // Two fades at once would lower the source twice per frame; the new one goes on from the volume
  // reached.
  if (fade_ && !fade_.done()) StopCoroutine(fade_);
  fade_ = StartCoroutine(FadeToGameBGM());
}

Routine SoundManager::FadeToGameBGM() {
  float t = 1.0f;
  while (t > 0) {
    const float dt = Time::deltaTime();
    t -= dt;
    // The step is not scaled to the setting: from 0.4 the source is silent after 0.4 s and stays
    // so for the other 0.6 s.
    if (bgmSound) bgmSound->volume(std::max(0.0f, bgmSound->volume() - dt));
    co_await NextFrame();
  }
  if (!bgmSound) co_return;
  // Read only now, so a setting changed during the fade counts.
  bgmSound->volume(_bgmValue);
  bgmSound->clip = gameClip;
  bgmSound->Play();
}

}  // namespace chroma
