// The player's own data on the options screen, on the booted game and its
// embedded backend: the export saved as a document through the OS, the
// deletion behind two questions and the fresh guest start after it, and
// every way of saying no or failing leaving the account, the device's guest
// id and the profile as they were.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/backend/BackendClient.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/ExtendMethod.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/platform/Backend.h"
#include "game/platform/Engine.h"
#include "game/platform/Localization.h"
#include "game/platform/OS.h"
#include "game/platform/Preferences.h"
#include "game/platform/headless/RecordingOS.h"
#include "game/screens/OptionPopup.h"
#include "protocol/Records.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

constexpr const char* kOptionButton = "Canvas/Lobby/OptionButton";
constexpr const char* kExport = "Canvas/OptionPopup/BackGround/DataRights/ExportButton";
constexpr const char* kDelete = "Canvas/OptionPopup/BackGround/DataRights/DeleteButton";
constexpr const char* kYes = "Canvas/AlertPopup/BackGround/ButtonYes";
constexpr const char* kNo = "Canvas/AlertPopup/BackGround/ButtonNo";

std::string Term(const char* term) { return Localization::Get().GetTranslation(term); }

// Answers one route itself (a refusal, or no answer at all) and hands every
// other request to the game's transport.
class FailingRoute final : public IBackendTransport {
 public:
  FailingRoute(IBackendTransport* inner, std::string path, BackendResponse answer)
      : inner_(inner), path_(std::move(path)), answer_(std::move(answer)) {}
  void Send(BackendRequest request, Reply reply) override {
    if (request.path != path_) {
      inner_->Send(std::move(request), std::move(reply));
      return;
    }
    ++refused;
    Engine::Get().Post([reply = std::move(reply), answer = answer_] { reply(answer); });
  }
  int refused = 0;

 private:
  IBackendTransport* inner_;
  std::string path_;
  BackendResponse answer_;
};

// What must stay as it was when nothing is done: the signed-in account, the
// device's guest id and the profile's balance.
struct Snapshot {
  std::string accountId, guestId;
  int coin = 0;
  bool operator==(const Snapshot&) const = default;
};

class AccountDataTest : public ::testing::Test {
 protected:
  AccountDataTest() { OS::Set(&os); }
  ~AccountDataTest() override { OS::Set(nullptr); }

  void OpenOptions() {
    ASSERT_TRUE(game.Click(kOptionButton));
    game.Frames(1);
  }
  // Presses a button, then lets the backend's replies and the next alert in.
  void Press(const char* path) {
    ASSERT_TRUE(game.Click(path));
    game.Advance(0.5f);
  }
  std::string AlertText() { return AlertPopup::Instance()->textBody->text; }
  bool AlertShown() { return AlertPopup::HasInstance() && AlertPopup::Instance()->gameObject()->activeInHierarchy(); }
  bool IndicatorShown() {
    return BaseUI<ServerIndicatorPopup>::HasInstance() &&
           BaseUI<ServerIndicatorPopup>::Instance()->gameObject()->activeInHierarchy();
  }
  Snapshot Now() {
    auto* dm = DataManager::Instance();
    return {dm->accountId, game.prefs().GetString(ServerManager::KEY_USERID, ""), dm->coin()};
  }

  // A request straight to the backend, outside the game's client; the reply
  // arrives a frame later.
  BackendResponse Raw(const std::string& path, const std::string& body, const std::string& token = "") {
    std::optional<BackendResponse> got;
    BackendRequest request;
    request.path = path;
    request.body = body;
    request.token = token;
    Backend::Get()->Send(request, [&](BackendResponse r) { got = std::move(r); });
    for (int i = 0; i < 10 && !got; ++i) game.Frames(1);
    EXPECT_TRUE(got.has_value()) << path << " got no reply";
    return got.value_or(BackendResponse{});
  }
  // Signs in with a guest id without creating an account.
  BackendResponse SignInExisting(const std::string& guestId) {
    return Raw("/v1/auth/custom-id", json{{"CustomId", guestId}, {"CreateAccount", false}}.dump());
  }

