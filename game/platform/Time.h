#pragma once
// The one clock. Scaled frame time follows timeScale; unscaled and real time
// do not. A frame never counts more than maximumDeltaTime (1/3 s).
namespace chroma {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static float timeScale();
  static void timeScale(float value);
  static float time();               // scaled seconds since start
  static float unscaledTime();
  static float realtimeSinceStartup();  // real seconds since start, as float
  static double realtimeSinceStartupAsDouble();
  static long long frameCount();
  static constexpr float maximumDeltaTime = 1.0f / 3.0f;
};

}  // namespace chroma
