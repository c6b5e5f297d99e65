/*
 * Drives the game one frame at a time and owns what a frame works on: scenes, component
 * lifecycles, routines, clocks and key presses. Tick is the heart: it moves the clocks, runs
 * posted work, then fixed steps, starts, updates, waiting routines and late updates, and leaves
 * destroys and scene loads to the end. Requests made during a frame therefore go into pending
 * lists, which each pass moves out before walking them. Passes that call component code hold
 * handles and check them again before each call, because that code may destroy what comes next.
 */
#include "game/platform/Engine.h"

#include <algorithm>

#include "game/platform/EngineImpl.h"
#include "game/platform/Log.h"
#include "game/platform/Time.h"

namespace chroma {

namespace {
// The engine outlives the process's statics: a program that ends with
// scenes still loaded (exit() from anywhere, without Engine::Reset) does not
// run their OnDestroy steps in static destruction, where the objects they
// reach (the backend client, the localisation tables, the event hub) may
// already be gone. A program that wants them run resets the engine first.
std::unique_ptr<Engine>& Slot() {
  static auto* engine = new std::unique_ptr<Engine>();
  return *engine;
}
Engine::Impl& E() { return Engine::Get().impl(); }
}  // namespace

// Lists parents before their children. With onlyActive, a switched-off object cuts off its whole
// branch, but the ancestors of root are not looked at.
void CollectSubtree(SceneObject* root, std::vector<SceneObject*>& out, bool onlyActive) {
  if (onlyActive && !root->activeSelf()) return;
  out.push_back(root);
  for (auto& c : root->childrenOwned()) CollectSubtree(c.get(), out, onlyActive);
}

Engine::Engine() : impl_(std::make_unique<Impl>()) {
  // Kept apart from the scenes list, so a Single load leaves it alone and GetSceneByName doesn't
  // find it; LoadedScenes appends it by hand.
  impl_->keepScene = std::make_unique<Scene>("DontDestroyOnLoad", -1);
  impl_->keepScene->loaded(true);
}

Engine::~Engine() {
  if (impl_) impl_->UnloadAll(true);
}

Engine& Engine::Get() {
  auto& s = Slot();
  if (!s) s.reset(new Engine());
  return *s;
}

void Engine::Reset() {
  auto& s = Slot();
  std::vector<std::pair<std::string, SceneBuilder>> registry;
  if (s) {
    registry = std::move(s->impl_->registry);
    // Unloads while the slot still holds the old engine, so destruction steps that go through
    // Engine::Get reach the engine their objects lived in. After the reset below they would reach
    // the new one.
    s->impl_->UnloadAll(true);
  }
  s.reset(new Engine());
  s->impl_->registry = std::move(registry);
}

// ---- scenes ----

Scene::~Scene() = default;

std::vector<SceneObject*> Scene::GetRootGameObjects() const {
  std::vector<SceneObject*> out;
  for (auto& r : roots_) out.push_back(r.get());
  return out;
}

// Chooses the home for new objects: the scene whose builder is running, else the active scene,
// else a fresh untitled one.
Scene* Engine::Impl::TargetScene() {
  if (building) return building;
  if (active) return active;
  // No scene loaded yet: make an untitled one so objects always have a home.
  scenes.push_back(std::make_unique<Scene>("Untitled", -1));
  scenes.back()->loaded(true);
  active = scenes.back().get();
  return active;
}

void SceneManager::Register(std::string name, SceneBuilder builder) {
  auto& reg = E().registry;
  for (auto& [n, b] : reg)
    if (n == name) {
      // Replacing the builder in place keeps the scene's build index. Registering A, B and then A
      // again leaves A at 0 and B at 1.
      b = std::move(builder);
      return;
    }
  reg.emplace_back(std::move(name), std::move(builder));
}

void SceneManager::ClearRegistry() { E().registry.clear(); }
int SceneManager::SceneCountInBuildSettings() { return static_cast<int>(E().registry.size()); }
std::string SceneManager::NameOfBuildIndex(int index) {
  auto& reg = E().registry;
  if (index < 0 || index >= static_cast<int>(reg.size())) return {};
  return reg[static_cast<size_t>(index)].first;
}

void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  // Only queued: the load happens in ProcessLoads at the end of a Tick, so the calling object
  // isn't torn down under its own call.
  E().pendingLoads.push_back({PendingLoad::Load, name, mode, nullptr});
}
void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) { LoadScene(NameOfBuildIndex(buildIndex), mode); }

