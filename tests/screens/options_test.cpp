// The options screen on the booted game: volumes and their percentages, the
// language toggles switching every shown text and surviving a restart, a
// language the toggles do not offer, the account and link buttons, the mail
// link's escaping, the Google link button of a linked account, the control
// side, and the back key with the inner panel open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ads/AdsManager.h"
#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/ServerManager.h"
#include "game/content/Content.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/GameSettings.h"
#include "game/framework/SoundManager.h"
#include "game/framework/UIManager.h"
#include "game/platform/Localization.h"
#include "game/platform/TableLocalization.h"
#include "game/platform/OS.h"
#include "game/platform/PlatformSignIn.h"
#include "game/platform/Preferences.h"
#include "game/screens/OptionPopup.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

constexpr const char* kOptionButton = "Canvas/Lobby/OptionButton";
constexpr const char* kPanel = "Canvas/OptionPopup/BackGround/";

enum Language { English = 0, Korean = 1, Italian = 2, Russian = 3 };

std::string Term(const std::string& term) { return Localization::Get().GetTranslation(term); }

bool IsStacked(BaseUI<>* screen) {
  for (const auto& h : UIManager::Instance()->popupStack)
    if (h.get() == screen) return true;
  return false;
}

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() { OS::Set(&os); }
  ~OptionsTest() override {
    // The language is the process's: the next test starts in English.
    Localization::Get().SetCurrentLanguage("English");
    OS::Set(nullptr);
  }

  OptionPopup* Open() {
    EXPECT_TRUE(game.Click(kOptionButton));
    game.Frames(1);
    return OptionPopup::Instance();
  }
  // A tap on language toggle `index`, as a player makes it.
  void Choose(Language index) {
    OptionPopup::Instance()->togglesLanguage.at(index)->Press();
    game.Frames(1);
  }
  nlohmann::json Options() { return game.State()["options"]; }

  RecordingOS os;
  GameHarness game;
};

// "{0:p0}": the value times 100 to the nearest whole number, the percent sign
// where the language writes it (Russian puts a no-break space before it).
TEST_F(OptionsTest, VolumesShowAsWholePercentsAndApplyAtOnce) {
  game.prefs().SetFloat("bgm", 0.35f);
  ASSERT_TRUE(game.Restart());
  OptionPopup* popup = Open();
  EXPECT_EQ(Options()["bgmLabel"], "35%");
  EXPECT_EQ(Options()["effectLabel"], "100%");
  EXPECT_FLOAT_EQ(popup->bgmSlider->value(), 0.35f);

  struct Case {
    Slider* OptionPopup::*slider;
    float value;
    const char* label;
    const char* key;
  };
  for (const Case& c : {Case{&OptionPopup::bgmSlider, 1.0f, "100%", "bgm"},
                        Case{&OptionPopup::bgmSlider, 0.0f, "0%", "bgm"},
                        Case{&OptionPopup::effectSlider, 0.354f, "35%", "effect"},
                        Case{&OptionPopup::effectSlider, 0.356f, "36%", "effect"}}) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
    (popup->*c.slider)->value(c.value);  // what a drag ends with
    auto state = game.State();
    const bool music = std::string(c.key) == "bgm";
    EXPECT_EQ(state["options"][music ? "bgmLabel" : "effectLabel"], c.label);
    EXPECT_FLOAT_EQ(game.prefs().GetFloat(c.key, -1), c.value);
    // Both the stored value and the channel follow at once.
    EXPECT_FLOAT_EQ(state["sound"][music ? "musicVolume" : "effectVolume"].get<float>(), std::round(c.value * 1e4f) / 1e4f);
  }

  Choose(Russian);
  EXPECT_EQ(Options()["effectLabel"], "36\u00a0%");
}

