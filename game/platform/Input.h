#pragma once
// Key-down queries: a key pressed before a frame reads as down during that
// frame only.
namespace chroma {

enum class KeyCode { Escape, Space, F, Return, Left, Right, Up, Down, Alpha1, Alpha2, Alpha3 };

class Input {
 public:
  static bool GetKeyDown(KeyCode key);
  // Platforms and drivers: the key goes down in the next frame.
  static void PressKey(KeyCode key);
};

}  // namespace chroma
