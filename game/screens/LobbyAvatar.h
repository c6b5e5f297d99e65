#pragma once
// The player's ball on show in the lobby: the worn body and face in the
// first colour of the set, over the worn trail, idling up and down. It
// follows what the player wears and the colour set as they change (the
// shop, the colour popup, the sign-in), with no event of its own.
#include <vector>

#include "game/platform/SceneObject.h"
#include "game/platform/UI.h"

namespace chroma {

class BodyData;
class FaceData;
class EffectData;
struct ColorSetting;

// A ball on show (the lobby's, the shop's preview): the body's and the
// face's sprites (the free ones without an item) in the colour's ball and
// face colours, the trail's particles in the ball colour, hidden without a
// trail.
void ShowBall(Image* body, Image* face, const std::vector<Image*>& trail, const BodyData* bodyItem,
              const FaceData* faceItem, const EffectData* effectItem, const ColorSetting& colors);

class LobbyAvatar : public Component {
 public:
  Image* imageBody = nullptr;
  Image* imageFace = nullptr;
  // The tile the ball idles over, in the tile colour of the set's second
  // colour: the first step of a run.
  Image* imageTile = nullptr;
  // The trail under the ball, nearest first; hidden without a worn trail.
  std::vector<Image*> imageTrail;
  // The object that bobs: up and down by `bob` canvas units every `period`
  // seconds of real time, so a paused clock does not freeze it.
  SceneObject* bobbing = nullptr;
  float bob = 24;
  float period = 2.4f;

  // Shows what is worn now.
  void Refresh();

  void OnEnable() override { Refresh(); }
  void Update() override;

 private:
  const void* body_ = nullptr;
  const void* face_ = nullptr;
  const void* effect_ = nullptr;
  int color_ = -1;
  float phase_ = 0;
};

}  // namespace chroma