// A finger on the screen: the slider follows the touch along its track, a
// language toggle and the control switch take their taps, nothing on top of
// them catches the touches.
TEST_F(OptionsTest, TouchesReachTheSlidersTogglesAndSwitch) {
  OptionPopup* popup = Open();
  auto tap = [](Vec2 canvasPoint) {
    const Vec2 px = EventSystem::CanvasToScreen(canvasPoint);
    EventSystem::PointerDown(px);
    EventSystem::PointerUp(px);
  };
  auto centre = [this](const std::string& path) {
    Rect r = game.Find(path)->GetComponent<RectTransform>()->WorldRect();
    return Vec2{r.x + r.width / 2, r.y + r.height / 2};
  };

  const Rect track = popup->bgmSlider->GetComponent<RectTransform>()->WorldRect();
  const Vec2 start{track.x + track.width * 0.9f, track.y + track.height / 2};
  EventSystem::PointerDown(EventSystem::CanvasToScreen(start));
  EventSystem::PointerMove(EventSystem::CanvasToScreen({track.x + track.width * 0.25f, start.y}));
  EventSystem::PointerUp(EventSystem::CanvasToScreen({track.x + track.width * 0.25f, start.y}));
  EXPECT_EQ(Options()["bgmLabel"], "25%");
  EXPECT_FLOAT_EQ(game.prefs().GetFloat("bgm", -1), 0.25f);

  tap(centre(std::string(kPanel) + "Language/Toggles/Russian"));
  EXPECT_EQ(Localization::Get().CurrentLanguage(), "Russian");
  tap(centre(std::string(kPanel) + "Controls/SwitchButton"));
  EXPECT_TRUE(DataManager::Instance()->isJoystick());
}

// One tap switches the language once, and everything shown follows: the
// labels of the open popup and of the lobby under it, the account line the
// popup composes, an alert's message, the toast on screen, a reward's text
// and the ad overlay.
TEST_F(OptionsTest, ALanguageSwitchRebuildsEveryShownText) {
  int changes = 0;
  auto listener = Localization::Get().SubscribeLanguageChanged([&changes] { ++changes; });
  OptionPopup* popup = Open();
  EXPECT_TRUE(Options()["languages"][English]["on"]);
  popup->OnClickIDCopy();
  BaseUI<AlertPopup>::Instance()->OpenOneButton(Term("name_version_update"), nullptr);
  RewardConfirmPopup::Instance()->Open(*DataManager::Instance()->bodyItems.at(1));
  game.Frames(1);
  ASSERT_EQ(game.State()["language"]["foreign"], nlohmann::json::array());

  Choose(Korean);
  EXPECT_EQ(changes, 1);
  auto state = game.State();
  EXPECT_EQ(state["language"]["current"], "Korean");
  EXPECT_EQ(state["language"]["foreign"], nlohmann::json::array()) << state["language"].dump();
  EXPECT_EQ(state["options"]["userId"], "유저 ID : {accountId}");
  EXPECT_EQ(state["options"]["version"], "버전 1.0.0");
  EXPECT_EQ(state["toast"], "ID가 클립보드에 복사되었습니다.");
  EXPECT_EQ(BaseUI<AlertPopup>::Instance()->textBody->text, "새 버전이 있습니다.\n계속 플레이하려면 게임을 업데이트해 주세요.");
  EXPECT_EQ(RewardConfirmPopup::Instance()->textValue->text, "획득했습니다!");
  EXPECT_EQ(game.Find("Canvas/Lobby/StartButton/Text")->GetComponent<Text>()->text, "시작");
  const auto& languages = state["options"]["languages"];
  EXPECT_TRUE(languages[Korean]["chosenColour"]);
  EXPECT_FALSE(languages[English]["chosenColour"]);
  EXPECT_FALSE(languages[English]["on"]);
  EXPECT_EQ(languages[Korean]["caption"], "한국어");

  // A second tap on the chosen language changes nothing.
  Choose(Korean);
  EXPECT_EQ(changes, 1);

  // An ad's overlay, shown over everything, follows too.
  BaseUI<AlertPopup>::Instance()->Close();
  RewardConfirmPopup::Instance()->Close();
  AdsManager::Instance()->OpenRewardAd([] {}, [] {});
  game.Advance(1.5f);
  ASSERT_TRUE(game.State()["ads"]["overlay"].is_object()) << game.State()["ads"].dump();
  popup->OnValueChanged(true, Italian);
  game.Frames(1);
  EXPECT_EQ(game.State()["language"]["foreign"], nlohmann::json::array()) << game.State()["language"].dump();
  EXPECT_EQ(changes, 2);
  Localization::Get().UnsubscribeLanguageChanged(listener);
}