AsyncOperation SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  AsyncOperation op;
  E().pendingLoads.push_back({PendingLoad::Load, name, mode, op.flag()});
  return op;
}

AsyncOperation SceneManager::UnloadSceneAsync(const std::string& name) {
  AsyncOperation op;
  E().pendingLoads.push_back({PendingLoad::Unload, name, LoadSceneMode::Additive, op.flag()});
  return op;
}

// Loads at once. With Single, the objects of the scenes loaded so far are destroyed before this
// returns, so code running inside one of them should use LoadScene instead.
Scene* SceneManager::LoadSceneNow(const std::string& name, LoadSceneMode mode) { return E().DoLoad(name, mode); }

Scene* SceneManager::GetActiveScene() { return E().active; }
void SceneManager::SetActiveScene(Scene* s) {
  if (s && s->isLoaded()) E().active = s;
}
Scene* SceneManager::GetSceneByName(const std::string& name) {
  for (auto& s : E().scenes)
    if (s->name() == name) return s.get();
  return nullptr;
}
std::vector<Scene*> SceneManager::LoadedScenes() {
  std::vector<Scene*> out;
  // A scene whose builder is still running is left out, since DoLoad marks it loaded only
  // afterwards.
  for (auto& s : E().scenes)
    if (s->isLoaded()) out.push_back(s.get());
  out.push_back(E().keepScene.get());
  return out;
}

Scene* Engine::Impl::DoLoad(const std::string& name, LoadSceneMode mode) {
  const SceneBuilder* builder = nullptr;
  int index = -1;
  for (size_t i = 0; i < registry.size(); ++i)
    if (registry[i].first == name) {
      builder = &registry[i].second;
      index = static_cast<int>(i);
      break;
    }
  if (!builder) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it is not in the build");
    return nullptr;
  }
  // Comes after the name check, so an unknown name leaves the current scenes as they were.
  if (mode == LoadSceneMode::Single) UnloadAll(false);
  scenes.push_back(std::make_unique<Scene>(name, index));
  Scene* scene = scenes.back().get();
  SceneBuilder build = *builder;  // the builder may register scenes
  // Saved and restored because a builder may itself load a scene; objects made after the inner
  // load then go to the outer scene again.
  Scene* prevBuilding = building;
  building = scene;
  build(*scene);
  building = prevBuilding;
  // Marked loaded, and made active where due, before the objects wake, so an Awake that asks for
  // the loaded scenes finds this one among them.
  scene->loaded(true);
  if (mode == LoadSceneMode::Single || !active) active = scene;
  for (SceneObject* root : scene->GetRootGameObjects())
    if (root->alive() && root->activeInHierarchy()) ActivateTree(root);
  return scene;
}

// Destroys the roots while the scene is still listed, then erases it, which frees it: s is invalid
// afterwards. If it was the active scene, the earliest remaining loaded scene takes over.
void Engine::Impl::DoUnload(Scene* s) {
  if (!s) return;
  for (SceneObject* root : s->GetRootGameObjects()) root->DestroyNow();
  s->loaded(false);
  auto it = std::find_if(scenes.begin(), scenes.end(), [&](auto& p) { return p.get() == s; });
  if (active == s) active = nullptr;
  if (it != scenes.end()) scenes.erase(it);
  if (!active)
    for (auto& sc : scenes)
      if (sc->isLoaded()) {
        active = sc.get();
        break;
      }
}

void Engine::Impl::UnloadAll(bool includeKept) {
  while (!scenes.empty()) DoUnload(scenes.back().get());
  active = nullptr;
  if (includeKept && keepScene)
    for (SceneObject* root : keepScene->GetRootGameObjects()) root->DestroyNow();
}

void Engine::Impl::ProcessLoads() {
  // Loads asked for by a builder or an Awake during this pass land in the emptied list and wait
  // for the next frame.
  auto loads = std::move(pendingLoads);
  pendingLoads.clear();
  for (auto& l : loads) {
    if (l.kind == PendingLoad::Load) {
      DoLoad(l.name, l.mode);
    } else {
      for (auto& s : scenes)
        if (s->name() == l.name) {
          // DoUnload erases from the list being walked, so the loop must stop right after it. Of
          // two scenes with the same name, only the earlier one goes.
          DoUnload(s.get());
          break;
        }
    }
    // Says that the request was handled, not that it succeeded: it is also set when the scene is
    // unknown or wasn't loaded.
    if (l.done) *l.done = true;
  }
}

