// The leaderboard and display-name popups on the booted game: the held list
// and the player's own line, the rows' texts, colours and markers, and the
// name prompt's local check, success and taken-name paths.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/ads/AdsManager.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/GameEventManager.h"
#include "game/framework/UIManager.h"
#include "game/platform/Backend.h"
#include "game/platform/Input.h"
#include "game/platform/Localization.h"
#include "game/platform/headless/MemoryAnalytics.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/TileObject.h"
#include "game/screens/DisplayNamePopup.h"
#include "game/screens/LeaderBoardCell.h"
#include "game/screens/LeaderBoardPopup.h"
#include "protocol/Records.h"
#include "support/CountedRequests.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

// Records the text of each toast event raised while it exists. It subscribes by its own address,
// so it must stay where it was made until its destructor unsubscribes. The tests declare it after
// the GameHarness, which makes it go first, while the booted game is still there.
struct Toasts {
  std::vector<std::string> texts;
  void OnEventToast(const std::string& text) { texts.push_back(text); }
  Toasts() { GameEventManager::Instance()->EventToast.Subscribe(this, &Toasts::OnEventToast); }
  ~Toasts() { GameEventManager::Instance()->EventToast.Unsubscribe(this, &Toasts::OnEventToast); }
};

constexpr const char* kBoardPath = "/v1/leaderboard";
constexpr const char* kNamePath = "/v1/account/display-name";
constexpr const char* kLeaderBoardButton = "Canvas/Lobby/Menu/LeaderBoardButton";
// The same button sends the name in both display-name tests, whether the local check refuses it or
// the backend answers.
constexpr const char* kNameOk = "Canvas/DisplayNamePopup/BackGround/ButtonOk";

// Another device's player on the same backend: signs in, may take a name,
// and may post a best score. Returns the account id.
std::string OtherPlayer(GameHarness& game, const std::string& device, const std::string& name, int score) {
  // The callback writes into this local by reference, so the answer has to arrive in the frame run
  // below, before the body is parsed. The device and the name go into the JSON text as they are
  // and must need no escaping.
  BackendResponse signIn;
  Backend::Get()->Send({"POST", "/v1/auth/custom-id", R"({"CustomId":")" + device + R"(","CreateAccount":true})", ""},
                       [&signIn](BackendResponse r) { signIn = std::move(r); });
  game.Frames(1);
  auto session = protocol::Parse<protocol::SignInResult>(signIn.body);
  // A gtest ASSERT cannot be used in a function that returns a value, so a failed sign-in is
  // recorded as a failure and an empty id is returned. A caller that uses the id checks it for
  // empty.
  if (!session) {
    ADD_FAILURE() << signIn.body;
    return {};
  }
  // The token, not the device id, ties the two requests below to this account; the game's own
  // player is not touched.
  const std::string token = session->SessionToken;
  // With an empty name nothing is sent, and the account stays nameless; the leaderboard then shows
  // its account id instead.
  if (!name.empty())
    Backend::Get()->Send({"POST", kNamePath, R"({"DisplayName":")" + name + R"("})", token}, [](BackendResponse) {});
  // A score of 0 posts nothing, which leaves this player without an entry on the board.
  if (score > 0)
    Backend::Get()->Send({"POST", "/v1/scripts/run",
                          R"({"FunctionName":"NewBestScore","FunctionParameter":{"score":)" + std::to_string(score) + "}}",
                          token},
                         [](BackendResponse) {});
  // One frame serves both requests, so the name and the score are in place before the caller opens
  // the leaderboard.
  game.Frames(1);
  return session->AccountId;
}

// Open means both active and held on the popup stack; being active alone is not enough. A null
// screen counts as closed, so Instance() can be passed in directly.
bool IsOpen(BaseUI<>* screen) {
  if (!screen || !screen->gameObject()->activeSelf()) return false;
  for (const auto& h : UIManager::Instance()->popupStack)
    if (h.get() == screen) return true;
  return false;
}

// A copy of what one cell shows. The grid reuses its cells when it scrolls, so values are kept
// here rather than pointers to the cells.
struct Row {
  std::string rank, name, score;
  bool ranker, player;
  Color background, rankColor;
};

