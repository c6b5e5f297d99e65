// The game's backend client on a network that misbehaves: replies lost after
// the server acted, a backend that is not there, sessions that expire. A
// transport between the game and the embedded backend plays the network.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "game/ads/RewardConfirmPopup.h"
#include "game/backend/BackendClient.h"
#include "game/ads/PayoutNotice.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/framework/AlertPopup.h"
#include "game/framework/ServerIndicatorPopup.h"
#include "game/platform/Backend.h"
#include "game/platform/Localization.h"
#include "game/run/ContinuePopup.h"
#include "game/run/GameManager.h"
#include "game/run/TileObject.h"
#include "protocol/Contract.h"
#include "protocol/Records.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

bool Shown(SceneObject* o) { return o && o->activeSelf(); }
// HasInstance is asked first, so a popup that does not exist counts as not shown and Instance() is
// not called for it.
template <class T>
bool PopupShown() {
  return BaseUI<T>::HasInstance() && Shown(BaseUI<T>::Instance()->gameObject());
}

// The network between the game and its backend. Every request is recorded;
// a rule may answer it in the backend's place, or let the backend act and
// lose its reply.
class Network : public IBackendTransport {
 public:
  enum class Fate { Deliver, LoseReply, Unreachable, RateLimited, Refuse };
  // Takes the backend's place for as long as this object lives; the destructor puts the old
  // transport back. The tests declare it after the harness, so it goes first and the harness is
  // torn down on the real backend.
  explicit Network(IBackendTransport* backend) : backend_(backend) { Backend::Set(this); }
  ~Network() override { Backend::Set(backend_); }

  struct Sent {
    std::string path, token, requestId;
  };
  std::vector<Sent> sent;
  std::function<Fate(const BackendRequest&)> fate = [](const BackendRequest&) { return Fate::Deliver; };
  // The Retry-After of a RateLimited answer.
  int retryAfter = 2;
  // Tokens the backend would answer as expired.
  std::set<std::string> expired;
  // The status and body of Fate::Refuse.
  std::pair<int, std::string> refusal{403, R"({"code":1040,"error":"AccountBanned","message":"account 7 is banned"})"};
  // Applied to every sign-in reply on its way back.
  std::function<void(protocol::SignInResult&)> editSignIn;

  int Count(const std::string& path) const {
    int n = 0;
    for (const auto& s : sent) n += s.path == path;
    return n;
  }

  void Send(BackendRequest request, Reply reply) override {
    sent.push_back({request.path, request.token, request.requestId});
    if (!request.token.empty() && expired.count(request.token)) {
      Answer(std::move(reply), 401, R"({"code":1004,"error":"SessionExpired","message":"session expired; sign in again"})");
      return;
    }
    Fate f = fate(request);
    if (f == Fate::Unreachable) {
      Answer(std::move(reply), 0, "");
      return;
    }
    if (f == Fate::RateLimited) {
      Answer(std::move(reply), 429,
             R"({"code":1110,"error":"RateLimited","message":"too many script calls: try again in 2 s"})",
             retryAfter);
      return;
    }
    if (f == Fate::Refuse) {
      Answer(std::move(reply), refusal.first, refusal.second);
      return;
    }
    bool signIn = request.path == protocol::EndpointOf(protocol::EndpointId::SignInWithCustomId).path;
    backend_->Send(std::move(request), [this, f, signIn, reply = std::move(reply)](BackendResponse r) {
      if (f == Fate::LoseReply) {
        r = BackendResponse{0, "", "Connection reset by peer"};
      } else if (signIn && editSignIn && r.status == 200) {
        auto parsed = protocol::Parse<protocol::SignInResult>(r.body);
        if (parsed) {
          editSignIn(parsed.value());
          r.body = protocol::ToJson(parsed.value());
        }
      }
      reply(std::move(r));
    });
  }