// ---- lifecycle ----

void Engine::Impl::ActivateTree(SceneObject* root) {
  // The whole tree is listed first, then each component gets Awake and OnEnable back to back
  // before the next one's turn. Objects hidden or destroyed by an earlier call are skipped.
  std::vector<SceneObject*> objs;
  CollectSubtree(root, objs, true);
  std::vector<Handle<SceneObject>> handles(objs.begin(), objs.end());
  for (auto& h : handles) {
    SceneObject* o = h.get();
    if (!o || !o->activeInHierarchy()) continue;
    std::vector<Handle<Component>> comps;
    for (Component* c : o->components()) comps.emplace_back(c);
    for (auto& hc : comps) {
      Component* c = hc.get();
      if (!c || c->destroyed_ || !o->activeInHierarchy()) continue;
      if (!c->awoken_) {
        // Set before the call, so that hiding and showing the object from inside Awake doesn't
        // wake the component twice.
        c->awoken_ = true;
        c->Awake();
      }
      // Awake may have destroyed the component or hidden its object, so both are checked again
      // before OnEnable.
      if (!hc || c->destroyed_ || !o->activeInHierarchy()) continue;
      if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->OnEnable();
      }
      // Disabled components are queued too and wait in RunStarts. Showing an object twice before
      // its start queues it twice; the started_ check there drops the second entry.
      if (hc && !c->started_) pendingStart.push_back(hc);
    }
  }
}

void Engine::Impl::DeactivateTree(SceneObject* root) {
  std::vector<SceneObject*> objs;
  // Takes switched-off branches as well. The root's own flag has to be off before this is called,
  // because OnDisable below runs only for objects no longer active in the hierarchy, and an
  // active-only walk would then return nothing.
  CollectSubtree(root, objs, false);
  std::vector<Handle<SceneObject>> handles(objs.begin(), objs.end());
  for (auto& h : handles) {
    SceneObject* o = h.get();
    if (!o) continue;
    std::vector<Handle<Component>> comps;
    for (Component* c : o->components()) comps.emplace_back(c);
    for (auto& hc : comps) {
      Component* c = hc.get();
      if (!c) continue;
      // Hiding an object ends the routines of its components.
      StopRoutinesOf(c);
      if (c->enabledCalled_ && !(o->activeInHierarchy())) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
    }
  }
}

void Engine::Impl::RunStarts() {
  // Components woken by a Start called here are queued in the emptied list and start in the next
  // frame.
  auto list = std::move(pendingStart);
  pendingStart.clear();
  for (auto& h : list) {
    Component* c = h.get();
    if (!c || c->started_ || c->destroyed_) continue;
    if (c->gameObject()->pendingDestroy()) continue;
    if (!c->isActiveAndEnabled()) {
      pendingStart.push_back(h);  // starts when first shown and enabled
      continue;
    }
    c->started_ = true;
    c->Start();
  }
}

int Engine::Impl::ForEachActiveComponent(Step step) {
  // The list is taken whole before the first call, as a call may add, hide
  // or destroy objects. Its buffers are kept for the next pass (a pass made
  // from inside a call finds them taken and makes its own).
  std::vector<SceneObject*> objs = std::move(spareObjects);
  std::vector<Handle<Component>> comps = std::move(spareComponents);
  objs.clear();
  comps.clear();
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* root : s->GetRootGameObjects()) CollectSubtree(root, objs, true);
  for (SceneObject* o : objs)
    for (auto& owned : o->componentsOwned()) {
      Component* c = owned.get();
      // Nothing is stepped before its Start. As Tick runs the fixed steps ahead of RunStarts, a
      // component started in this frame gets Update now but FixedUpdate from the next frame at the
      // earliest.
      if (c->destroyed_ || !c->enabled() || !c->started()) continue;
      const bool lacksStep = step == Step::Fixed    ? c->noFixedUpdate_
                             : step == Step::Update ? c->noUpdate_
                                                    : c->noLateUpdate_;
      if (!lacksStep) comps.emplace_back(c);
    }
  objs.clear();
  spareObjects = std::move(objs);
  int called = 0;
  for (auto& h : comps) {
    Component* c = h.get();
    // An earlier call in this pass may have destroyed, disabled or hidden the component since the
    // list was made.
    if (!c || !c->isActiveAndEnabled()) continue;
    ++called;
    switch (step) {
      case Step::Fixed: c->FixedUpdate(); break;
      case Step::Update: c->Update(); break;
      case Step::Late: c->LateUpdate(); break;
    }
  }
  comps.clear();
  spareComponents = std::move(comps);
  return called;
}