TEST_F(OptionsTest, TheChosenLanguageSurvivesARestart) {
  Open();
  Choose(Korean);
  EXPECT_EQ(game.prefs().GetString("language"), "Korean");
  // The next start of the game: new scenes, the same preferences.
  ASSERT_TRUE(game.Restart());
  game.Frames(1);
  auto state = game.State();
  EXPECT_EQ(state["language"]["current"], "Korean");
  EXPECT_EQ(state["language"]["foreign"], nlohmann::json::array()) << state["language"].dump();
  EXPECT_EQ(game.Find("Canvas/Lobby/StartButton/Text")->GetComponent<Text>()->text, "시작");
  Open();
  state = game.State();
  EXPECT_TRUE(state["options"]["languages"][Korean]["on"]);
  EXPECT_FALSE(state["options"]["languages"][English]["on"]);
  EXPECT_EQ(state["options"]["userId"], "유저 ID : {accountId}");
}

TEST_F(OptionsTest, TheAccountLineCopiesTheIdAndTheLinksOpenTheSettingsPages) {
  OptionPopup* popup = Open();
  const std::string id = DataManager::Instance()->accountId;
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(popup->textUserID->text, "User ID : " + id);

  ASSERT_TRUE(game.Click(std::string(kPanel) + "Account/CopyButton"));
  EXPECT_EQ(os.clipboard, id);
  EXPECT_EQ(game.State()["toast"], "Your ID was copied to the clipboard.");

  ASSERT_TRUE(game.Click(std::string(kPanel) + "MusicButton"));
  ASSERT_EQ(os.openedUrls.size(), 1u);
  EXPECT_EQ(os.openedUrls.back(), GameSettings::Get().musicAuthorUrl);

  // The mail: subject and body form-encoded, spaces as %20, line feeds as %0A.
  os.deviceModel = "Pixel 8";
  os.operatingSystem = "Android 14";
  os.appVersion = "2.1.0";
  ASSERT_TRUE(game.Click(std::string(kPanel) + "SupportButton"));
  ASSERT_EQ(os.openedUrls.size(), 2u);
  EXPECT_EQ(os.openedUrls.back(), "mailto:" + GameSettings::Get().supportMail +
                                      "?subject=Bug%20Report%20%2F%20Questions"
                                      "&body=%0A%0A%0A%0A%0A--------%0AUser%20ID%20%3A%20" +
                                      id +
                                      "%0ADevice%20Model%20%3A%20Pixel%208"
                                      "%0ADevice%20OS%20%3A%20Android%2014"
                                      "%0AApp%20Version%20%3A%202.1.0%0A--------");
}