 private:
  static void Answer(Reply reply, int status, std::string body, int retryAfter = 0) {
    BackendResponse r;
    r.status = status;
    r.body = std::move(body);
    r.retryAfterSeconds = retryAfter;
    if (status == 0) r.transportError = "Could not connect to server";
    Engine::Get().Post([reply = std::move(reply), r = std::move(r)]() mutable { reply(std::move(r)); });
  }
  IBackendTransport* backend_;
};

const std::string kScripts(protocol::EndpointOf(protocol::EndpointId::RunScript).path);
const std::string kCustomId(protocol::EndpointOf(protocol::EndpointId::SignInWithCustomId).path);
const std::string kLeaderboard(protocol::EndpointOf(protocol::EndpointId::GetLeaderboard).path);


TEST(NetworkTest, AReplyLostAfterTheServerActedIsAskedForAgainAndCountsOnce) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  const std::string view = game.AdView(protocol::AdPlacement::ResultBonus);
  {
    std::optional<ServerManager::Outcome<int>> heard;
    Network net(Backend::Get());
    int scripts = 0;
    net.fate = [&](const BackendRequest& r) {
      return r.path == kScripts && scripts++ == 0 ? Network::Fate::LoseReply : Network::Fate::Deliver;
    };
    // the rewarded-ad payout: 7 + 50
    ServerManager::Instance()->SetRewardCoin(7, true, view, [&](const auto& o) { heard = o; });
    game.Frames(2);
    EXPECT_TRUE(PopupShown<ServerIndicatorPopup>()) << "still waiting: the reply was lost";
    EXPECT_FALSE(PopupShown<AlertPopup>());
    game.Advance(BackendClient::kRetryPause[0] + 0.1f);
    ASSERT_EQ(net.Count(kScripts), 2);
    EXPECT_EQ(net.sent[0].requestId, net.sent[1].requestId) << "the same request id on the second try";
    EXPECT_FALSE(net.sent[0].requestId.empty());
    EXPECT_FALSE(PopupShown<ServerIndicatorPopup>());
    ASSERT_TRUE(heard && heard->ok());
    EXPECT_EQ(*heard->record, 57);
    EXPECT_EQ(dm->coin(), 57);
  }
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->coin(), 57) << "the backend paid once";
}

TEST(NetworkTest, NoAnswerAtAllEndsInTheCallsOwnFailureAfterItsRetries) {
  GameHarness game;
  Network net(Backend::Get());
  net.fate = [](const BackendRequest&) { return Network::Fate::Unreachable; };
  std::optional<ServerManager::Outcome<protocol::ResponsePurchaseFeverTicket>> heard;
  ServerManager::Instance()->SendPurchaseFeverTicket([&](const auto& o) { heard = o; });
  float waited = 0;
  for (double pause : BackendClient::kRetryPause) waited += static_cast<float>(pause);
  game.Advance(waited + 0.5f);
  EXPECT_EQ(net.Count(kScripts), 1 + BackendClient::kMaxRetries);
  ASSERT_TRUE(heard) << "the caller hears the failure";
  EXPECT_FALSE(heard->ok());
  EXPECT_FALSE(heard->why.empty());
  EXPECT_FALSE(PopupShown<ServerIndicatorPopup>());
}

// Over a rate limit the client waits what the server asks, then sends the
// call once more with its request id; nothing is sent meanwhile.
TEST(NetworkTest, ARateLimitedCallWaitsTheServersPauseAndGoesOnce) {
  GameHarness game;
  auto* dm = DataManager::Instance();
  const std::string view = game.AdView(protocol::AdPlacement::ResultBonus);
  Network net(Backend::Get());
  int scripts = 0;
  net.fate = [&](const BackendRequest& r) {
    return r.path == kScripts && scripts++ == 0 ? Network::Fate::RateLimited : Network::Fate::Deliver;
  };
  std::optional<ServerManager::Outcome<int>> heard;
  ServerManager::Instance()->SetRewardCoin(7, true, view, [&](const auto& o) { heard = o; });
  game.Advance(1.5f);
  EXPECT_EQ(net.Count(kScripts), 1) << "not sent again before the server's two seconds";
  EXPECT_FALSE(PopupShown<AlertPopup>());
  game.Advance(1.0f);
  ASSERT_EQ(net.Count(kScripts), 2);
  EXPECT_EQ(net.sent[0].requestId, net.sent[1].requestId);
  ASSERT_TRUE(heard && heard->ok());
  EXPECT_EQ(dm->coin(), 57);
}