// Reads the cells in the order the grid gives them, which the tests rely on being top to bottom.
// Only rows that have a cell are returned: with a long list that is fewer than the item count.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (SceneObject* o : LeaderBoardPopup::Instance()->scrollView->shownCells()) {
    auto* c = o->GetComponent<LeaderBoardCell>();
    rows.push_back({c->textRank->text, c->textID->text, c->textScore->text, c->objRanker->activeSelf(),
                    c->objPlayer->activeSelf(), c->imageBG->color, c->textRank->color});
  }
  return rows;
}

// Needs an open leaderboard with at least one row, because at(0) throws on an empty list.
LeaderBoardCell& CellColours() {
  // Any row carries the template's four colours.
  return *LeaderBoardPopup::Instance()->scrollView->shownCells().at(0)->GetComponent<LeaderBoardCell>();
}

TEST(LeaderBoardPopupTest, TheHeldListOpensTwiceWithOneFetchAndEveryRowShowsItsEntry) {
  GameHarness game;
  MemoryAnalytics& analytics = game.services().analytics();
  analytics.Clear();
  const std::string bravo = OtherPlayer(game, "bravo-device", "", 200);  // no name: "Player" and a tag
  OtherPlayer(game, "alpha-device", "Alpha", 300);
  OtherPlayer(game, "charlie-device", "Charlie", 100);
  OtherPlayer(game, "delta-device", "Delta", 50);
  ASSERT_FALSE(bravo.empty());

  Counted requests;
  ASSERT_TRUE(game.Click(kLeaderBoardButton));
  game.Frames(4);
  LeaderBoardPopup* popup = LeaderBoardPopup::Instance();
  ASSERT_TRUE(IsOpen(popup));
  EXPECT_EQ(requests[kBoardPath], 1);
  EXPECT_EQ(analytics.Count("open_leaderboard"), 1u);

  // The guest has no score yet: no rank, no name (the word and a tag of the
  // id, as its row would read), score 0, the device's flag.
  auto* dm = DataManager::Instance();
  EXPECT_EQ(popup->textUserRank->text, "-");
  ASSERT_TRUE(dm->displayName.empty());
  EXPECT_EQ(popup->textUserID->text, LeaderBoardCell::ShownName("", dm->accountId));
  EXPECT_EQ(popup->textUserScore->text, "0");
  ASSERT_EQ(dm->countryCode, "US");
  EXPECT_TRUE(popup->imageCountry->sprite);
  EXPECT_EQ(popup->imageCountry->sprite->name(), "US");

  const LeaderBoardCell& colours = CellColours();
  const Color odd = colours.oddnumbersColor, even = colours.evenNumbersColor;
  const Color top = colours.rankerColor, user = colours.userColor;
  EXPECT_NE(odd, even);
  EXPECT_NE(top, user);
  const std::vector<Row> want{
      {"1", "Alpha", "300", true, false, odd, top},
      {"2", LeaderBoardCell::ShownName("", bravo), "200", true, false, even, top},
      {"3", "Charlie", "100", true, false, odd, top},
      {"4", "Delta", "50", false, false, even, user},
  };
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(rows[i].rank, want[i].rank);
    EXPECT_EQ(rows[i].name, want[i].name);
    EXPECT_EQ(rows[i].score, want[i].score);
    EXPECT_EQ(rows[i].ranker, want[i].ranker);
    EXPECT_EQ(rows[i].player, want[i].player);
    EXPECT_EQ(rows[i].background, want[i].background);
    EXPECT_EQ(rows[i].rankColor, want[i].rankColor);
  }

  // Closed and opened again without a run: the held list, no request.
  popup->Close();
  ASSERT_TRUE(game.Click(kLeaderBoardButton));
  game.Frames(4);
  EXPECT_TRUE(IsOpen(popup));
  EXPECT_EQ(requests[kBoardPath], 1);
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(analytics.Count("open_leaderboard"), 2u);
}

