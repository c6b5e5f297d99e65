/*
 * Holds at most one problem for the whole process and translates it only when its text is asked
 * for, so the wording follows the current language.
 */
#include "game/framework/StartupProblem.h"

#include <optional>
#include <utility>

#include "game/framework/AlertPopup.h"
#include "game/framework/ExtendMethod.h"
#include "game/platform/Localization.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"

namespace chroma {

namespace {
struct Problem {
  std::string term, parameter;
};
std::optional<Problem>& Current() {
  static std::optional<Problem> problem;
  return problem;
}
}  // namespace

void StartupProblem::Set(std::string term, std::string parameter) {
  // A later problem replaces an earlier one.
  Current() = Problem{std::move(term), std::move(parameter)};
}

void StartupProblem::Clear() { Current().reset(); }

bool StartupProblem::Any() { return Current().has_value(); }

std::string StartupProblem::Text() {
  if (!Current()) return {};
  return ExtendMethod::SetParameter(Localization::Get().GetTranslation(Current()->term), "0", Current()->parameter);
}

bool StartupProblem::Show() {
  if (!Current()) return false;
  Debug::LogError("the game cannot start: " + Current()->term + " " + Current()->parameter);
  AlertPopup* alert = AlertPopup::Instance();
  // UIManager's back key closes the top screen only while this flag is true, so it is cleared
  // before the alert opens.
  alert->isEscpaeClose = false;
  alert->OpenOneButton(Text(), [] { OS::Get().Quit(); }, TERM_QUIT);
  return true;
}

}  // namespace chroma
