/*
 * Drives the engine frame by frame and checks what components, coroutines, scenes and templates
 * see. Tests build objects, run frames through Tick, Frames or Advance, and compare what was
 * recorded: Probe writes its lifecycle calls to the shared g_log, while Seq keeps the marks of its
 * coroutines in itself. Several checks stand between a request and the next frame on purpose,
 * because destroying an object, loading a scene and posting work take effect only when a frame
 * runs.
 */
#include <gtest/gtest.h>

#include "game/platform/Engine.h"
#include "game/platform/Time.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

// Global, so that it outlives the probes and can still be read after their OnDestroy; SetUp must
// empty it, or entries of the test before would show up.
std::vector<std::string> g_log;

class Probe : public Component {
 public:
  std::string id;
  explicit Probe(std::string i = "p") : id(std::move(i)) {}
  void Awake() override { g_log.push_back(id + ":Awake"); }
  void OnEnable() override { g_log.push_back(id + ":OnEnable"); }
  void Start() override { g_log.push_back(id + ":Start"); }
  void Update() override { g_log.push_back(id + ":Update"); }
  void OnDisable() override { g_log.push_back(id + ":OnDisable"); }
  void OnDestroy() override { g_log.push_back(id + ":OnDestroy"); }
};

class EngineTest : public testing::EngineFixture {
 protected:
  void SetUp() override { g_log.clear(); }
};