// A long wait is not waited out: the call fails at once and the player is
// told why, in their language.
TEST(NetworkTest, ALongRateLimitTellsThePlayerInTheirLanguage) {
  GameHarness game;
  Network net(Backend::Get());
  net.retryAfter = 60;
  net.fate = [](const BackendRequest& r) {
    return r.path == kScripts ? Network::Fate::RateLimited : Network::Fate::Deliver;
  };
  for (const char* language : {"English", "Korean"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(Localization::Get().SetCurrentLanguage(language));
    int before = net.Count(kScripts);
    std::optional<ServerManager::Outcome<protocol::ResponsePurchaseFeverTicket>> heard;
    ServerManager::Instance()->SendPurchaseFeverTicket([&](const auto& o) { heard = o; });
    game.Advance(BackendClient::kMaxRateLimitWait + 1);
    EXPECT_EQ(net.Count(kScripts), before + 1) << "sent once";
    ASSERT_TRUE(heard);
    EXPECT_FALSE(PopupShown<ServerIndicatorPopup>());
    EXPECT_EQ(heard->why, Localization::Get().GetTranslation(BackendClient::kRateLimitedTerm));
  }
  EXPECT_EQ(Localization::Get().GetTranslation(BackendClient::kRateLimitedTerm),
            "요청이 너무 많습니다. 잠시 후 다시 시도해 주세요.");
  Localization::Get().SetCurrentLanguage("English");
}

TEST(NetworkTest, AnExpiredSessionIsRenewedWithoutThePlayerSeeingIt) {
  GameHarness game;
  Network net(Backend::Get());
  ServerManager::Instance()->openLeaderBoard = [] {};
  // With a country already set, GetLeaderBoard does not ask for the player's surroundings first,
  // which would add a request to the counts below.
  DataManager::Instance()->countryCode = "KR";
  // The token is not read from the client but taken from a real request: one harmless call is sent
  // and its recorded token returned.
  const std::string oldToken = [&] {
    ServerManager::Instance()->SendDailyMissionReset();
    game.Frames(1);
    return net.sent.back().token;
  }();
  net.sent.clear();
  net.expired.insert(oldToken);
  const std::string account = DataManager::Instance()->accountId;
  // A blocking call and two background ones, all on the expired session.
  ServerManager::Instance()->GetLeaderBoard();
  ServerManager::Instance()->SetRewardCoin(5, false);
  ServerManager::Instance()->SendDailyMissionReset();
  // The three calls are made before any frame runs, so none of them can profit from a renewal
  // started by another's 401.
  game.Frames(6);
  EXPECT_EQ(net.Count(kCustomId), 1) << "one renewal for every call that met the expiry";
  EXPECT_FALSE(PopupShown<AlertPopup>());
  EXPECT_FALSE(PopupShown<ServerIndicatorPopup>());
  EXPECT_TRUE(DataManager::Instance()->isleaderBoard);
  int retriedWithNewToken = 0;
  for (const auto& s : net.sent)
    if (s.path != kCustomId && s.token != oldToken) ++retriedWithNewToken;
  // Of the requests recorded, three carry the old token and one is the sign-in; what is left is
  // one repeat for each call.
  EXPECT_EQ(retriedWithNewToken, 3);
  EXPECT_EQ(BackendClient::Get().accountId(), account) << "the same identity";
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->coin(), 5) << "the background call's coins reached the backend";
}

