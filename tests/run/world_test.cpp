// Tweens, authored tween animations, gradients, the camera follow and
// particles, on the engine clock.
#include <gtest/gtest.h>

#include "game/platform/Engine.h"
#include "game/platform/Time.h"
#include "game/platform/Tween.h"
#include "game/platform/World.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

// Checks the engine's time-driven parts by building small scenes by hand and stepping the clock a
// fixed number of frames. A frame is 1/60 s, so each test picks a count that lands inside an
// effect or safely past its end, then compares positions, scales, colours or completion counts.
// Changing a duration therefore means changing the frame counts that go with it. Gradient
// evaluation is the exception and needs no clock.
class WorldTest : public testing::EngineFixture {
 protected:
  void Frames(int n) { Engine::Get().Frames(n); }
};

TEST_F(WorldTest, RelativeFromTweenJumpsAndReturns) {
  SceneObject* o = SceneObject::Create("Avatar");
  o->transform().localPosition = {0, 3, 0};
  // From(true) makes the value an offset for the start: the object jumps to 3 - 0.9 = 2.1 and
  // travels back to the 3 it had.
  TweenHandle t = Tweens::LocalMoveY(o, -0.9f, 0.2f).From(true);
  EXPECT_FLOAT_EQ(o->transform().localPosition.y, 2.1f);  // applied at once
  Frames(6);                                                // 0.1 s
  const float mid = o->transform().localPosition.y;
  EXPECT_GT(mid, 2.1f);
  EXPECT_LT(mid, 3.0f);
  // 13 frames in all, one more than the 12 that 0.2 s takes, so rounding cannot leave the tween
  // unfinished.
  Frames(7);
  EXPECT_FLOAT_EQ(o->transform().localPosition.y, 3.0f);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(WorldTest, TweensRunOnScaledTimeAndCallTheirCompletion) {
  SceneObject* o = SceneObject::Create("Mover");
  int done = 0;
  // Linear easing makes the halfway check exact: 15 of 30 frames gives 2.5.
  Tweens::MoveY(o, 5, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++done; });
  Time::timeScale(0);
  // At time scale 0 these 60 frames add nothing to the tween, though they would cover its length
  // twice.
  Frames(60);
  EXPECT_FLOAT_EQ(o->position().y, 0.0f);
  Time::timeScale(1);
  Frames(15);
  EXPECT_NEAR(o->position().y, 2.5f, 0.01f);
  Frames(20);
  EXPECT_FLOAT_EQ(o->position().y, 5.0f);
  EXPECT_EQ(done, 1);
}

TEST_F(WorldTest, TweensDieWithTheirObject) {
  SceneObject* o = SceneObject::Create("Doomed");
  int done = 0;
  TweenHandle t = Tweens::LocalMove(o, {1, 1, 0}, 1.0f).OnComplete([&] { ++done; });
  EXPECT_TRUE(t.IsActive());
  SceneObject::Destroy(o);
  // Two seconds, twice the tween's length, so a completion that outlived the object would have
  // been counted.
  Frames(120);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(done, 0);
}

TEST_F(WorldTest, AuthoredAnimationPlaysRestartsRewindsAndReports) {
  SceneObject* o = SceneObject::Create("Label");
  o->transform().localPosition = {1, 1, 0};
  auto* anim = o->AddComponent<TweenAnimation>();
  anim->animationType = TweenAnimation::Kind::LocalMove;
  // The end value is added to the starting position, so y runs from 1 to 3.
  anim->endValue = {0, 2, 0};
  anim->duration = 0.25f;
  int completions = 0;
  anim->onComplete.AddListener([&] { ++completions; });
  anim->Play();
  Frames(20);
  EXPECT_FLOAT_EQ(o->transform().localPosition.y, 3.0f);
  EXPECT_EQ(completions, 1);
  anim->Play();  // finished: stays finished
  Frames(5);
  EXPECT_EQ(completions, 1);
  anim->Restart();
  EXPECT_FLOAT_EQ(o->transform().localPosition.y, 1.0f);
  Frames(5);
  // Rewind puts the object back and also stops it: the 30 frames that follow would finish a
  // running animation, yet nothing moves and no completion is reported.
  anim->Rewind();
  EXPECT_FLOAT_EQ(o->transform().localPosition.y, 1.0f);
  Frames(30);
  EXPECT_FLOAT_EQ(o->transform().localPosition.y, 1.0f);
  EXPECT_EQ(completions, 1);
  anim->Restart();
  Frames(20);
  EXPECT_EQ(completions, 2);
}

