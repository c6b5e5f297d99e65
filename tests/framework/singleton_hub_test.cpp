/*
 * Checks the event handler list and the two singleton bases. Subscribers are pairs of object and
 * method that append to a shared log, so the log shows who was called and in what order, also when
 * a handler changes the list or raises another one. The MonoSingleton tests load small scenes and
 * check which instance is found, created or kept across a scene change.
 */
#include <gtest/gtest.h>

#include "game/framework/GameEventManager.h"
#include "game/framework/Singleton.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

struct Listener {
  std::vector<std::string>* log;
  std::string id;
  void OnEventCoinUpdate() { log->push_back(id); }
  void OnOther() { log->push_back(id + "-other"); }
};

class HubTest : public ::testing::Test {
 protected:
  HandlerList<> list;
  std::vector<std::string> log;
};

TEST_F(HubTest, RaiseWithoutListenersDoesNothing) {
  list.Raise();
  GameEventManager::Instance()->OnEventToast("nobody listens");
  EXPECT_TRUE(log.empty());
}

TEST_F(HubTest, DoubleSubscribeCallsTwiceAndOneUnsubscribeRemovesOne) {
  Listener a{&log, "a"};
  list.Subscribe(&a, &Listener::OnEventCoinUpdate);
  list.Subscribe(&a, &Listener::OnEventCoinUpdate);
  list.Raise();
  EXPECT_EQ(log.size(), 2u);
  list.Unsubscribe(&a, &Listener::OnEventCoinUpdate);
  log.clear();
  list.Raise();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST_F(HubTest, UnsubscribeRemovesTheLastOccurrenceOfThatPairOnly) {
  Listener a{&log, "a"}, b{&log, "b"};
  list.Subscribe(&a, &Listener::OnEventCoinUpdate);
  list.Subscribe(&b, &Listener::OnEventCoinUpdate);
  list.Subscribe(&a, &Listener::OnOther);
  list.Subscribe(&a, &Listener::OnEventCoinUpdate);
  list.Unsubscribe(&b, &Listener::OnOther);  // never subscribed: no change
  EXPECT_EQ(list.count(), 4);
  // The list is a, b, a-other, a. Removing the last a leaves a, b, a-other; removing the first
  // would have left b, a-other, a.
  list.Unsubscribe(&a, &Listener::OnEventCoinUpdate);
  list.Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a-other"}));
}

TEST_F(HubTest, ChangesDuringARaiseApplyToLaterRaises) {
  Listener late{&log, "late"};
  struct Subscriber {
    HandlerList<>* list;
    Listener* late;
    std::vector<std::string>* log;
    void OnEventCoinUpdate() {
      log->push_back("sub");
      // Both changes are made while Raise is running: late is not called in this round, and the
      // running handler can remove itself. The second raise then reaches late alone.
      list->Subscribe(late, &Listener::OnEventCoinUpdate);
      list->Unsubscribe(this, &Subscriber::OnEventCoinUpdate);
    }
  } sub{&list, &late, &log};
  list.Subscribe(&sub, &Subscriber::OnEventCoinUpdate);
  list.Raise();
  EXPECT_EQ(log, std::vector<std::string>{"sub"});
  list.Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"sub", "late"}));
}

TEST_F(HubTest, NestedRaiseRunsToCompletionFirst) {
  HandlerList<int> inner;
  struct Outer {
    HandlerList<int>* inner;
    std::vector<std::string>* log;
    void First() {
      log->push_back("outer1");
      // The inner raise returns only after its handler has run, so inner7 is logged before outer2.
      inner->Raise(7);
    }
    void Second() { log->push_back("outer2"); }
    void Inner(int v) { log->push_back("inner" + std::to_string(v)); }
  } o{&inner, &log};
  list.Subscribe(&o, &Outer::First);
  list.Subscribe(&o, &Outer::Second);
  inner.Subscribe(&o, &Outer::Inner);
  list.Raise();
  EXPECT_EQ(log, (std::vector<std::string>{"outer1", "inner7", "outer2"}));
}

TEST(SingletonTest, PlainSingletonIsCreatedOnce) {
  // The type is local to this test, so no other test can have created its instance and IsCreated
  // must start false.
  struct Counter : Singleton<Counter> {
    int n = 0;
  };
  EXPECT_FALSE(Singleton<Counter>::IsCreated());
  Counter::Instance()->n = 3;
  EXPECT_TRUE(Singleton<Counter>::IsCreated());
  EXPECT_EQ(Counter::Instance()->n, 3);
}

// Does not ask to be kept, so it goes with its scene.
class Scoped : public MonoSingleton<Scoped> {
 public:
  int value = 0;
};

class Persistent : public MonoSingleton<Persistent> {
 public:
  bool kept = false;
  // KeepAsPersistentSingleton returns true for the copy that stays across scene changes; kept
  // records that answer for the test.
  void Awake() override { kept = KeepAsPersistentSingleton(); }
};

class MonoSingletonTest : public testing::EngineFixture {
 protected:
  MonoSingletonTest() : EngineFixture({.emptyScene = ""}) {}
  // Both scenes hold a Persistent but only First holds a Scoped, so changing to Second removes the
  // Scoped and brings a rival Persistent.
  void SetUp() override {
    SceneManager::Register("First", [](Scene&) {
      SceneObject::Create("Holder")->AddComponent<Scoped>()->value = 5;
      SceneObject::Create("SceneLoad")->AddComponent<Persistent>();
    });
    SceneManager::Register("Second", [](Scene&) { SceneObject::Create("SceneLoad")->AddComponent<Persistent>(); });
    SceneManager::LoadSceneNow("First");
  }
};

TEST_F(MonoSingletonTest, FoundInTheSceneThenCreatedEmptyAfterUnload) {
  EXPECT_EQ(Scoped::Instance()->value, 5);
  EXPECT_EQ(Scoped::Instance()->gameObject()->name(), "Holder");
  SceneManager::LoadScene("Second");
  // LoadScene is carried out by this tick, unlike LoadSceneNow in SetUp, which needs none.
  Engine::Get().Tick(0.016f);
  Scoped* fresh = Scoped::Instance();
  EXPECT_EQ(fresh->value, 0);
  // Second has no Scoped, so Instance made a new object named after the type, with the default
  // value 0 instead of 5.
  EXPECT_EQ(fresh->gameObject()->name(), "Scoped");
  EXPECT_EQ(Scoped::Instance(), fresh);
}

TEST_F(MonoSingletonTest, SecondCopyOfAPersistentSingletonRemovesItself) {
  Persistent* first = Persistent::Instance();
  EXPECT_TRUE(first->kept);
  SceneManager::LoadScene("Second");
  Engine::Get().Tick(0.016f);
  // One tick serves the scene change, and one more lets the extra copy be gone before the count.
  Engine::Get().Tick(0.016f);
  EXPECT_EQ(Persistent::Instance(), first);
  EXPECT_EQ(Engine::Get().FindObjectsOfType<Persistent>().size(), 1u);
}

}  // namespace
}  // namespace chroma
