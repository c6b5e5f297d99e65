/*
 * Exercises ResourceManager's asset cache and YieldInstructionCache on the engine fixture. Assets
 * come from loaders registered by path in Resources; the manager's tray refers to them only
 * weakly, so an asset that nobody else holds goes at UnloadUnusedAssets and is loaded again on
 * request. Prefab copies are reused by component type, and sprites are searched in atlas order.
 * The wait tests check that one cached object can serve several coroutines.
 */
#include <gtest/gtest.h>

#include "game/framework/ResourceManager.h"
#include "game/framework/YieldInstructionCache.h"
#include "support/EngineFixture.h"

namespace chroma {
namespace {

class Marker : public Component {};
class OtherMarker : public Component {};

class ResourcesTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    Resources::ClearRegistry();
    Resources::Register("Text/A", [] { return std::make_shared<TextAsset>("A", "alpha"); });
    Resources::RegisterTemplate("Prefabs/Marked", [] {
      auto o = SceneObject::CreateDetached("Marked");
      o->AddComponent<Marker>();
      return o;
    });
  }
};

TEST_F(ResourcesTest, WeakTrayReloadsAnUnloadedAsset) {
  auto* rm = ResourceManager::Instance();
  auto a = rm->LoadAsset<TextAsset>("Text/A");
  ASSERT_TRUE(a);
  int loads = Resources::loadCount();
  EXPECT_EQ(rm->LoadAsset<TextAsset>("Text/A"), a);
  EXPECT_EQ(Resources::loadCount(), loads);
  // Both steps are needed: the test's own reference goes first, then Resources lets go of what is
  // unused. The tray entry remains but has expired, and the next load renews it.
  a.reset();
  Resources::UnloadUnusedAssets();
  EXPECT_TRUE(rm->tray["Text/A"].expired());
  auto again = rm->LoadAsset<TextAsset>("Text/A");
  ASSERT_TRUE(again);
  EXPECT_EQ(Resources::loadCount(), loads + 1);
  EXPECT_FALSE(rm->tray["Text/A"].expired());
}

TEST_F(ResourcesTest, AssetCachedUnderAnotherTypeIsLoadedAgain) {
  auto* rm = ResourceManager::Instance();
  auto asAsset = rm->LoadAsset<Asset>("Text/A");  // exact type differs from Asset
  ASSERT_TRUE(asAsset);
  auto asText = rm->LoadAsset<TextAsset>("Text/A");
  ASSERT_TRUE(asText);
  EXPECT_EQ(asText->text(), "alpha");
  // The second load replaced the entry, so the tray now refers to the object that the TextAsset
  // request returned.
  EXPECT_EQ(rm->tray["Text/A"].lock(), asText);
  EXPECT_EQ(rm->LoadAsset<TextAsset>("Missing/Path"), nullptr);
}

TEST_F(ResourcesTest, ClearDropsOnlyDeadEntries) {
  auto* rm = ResourceManager::Instance();
  auto held = rm->LoadAsset<TextAsset>("Text/A");
  // The result is not kept, so the template dies at UnloadUnusedAssets and Clear removes its
  // entry, while held keeps Text/A alive.
  rm->LoadAsset<Template>("Prefabs/Marked");
  Resources::UnloadUnusedAssets();
  rm->Clear();
  EXPECT_EQ(rm->tray.size(), 1u);
  EXPECT_TRUE(rm->tray.count("Text/A"));
}

TEST_F(ResourcesTest, InstanceAssetReusesTheLiveCopyOfTheSameType) {
  auto* rm = ResourceManager::Instance();
  SceneObject* parent = SceneObject::Create("Parent");
  Marker* m = rm->InstanceAsset<Marker>("Prefabs/Marked", parent);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->gameObject()->parent(), parent);
  EXPECT_EQ(rm->InstanceAsset<Marker>("Prefabs/Marked", parent), m);
  // Another type: a new copy, the earlier one stays.
  EXPECT_EQ(rm->InstanceAsset<OtherMarker>("Prefabs/Marked", parent), nullptr);
  // The request that returned null still left its copy of the prefab under parent, next to the
  // first one.
  EXPECT_EQ(parent->childCount(), 2);
  SceneObject::Destroy(m->gameObject());
  // The tick lets the destruction take effect, so the next request finds no live copy and builds
  // one.
  Engine::Get().Tick(0.016f);
  Marker* again = rm->InstanceAsset<Marker>("Prefabs/Marked", parent);
  ASSERT_NE(again, nullptr);
  // A Handle to a destroyed object compares equal to null, so this shows that again is live. A
  // comparison with m would prove little, since its address could have been reused.
  EXPECT_NE(Handle<Marker>(again), nullptr);
}

TEST_F(ResourcesTest, SpritesComeFromTheFirstAtlasThatHoldsThem) {
  auto* rm = ResourceManager::Instance();
  EXPECT_EQ(rm->GetSprite("Shape000"), nullptr);  // created on demand: no atlases
  auto tex = std::make_shared<Texture>("t", 1, 1);
  auto first = std::make_shared<SpriteAtlas>("first");
  auto second = std::make_shared<SpriteAtlas>("second");
  auto s1 = std::make_shared<Sprite>("Shape000", tex);
  auto s2 = std::make_shared<Sprite>("Shape000", tex);
  first->Add(s1);
  second->Add(s2);
  second->Add(std::make_shared<Sprite>("Face000", tex));
  rm->spriteAtlas = {first, second};
  // Both atlases hold a Shape000 and only the pointer tells them apart; the order in spriteAtlas
  // decides.
  EXPECT_EQ(rm->GetSprite("Shape000"), s1);
  EXPECT_NE(rm->GetSprite("Face000"), nullptr);
  EXPECT_EQ(rm->GetSprite("Nope"), nullptr);
}

class WaitCacheTest : public testing::EngineFixture {};

TEST_F(WaitCacheTest, OneSharedObjectPerExactLength) {
  // These must be references: copies would have addresses of their own, and the identity checks
  // would mean nothing.
  const auto& a = YieldInstructionCache::WaitForSeconds(0.6f);
  const auto& b = YieldInstructionCache::WaitForSeconds(0.6f);
  const auto& c = YieldInstructionCache::WaitForSeconds(0.8f);
  EXPECT_EQ(&a, &b);
  EXPECT_NE(&a, &c);
  EXPECT_FLOAT_EQ(c.seconds(), 0.8f);
  EXPECT_EQ(&YieldInstructionCache::WaitForEndOfFrame(), &YieldInstructionCache::WaitForEndOfFrame());
}

TEST_F(WaitCacheTest, SharedWaitServesSeveralRoutinesAtOnce) {
  struct Waiter : Component {
    int done = 0;
    Routine Run(float delay) {
      co_await YieldInstructionCache::WaitForSeconds(0.5f);
      co_await WaitForSeconds(delay);
      ++done;
    }
  };
  auto* w = SceneObject::Create("W")->AddComponent<Waiter>();
  // The first routine is due at 0.5 s and the second, started at 0.25 s, at 0.75 s. At 0.55 s only
  // the first has finished, at 0.85 s both, so each routine counts its own time although they
  // await the same object.
  w->StartCoroutine(w->Run(0));
  Engine::Get().Advance(0.25f);
  w->StartCoroutine(w->Run(0));
  Engine::Get().Advance(0.3f);
  EXPECT_EQ(w->done, 1);
  Engine::Get().Advance(0.3f);
  EXPECT_EQ(w->done, 2);
}

}  // namespace
}  // namespace chroma
