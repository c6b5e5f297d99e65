// The back key with nothing open, the small popups (quit, review, intro,
// tutorial), the reward confirmation, and the scene flow.
#include <gtest/gtest.h>

#include "game/ads/RewardConfirmPopup.h"
#include "game/framework/GameSettings.h"
#include "game/framework/ResourceManager.h"
#include "game/framework/SceneLoadManager.h"
#include "game/run/GameManager.h"
#include "game/run/PausePopup.h"
#include "game/screens/IntroPopup.h"
#include "game/screens/QuitPopup.h"
#include "game/screens/ReviewPopup.h"
#include "game/screens/TutorialPopup.h"
#include "screens/ScreenFixture.h"

namespace chroma::testing {
namespace {

// Drives the small popups inside a loaded lobby: the back key and button presses go in, and the
// popup stack, the sounds played, the time scale and the recorded system calls are checked. The
// set-up registers a bare pause popup template, loads the lobby and adds a disabled GameManager,
// whose state then decides what the back key opens. RewardConfirmTest builds on that set-up with a
// tiny catalogue of bodies, faces and an effect. The last tests reload the lobby and check what
// survives.
class SmallPopupsTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The run's pause popup is the run's content; a bare copy is enough here.
    Resources::RegisterTemplate("UI/PausePopup", [] {
      auto root = SceneObject::CreateDetached("Copy");
      root->AddComponent<RectTransform>()->Stretch();
      root->AddComponent<Canvas>()->overrideSorting = true;
      root->AddComponent<PausePopup>();
      return root;
    });
    LoadLobby();
    // The run controller only holds the run state here: without its HUD a
    // running state would end the run in the first frame.
    GameManager* game = SceneObject::Create("GameManager")->AddComponent<GameManager>();
    // The tests set the run state through Instance(), so it has to be this object. A fatal failure
    // in SetUp also keeps the test body from running.
    ASSERT_EQ(GameManager::Instance(), game);
    game->enabled(false);
  }
  // Calls the button's handler directly, with no pointer input. A missing path fails the test, but
  // the assertion returns from this helper only, so the caller runs on to its next line.
  static void Press(const std::string& path) {
    SceneObject* o = Engine::Get().FindByPath(path);
    ASSERT_NE(o, nullptr) << path;
    o->GetComponent<Button>()->Press();
  }
};

TEST_F(SmallPopupsTest, BackKeyWithNothingOpenFollowsTheRunState) {
  struct Case {
    const char* when;
    eGameState state;
    const char* opens;
  };
  const Case cases[] = {
      {"in the lobby", eGameState::GameEnd, "QuitPopup"},
      {"ready to run", eGameState::GameReady, "PausePopup"},
      {"running", eGameState::GameIng, "PausePopup"},
      // Between a death and the continue popup the run state is already GameEnd.
      {"after a death, before the continue popup", eGameState::GameEnd, "QuitPopup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    GameManager::Instance()->currentGameState = c.state;
    BackKey();
    // Comparing the whole stack also proves that the popup of the previous case is gone.
    EXPECT_EQ(Stack(), (std::vector<std::string>{c.opens}));
    // Each case must start with an empty stack and running time. Otherwise the next back key would
    // act on the popup still open, and a pause popup would leave the time scale at 0.
    Manager()->OnEventSceneChanged();
    Time::timeScale(1);
  }
}

TEST_F(SmallPopupsTest, QuitPopupClosesWithTheBackKeyAndItsQuitButtonEndsTheGame) {
  GameManager::Instance()->currentGameState = eGameState::GameEnd;
  BackKey();
  ASSERT_EQ(Stack(), (std::vector<std::string>{"QuitPopup"}));
  // The first press opened the popup and this one closes it; closing must not count as quitting.
  BackKey();
  EXPECT_TRUE(Manager()->CheckPopup());
  EXPECT_FALSE(os.quitRequested);

  BackKey();
  // Earlier openings and closings may have left sounds in the record, so the count of 1 below
  // belongs to the quit button alone.
  ClearSounds();
  Press("Canvas/QuitPopup/BackGround/ButtonQuit");
  EXPECT_TRUE(Manager()->CheckPopup());
  EXPECT_EQ(Played("PopupClose"), 1);
  EXPECT_TRUE(os.quitRequested);
}

TEST_F(SmallPopupsTest, ReviewPopupIsRememberedWhenShownNotWhenFollowed) {
  EXPECT_FALSE(DataManager::Instance()->isReview());
  ReviewPopup::Instance()->Open();
  EXPECT_TRUE(DataManager::Instance()->isReview());
  // Read from the stored preferences as well as from the manager. The default is false, so a value
  // that was never written fails here.
  EXPECT_TRUE(Prefs::GetBool(DataManager::Instance()->KEY_REVIEW, false));
  EXPECT_TRUE(os.openedUrls.empty());

  Press("Canvas/ReviewPopup/BackGround/ButtonRate");
  EXPECT_EQ(os.openedUrls, (std::vector<std::string>{GameSettings::Get().storeUrl}));
  EXPECT_EQ(Stack(), (std::vector<std::string>{"ReviewPopup"})) << "the popup stays open";
}

TEST_F(SmallPopupsTest, IntroTitleCuesTheIntroSoundAndIgnoresTheBackKey) {
  IntroPopup::Instance()->Open();
  ClearSounds();
  // The cue is expected within half a second of opening, and exactly once.
  Advance(0.5f);
  EXPECT_EQ(Played("Intro"), 1);
  EXPECT_EQ(Played("PopupOn"), 0) << "the intro opens without the popup sound";
  BackKey();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"IntroPopup"}));
  // Closing from code is the way out, since the back key leaves the intro on the stack; it must
  // stay silent.
  IntroPopup::Instance()->Close();
  EXPECT_EQ(Played("PopupClose"), 0);
}