void Engine::Impl::ProcessDestroys() {
  // Destroys requested by destruction steps run in the same pass.
  for (int guard = 0; guard < 16 && (!pendingDestroy.empty() || !pendingDestroyComponents.empty()); ++guard) {
    // Components go before objects, and the object list is taken only afterwards, so an object
    // that a component's OnDestroy asks to destroy goes in the same round. After 16 rounds the
    // rest waits for the next call, which bounds steps that keep requesting more.
    auto comps = std::move(pendingDestroyComponents);
    pendingDestroyComponents.clear();
    for (auto& h : comps) {
      Component* c = h.get();
      if (!c || c->destroyed_) continue;
      StopRoutinesOf(c);
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      c->destroyed_ = true;
      // A component that never woke gets no OnDestroy.
      if (c->awoken_) c->OnDestroy();
      SceneObject* o = c->gameObject();
      auto& list = o->componentsOwned();
      // Erasing the owning pointer frees the component, so c must not be used after this.
      list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }), list.end());
    }
    auto objs = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (auto& h : objs)
      if (SceneObject* o = h.get()) o->DestroyNow();
  }
}

// ---- routines ----

namespace detail {
bool SuspendOn(Routine::handle_type h, WaitKind kind, double seconds, std::function<bool()> until,
               std::shared_ptr<bool> waitDone) {
  // Returns whether the routine should really suspend. False means carry on at once: no engine
  // state is attached, or the thing waited for is already done.
  RoutineState* s = h.promise().state;
  if (!s) return false;
  auto& impl = E();
  s->wait = kind;
  s->frame = impl.frame;
  switch (kind) {
    // Measured on the scaled clock: at time 10 a wait of 2 ends at 12, which takes 4 real seconds
    // at a time scale of 0.5. SecondsRealtime below ignores the scale.
    case WaitKind::Seconds: s->deadline = impl.time + seconds; break;
    case WaitKind::SecondsRealtime: s->deadline = impl.realtime + seconds; break;
    case WaitKind::Until: s->until = std::move(until); break;
    case WaitKind::Done:
      if (!waitDone || *waitDone) return false;
      s->waitDone = std::move(waitDone);
      break;
    default: break;
  }
  return true;
}
}  // namespace detail

void Engine::Impl::Resume(const std::shared_ptr<RoutineState>& s) {
  if (s->stopped || !s->handle || s->handle.done()) return;
  s->wait = WaitKind::Ready;
  // While this is set, StopRoutine only marks the routine. Destroying a coroutine frame that is
  // executing would pull it from under itself, so a routine that stops itself is destroyed below,
  // once resume has returned.
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->handle.done()) {
    // A routine's exception ends that routine alone: it is logged here and does not reach the
    // frame loop.
    if (auto ex = s->handle.promise().exception) {
      try {
        std::rethrow_exception(ex);
      } catch (const std::exception& e) {
        Debug::LogError(std::string("Routine failed: ") + e.what());
      } catch (...) {
        Debug::LogError("Routine failed");
      }
    }
    s->stopped = true;
  }
  if (s->stopped) {
    *s->done = true;
    if (s->handle) {
      s->handle.destroy();
      s->handle = {};
    }
  }
}

void Engine::Impl::StopRoutine(const std::shared_ptr<RoutineState>& s) {
  if (s->stopped) return;
  s->stopped = true;
  *s->done = true;
  if (!s->running && s->handle) {
    s->handle.destroy();
    s->handle = {};
  }
}

void Engine::Impl::StopRoutinesOf(Component* c) {
  for (auto& s : routines)
    if (s->owner == c && !s->stopped) StopRoutine(s);
}