  RecordingOS os;
  GameHarness game;
};

TEST_F(AccountDataTest, ExportSavesTheAccountAsADocumentAndNamesWhereItWent) {
  ServerManager::Instance()->SetRewardCoin(35, false);
  game.Advance(0.5f);
  const Snapshot before = Now();
  ASSERT_EQ(before.coin, 35);
  OpenOptions();

  Press(kExport);
  EXPECT_EQ(AlertText(), Term(OptionPopup::TERM_EXPORT_CONFIRM));
  EXPECT_TRUE(os.savedDocuments.empty()) << "nothing is fetched before the player says yes";
  Press(kYes);

  ASSERT_EQ(os.savedDocuments.size(), 1u);
  const auto& saved = os.savedDocuments.front();
  EXPECT_EQ(saved.path, "saved/chroma-account.json");
  const json doc = json::parse(saved.text);
  EXPECT_EQ(doc["AccountInfo"]["AccountId"], before.accountId);
  EXPECT_EQ(doc["CustomId"], before.guestId);
  EXPECT_EQ(doc["VirtualCurrency"][std::string(protocol::kCoinCurrency)], 35);
  EXPECT_EQ(doc["VirtualCurrency"].size(), 2u) << "coins and fever tickets: " << doc["VirtualCurrency"].dump();
  EXPECT_FALSE(doc["Ledger"].empty());

  EXPECT_EQ(game.State()["toast"],
            ExtendMethod::SetParameter(Term(OptionPopup::TERM_EXPORT_DONE), "0", "saved/chroma-account.json"));
  EXPECT_EQ(game.State()["os"]["documents"], json::array({"saved/chroma-account.json"}));
  EXPECT_FALSE(IndicatorShown());
  EXPECT_FALSE(AlertShown());
  EXPECT_EQ(Now(), before);
}

// Every "no" on the way, and a save the device refuses: nothing saved,
// nothing deleted, the same account signed in with the same guest id.
TEST_F(AccountDataTest, SayingNoOrAFailedSaveChangesNothing) {
  struct Case {
    const char* name;
    const char* button;
    std::vector<const char*> answers;
    const char* saveError;
  };
  const Case cases[] = {
      {"export declined", kExport, {kNo}, ""},
      {"deletion declined at once", kDelete, {kNo}, ""},
      {"deletion declined at the second question", kDelete, {kYes, kNo}, ""},
      {"export not saved", kExport, {kYes}, "disk full"},
  };
  OpenOptions();
  const Snapshot before = Now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os.saveError = c.saveError;
    Press(c.button);
    for (const char* answer : c.answers) Press(answer);
    if (*c.saveError) {
      ASSERT_TRUE(AlertShown());
      EXPECT_EQ(AlertText(), ExtendMethod::SetParameter(Term(OptionPopup::TERM_EXPORT_FAIL), "0", c.saveError));
      Press(kYes);
    }
    EXPECT_FALSE(AlertShown());
    EXPECT_FALSE(IndicatorShown());
    EXPECT_TRUE(os.savedDocuments.empty());
    EXPECT_EQ(Now(), before);
    EXPECT_TRUE(game.signedIn());
    EXPECT_EQ(SignInExisting(before.guestId).status, 200);
  }
}