TEST(LeaderBoardPopupTest, AfterARunWithANewBestScoreThePlayerIsFirstAndMarked) {
  GameHarness game;
  OtherPlayer(game, "other-device", "Other", 2);
  Counted requests;
  ASSERT_TRUE(game.Click(kLeaderBoardButton));
  game.Frames(4);
  EXPECT_EQ(LeaderBoardPopup::Instance()->textUserRank->text, "-");
  LeaderBoardPopup::Instance()->Close();

  // A run of three right steps, a death, the continue refused, the result.
  GameManager* gm = GameManager::Instance();
  ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
  game.Advance(1.5f);
  for (int i = 0; i < 3; ++i) {
    gm->OnClickUp(gm->queseTiles.front()->index);
    game.Frames(1);
  }
  gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
  game.Advance(1.1f);
  ContinuePopup::Instance()->Close();
  game.Frames(4);
  ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton"));
  game.Frames(4);

  ASSERT_TRUE(game.Click(kLeaderBoardButton));
  game.Frames(4);
  EXPECT_EQ(requests[kBoardPath], 2);  // the run made the held list stale
  LeaderBoardPopup* popup = LeaderBoardPopup::Instance();
  ASSERT_TRUE(IsOpen(popup));
  EXPECT_EQ(popup->textUserRank->text, "1");
  EXPECT_EQ(popup->textUserScore->text, "3");
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // No name yet: "Player" and the id's last four letters or digits.
  const std::string id = DataManager::Instance()->accountId;
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(rows[0].name, LeaderBoardCell::ShownName("", id));
  EXPECT_EQ(rows[0].name.rfind("Player #", 0), 0u) << rows[0].name;
  EXPECT_EQ(rows[0].name.find(id), std::string::npos) << "not the whole id";
  EXPECT_EQ(rows[0].score, "3");
  EXPECT_TRUE(rows[0].player);
  EXPECT_EQ(rows[1].name, "Other");
  EXPECT_FALSE(rows[1].player);
}

TEST(LeaderBoardCellTest, AnUnnamedPlayerReadsPlayerAndTheLastFourLettersOrDigitsOfTheId) {
  GameHarness game;
  const struct {
    const char* name;
    const char* id;
    const char* shown;
  } cases[] = {
      {"Climber", "0123456789ABCDEF", "Climber"},
      {"", "cd9cfb7eeeea5531", "Player #5531"},
      {"", "guest-ab-c1", "Player #ABC1"},
      {"", "x7", "Player #X7"},
      {"", "--", "Player"},
      {"", "", "Player"},
  };
  for (const auto& c : cases) EXPECT_EQ(LeaderBoardCell::ShownName(c.name, c.id), c.shown) << c.id;
}

// Builds an entry from a zero-based position, with scores that fall as the position grows:
// Entry(2, "IT") is acc2, P2, score 998, and is shown as rank 3. An empty country leaves the list
// of locations empty, which is different from a location with an unknown code.
protocol::LeaderboardEntry Entry(int position, const std::string& country) {
  protocol::LeaderboardEntry e;
  e.AccountId = "acc" + std::to_string(position);
  e.DisplayName = "P" + std::to_string(position);
  e.Position = position;
  e.StatValue = 1000 - position;
  if (!country.empty()) e.Profile.Locations.push_back({country});
  return e;
}

