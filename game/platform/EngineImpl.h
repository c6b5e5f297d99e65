#pragma once
// Engine internals shared by the engine's own translation units.
#include <map>
#include <mutex>
#include <set>

#include "game/platform/Engine.h"

namespace chroma {

struct PendingLoad {
  enum Kind { Load, Unload } kind = Load;
  std::string name;
  LoadSceneMode mode = LoadSceneMode::Single;
  std::shared_ptr<bool> done;
};

struct Engine::Impl {
  // Scenes.
  std::vector<std::pair<std::string, SceneBuilder>> registry;
  std::vector<std::unique_ptr<Scene>> scenes;
  std::unique_ptr<Scene> keepScene;  // objects kept across loads
  Scene* active = nullptr;
  Scene* building = nullptr;
  std::vector<PendingLoad> pendingLoads;

  // Clock.
  double time = 0, unscaledTime = 0, realtime = 0;
  // Per-frame values are float, the running totals double: past 262144 s a float moves in steps of
  // 1/32 s, coarser than a 1/60 s frame.
  float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1, fixedDeltaTime = 0.02f;
  double fixedAccumulator = 0;
  long long frame = 0;

  // Input.
  std::set<KeyCode> nextKeys, keys;

  // Main-thread queue.
  std::mutex queueMutex;
  // Touch only with queueMutex held; that mutex is not recursive, so a queued function that posts
  // again must run with it released.
  std::vector<std::function<void()>> queue;

  // Routines.
  std::vector<std::shared_ptr<RoutineState>> routines;

  // Deferred work.
  std::vector<Handle<Component>> pendingStart;
  std::vector<Handle<SceneObject>> pendingDestroy;
  std::vector<Handle<Component>> pendingDestroyComponents;

  // Buffers of the per-frame passes over the shown components.
  std::vector<SceneObject*> spareObjects;
  std::vector<Handle<Component>> spareComponents;

  Scene* TargetScene();
  void ActivateTree(SceneObject* root);
  void DeactivateTree(SceneObject* root);
  void StopRoutinesOf(Component* c);
  void StopRoutine(const std::shared_ptr<RoutineState>& s);
  void Resume(const std::shared_ptr<RoutineState>& s);
  // How many routines it resumed.
  int ResumeWaiting(WaitKind phase);
  void Sweep();
  void RunStarts();
  // Calls one per-frame step on every enabled component of a shown object
  // that has it; how many were called.
  enum class Step { Fixed, Update, Late };
  int ForEachActiveComponent(Step step);
  void ProcessDestroys();
  void ProcessLoads();
  Scene* DoLoad(const std::string& name, LoadSceneMode mode);
  void DoUnload(Scene* s);
  void UnloadAll(bool includeKept);
};

void CollectSubtree(SceneObject* root, std::vector<SceneObject*>& out, bool onlyActive);

}  // namespace chroma
