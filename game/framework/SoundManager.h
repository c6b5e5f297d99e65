#pragma once
// The game's sound: lobby and run music on one source, every short effect on
// another, and the player's two volume settings ("bgm" and "effect" in the
// preferences, 1 when absent). Callers name a sound by its eSoundType.
//
// The sources and clips are set by the scene's content; the music source
// starts its clip 4 s after the manager is created.
#include <memory>
#include <string>

#include "game/framework/Singleton.h"
#include "game/platform/Audio.h"
#include "game/platform/Handle.h"

namespace chroma {

enum class eSoundType : int {
  None = 0,
  Tile = 1,
  Coin = 2,
  Fever = 3,
  FeverStart = 4,
  Intro = 5,
  UIChange = 6,
  PopupOn = 7,
  PopupClose = 8,
  Congratulations = 9,
  Dead = 10,
  Daily = 11,
  FeverItem = 12,
};

class SoundManager : public MonoSingleton<SoundManager> {
 public:
  Handle<AudioSource> bgmSound;
  Handle<AudioSource> effectSound;
  std::shared_ptr<AudioClip> lobbyClip;
  std::shared_ptr<AudioClip> gameClip;
  std::shared_ptr<AudioClip> tileClip;
  std::shared_ptr<AudioClip> coinClip;
  std::shared_ptr<AudioClip> feverStartClip;
  std::shared_ptr<AudioClip> feverClip;
  std::shared_ptr<AudioClip> introClip;
  std::shared_ptr<AudioClip> uiChangeClip;
  std::shared_ptr<AudioClip> popupOnClip;
  std::shared_ptr<AudioClip> popupCloseClip;
  std::shared_ptr<AudioClip> congratulationsClip;
  std::shared_ptr<AudioClip> deadClip;
  std::shared_ptr<AudioClip> dailyClip;
  std::shared_ptr<AudioClip> feverItemClip;

  static constexpr const char* KEY_BGM = "bgm";
  static constexpr const char* KEY_EFFECT = "effect";
  // Delay before the music source starts its scene-assigned clip.
  static constexpr float BGM_START_DELAY = 4.0f;

  float bgmValue() const { return _bgmValue; }
  void bgmValue(float value);
  float effectValue() const { return _effectValue; }
  void effectValue(float value);

  void Awake() override;

  // Plays the type's clip once on the effect source, on top of anything
  // playing; None and unknown values play nothing.
  void SetSound(eSoundType type);
  void SetLobbyBGM();
  // Fades the current music out over one second of game time, then starts the
  // run music at the music volume.
  void SetGameBGM();

  // The clip a type plays (empty for None and unknown values).
  std::shared_ptr<AudioClip> ClipOf(eSoundType type) const;

 private:
  Routine StartBGM();
  Routine FadeToGameBGM();
  Coroutine fade_;
  float _bgmValue = 1.0f;
  float _effectValue = 1.0f;
};

}  // namespace chroma