TEST_F(SmallPopupsTest, TutorialExplainsFourStepsWithPictures) {
  content::RegisterArt();
  TutorialPopup* tutorial = TutorialPopup::Instance();
  tutorial->Open();
  EXPECT_TRUE(tutorial->isBannerMode);
  const char* steps[] = {"name_tutorial_color", "name_tutorial_jump", "name_tutorial_fever", "name_tutorial_continue"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(steps[i]);
    // Objects count from 1 and the array from 0, so i = 0 pairs Step1 with name_tutorial_color.
    SceneObject* step = tutorial->gameObject()->Find("BackGround/Steps/Step" + std::to_string(i + 1));
    ASSERT_NE(step, nullptr);
    Text* text = step->Find("Text")->GetComponent<Text>();
    EXPECT_EQ(text->text, Localization::Get().GetTranslation(steps[i]));
    auto pictures = step->Find("Picture")->GetComponentsInChildren<Image>();
    // With no pictures the loop below would check nothing and pass.
    ASSERT_FALSE(pictures.empty());
    for (Image* p : pictures) EXPECT_NE(p->sprite, nullptr) << p->gameObject()->name();
  }
  BackKey();
  EXPECT_TRUE(Manager()->CheckPopup());
}

// ---- reward confirmation ----

class RewardConfirmTest : public SmallPopupsTest {
 protected:
  // Fills the lists the popup tests index by position: entry 0 is the partner picture, entry 1 the
  // item being rewarded. Position and id number differ on purpose of the checks: bodyItems[1] is
  // Body_003.
  void SetUp() override {
    SmallPopupsTest::SetUp();
    content::RegisterArt();
    ResourceManager::Instance()->spriteAtlas = content::SpriteAtlases();
    DataManager* data = DataManager::Instance();
    for (const char* id : {"Body_000", "Body_003"})
      data->bodyItems.push_back(std::make_shared<BodyData>(Entry(id, "Body")));
    for (const char* id : {"Face_000", "Face_004"})
      data->faceItems.push_back(std::make_shared<FaceData>(Entry(id, "Face")));
    data->effectItems.push_back(std::make_shared<EffectData>(Entry("Effect_002", "Effect")));
    popup = RewardConfirmPopup::Instance();
  }
  // Only the id and the class are set; the other fields keep their defaults.
  static std::shared_ptr<protocol::CatalogItem> Entry(const std::string& id, const std::string& cls) {
    auto e = std::make_shared<protocol::CatalogItem>();
    e->ItemId = id;
    e->ItemClass = cls;
    return e;
  }
  // Which of the pictures are shown.
  std::vector<std::string> Shown() const {
    // Names come in a fixed order: coins by index, then body, effect, fever, color. The face is
    // not reported. Only an object's own active flag is read, not that of its parents.
    std::vector<std::string> out;
    for (size_t i = 0; i < popup->imagesCoin.size(); ++i)
      if (popup->imagesCoin[i]->gameObject()->activeSelf()) out.push_back("coin" + std::to_string(i));
    if (popup->imageBody->gameObject()->activeSelf()) out.push_back("body");
    if (popup->imageEffect->gameObject()->activeSelf()) out.push_back("effect");
    if (popup->imageFever->gameObject()->activeSelf()) out.push_back("fever");
    if (popup->objColor->activeSelf()) out.push_back("color");
    return out;
  }
  // Borrowed from Instance() at the end of SetUp; the fixture never deletes it.
  RewardConfirmPopup* popup = nullptr;
};