// A device that opens neither links nor mail: each button says so in a
// toast, in the player's language, with the address to use instead (for the
// mail, the address to write to); where they open, no toast.
TEST_F(OptionsTest, LinksAndMailThatCannotOpenSaySoWithTheAddress) {
  Open();
  Choose(Italian);
  auto fill = [](std::string text, const std::string& value) { return text.replace(text.find("{0}"), 3, value); };
  struct Case {
    const char* button;
    std::string toast;
  };
  const Case cases[] = {
      {"SupportButton", fill(Term("name_mail_open_fail"), GameSettings::Get().supportMail)},
      {"MusicButton", fill(Term("name_link_open_fail"), GameSettings::Get().musicAuthorUrl)},
  };
  for (bool opens : {false, true}) {
    os.openSucceeds = opens;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.button) + (opens ? " opens" : " cannot open"));
      GameEventManager::Instance()->OnEventToast("-");
      ASSERT_TRUE(game.Click(std::string(kPanel) + c.button));
      game.Frames(1);
      EXPECT_EQ(game.State()["toast"], opens ? "-" : c.toast);
    }
  }
  EXPECT_EQ(os.openedUrls.size(), 4u);
}

// Only spaces become %20: a plus sign of the text stays a plus sign for the
// mail client, and every other byte outside the plain set is %XX.
TEST(OptionEscapeTest, EncodesTheMailTextForAMailtoLink) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  for (const Case& c : {Case{"Bug Report / Questions", "Bug%20Report%20%2F%20Questions"},
                        Case{"1+1 = 2", "1%2B1%20%3D%202"}, Case{"a&b?c=d#e", "a%26b%3Fc%3Dd%23e"},
                        Case{"line\nbreak", "line%0Abreak"}, Case{"Ünïcödé 한", "%C3%9Cn%C3%AFc%C3%B6d%C3%A9%20%ED%95%9C"},
                        Case{"AZaz09-_.~", "AZaz09-_.~"}, Case{"", ""}}) {
    EXPECT_EQ(OptionPopup::EscapeURL(c.text), c.escaped) << c.text;
  }
}

// The link button shows only while there is something to link and a
// platform sign-in to link it with: a desktop without one (no OAuth client
// named) never offers a link that could only fail.
TEST_F(OptionsTest, TheLinkButtonShowsOnlyForAnUnlinkedAccountWithAPlatformSignIn) {
  ScriptedSignIn signIn;
  NoPlatformSignIn none;
  struct Case {
    bool linked;
    IPlatformSignIn* platform;
    bool shown;
  };
  for (const Case& c : {Case{false, &signIn, true}, Case{false, &none, false}, Case{true, &signIn, false},
                        Case{true, &none, false}, Case{true, &signIn, false}}) {
    SCOPED_TRACE(std::string(c.linked ? "linked" : "guest") + (c.platform == &none ? ", no sign-in" : ", sign-in"));
    PlatformSignIn::Set(c.platform);
    ServerManager::Instance()->isCheckGoogleLink = c.linked;
    OptionPopup* popup = Open();
    EXPECT_EQ(Options()["googleButton"], c.shown);
    EXPECT_EQ(Options()["linked"], c.linked);
    // A hidden button leaves no empty row: the next row takes its place.
    const float googleY = game.Find(std::string(kPanel) + "GoogleButton")->GetComponent<RectTransform>()->anchoredPosition.y;
    const float nextY = game.Find(std::string(kPanel) + "DataRights")->GetComponent<RectTransform>()->anchoredPosition.y;
    EXPECT_EQ(nextY == googleY, !c.shown) << nextY;
    if (c.shown) ASSERT_TRUE(game.Click(std::string(kPanel) + "GoogleButton"));
    // The handler itself does nothing for a linked account.
    if (c.linked) popup->OnClickGoogleLink();
    game.Frames(2);
    popup->Close();
    game.Frames(1);
  }
  // Only the press of the shown button asked the platform to sign in.
  EXPECT_EQ(signIn.authentications, 1);
  PlatformSignIn::Set(nullptr);
}