TEST_F(EngineTest, LifecycleRunsInOrder) {
  SceneObject* o = SceneObject::Create("A");
  o->AddComponent<Probe>("a");
  Engine::Get().Tick(1.0f / 60);
  // Hiding first puts OnDisable in the log at this point and keeps the second frame from adding
  // another Update.
  o->SetActive(false);
  SceneObject::Destroy(o);
  EXPECT_TRUE(o->alive());  // deferred to the end of the frame
  Engine::Get().Tick(1.0f / 60);
  std::vector<std::string> want{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:OnDisable", "a:OnDestroy"};
  EXPECT_EQ(g_log, want);
}

TEST_F(EngineTest, HiddenObjectWakesOnlyWhenShownAndFollowsParents) {
  auto tree = SceneObject::CreateDetached("Root");
  SceneObject* child = SceneObject::Attach(SceneObject::CreateDetached("Child"), tree.get());
  child->AddComponent<Probe>("c");
  // Hidden while still detached, so attaching the tree wakes nothing and the child's Awake waits
  // for the first SetActive(true).
  tree->SetActive(false);
  SceneObject* root = SceneObject::Attach(std::move(tree), nullptr);
  EXPECT_TRUE(g_log.empty());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  root->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
  root->SetActive(false);
  EXPECT_EQ(g_log.back(), "c:OnDisable");
  EXPECT_TRUE(child->activeSelf());
}

TEST_F(EngineTest, HandlesReadEmptyAfterDestroy) {
  SceneObject* o = SceneObject::Create("A");
  Probe* p = o->AddComponent<Probe>();
  Handle<Probe> hp(p);
  Handle<SceneObject> ho(o);
  SceneObject::Destroy(o);
  EXPECT_TRUE(hp);
  Engine::Get().Tick(0.016f);
  EXPECT_FALSE(hp);
  EXPECT_TRUE(ho == nullptr);
}

TEST_F(EngineTest, ChangesDuringUpdateAreSafe) {
  // An update that creates, reparents and destroys objects while the frame
  // walks the tree.
  struct Spawner : Component {
    int frames = 0;
    void Update() override {
      SceneObject* n = SceneObject::Create("Spawned", gameObject());
      n->AddComponent<Probe>("s");
      // The count reaches three in the third frame; from then on each frame adds a child and
      // destroys one, so two are left after the frame. The walk over the tree must cope with both
      // changes.
      if (gameObject()->childCount() > 2) SceneObject::Destroy(gameObject()->GetChild(0));
      ++frames;
    }
  };
  SceneObject* o = SceneObject::Create("Spawner");
  auto* s = o->AddComponent<Spawner>();
  Engine::Get().Frames(5);
  EXPECT_EQ(s->frames, 5);
  EXPECT_LE(o->childCount(), 3);
}

class Seq : public Component {
 public:
  std::vector<std::string> marks;
  Routine Scaled() {
    marks.push_back("start");
    co_await WaitForSeconds(0.5f);
    marks.push_back("scaled");
  }
  Routine Real() {
    co_await WaitForSecondsRealtime(0.5f);
    marks.push_back("real");
  }
  Routine Frames() {
    co_await NextFrame();
    marks.push_back("f1");
    co_await NextFrame();
    marks.push_back("f2");
  }
};

TEST_F(EngineTest, ScaledWaitsStopAtTimeScaleZeroRealtimeWaitsDoNot) {
  SceneObject* o = SceneObject::Create("S");
  auto* s = o->AddComponent<Seq>();
  s->StartCoroutine(s->Scaled());
  s->StartCoroutine(s->Real());
  EXPECT_EQ(s->marks, std::vector<std::string>{"start"});  // runs up to its first wait at once
  // With the scale at 0 the full second counts for the realtime wait of 0.5 and adds nothing to
  // the scaled one.
  Time::timeScale(0);
  Engine::Get().Advance(1.0f);
  EXPECT_EQ(s->marks, (std::vector<std::string>{"start", "real"}));
  Time::timeScale(1);
  // The scaled wait has 0.4 of its 0.5 seconds here and 0.6 after the next call; both stay clear
  // of the exact limit, where rounding could decide.
  Engine::Get().Advance(0.4f);
  EXPECT_EQ(s->marks.size(), 2u);
  Engine::Get().Advance(0.2f);
  EXPECT_EQ(s->marks.back(), "scaled");
}

TEST_F(EngineTest, NextFrameResumesOncePerFrame) {
  SceneObject* o = SceneObject::Create("S");
  auto* s = o->AddComponent<Seq>();
  s->StartCoroutine(s->Frames());
  EXPECT_TRUE(s->marks.empty());
  Engine::Get().Tick(0.016f);
  EXPECT_EQ(s->marks, std::vector<std::string>{"f1"});
  Engine::Get().Tick(0.016f);
  EXPECT_EQ(s->marks, (std::vector<std::string>{"f1", "f2"}));
}

class FixedCounter : public Component {
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

class FixedWaiter : public Component {
 public:
  int resumes = 0;
  // The loop has no end of its own; each pass stands for one fixed step, which makes resumes
  // comparable with FixedStepsOf.
  Routine Count() {
    for (;;) {
      co_await WaitForFixedUpdate();
      ++resumes;
    }
  }
};

// The fixed steps a run of frames of these lengths makes, counted as the
// engine counts them.
int FixedStepsOf(const std::vector<float>& frames) {
  // Time left over after a frame carries into the next. If the fixed step were 0.02, two frames of
  // 0.035 would give one step with 0.015 left, then 0.05 and two more steps: three in all, not
  // two.
  float accumulator = 0;
  int steps = 0;
  for (float f : frames) {
    accumulator += std::min(f, Time::maximumDeltaTime);
    // A frame makes at most 20 steps; time beyond that stays in the accumulator for the next
    // frame.
    for (int n = 0; accumulator >= Time::fixedDeltaTime() && n < 20; ++n, ++steps)
      accumulator -= Time::fixedDeltaTime();
  }
  return steps;
}

// Components without a fixed step are left out of the fixed passes, and a
// frame's fixed steps stop early once nothing runs in them: neither may cost
// a step to a routine waiting for one or to a component that has one.
TEST_F(EngineTest, EveryFixedStepReachesWhatHasOneAmongObjectsWithout) {
  // The leading frame of length 0 adds no time, so in the second run the counter can start before
  // any new time arrives.
  const std::vector<float> frames{0, 1.0f / 60, 0.1f, 1.0f, 0.05f, 1.0f / 60};
  for (int i = 0; i < 5; ++i) SceneObject::Create("Plain")->AddComponent<Probe>();
  auto* waiter = SceneObject::Create("W")->AddComponent<FixedWaiter>();
  waiter->StartCoroutine(waiter->Count());
  for (float f : frames) Engine::Get().Tick(f);
  const int once = FixedStepsOf(frames);
  EXPECT_GT(once, 20);
  EXPECT_EQ(waiter->resumes, once) << "only a routine waits";

  auto* counter = SceneObject::Create("C")->AddComponent<FixedCounter>();
  // The expected total is counted over both runs joined, not as double the first, because time
  // left over from the first run can make an extra step in the second.
  std::vector<float> twice = frames;
  twice.insert(twice.end(), frames.begin(), frames.end());
  for (float f : frames) Engine::Get().Tick(f);
  EXPECT_EQ(waiter->resumes, FixedStepsOf(twice)) << "beside a component's step";
  // The counter started in the first of these frames, after its fixed steps.
  EXPECT_EQ(counter->steps, FixedStepsOf(twice) - once);
}

TEST_F(EngineTest, HidingTheOwnerOrStoppingEndsRoutines) {
  SceneObject* o = SceneObject::Create("S");
  auto* s = o->AddComponent<Seq>();
  Coroutine c = s->StartCoroutine(s->Scaled());
  o->SetActive(false);
  // Ended at once, without waiting for a frame, and showing the owner again does not bring it
  // back.
  EXPECT_TRUE(c.done());
  o->SetActive(true);
  Engine::Get().Advance(1);
  EXPECT_EQ(s->marks, std::vector<std::string>{"start"});

  s->StartCoroutine(s->Scaled());
  s->StopAllRoutines();
  Engine::Get().Advance(1);
  EXPECT_EQ(s->marks, (std::vector<std::string>{"start", "start"}));
  // Disabling the component alone does not stop its routines.
  s->StartCoroutine(s->Scaled());
  s->enabled(false);
  Engine::Get().Advance(1);
  EXPECT_EQ(s->marks.back(), "scaled");
}

TEST_F(EngineTest, RoutineThatHidesItsOwnerIsTornDownSafely) {
  struct SelfStop : Component {
    int after = 0;
    Routine Run() {
      co_await NextFrame();
      // Hiding the owner ends its routines, but destroying a coroutine that is not suspended is
      // undefined behaviour, so this one must live on to its next co_await.
      gameObject()->SetActive(false);
      ++after;  // the frame is still running: teardown waits for the suspend
      co_await NextFrame();
      ++after;
    }
  };
  SceneObject* o = SceneObject::Create("S");
  auto* s = o->AddComponent<SelfStop>();
  s->StartCoroutine(s->Run());
  Engine::Get().Frames(3);
  EXPECT_EQ(s->after, 1);
}

TEST_F(EngineTest, FrameTimeIsClamped) {
  Engine::Get().Tick(2.0f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), Time::maximumDeltaTime);
  // The real clock takes the whole 2 seconds; only the two deltas are cut.
  EXPECT_NEAR(Time::realtimeSinceStartup(), 2.0f, 1e-6);
}

TEST_F(EngineTest, KeyDownLastsOneFrame) {
  struct KeyProbe : Component {
    int downs = 0;
    void Update() override { downs += Input::GetKeyDown(KeyCode::Escape) ? 1 : 0; }
  };
  auto* k = SceneObject::Create("K")->AddComponent<KeyProbe>();
  Engine::Get().Tick(0.016f);
  Input::PressKey(KeyCode::Escape);
  // Three updates follow the press, and only one of them may see the key as going down.
  Engine::Get().Frames(3);
  EXPECT_EQ(k->downs, 1);
}

TEST_F(EngineTest, ScenesLoadAloneAdditivelyAndKeepObjects) {
  SceneManager::Register("Other", [](Scene&) { SceneObject::Create("OtherRoot")->AddComponent<Probe>("o"); });
  SceneObject* kept = SceneObject::Create("Kept");
  SceneObject::DontDestroyOnLoad(kept);
  Handle<SceneObject> temp(SceneObject::Create("Temp"));
  SceneManager::LoadScene("Other", LoadSceneMode::Additive);
  EXPECT_EQ(Engine::Get().FindByPath("OtherRoot"), nullptr);  // takes effect at the end of the frame
  Engine::Get().Tick(0.016f);
  EXPECT_NE(Engine::Get().FindByPath("OtherRoot"), nullptr);
  EXPECT_TRUE(temp);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Main");

  // Without a mode the load replaces what is there: Temp goes and the active scene changes, while
  // the object marked with DontDestroyOnLoad outlives it. The additive load above left both as
  // they were.
  SceneManager::LoadScene("Other");
  Engine::Get().Tick(0.016f);
  EXPECT_FALSE(temp);
  EXPECT_TRUE(Handle<SceneObject>(kept));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Other");
  EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 1);
}