// The list is put straight into DataManager and the popup opened without the lobby button, so the
// test decides the length, rank and countries without the backend.
TEST(LeaderBoardPopupTest, ReopeningScrollsBackOrRebuildsAndFlagsFollowTheCountry) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  dm->leaderBoardList.clear();
  for (int i = 0; i < 40; ++i) dm->leaderBoardList.push_back(Entry(i, i == 0 ? "KR" : i == 1 ? "" : i == 2 ? "ZZ" : "IT"));
  // The held rank is zero-based: 4 is shown as 5, and -1 further down stands for no rank and is
  // shown as a dash.
  dm->rank = 4;
  dm->countryCode = "ZZ";  // a code without a flag
  LeaderBoardPopup* popup = LeaderBoardPopup::Instance();
  popup->Open();
  GridView* grid = popup->scrollView;
  EXPECT_EQ(grid->itemCount(), 40);
  EXPECT_EQ(popup->textUserRank->text, "5");
  EXPECT_FALSE(popup->imageCountry->gameObject()->activeSelf());

  // Flags: KR shown, no location and an unknown code hidden.
  std::vector<SceneObject*> cells = grid->shownCells();
  ASSERT_GE(cells.size(), 4u);
  // Looks into the cells captured just above, so it is valid only until the grid scrolls and gives
  // those cells other entries.
  auto flag = [&](size_t i) { return cells[i]->GetComponent<LeaderBoardCell>()->imageCountry; };
  ASSERT_TRUE(flag(0)->sprite);
  EXPECT_EQ(flag(0)->sprite->name(), "KR");
  EXPECT_TRUE(flag(0)->gameObject()->activeSelf());
  EXPECT_FALSE(flag(1)->gameObject()->activeSelf());
  EXPECT_FALSE(flag(2)->gameObject()->activeSelf());
  EXPECT_TRUE(flag(3)->gameObject()->activeSelf());

  // Only the rows that fit were made; scrolling reuses them, and a reused
  // row that once held the KR entry now shows its own entry's flag.
  const int made = grid->pooledCount(LeaderBoardPopup::CELL_TEMPLATE);
  // The pool holds as many cells as there are visible rows, not as many as the 40 items; the check
  // after scrolling shows that no more were made.
  EXPECT_EQ(made, grid->visibleRowCount());
  EXPECT_LT(made, 40);
  // Item 20 is zero-based and so shows rank 21. From there on every entry is IT, so any other flag
  // in a visible row would be left over from the cell's earlier entry.
  grid->ScrollToItem(20);
  EXPECT_EQ(Rows().front().rank, "21");
  EXPECT_EQ(grid->pooledCount(LeaderBoardPopup::CELL_TEMPLATE), made);
  for (SceneObject* o : grid->shownCells()) {
    Image* f = o->GetComponent<LeaderBoardCell>()->imageCountry;
    ASSERT_TRUE(f->sprite);
    EXPECT_EQ(f->sprite->name(), "IT");
  }

  // Same length: back to the top.
  popup->Close();
  popup->Open();
  // The grid was left at item 20, so a position of 0 shows that reopening moved it, even though
  // the item count is unchanged.
  EXPECT_FLOAT_EQ(grid->scrollPosition(), 0);
  EXPECT_EQ(Rows().front().rank, "1");

  // Another length: the grid takes it, from the top.
  grid->ScrollToItem(10);
  // The list shrinks while the popup is open, and the scroll position is then beyond its new end.
  // Closing and opening is what makes the grid take the 3 items and start from the top.
  dm->leaderBoardList.resize(3);
  dm->rank = -1;
  popup->Close();
  popup->Open();
  EXPECT_EQ(grid->itemCount(), 3);
  EXPECT_FLOAT_EQ(grid->scrollPosition(), 0);
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(popup->textUserRank->text, "-");
}

TEST(LeaderBoardPopupTest, AnEmptyListSaysSoAndTheStateLineCarriesTheRowsAsShown) {
  GameHarness game;
  EXPECT_EQ(game.State()["leaderboard"], (nlohmann::json{{"shown", false}}));

  // A new player on a new backend: no one has a score.
  ASSERT_TRUE(game.Click(kLeaderBoardButton));
  game.Frames(4);
  LeaderBoardPopup* popup = LeaderBoardPopup::Instance();
  ASSERT_TRUE(IsOpen(popup));
  nlohmann::json board = game.State()["leaderboard"];
  EXPECT_EQ(board["entries"], 0);
  EXPECT_EQ(board["empty"], true);
  EXPECT_EQ(board["rows"], nlohmann::json::array());
  EXPECT_EQ(board["own"]["rank"], "-");
  EXPECT_EQ(board["own"]["flag"], "US");
  EXPECT_TRUE(game.Find("Canvas/LeaderBoardPopup/BackGround/Empty")->activeInHierarchy());
  popup->Close();

  // A held list with the player in it: the line goes, the rows come, the
  // player's row carries the marker, flags follow the countries (the
  // player's own row, without one on the board, the device's).
  auto* dm = DataManager::Instance();
  dm->leaderBoardList = {Entry(0, "KR"), Entry(1, ""), Entry(2, "IT"), Entry(3, "ZZ")};
  dm->leaderBoardList[1].AccountId = dm->accountId;
  dm->leaderBoardList[1].DisplayName = "Me";
  dm->rank = 1;
  popup->Open();
  board = game.State()["leaderboard"];
  EXPECT_EQ(board["empty"], false);
  EXPECT_FALSE(game.Find("Canvas/LeaderBoardPopup/BackGround/Empty")->activeInHierarchy());
  EXPECT_EQ(board["own"]["rank"], "2");
  const nlohmann::json want = nlohmann::json::parse(R"([
    {"rank": "1", "name": "P0", "score": "1000", "flag": "KR", "own": false, "ranker": true},
    {"rank": "2", "name": "Me", "score": "999", "flag": "US", "own": true, "ranker": true},
    {"rank": "3", "name": "P2", "score": "998", "flag": "IT", "own": false, "ranker": true},
    {"rank": "4", "name": "P3", "score": "997", "flag": null, "own": false, "ranker": false}])");
  EXPECT_EQ(board["rows"], want);
  // The marker is worded, not only a colour.
  std::vector<SceneObject*> cells = popup->scrollView->shownCells();
  ASSERT_GE(cells.size(), 2u);
  SceneObject* tag = cells[1]->GetComponent<LeaderBoardCell>()->objPlayer->Find("Tag/Text");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->GetComponent<Text>()->text, Localization::Get().GetTranslation("name_leaderboard_you"));
}