TEST_F(AccountDataTest, DeletionAsksTwiceThenStartsAfreshAsANewGuest) {
  // Personal data the backend holds for the old account: a display name and
  // a leaderboard entry.
  std::optional<bool> renamed;
  BackendClient::Get().UpdateDisplayName(
      "Climber", [&](const std::string&) { renamed = true; }, [&](const BackendError&) { renamed = false; });
  ServerManager::Instance()->SetScore(120);
  game.Advance(1);
  ASSERT_EQ(renamed, true);
  const Snapshot old = Now();
  OpenOptions();

  Press(kDelete);
  EXPECT_EQ(AlertText(), Term(OptionPopup::TERM_DELETE_CONFIRM));
  Press(kYes);
  ASSERT_TRUE(AlertShown()) << "a second question follows the first";
  EXPECT_EQ(AlertText(), Term(OptionPopup::TERM_DELETE_FINAL));
  EXPECT_EQ(Now(), old) << "one yes deletes nothing";
  Press(kYes);
  for (int i = 0; i < 15 * 60 && !game.signedIn(); ++i) game.Frames(1);
  game.Advance(1);

  // A new guest account with a new guest id, signed in on a fresh lobby.
  ASSERT_TRUE(game.signedIn());
  const Snapshot now = Now();
  EXPECT_FALSE(now.accountId.empty());
  EXPECT_NE(now.accountId, old.accountId);
  EXPECT_FALSE(now.guestId.empty());
  EXPECT_NE(now.guestId, old.guestId);
  EXPECT_EQ(now.coin, 0);
  EXPECT_NE(DataManager::Instance()->displayName, "Climber");
  EXPECT_NE(game.Find(kOptionButton), nullptr);
  EXPECT_FALSE(IndicatorShown());

  // The old guest id signs in to nothing, the old name is free again, and
  // the leaderboard no longer lists the old account.
  const BackendResponse signIn = SignInExisting(old.guestId);
  EXPECT_EQ(signIn.status, 404) << signIn.body;
  EXPECT_EQ(json::parse(signIn.body)["code"], 1010);
  std::optional<bool> taken;
  BackendClient::Get().UpdateDisplayName(
      "Climber", [&](const std::string&) { taken = true; },
      [&](const BackendError& e) {
        taken = false;
        ADD_FAILURE() << e.error << ": " << e.message;
      });
  std::optional<std::vector<protocol::LeaderboardEntry>> board;
  BackendClient::Get().GetLeaderboard(
      std::string(protocol::kScoreStatistic), 0, 100,
      [&](const std::vector<protocol::LeaderboardEntry>& entries) { board = entries; }, {});
  game.Advance(1);
  EXPECT_EQ(taken, true);
  ASSERT_TRUE(board.has_value());
  for (const auto& entry : *board) EXPECT_NE(entry.AccountId, old.accountId);
}

// The backend refusing or never answering: an alert in the player's words
// (never the backend's or the transport's own text) with an "OK", and the
// account, the device's guest id and the profile as they were.
TEST_F(AccountDataTest, ARefusedOrLostCallLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    const char* button;
    std::vector<const char*> answers;
    const char* path;
    BackendResponse answer;
    const char* message;  // the alert's term
  };
  const BackendResponse refused{400, R"({"code":1002,"error":"InvalidArgument","message":"Not now."})", ""};
  const BackendResponse lost{0, "", "connection refused"};
  const Case cases[] = {
      {"export refused", kExport, {kYes}, "/v1/account/export", refused, "name_error_request"},
      {"export lost", kExport, {kYes}, "/v1/account/export", lost, "name_error_no_answer"},
      {"deletion refused", kDelete, {kYes, kYes}, "/v1/account/delete", refused, "name_error_request"},
      {"deletion lost", kDelete, {kYes, kYes}, "/v1/account/delete", lost, "name_error_no_answer"},
  };
  OpenOptions();
  const Snapshot before = Now();
  IBackendTransport* real = Backend::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingRoute failing(real, c.path, c.answer);
    Backend::Set(&failing);
    Press(c.button);
    for (const char* answer : c.answers) Press(answer);
    game.Advance(5);  // past the client's tries of a call that got no answer
    Backend::Set(real);
    EXPECT_GE(failing.refused, 1);
    ASSERT_TRUE(AlertShown());
    EXPECT_EQ(AlertText(), Term(c.message));
    EXPECT_EQ(AlertPopup::Instance()->textYes->text, Term("name_ok"));
    EXPECT_FALSE(IndicatorShown());
    Press(kYes);

    EXPECT_TRUE(os.savedDocuments.empty());
    EXPECT_EQ(Now(), before);
    EXPECT_TRUE(game.signedIn());
    EXPECT_EQ(SignInExisting(before.guestId).status, 200);
  }
}

}  // namespace
}  // namespace chroma::testing
