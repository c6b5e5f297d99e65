#pragma once
// Scenes: named builders registered in build order (index 0 first). Loading a
// scene alone replaces every loaded scene except the objects kept across
// loads; loading additively adds it. Loads requested during a frame take
// effect at the end of that frame (as do the background variants, which also
// complete an async operation a routine can wait for).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/platform/Routine.h"

namespace chroma {

class SceneObject;

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  ~Scene();
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  bool isLoaded() const { return loaded_; }
  std::vector<SceneObject*> GetRootGameObjects() const;

  // Engine internals.
  std::vector<std::unique_ptr<SceneObject>>& rootsOwned() { return roots_; }
  void loaded(bool v) { loaded_ = v; }

 private:
  std::string name_;
  int buildIndex_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

enum class LoadSceneMode { Single, Additive };

// Completion of a background load or unload; co_await it in a routine.
class AsyncOperation {
 public:
  AsyncOperation() : done_(std::make_shared<bool>(false)) {}
  bool isDone() const { return *done_; }
  const std::shared_ptr<bool>& flag() const { return done_; }

 private:
  std::shared_ptr<bool> done_;
};
inline WaitDone operator co_await(const AsyncOperation& op) { return WaitDone{op.flag()}; }

// Builds a scene's objects (roots are created with SceneObject::Create while
// the scene being built is the target of new objects).
using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
 public:
  // Registration in build order; the first registered scene is build index 0.
  static void Register(std::string name, SceneBuilder builder);
  static void ClearRegistry();
  static int SceneCountInBuildSettings();
  static std::string NameOfBuildIndex(int index);

  static void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncOperation LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncOperation UnloadSceneAsync(const std::string& name);
  // Loads immediately (engine start-up and tests), outside any frame.
  static Scene* LoadSceneNow(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);

  static Scene* GetActiveScene();
  static void SetActiveScene(Scene* s);
  static Scene* GetSceneByName(const std::string& name);
  static std::vector<Scene*> LoadedScenes();  // includes the kept-across-loads scene last
};

}  // namespace chroma