TEST(LeaderBoardPopupTest, ThePopupEndsAtTheBannerWithoutBeingABannerScreen) {
  GameHarness game;
  LeaderBoardPopup* popup = LeaderBoardPopup::Instance();
  // A precondition: the space for the banner has to come from this popup itself, not from the
  // banner mode of a screen.
  ASSERT_FALSE(popup->isBannerMode);
  AdsManager* ads = AdsManager::Instance();
  ads->SetBannerHide(false);
  // The banner needs frames to appear before its height can be read; a height of 0 would make the
  // checks below pass without meaning anything.
  game.Frames(2);
  const float h = ads->GetBannerHeight();
  ASSERT_GT(h, 0);
  popup->Open();
  RectTransform* rect = popup->GetComponent<RectTransform>();
  // Moving up by half the height and shrinking by all of it keeps the top edge in place with a
  // centred pivot. With a height of 100 the centre rises 50 and each half loses 50, so the bottom
  // edge rises by 100 and the top by 0.
  EXPECT_EQ(rect->anchoredPosition, (Vec2{0, h * 0.5f}));
  EXPECT_EQ(rect->sizeDelta, (Vec2{0, -h}));
  popup->Close();
  // The banner is hidden while the popup is closed, so the full size has to be worked out again by
  // the next opening.
  ads->SetBannerHide(true);
  popup->Open();
  EXPECT_EQ(rect->anchoredPosition, (Vec2{0, 0}));
  EXPECT_EQ(rect->sizeDelta, (Vec2{0, 0}));
}

