#pragma once
// A problem found before the game could start that only the player can
// mend (a data folder the game cannot write). The program records it; the
// start-up shows it where it would sign in: an alert in the player's
// language that the back key does not close, whose one button quits.
#include <string>

namespace chroma {

class StartupProblem {
 public:
  static constexpr const char* TERM_QUIT = "name_quit";

  // The problem: a term whose "{0}" is `parameter` (a folder's path).
  static void Set(std::string term, std::string parameter = {});
  static void Clear();
  static bool Any();
  // The problem's text in the current language.
  static std::string Text();
  // Opens the alert when there is a problem; false (and nothing shown)
  // when there is none.
  static bool Show();
};

}  // namespace chroma
