#pragma once
// The game's message box: a text with one button (yes) or two (yes, no). A
// button runs its callback, then closes the alert. With no "no" callback the
// no button simply closes it. A message that is the text of a term follows a
// language change while the alert is open, and so does the yes button's
// caption, a term too: "Yes" unless the opener names what the button does
// ("Retry", "OK", "Quit").
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "game/framework/BaseUI.h"

namespace chroma {

class AlertPopup : public BaseUI<AlertPopup> {
 public:
  Text* textBody = nullptr;
  std::function<void()> callbackYes;
  std::function<void()> callbackNo;
  SceneObject* objYes = nullptr;
  SceneObject* objNo = nullptr;
  // The yes button's caption; the alert writes it from yesTerm.
  Text* textYes = nullptr;

  static constexpr const char* TERM_YES = "name_yes";

  // What the alert asks, for its look: a plain question or message; a
  // destructive step, where "no" is the button that stands out and "yes"
  // is drawn as the danger; a purchase, with the item's picture, name and
  // price above the question.
  enum class Look { Plain, Destructive, Purchase };
  // The item of a purchase confirmation: its picture (a body with a face,
  // or a trail, or a colour swatch), its name and its price in coins.
  struct Offer {
    std::string bodySprite;
    std::string faceSprite;
    std::string effectSprite;
    Color bodyColor = Color::White();
    Color faceColor = Color::White();
    std::vector<Color> swatch;
    std::string name;
    int32_t price = 0;
  };
  // The content's layout of each look; the offer is null but for purchases.
  std::function<void(Look, const Offer*)> applyLook;

  void Open() override;
  void Close() override;

  // yesTerm: the term of the yes button's caption.
  void OpenOneButton(const std::string& value, std::function<void()> actionYes, std::string yesTerm = TERM_YES);
  void OpenTwoButton(const std::string& value, std::function<void()> actionYes, std::function<void()> actionNo);
  // Two buttons for a step that cannot be undone: "no" is the primary.
  void OpenDestructive(const std::string& value, std::function<void()> actionYes);
  // Two buttons confirming the purchase of `offer`.
  void OpenPurchase(const std::string& value, const Offer& offer, std::function<void()> actionYes);
  Look look() const { return look_; }
  const std::string& yesTerm() const { return yesTerm_; }
  void OnClickYes();
  void OnClickNo();
  void OnLocalizeEvent() override;

 private:
  void SetBody(const std::string& value);
  void SetYesTerm(std::string term);
  void SetLook(Look look, const Offer* offer = nullptr);
  Look look_ = Look::Plain;
  std::string bodyLanguage_;
  std::string yesTerm_ = TERM_YES;
};

}  // namespace chroma