TEST(NetworkTest, ASessionIsRenewedBeforeTheExpiryItWasGiven) {
  GameHarness game;
  {
    Network net(Backend::Get());
    // The next sign-in announces a session of a minute.
    net.editSignIn = [](protocol::SignInResult& r) { r.SessionExpires = r.ServerTime + std::chrono::minutes(1); };
    bool renewed = false;
    // Forces a sign-in so that the edited expiry becomes the session's own. The edit is taken off
    // afterwards, so the next renewal gets the backend's usual expiry.
    BackendClient::Get().renewSession([&](bool ok) { renewed = ok; });
    game.Frames(2);
    ASSERT_TRUE(renewed);
    net.editSignIn = nullptr;
    net.sent.clear();
    // About 10 of the 60 seconds are left here and the session is still used. Five seconds later
    // about 5 are left and it is renewed first, so the margin lies between the two.
    game.Advance(50);
    ServerManager::Instance()->SendDailyMissionReset();
    game.Frames(3);
    ASSERT_EQ(net.Count(kScripts), 1);
    EXPECT_EQ(net.Count(kCustomId), 0) << "not due yet";
    game.Advance(5);
    ServerManager::Instance()->SendDailyMissionReset();
    game.Frames(3);
    // One script call from the first round, then the sign-in and the script call of the second.
    ASSERT_EQ(net.sent.size(), 3u);
    EXPECT_EQ(net.sent[1].path, kCustomId) << "signed in again first";
    EXPECT_EQ(net.sent[2].path, kScripts);
    EXPECT_NE(net.sent[2].token, net.sent[0].token);
  }
}

TEST(NetworkTest, AnUnreachableBackendAtStartAlertsAndTriesAgainOnRequest) {
  GameHarness game;
  const std::string id = game.prefs().GetString(ServerManager::KEY_USERID);
  const std::string account = DataManager::Instance()->accountId;
  Network net(Backend::Get());
  bool down = true;
  // `down` is captured by reference, so clearing it later brings the backend back without a new
  // rule.
  net.fate = [&](const BackendRequest&) { return down ? Network::Fate::Unreachable : Network::Fate::Deliver; };
  EXPECT_FALSE(game.Restart()) << "no sign-in without a backend";
  EXPECT_TRUE(PopupShown<AlertPopup>());
  EXPECT_FALSE(PopupShown<ServerIndicatorPopup>());
  EXPECT_EQ(net.Count(kCustomId), 1 + BackendClient::kMaxRetries);
  EXPECT_EQ(game.prefs().GetString(ServerManager::KEY_USERID), id) << "nothing on the device is lost";

  // Still down: the button tries again and alerts again.
  BaseUI<AlertPopup>::Instance()->OnClickYes();
  // Long enough for the new attempt to use up its retries and reach the alert again.
  game.Advance(5);
  EXPECT_TRUE(PopupShown<AlertPopup>());
  EXPECT_FALSE(ServerManager::Instance()->isLoggedIn());

  down = false;
  BaseUI<AlertPopup>::Instance()->OnClickYes();
  game.Advance(2);
  EXPECT_TRUE(ServerManager::Instance()->isLoggedIn());
  EXPECT_FALSE(PopupShown<AlertPopup>());
  EXPECT_FALSE(PopupShown<ServerIndicatorPopup>());
  EXPECT_EQ(DataManager::Instance()->accountId, account);
}