TEST_F(EngineTest, FindByTypeAndTagSeeOnlyShownObjects) {
  SceneObject* a = SceneObject::Create("A");
  a->tag("MainCanvas");
  a->AddComponent<Probe>("a");
  EXPECT_EQ(Engine::Get().FindWithTag("MainCanvas"), a);
  EXPECT_NE(Engine::Get().FindObjectOfType<Probe>(), nullptr);
  a->SetActive(false);
  EXPECT_EQ(Engine::Get().FindWithTag("MainCanvas"), nullptr);
  EXPECT_EQ(Engine::Get().FindObjectOfType<Probe>(), nullptr);
}

TEST_F(EngineTest, TemplatesBuildFreshCopiesUnderAParent) {
  Resources::RegisterTemplate("Prefabs/Thing", [] {
    auto root = SceneObject::CreateDetached("Thing");
    root->AddComponent<Probe>("t");
    return root;
  });
  auto tmpl = Resources::Load<Template>("Prefabs/Thing");
  ASSERT_TRUE(tmpl);
  SceneObject* parent = SceneObject::Create("Parent");
  SceneObject* a = Engine::Get().Instantiate(*tmpl, parent);
  SceneObject* b = Engine::Get().Instantiate(*tmpl, parent);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->parent(), parent);
  EXPECT_EQ(parent->childCount(), 2);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "t:Awake"), 2);
}

