#pragma once
// The engine: one per process, driven frame by frame. The desktop front end
// calls Tick with real elapsed time; tests and the headless driver call it
// with hand-chosen steps.
//
// Frame order: clock; main-thread queue; fixed steps (FixedUpdate, fixed-step
// waits); Start of new components; Update; routines; LateUpdate; render hook;
// end-of-frame waits; deferred destroys; deferred scene loads; frame checks;
// key-downs clear.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/platform/Assets.h"
#include "game/platform/Input.h"
#include "game/platform/Routine.h"
#include "game/platform/Scene.h"
#include "game/platform/SceneObject.h"

namespace chroma {

class Engine {
 public:
  static Engine& Get();
  // Destroys every scene and object and starts a fresh engine (tests).
  static void Reset();

  void Tick(float realSeconds);
  // Advances by whole frames of 1/60 s until at least `seconds` have passed.
  void Advance(float seconds, float frame = 1.0f / 60.0f);
  void Frames(int n, float frame = 1.0f / 60.0f);

  // Work handed over by other threads; run on the main thread once per frame.
  void Post(std::function<void()> fn);

  // The platform's focus events: the front end reports the app going to the
  // background (paused) or coming back. Each change is passed at once to
  // every enabled component of a shown object of the loaded scenes, as
  // OnApplicationPause; repeating the current state passes nothing.
  void SetApplicationPause(bool paused);
  bool applicationPaused() const { return applicationPaused_; }

  // Display.
  int screenWidth = 1080;
  int screenHeight = 1920;
  int targetFrameRate = -1;
  int sleepTimeout = -2;  // -1: never sleep; -2: system setting
  std::function<void()> renderHook;

  // Finds the first active component of type T in the loaded scenes.
  template <typename T>
  T* FindObjectOfType() const {
    for (Scene* s : SceneManager::LoadedScenes())
      for (SceneObject* root : s->GetRootGameObjects())
        if (root->activeSelf() && !root->pendingDestroy())
          if (T* t = root->GetComponentInChildren<T>(false); t && t->enabled()) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (Scene* s : SceneManager::LoadedScenes())
      for (SceneObject* root : s->GetRootGameObjects())
        for (T* t : root->GetComponentsInChildren<T>(false)) out.push_back(t);
    return out;
  }
  SceneObject* FindWithTag(std::string_view tag) const;
  // Object by path from a scene root ("Canvas/Lobby/StartButton").
  SceneObject* FindByPath(std::string_view path) const;

  // Copies a template under parent (or into the active scene).
  SceneObject* Instantiate(const Template& tmpl, SceneObject* parent = nullptr);
  // The same with the copy's root hidden, whatever the template stores. The
  // root's own components take their creation step (Awake) at once, so the
  // copy is set up before anything shows it; OnEnable and Start wait for the
  // first showing, and the children wake with it.
  SceneObject* InstantiateHidden(const Template& tmpl, SceneObject* parent = nullptr);

  // Checks of the state a frame leaves behind, run at the end of every frame
  // once one is added (the test harness and the headless driver add theirs)
  // and by RunFrameChecks. A check answers what is wrong, or an empty text.
  // A failure goes to onFrameCheckFailed (default: the error log) when it
  // begins or its text changes, not again every frame while it lasts.
  using FrameCheck = std::function<std::string()>;
  void AddFrameCheck(std::string name, FrameCheck check);
  // Runs every check now; the number that failed.
  int RunFrameChecks();
  std::function<void(const std::string& name, const std::string& failure)> onFrameCheckFailed;

  // Internals used by SceneObject, Component, scenes and routines.
  struct Impl;
  Impl& impl() { return *impl_; }
  ~Engine();

 private:
  Engine();
  std::unique_ptr<Impl> impl_;
  bool applicationPaused_ = false;
  struct Check {
    std::string name;
    FrameCheck run;
    std::string lastFailure;
  };
  std::vector<Check> checks_;
};

}  // namespace chroma