TEST(DisplayNamePopupTest, ANewAccountIsAskedForANameThatIsCheckedHereFirst) {
  GameHarness game(1, /*askDisplayName=*/true);
  game.Frames(1);
  DisplayNamePopup* popup = DisplayNamePopup::Instance();
  ASSERT_TRUE(IsOpen(popup));  // opened by the sign-in, above a settled stack
  // The name prompt must be the only popup on the stack, with nothing left under it by the
  // sign-in.
  EXPECT_EQ(UIManager::Instance()->popupStack.size(), 1u);
  // Only an accepted name closes it; the back key does not.
  game.Key(KeyCode::Escape);
  EXPECT_TRUE(IsOpen(popup));

  Counted requests;
  Toasts toasts;
  // Each refusal names its reason, in every language, with nothing sent.
  struct Refused {
    // Together with the accepted names further down, the cases fix the length limits: 2 and 11
    // characters are refused, 3 and 10 are taken.
    std::string name;
    text::eNameRefusal reason;
  };
  const Refused refused[] = {
      {"ab", text::eNameRefusal::Length},          {"abcdefghijk", text::eNameRefusal::Length},
      {"", text::eNameRefusal::Length},            {" abc", text::eNameRefusal::Character},
      {"abc!", text::eNameRefusal::Character},     {"ab\u200Fcd", text::eNameRefusal::Character},
      {"theadmin", text::eNameRefusal::Word},
  };
  for (const char* language : {"English", "Korean", "Italian", "Russian"}) {
    Localization::Get().SetCurrentLanguage(language);
    // Keeps one message per reason and starts afresh for each language, so messages are compared
    // only within one language.
    std::map<text::eNameRefusal, std::string> messages;
    for (const Refused& r : refused) {
      SCOPED_TRACE(std::string(language) + " \"" + r.name + "\"");
      // Cleared before each click, so the size check means exactly one toast for this name.
      toasts.texts.clear();
      popup->inputField->text(r.name);
      ASSERT_TRUE(game.Click(kNameOk));
      game.Frames(4);
      ASSERT_EQ(toasts.texts.size(), 1u);
      const std::string& shown = toasts.texts.front();
      EXPECT_EQ(shown, DisplayNamePopup::RefusalText(r.reason));
      EXPECT_EQ(shown.find("name_"), std::string::npos) << shown;  // a text of the table, not a key
      EXPECT_EQ(shown.find("{0}"), std::string::npos) << shown;
      messages[r.reason] = shown;
      // The count is never reset inside the loops, so it covers every refusal so far in every
      // language.
      EXPECT_EQ(requests[kNamePath], 0);
      EXPECT_TRUE(IsOpen(popup));
    }
    // Three reasons, three messages, none of them the taken-name one.
    std::set<std::string> distinct;
    // The set merges equal texts: three refusal messages and the taken-name one must leave four
    // entries, or two reasons would read the same to the player.
    for (const auto& [reason, message] : messages) distinct.insert(message);
    distinct.insert(DisplayNamePopup::RefusalText(text::eNameRefusal::Taken));
    EXPECT_EQ(distinct.size(), 4u) << language;
  }
  // The message has to state the longest length allowed, with its placeholder filled in. The
  // language is still the last one of the loop here.
  EXPECT_NE(DisplayNamePopup::RefusalText(text::eNameRefusal::Length).find("10"), std::string::npos);
  Localization::Get().SetCurrentLanguage("English");

  toasts.texts.clear();
  popup->inputField->text("abc");
  ASSERT_TRUE(game.Click(kNameOk));
  game.Frames(4);
  // The first request of the whole test: only a name that passes the local check reaches the
  // backend.
  EXPECT_EQ(requests[kNamePath], 1);
  EXPECT_TRUE(toasts.texts.empty());
  EXPECT_EQ(DataManager::Instance()->displayName, "abc");
  EXPECT_FALSE(IsOpen(popup));

  // Ten letters and digits are accepted too; the leaderboard shows the name.
  popup->Open();
  popup->inputField->text("Climber123");
  ASSERT_TRUE(game.Click(kNameOk));
  game.Frames(4);
  EXPECT_EQ(requests[kNamePath], 2);
  EXPECT_EQ(DataManager::Instance()->displayName, "Climber123");
  EXPECT_FALSE(IsOpen(popup));
  LeaderBoardPopup::Instance()->Open();
  EXPECT_EQ(LeaderBoardPopup::Instance()->textUserID->text, "Climber123");
}

TEST(DisplayNamePopupTest, ATakenNameGivesTheDuplicateToastAndThePopupStays) {
  GameHarness game(1, /*askDisplayName=*/true);
  // Takes the name before the prompt is answered. The score of 0 posts no entry, and the frames
  // run inside also let the sign-in's popup settle.
  OtherPlayer(game, "other-device", "Climber", 0);
  DisplayNamePopup* popup = DisplayNamePopup::Instance();
  ASSERT_TRUE(IsOpen(popup));
  Toasts toasts;
  popup->inputField->text("Climber");
  ASSERT_TRUE(game.Click(kNameOk));
  game.Frames(4);
  // Comparing the whole vector checks the text and also that no second toast came with it.
  EXPECT_EQ(toasts.texts, std::vector<std::string>{Localization::Get().GetTranslation("name_duplicate_nickname")});
  // "Climber" passes the local check, so the refusal here is the backend's, and the held name must
  // stay empty until a name is accepted.
  EXPECT_EQ(DataManager::Instance()->displayName, "");
  EXPECT_TRUE(IsOpen(popup));
}

}  // namespace
}  // namespace chroma::testing