TEST_F(OptionsTest, TheControlSwitchPressedTwiceRestoresTheSideAndTheRunFollowsIt) {
  Open();
  const std::string button = std::string(kPanel) + "Controls/SwitchButton";
  EXPECT_EQ(Options()["side"], "left");
  for (bool expected : {true, false}) {
    ASSERT_TRUE(game.Click(button));
    EXPECT_EQ(DataManager::Instance()->isJoystick(), expected);
    EXPECT_EQ(game.prefs().GetBool("user_joystick", !expected), expected);
    EXPECT_EQ(Options()["side"], expected ? "right" : "left");
  }

  // The run takes the side at its start.
  ASSERT_TRUE(game.Click(button));
  OptionPopup::Instance()->Close();
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  auto hud = game.State()["hud"];
  EXPECT_EQ(hud["layout"], "right");
  EXPECT_EQ(hud["helpColor"], Term("help_jump"));
}

TEST_F(OptionsTest, TheBackKeyClosesTheInnerPanelFirst) {
  OptionPopup* popup = Open();
  ASSERT_TRUE(game.Click(std::string(kPanel) + "Controls/InfoButton"));
  EXPECT_TRUE(Options()["joystickPopup"]);

  game.Key(KeyCode::Escape);
  EXPECT_FALSE(Options()["joystickPopup"]);
  EXPECT_TRUE(Options()["shown"]);
  EXPECT_TRUE(IsStacked(popup));

  game.Key(KeyCode::Escape);
  EXPECT_FALSE(Options()["shown"]);
  EXPECT_FALSE(IsStacked(popup));

  // The panel's own button does what the back key does.
  Open();
  ASSERT_TRUE(game.Click(std::string(kPanel) + "Controls/InfoButton"));
  ASSERT_TRUE(game.Click("Canvas/OptionPopup/JoystickPopup/Panel/ButtonOk"));
  EXPECT_FALSE(Options()["joystickPopup"]);
  EXPECT_TRUE(IsStacked(popup));
}

// A service whose languages are not the toggles': English, Korean, Russian
// and a fifth, current at the start; Italian is missing.
class ForeignLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content::RegisterAll();  // the shipped tables first, so they come back afterwards
    shipped_ = &Localization::Get();
    auto shipped = TableLocalization::LoadFolder(std::string(CHROMA_SOURCE_DIR) + "/assets/i18n");
    std::vector<std::pair<std::string, TableLocalization::Table>> tables;
    for (const char* name : {"English", "Korean", "Russian"}) tables.emplace_back(name, *shipped.TableOf(name));
    tables.emplace_back("Klingon", *shipped.TableOf("English"));
    service_ = std::make_unique<TableLocalization>(std::move(tables));
    service_->SetCurrentLanguage("Klingon");
    GameHarnessOptions options;
    options.overrides.localization = service_.get();
    game_ = std::make_unique<GameHarness>(options);
  }
  void TearDown() override {
    game_.reset();
    Localization::Set(shipped_);
  }
  nlohmann::json Languages() { return game_->State()["options"]["languages"]; }

  ILocalization* shipped_ = nullptr;
  std::unique_ptr<TableLocalization> service_;
  std::unique_ptr<GameHarness> game_;
};

TEST_F(ForeignLanguageTest, NoToggleIsOnAndAMissingLanguageOnlyColoursItsCaption) {
  ASSERT_TRUE(game_->Click(kOptionButton));
  OptionPopup* popup = OptionPopup::Instance();
  for (const auto& language : Languages()) {
    EXPECT_FALSE(language["on"]) << language.dump();
    EXPECT_FALSE(language["chosenColour"]) << language.dump();
  }

  popup->togglesLanguage.at(Italian)->Press();
  EXPECT_EQ(service_->CurrentLanguage(), "Klingon");
  EXPECT_TRUE(Languages()[Italian]["chosenColour"]);

  popup->togglesLanguage.at(Korean)->Press();
  EXPECT_EQ(service_->CurrentLanguage(), "Korean");
  EXPECT_TRUE(Languages()[Korean]["chosenColour"]);
  EXPECT_FALSE(Languages()[Italian]["chosenColour"]);
  EXPECT_FALSE(Languages()[Italian]["on"]);
}

}  // namespace
}  // namespace chroma::testing