TEST_F(WorldTest, YoyoAnimationEndsAtRest) {
  SceneObject* o = SceneObject::Create("Pulse");
  auto* anim = o->AddComponent<TweenAnimation>();
  anim->animationType = TweenAnimation::Kind::Scale;
  anim->endValue = {0.5f, 0.5f, 0};
  anim->duration = 0.1f;
  // Two yoyo loops are one trip out and one back: the scale nears 1 + 0.5 = 1.5 at frame 6 and is
  // at rest again by frame 12.
  anim->loops = 2;
  anim->loopType = TweenAnimation::LoopType::Yoyo;
  anim->Restart();
  Frames(6);
  EXPECT_GT(o->transform().localScale.x, 1.2f);
  Frames(10);
  EXPECT_FLOAT_EQ(o->transform().localScale.x, 1.0f);
  EXPECT_TRUE(anim->isComplete());
}

TEST_F(WorldTest, GradientInterpolatesAndClamps) {
  Gradient g{{{0, Color(0, 0, 0, 1)}, {0.5f, Color(1, 0, 0, 1)}, {1, Color(1, 1, 1, 1)}}};
  EXPECT_EQ(g.Evaluate(-1), Color(0, 0, 0, 1));
  // Halfway between the keys at 0 and 0.5, so red is half way up; outside 0 to 1 the nearest end
  // key is used.
  EXPECT_EQ(g.Evaluate(0.25f), Color(0.5f, 0, 0, 1));
  EXPECT_EQ(g.Evaluate(0.75f), Color(1, 0.5f, 0.5f, 1));
  EXPECT_EQ(g.Evaluate(2), Color(1, 1, 1, 1));
  // A gradient without keys yields white.
  EXPECT_EQ(Gradient{}.Evaluate(0.3f), Color::White());
}

TEST_F(WorldTest, CameraFollowsUpwardsOnlyUntilSnapped) {
  SceneObject* target = SceneObject::Create("Target");
  SceneObject* cam = SceneObject::Create("Camera");
  cam->AddComponent<Camera>();
  auto* follow = cam->AddComponent<CameraFollow>();
  follow->target = target;
  follow->offsetY = 2;
  target->position({0, 10, 0});
  Frames(120);
  EXPECT_NEAR(cam->position().y, 12.0f, 0.01f);
  // The camera would have to drop to -1 + 2 = 1, but following never lowers it; only SnapToTarget
  // does.
  target->position({0, -1, 0});
  Frames(60);
  EXPECT_NEAR(cam->position().y, 12.0f, 0.01f);
  follow->SnapToTarget();
  EXPECT_FLOAT_EQ(cam->position().y, 1.0f);
  EXPECT_EQ(Camera::main(), cam->GetComponent<Camera>());
}

TEST_F(WorldTest, ParticleBurstEmitsOnceAndFades) {
  SceneObject* o = SceneObject::Create("Burst");
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->looping = false;
  ps->duration = 0.2f;
  // With no steady rate, all the particles come from the burst, which Play emits at once, before a
  // frame has passed.
  ps->rateOverTime = 0;
  ps->burstCount = 12;
  ps->startLifetime = 0.5f;
  ps->startColor = Color(1, 0, 0, 1);
  ps->Play();
  EXPECT_EQ(ps->particles().size(), 12u);
  EXPECT_EQ(ps->particles().front().startColor, Color(1, 0, 0, 1));
  Frames(20);
  // After 0.33 s the 0.2 s duration is over, though particles living 0.5 s are not yet due to go;
  // by frame 40, at 0.67 s, they are.
  EXPECT_FALSE(ps->isPlaying());
  Frames(20);
  EXPECT_TRUE(ps->particles().empty());
}

}  // namespace
}  // namespace chroma