TEST_F(EngineTest, AHiddenCopyTakesOnlyItsRootsCreationStepUntilFirstShown) {
  Resources::RegisterTemplate("Prefabs/Shown", [] {
    auto root = SceneObject::CreateDetached("Shown");  // stored shown
    root->AddComponent<Probe>("root");
    SceneObject::Attach(SceneObject::CreateDetached("Child"), root.get())->AddComponent<Probe>("child");
    return root;
  });
  auto tmpl = Resources::Load<Template>("Prefabs/Shown");
  ASSERT_TRUE(tmpl);
  // Awake runs on the root even though the copy is hidden, while the child stays untouched until
  // the copy is shown.
  SceneObject* copy = Engine::Get().InstantiateHidden(*tmpl, SceneObject::Create("Parent"));
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_EQ(g_log, (std::vector<std::string>{"root:Awake"}));
  Engine::Get().Tick(1.0f / 60);
  EXPECT_EQ(g_log, (std::vector<std::string>{"root:Awake"})) << "nothing of a hidden copy starts or updates";

  g_log.clear();
  copy->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"root:OnEnable", "child:Awake", "child:OnEnable"}))
      << "the root's creation step is not run again";

  // A copy destroyed before it was ever shown still takes its destruction step.
  g_log.clear();
  SceneObject* unseen = Engine::Get().InstantiateHidden(*tmpl, nullptr);
  SceneObject::Destroy(unseen);
  Engine::Get().Tick(1.0f / 60);
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "root:OnDestroy"), g_log.end());
  EXPECT_EQ(std::find(g_log.begin(), g_log.end(), "child:OnDestroy"), g_log.end()) << "the child never woke";
}

TEST_F(EngineTest, AFrameCheckReportsAFailureWhenItBeginsOrChanges) {
  std::string wrong;
  std::vector<std::string> reports;
  Engine& engine = Engine::Get();
  // The check returns its failure text, and an empty string means it passes; capturing wrong by
  // reference lets the test change the outcome between frames.
  engine.AddFrameCheck("probe", [&] { return wrong; });
  engine.onFrameCheckFailed = [&](const std::string& name, const std::string& failure) {
    reports.push_back(name + ": " + failure);
  };
  engine.Frames(2);
  EXPECT_TRUE(reports.empty());
  wrong = "a";
  engine.Frames(3);
  EXPECT_EQ(reports, (std::vector<std::string>{"probe: a"})) << "once while it lasts";
  wrong = "b";
  // The changed text counts as a new failure and is reported although the check did not pass in
  // between.
  EXPECT_EQ(engine.RunFrameChecks(), 1);
  // One passing frame resets the report, so the same text b is reported a second time.
  wrong.clear();
  engine.Frames(1);
  wrong = "b";
  engine.Frames(1);
  EXPECT_EQ(reports, (std::vector<std::string>{"probe: a", "probe: b", "probe: b"})) << "again after it cleared";
  // The result still counts the check as failing, even though this failure has already been
  // reported.
  EXPECT_EQ(engine.RunFrameChecks(), 1);
}

TEST_F(EngineTest, MainThreadQueueRunsAtTheNextFrame) {
  int ran = 0;
  std::thread t([&] { Engine::Get().Post([&] { ++ran; }); });
  // Once joined, the other thread is done and ran can be read without a race; the zero shows that
  // Post only queues the work, which Tick then runs on the thread that calls it.
  t.join();
  EXPECT_EQ(ran, 0);
  Engine::Get().Tick(0.016f);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace chroma