int Engine::Impl::ResumeWaiting(WaitKind phase) {
  int resumed = 0;
  // Being a copy, it also keeps each state alive and the walk valid when a resumed routine starts
  // or stops others.
  auto list = routines;  // routines started during this pass wait for the next
  for (auto& s : list) {
    if (s->stopped || s->running || !s->handle) continue;
    if (!*s->ownerAlive) {
      StopRoutine(s);
      continue;
    }
    bool ready = false;
    // True when the routine suspended in this very frame. It keeps NextFrame and the timed waits
    // from resuming in the frame they began; a wait of 0 seconds still lasts until the next frame.
    bool fresh = s->frame == frame;
    switch (s->wait) {
      case WaitKind::EndOfFrame: ready = phase == WaitKind::EndOfFrame; break;
      case WaitKind::FixedUpdate: ready = phase == WaitKind::FixedUpdate; break;
      case WaitKind::NextFrame: ready = phase == WaitKind::NextFrame && !fresh; break;
      case WaitKind::Seconds: ready = phase == WaitKind::NextFrame && !fresh && time >= s->deadline; break;
      case WaitKind::SecondsRealtime:
        ready = phase == WaitKind::NextFrame && !fresh && realtime >= s->deadline;
        break;
      case WaitKind::Until: ready = phase == WaitKind::NextFrame && !fresh && s->until && s->until(); break;
      // No fresh check here: if the awaited work finished before this pass gets to the routine, it
      // goes on in the same frame.
      case WaitKind::Done: ready = phase == WaitKind::NextFrame && (!s->waitDone || *s->waitDone); break;
      case WaitKind::Ready: break;
    }
    if (ready) {
      Resume(s);
      ++resumed;
    }
  }
  return resumed;
}

void Engine::Impl::Sweep() {
  // Stopped routines are erased here and not in StopRoutine, because StopRoutinesOf calls that
  // while walking this list.
  routines.erase(std::remove_if(routines.begin(), routines.end(),
                                [](auto& s) { return s->stopped && !s->running; }),
                 routines.end());
}

// ---- frame ----

void Engine::Post(std::function<void()> fn) {
  // The lock lets other threads hand work to the frame loop.
  std::lock_guard lock(impl_->queueMutex);
  impl_->queue.push_back(std::move(fn));
}

void Engine::SetApplicationPause(bool paused) {
  if (paused == applicationPaused_) return;
  applicationPaused_ = paused;
  // Taken first: a handler may open a screen, which adds objects. Destroys
  // are deferred to the end of a frame, so every pointer stays valid here.
  std::vector<Component*> listeners;
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* root : s->GetRootGameObjects())
      if (root->activeSelf() && !root->pendingDestroy())
        for (Component* c : root->GetComponentsInChildren<Component>(false)) listeners.push_back(c);
  for (Component* c : listeners)
    if (c->enabled() && c->gameObject() && c->gameObject()->activeInHierarchy()) c->OnApplicationPause(paused);
}

void Engine::Tick(float realSeconds) {
  Impl& d = *impl_;
  if (realSeconds < 0) realSeconds = 0;
  d.frame++;
  // Caps the game's step after a hitch, while realtime below gets the full length. With a cap of
  // 0.25, a 2 second stall moves the game by 0.25 and realtime by 2.
  d.unscaledDeltaTime = std::min(realSeconds, Time::maximumDeltaTime);
  d.deltaTime = d.unscaledDeltaTime * d.timeScale;
  d.time += d.deltaTime;
  d.unscaledTime += d.unscaledDeltaTime;
  d.realtime += realSeconds;
  // Presses are collected between and during ticks and become visible for exactly one Tick, the
  // next one.
  d.keys = std::move(d.nextKeys);
  d.nextKeys.clear();

  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(d.queueMutex);
    // Swapped out under the lock but run without it, so posted work may call Post itself; that
    // work runs in the next frame.
    work.swap(d.queue);
  }
  for (auto& fn : work) fn();

  d.fixedAccumulator += d.deltaTime;
  // Once a step runs nothing, nothing has changed: this frame's other fixed
  // steps would find the same nothing to do, so they only use up their time.
  bool idle = false;
  // With 0.05 accumulated and a step of 0.02, two steps run and 0.01 carries over. At most 20
  // steps are taken per frame; time beyond that stays in the accumulator.
  for (int steps = 0; d.fixedAccumulator >= d.fixedDeltaTime && steps < 20; ++steps) {
    d.fixedAccumulator -= d.fixedDeltaTime;
    if (idle) continue;
    const int called = d.ForEachActiveComponent(Impl::Step::Fixed);
    idle = called + d.ResumeWaiting(WaitKind::FixedUpdate) == 0;
  }

  d.RunStarts();
  d.ForEachActiveComponent(Impl::Step::Update);
  d.ResumeWaiting(WaitKind::NextFrame);
  d.ForEachActiveComponent(Impl::Step::Late);
  if (renderHook) renderHook();
  d.ResumeWaiting(WaitKind::EndOfFrame);
  d.Sweep();
  // Runs before the loads, so destroys requested in this frame finish while their scenes still
  // exist, and again after them for requests made while scenes were unloaded or built.
  d.ProcessDestroys();
  d.ProcessLoads();
  d.ProcessDestroys();
  if (!checks_.empty()) RunFrameChecks();
  d.keys.clear();
}