// What the player reads when the backend cannot be reached or refuses: the
// failure in the player's language, never the transport's or the backend's
// own English; a button that tries again where that can help ("Retry"), else
// one that only closes ("OK").
TEST(NetworkTest, FailureAlertsSpeakThePlayersLanguageAndTheirButtonsSayWhatTheyDo) {
  GameHarness game;
  ILocalization& loc = Localization::Get();
  // The tables are the process's: English again for the tests after this one.
  struct English {
    ~English() { Localization::Get().SetCurrentLanguage("English"); }
  } english;
  auto alert = [&game] { return game.State()["alert"]; };
  Network net(Backend::Get());
  loc.SetCurrentLanguage("Korean");

  // The sign-in gets no answer: worth another try.
  net.fate = [](const BackendRequest&) { return Network::Fate::Unreachable; };
  EXPECT_FALSE(game.Restart());
  ASSERT_TRUE(PopupShown<AlertPopup>());
  EXPECT_EQ(alert()["text"], loc.GetTranslation("name_error_no_answer"));
  EXPECT_EQ(alert()["yes"], "다시 시도");
  EXPECT_TRUE(alert()["no"].is_null());
  // The alert follows a change of language, its button too.
  loc.SetCurrentLanguage("Italian");
  EXPECT_EQ(alert()["text"], loc.GetTranslation("name_error_no_answer"));
  EXPECT_EQ(alert()["yes"], "Riprova");

  // Tried again and refused for good: "OK", which tries nothing.
  net.fate = [](const BackendRequest& r) {
    return r.path == kCustomId ? Network::Fate::Refuse : Network::Fate::Deliver;
  };
  ASSERT_TRUE(game.Click("Canvas/AlertPopup/BackGround/ButtonYes"));
  game.Advance(1);
  ASSERT_TRUE(PopupShown<AlertPopup>());
  EXPECT_EQ(alert()["text"], loc.GetTranslation("name_error_banned"));
  EXPECT_EQ(alert()["yes"], "OK");
  const int signIns = net.Count(kCustomId);
  ASSERT_TRUE(game.Click("Canvas/AlertPopup/BackGround/ButtonYes"));
  game.Advance(5);
  EXPECT_EQ(net.Count(kCustomId), signIns);
  EXPECT_FALSE(PopupShown<AlertPopup>());

  // A blocking call that gets no answer, in Russian: "OK" (no call is
  // repeated by the player's hand).
  loc.SetCurrentLanguage("Russian");
  net.fate = [](const BackendRequest&) { return Network::Fate::Deliver; };
  ASSERT_TRUE(game.Restart());
  net.fate = [](const BackendRequest&) { return Network::Fate::Unreachable; };
  // As the coin shop shows a failed purchase.
  ServerManager::Instance()->SendPurchaseFeverTicket(
      [](const auto& o) { ShowPayoutRefused(o.why, o.coin, o.feverTicket); });
  game.Advance(5);
  ASSERT_TRUE(PopupShown<AlertPopup>());
  EXPECT_EQ(alert()["text"], loc.GetTranslation("name_error_no_answer"));
  EXPECT_EQ(alert()["yes"], loc.GetTranslation("name_ok"));
  for (const std::string raw : {"Could not connect", "banned", "account 7"})
    EXPECT_EQ(alert()["text"].get<std::string>().find(raw), std::string::npos) << raw;
}

// Twenty short runs back to back, every one closed with its coins: the
// backend keeps what the game showed.
TEST(NetworkTest, TwentyRunsBackToBackKeepEveryCoin) {
  GameHarness game;
  auto* gm = GameManager::Instance();
  int earned = 0;
  for (int run = 0; run < 20; ++run) {
    ASSERT_TRUE(game.Click("Canvas/Lobby/StartButton"));
    game.Advance(1.5f);
    for (int step = 0; step < 25; ++step) {
      // Tapping the index of the front tile is the right move, so the run goes on for 25 steps.
      gm->OnClickUp(gm->queseTiles.front()->index);
      game.Frames(1);
    }
    // Added up before the wrong tap below, while the run still holds its coins.
    earned += gm->coin;
    // Any index but the front one ends the run; the remainder keeps it in 0 to 2, so a front tile
    // of 2 gives 0.
    gm->OnClickUp((gm->queseTiles.front()->index + 1) % 3);
    game.Advance(1.1f);
    // Closing the offer to continue turns it down and leads to the result popup.
    ContinuePopup::Instance()->Close();
    game.Frames(2);
    ASSERT_TRUE(game.Click("Canvas/ResultPopup/Panel/CloseButton")) << "run " << run;
    game.Frames(2);
  }
  // Without this the comparisons below would also pass on 0 coins everywhere.
  ASSERT_GT(earned, 0);
  const int shown = DataManager::Instance()->coin();
  EXPECT_EQ(shown, earned);
  ASSERT_TRUE(game.Restart());
  EXPECT_EQ(DataManager::Instance()->coin(), shown);
}

}  // namespace
}  // namespace chroma::testing