TEST_F(RewardConfirmTest, EveryOpeningClearsThePicturesOfThePreviousOne) {
  popup->Open(eItemPriceType::Coin, 50);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"coin0"}));
  EXPECT_EQ(popup->textValue->text, "+50");

  // Opened again without a close in between, so the coin picture must be hidden by this call
  // itself.
  popup->Open(eItemPriceType::FeverTicket, 1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"fever"}));
  EXPECT_EQ(popup->textValue->text, "+1");

  DataManager* data = DataManager::Instance();
  popup->Open(*data->bodyItems[1]);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"body"}));
  EXPECT_EQ(popup->textValue->text, Localization::Get().GetTranslation("name_got_this"));

  popup->Open(*data->effectItems[0]);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"effect"}));
  EXPECT_EQ(popup->imageEffect->sprite, data->effectItems[0]->sprite);
  // Four openings in a row leave a single entry on the stack.
  EXPECT_EQ(Stack(), (std::vector<std::string>{"RewardConfirmPopup"}));
}

TEST_F(RewardConfirmTest, BodiesShowTheFirstFaceAndFacesTheFirstBody) {
  DataManager* data = DataManager::Instance();
  ASSERT_NE(data->bodyItems[1]->sprite, nullptr);
  // If both faces shared one sprite, the checks below could not tell the first face from the
  // rewarded one.
  ASSERT_NE(data->faceItems[0]->sprite, data->faceItems[1]->sprite);

  popup->Open(*data->bodyItems[1]);
  EXPECT_EQ(popup->imageBody->sprite, data->bodyItems[1]->sprite);
  EXPECT_EQ(popup->imageFace->sprite, data->faceItems[0]->sprite);

  // The static type is the base class, which selects the generic overload; it still has to find
  // out that the item is a face.
  const ItemData& face = *data->faceItems[1];
  popup->Open(face);  // through the generic overload
  EXPECT_EQ(popup->imageBody->sprite, data->bodyItems[0]->sprite);
  EXPECT_EQ(popup->imageFace->sprite, data->faceItems[1]->sprite);
}

// ---- scene flow ----

TEST_F(SmallPopupsTest, SceneLoadManagerIsOneAndAppliesTheDisplaySettingsOnce) {
  EXPECT_EQ(os.sleepTimeout, -1);
  EXPECT_EQ(os.targetFrameRate, 60);
  EXPECT_EQ(Engine::Get().sleepTimeout, -1);
  EXPECT_EQ(Engine::Get().targetFrameRate, 60);
  SceneLoadManager* first = SceneLoadManager::Instance();
  // Values unlike the applied -1 and 60, so that a second application would show.
  os.sleepTimeout = -2;
  os.targetFrameRate = 30;

  SceneManager::LoadScene("Lobby");  // the lobby brings its own copy
  Engine::Get().Frames(2);
  EXPECT_EQ(Engine::Get().FindObjectsOfType<SceneLoadManager>().size(), 1u);
  EXPECT_EQ(SceneLoadManager::Instance(), first);
  EXPECT_EQ(os.sleepTimeout, -2) << "the later copy applied nothing";
  EXPECT_EQ(os.targetFrameRate, 30);
  EXPECT_EQ(first->CurrentSceneName(), "Lobby");
}

TEST_F(SmallPopupsTest, LoadLobbyAfterAPausedRunRestoresTimeAndEmptiesTheStack) {
  GameManager::Instance()->currentGameState = eGameState::GameIng;
  BackKey();
  ASSERT_EQ(Stack(), (std::vector<std::string>{"PausePopup"}));
  ASSERT_EQ(Time::timeScale(), 0);
  SceneLoadManager* flow = SceneLoadManager::Instance();
  flow->LoadLobby();
  // Checked before any frame runs: the time scale and the stack are reset within the call, not
  // after the load.
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_TRUE(Manager()->CheckPopup());
  Engine::Get().Frames(3);
  EXPECT_EQ(flow->CurrentSceneName(), "Lobby");
  EXPECT_EQ(SceneLoadManager::Instance(), flow) << "the sequence's owner survived the load";
}

}  // namespace
}  // namespace chroma::testing