void Engine::AddFrameCheck(std::string name, FrameCheck check) {
  if (check) checks_.push_back(Check{std::move(name), std::move(check), {}});
}

int Engine::RunFrameChecks() {
  int failed = 0;
  for (Check& c : checks_) {
    std::string failure = c.run();
    if (!failure.empty()) {
      ++failed;
      // A lasting failure is reported once, and again only when its text changes. A pass stores an
      // empty text, so the same failure after a recovery is reported anew. The returned count
      // includes the unreported ones.
      if (failure != c.lastFailure) {
        if (onFrameCheckFailed) onFrameCheckFailed(c.name, failure);
        else Debug::LogError("frame check " + c.name + ": " + failure);
      }
    }
    c.lastFailure = std::move(failure);
  }
  return failed;
}

void Engine::Advance(float seconds, float frame) {
  if (frame <= 0) frame = 1.0f / 60.0f;
  // Rounds up to whole frames: 0.5 seconds at 0.2 a frame gives 3 ticks. The small slack stops a
  // rounding error in the division, such as 60.000002, from adding a 61st.
  int n = static_cast<int>(std::ceil(seconds / frame - 1e-4));
  for (int i = 0; i < n; ++i) Tick(frame);
}

void Engine::Frames(int n, float frame) {
  for (int i = 0; i < n; ++i) Tick(frame);
}

SceneObject* Engine::FindWithTag(std::string_view tag) const {
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* root : s->GetRootGameObjects()) {
      std::vector<SceneObject*> objs;
      // Hidden objects are not found here, unlike in FindByPath, which accepts a hidden root.
      CollectSubtree(root, objs, true);
      for (SceneObject* o : objs)
        if (o->tag() == tag && !o->pendingDestroy()) return o;
    }
  return nullptr;
}

SceneObject* Engine::FindByPath(std::string_view path) const {
  // "A/B/C" splits into the root name A and the rest B/C. If several roots are called A, each is
  // tried until one has the rest below it.
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (Scene* s : SceneManager::LoadedScenes())
    for (SceneObject* root : s->GetRootGameObjects())
      if (root->name() == head && !root->pendingDestroy()) {
        if (rest.empty()) return root;
        if (SceneObject* o = root->Find(rest)) return o;
      }
  return nullptr;
}

SceneObject* Engine::Instantiate(const Template& tmpl, SceneObject* parent) {
  return SceneObject::Attach(tmpl.Build(), parent);
}

SceneObject* Engine::InstantiateHidden(const Template& tmpl, SceneObject* parent) {
  std::unique_ptr<SceneObject> tree = tmpl.Build();
  if (!tree) return nullptr;
  tree->SetActive(false);  // detached: only the flag changes
  SceneObject* copy = SceneObject::Attach(std::move(tree), parent);
  // Wakes the root's own components only; those of its children stay asleep. The awoken_ flag
  // keeps ActivateTree from repeating Awake when the copy is shown, and OnEnable and Start wait
  // until then.
  std::vector<Handle<Component>> comps;
  for (Component* c : copy->components()) comps.emplace_back(c);
  for (auto& h : comps) {
    Component* c = h.get();
    if (!c || c->destroyed_ || c->awoken_) continue;
    c->awoken_ = true;
    c->Awake();
  }
  return copy;
}

// ---- clock and input ----

float Time::deltaTime() { return E().deltaTime; }
float Time::unscaledDeltaTime() { return E().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return E().fixedDeltaTime; }
float Time::timeScale() { return E().timeScale; }
// Negative scales become 0, which stops scaled time but not the unscaled and real clocks.
void Time::timeScale(float value) { E().timeScale = std::max(0.0f, value); }
float Time::time() { return static_cast<float>(E().time); }
float Time::unscaledTime() { return static_cast<float>(E().unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(E().realtime); }
// Use this for small differences in a long session: above 65536 seconds a float can only tell
// times 1/128 second apart.
double Time::realtimeSinceStartupAsDouble() { return E().realtime; }
long long Time::frameCount() { return E().frame; }

bool Input::GetKeyDown(KeyCode key) { return E().keys.count(key) > 0; }
void Input::PressKey(KeyCode key) { E().nextKeys.insert(key); }

}  // namespace chroma
