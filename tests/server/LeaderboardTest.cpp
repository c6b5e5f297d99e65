// Leaderboard of "Score" and display names.
#include "Harness.h"

namespace chroma::server::testing {
namespace {

using std::chrono::seconds;

// Wraps the three leaderboard and naming endpoints so that each test passes only what it varies.
// The wrappers return the reply unchecked, refusals included, because many tests assert on the
// status and the error code themselves. Scores go in through the "NewBestScore" script, or
// straight into the store where a test imitates data from an earlier run.
class Leaderboard : public ServerTest {
 protected:
  HttpReply Top(const Player& p, int start, int count) {
    return Post("/v1/leaderboard", {{"StatisticName", "Score"}, {"StartPosition", start}, {"MaxResultsCount", count}},
                p.token);
  }
  // Takes no start position: the window is placed around the player whose token is sent.
  HttpReply Around(const Player& p, int count) {
    return Post("/v1/leaderboard/around-player", {{"StatisticName", "Score"}, {"MaxResultsCount", count}}, p.token);
  }
  HttpReply Rename(const Player& p, const std::string& name) {
    return Post("/v1/account/display-name", {{"DisplayName", name}}, p.token);
  }
};

// The clock advances between scores so that equal values carry different times. Player a signs in
// before b but reaches 300 a second after it, so the tie cannot be settled by sign-in order: the
// expected order is c 500, b 300, a 300, d 100.
TEST_F(Leaderboard, OrderedByScoreThenByWhoReachedItFirst) {
  auto a = SignIn("a", "KR");
  auto b = SignIn("b", "IT");
  auto c = SignIn("c");
  auto d = SignIn("d", "RU");
  Script(b, "NewBestScore", {{"score", 300}});
  clock_.Advance(seconds(1));
  Script(a, "NewBestScore", {{"score", 300}});
  clock_.Advance(seconds(1));
  Script(c, "NewBestScore", {{"score", 500}});
  clock_.Advance(seconds(1));
  Script(d, "NewBestScore", {{"score", 100}});
  ASSERT_EQ(Rename(b, "Bravo").status, 200);

  auto r = Top(a, 0, 100);
  ASSERT_EQ(r.status, 200) << r.body;
  const auto& list = r.doc["Leaderboard"];
  ASSERT_EQ(list.size(), 4u);
  const std::string order[] = {c.accountId, b.accountId, a.accountId, d.accountId};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i]["AccountId"], order[i]) << i;
    EXPECT_EQ(list[i]["Position"], i);
  }
  EXPECT_EQ(list[1]["DisplayName"], "Bravo");
  EXPECT_EQ(list[1]["Profile"]["Locations"][0]["CountryCode"], "IT");
  // Player c signed in without a country and never chose a name, so its entry has an empty name
  // and no locations.
  EXPECT_EQ(list[0]["DisplayName"], "");
  EXPECT_TRUE(list[0]["Profile"]["Locations"].empty());
  EXPECT_EQ(list[2]["StatValue"], 300);

  // Position counts from the top of the whole board, not from the start of the page: a page of one
  // starting at 2 holds a with Position 2. Assigning to r also replaces the document that list
  // refers to, so list must not be used from here on.
  r = Top(a, 2, 1);
  ASSERT_EQ(r.doc["Leaderboard"].size(), 1u);
  EXPECT_EQ(r.doc["Leaderboard"][0]["AccountId"], a.accountId);
  EXPECT_EQ(r.doc["Leaderboard"][0]["Position"], 2);

  // a beats its own score later: it now ranks by the new value.
  Script(a, "NewBestScore", {{"score", 600}});
  EXPECT_EQ(Script(a, "Login")["result"]["Rank"], 0);
  // The board is now a 600, c 500, b 300, d 100, so b drops from rank 1 to rank 2 without scoring
  // again.
  EXPECT_EQ(Script(b, "Login")["result"]["Rank"], 2);

  r = Around(d, 1);
  ASSERT_EQ(r.doc["Leaderboard"].size(), 1u);
  EXPECT_EQ(r.doc["Leaderboard"][0]["AccountId"], d.accountId);
  EXPECT_EQ(r.doc["Leaderboard"][0]["Profile"]["Locations"][0]["CountryCode"], "RU");
  // With room on both sides the player sits in the middle: b at position 2 gets positions 1 to 3,
  // that is c, b, d, and so is entry 1 of the reply.
  r = Around(b, 3);
  ASSERT_EQ(r.doc["Leaderboard"].size(), 3u);
  EXPECT_EQ(r.doc["Leaderboard"][1]["AccountId"], b.accountId);
}

// A player without a score is still listed, placed right behind the ranked ones: with one ranked
// player its position is 1.
TEST_F(Leaderboard, AroundAPlayerWithoutAScore) {
  auto a = SignIn("ranked");
  auto b = SignIn("unranked", "KR");
  Script(a, "NewBestScore", {{"score", 10}});
  auto r = Around(b, 1);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.doc["Leaderboard"].size(), 1u);
  EXPECT_EQ(r.doc["Leaderboard"][0]["AccountId"], b.accountId);
  EXPECT_EQ(r.doc["Leaderboard"][0]["Position"], 1);
  EXPECT_EQ(r.doc["Leaderboard"][0]["Profile"]["Locations"][0]["CountryCode"], "KR");
}

// A count of 100 is accepted in the ordering test above, so 101 is the first value past the limit.
// A statistic other than "Score" is answered as not found rather than as a malformed request.
TEST_F(Leaderboard, RequestLimits) {
  auto p = SignIn("limits");
  EXPECT_EQ(Top(p, 0, 101).status, 400);
  EXPECT_EQ(Top(p, 0, 0).status, 400);
  EXPECT_EQ(Top(p, -1, 10).status, 400);
  auto r = Post("/v1/leaderboard", {{"StatisticName", "Coins"}, {"MaxResultsCount", 10}}, p.token);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.doc["code"], 1030);
}

TEST_F(Leaderboard, DisplayNameRules) {
  auto p = SignIn("namer");
  auto q = SignIn("other");
  struct Case {
    const char* what;
    std::string name;
    int code;  // 0: accepted
  };
  // The cases run in order on one player, and each accepted name replaces the one before. "plain"
  // must stay last, because the checks after the loop need p to hold "Climber". Lengths of 3 to 10
  // are counted in characters, not bytes: ten Hangul syllables take 30 bytes in UTF-8 and pass.
  // The emoji case has three characters, so it is long enough and fails for the emoji alone.
  const Case cases[] = {
      {"too short", "ab", 1059},
      {"shortest", "abc", 0},
      {"longest", "abcdefghij", 0},
      {"too long", "abcdefghijk", 1059},
      {"ten Hangul syllables", "가나다라마바사아자차", 0},
      {"leading space", " abcd", 1059},
      {"special character", "ab@cd", 1059},
      {"emoji", "ab\xF0\x9F\x98\x80", 1059},
      {"forbidden word", "xadminx", 1059},
      {"tab inside", "ab\tcd", 1002},  // a control character is refused at the boundary
      {"zero width space inside", "ab\u200Bcd", 1059},
      {"right-to-left override", "\u202Eabcd", 1059},
      {"zero width joiner", "Clim\u200Dber", 1059},
      {"byte-order mark", "\uFEFFabc", 1059},
      {"plain", "Climber", 0},
  };
  for (const auto& c : cases) {
    auto r = Rename(p, c.name);
    if (c.code == 0) {
      EXPECT_EQ(r.status, 200) << c.what << ": " << r.body;
      EXPECT_EQ(r.doc["DisplayName"], c.name) << c.what;
    } else {
      // The default of 0 makes a name that was wrongly accepted show up as a code mismatch, with
      // the case and the body in the message.
      EXPECT_EQ(r.doc.value("code", 0), c.code) << c.what << ": " << r.body;
    }
  }
  // Taken by p: refused to q with 1058, and p's name is unchanged.
  auto r = Rename(q, "Climber");
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.doc["code"], 1058);
  EXPECT_EQ(r.doc["error"], "NameNotAvailable");
  EXPECT_EQ(Rename(p, "Climber").status, 200) << "renaming to one's own name is fine";
  // Signing in again under p's custom id reads the stored name back, which shows that neither q's
  // refused attempt nor p's rename to its own name changed it.
  auto payload = Post("/v1/auth/custom-id", {{"CustomId", "namer"}}).doc["InfoPayload"];
  EXPECT_EQ(payload["Profile"]["DisplayName"], "Climber");
  // Once p moves on, the old name is free again.
  ASSERT_EQ(Rename(p, "Summit").status, 200);
  EXPECT_EQ(Rename(q, "Climber").status, 200);
}

// Names are compared by a key that ignores case and composition. The holder's second rename
// releases "Climber", which the first case then takes. Full folding turns the sharp s into "ss",
// so "Straße" and "STRASSE" both become "strasse" and collide, although their lengths differ.
TEST_F(Leaderboard, NamesAreUniqueWhateverTheirCaseAndComposition) {
  auto holder = SignIn("holder");
  auto other = SignIn("other");
  ASSERT_EQ(Rename(holder, "Climber").status, 200);
  ASSERT_EQ(Rename(holder, "Caf\u00E9").status, 200);  // precomposed e with acute
  ASSERT_EQ(Rename(SignIn("third"), "Stra\u00DFe").status, 200);
  struct Case {
    const char* what;
    std::string name;
    int status;
  };
  const Case cases[] = {
      {"the holder's old name is free again", "Climber", 200},
      {"lower case of a held name", "caf\u00E9", 409},
      {"upper case of a held name", "CAF\u00C9", 409},
      {"decomposed form of a held name", "Cafe\u0301", 409},
      {"full case folding", "STRASSE", 409},
      {"another name", "Summit", 200},
  };
  for (const auto& c : cases) {
    auto r = Rename(other, c.name);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (c.status == 409) {
      EXPECT_EQ(r.doc["code"], 1058) << c.what;
    }
  }
}

TEST_F(Leaderboard, NamesStoredWithoutAKeyGetOneAtStart) {
  // Names set before keys were kept: the first holder of a key keeps it.
  {
    auto tx = service_->store().Begin(store::TxMode::Write);
    tx->InsertAccount(store::AccountRow{"OLD1", std::string("old-1"), {}, "Climber", "", At("2026-01-01T00:00:00Z")});
    tx->InsertAccount(store::AccountRow{"OLD2", std::string("old-2"), {}, "climber", "", At("2026-02-01T00:00:00Z")});
    tx->Commit();
  }
  // The result counts the names that were given a key, not the names looked at: two are stored
  // without one, and only one can hold the key they share.
  auto keyed = service_->backend().KeyStoredNames();
  ASSERT_TRUE(keyed.ok());
  EXPECT_EQ(keyed.value(), 1) << "the second name meets the first one's key and keeps no key";
  auto p = SignIn("newcomer");
  EXPECT_EQ(Rename(p, "CLIMBER").doc["code"], 1058);
  auto payload = Post("/v1/auth/custom-id", {{"CustomId", "old-2"}}).doc["InfoPayload"];
  EXPECT_EQ(payload["Profile"]["DisplayName"], "climber") << "a name is never taken away";
  accounts_.insert("OLD1");
  accounts_.insert("OLD2");
}

// A batch a transaction: every name is keyed once whatever the batch size,
// across batches that end between accounts of one creation time and past a
// name whose key an earlier one took.
TEST_F(Leaderboard, StoredNamesAreKeyedABatchATime) {
  // Every round leaves its accounts in the store, so the batch size is part of each id and name;
  // otherwise a later round would collide with keys taken earlier. A batch of one can hold nothing
  // but the "ALP" name, which gets no key, and the count of 6 shows that the pass goes on beyond
  // it.
  for (int32_t batch : {1, 2, 3, 5000}) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const std::string b = std::to_string(batch);
    const std::string names[] = {"Alp" + b, "ALP" + b, "Bas" + b, "Cir" + b, "Dun" + b, "Emb" + b, "Fjo" + b};
    {
      auto tx = service_->store().Begin(store::TxMode::Write);
      for (int i = 0; i < 7; ++i) {
        std::string id = "B" + b + "-" + std::to_string(i);
        // Two or three accounts a creation time, so a batch can end between them.
        tx->InsertAccount(store::AccountRow{id, "batch-" + id, {}, names[i], "",
                                            At(i < 3 ? "2026-03-01T00:00:00Z" : i < 5 ? "2026-03-02T00:00:00Z"
                                                                                   : "2026-03-03T00:00:00Z")});
        accounts_.insert(id);
      }
      tx->Commit();
    }
    auto keyed = service_->backend().KeyStoredNames(batch);
    ASSERT_TRUE(keyed.ok());
    EXPECT_EQ(keyed.value(), 6) << "the second name meets the first one's key and keeps none";
    // The "ALP" name still has no key at this point, so a second pass must neither count it nor
    // keep retrying it without end.
    auto again = service_->backend().KeyStoredNames(batch);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), 0) << "nothing left to key";
    auto p = SignIn("batch-newcomer-" + b);
    // The names are tried in another case, so a refusal proves that the key is held and not just
    // the exact spelling. "Fjo" is the last account inserted, which shows that the final batch was
    // keyed too.
    for (const auto& taken : {"alp" + b, "BAS" + b, "fjo" + b}) EXPECT_EQ(Rename(p, taken).doc["code"], 1058) << taken;
  }
}

// The rank index is built from the store when a server starts: values
// written by an earlier process (here straight into the store) rank at once.
TEST_F(Leaderboard, RanksAreBuiltFromTheStoreAtStart) {
  auto p = SignIn("late");
  {
    auto tx = service_->store().Begin(store::TxMode::Write);
    tx->InsertAccount(store::AccountRow{"EARLY1", std::string("early-1"), {}, "", "", At("2026-01-01T00:00:00Z")});
    tx->InsertAccount(store::AccountRow{"EARLY2", std::string("early-2"), {}, "", "", At("2026-01-01T00:00:00Z")});
    tx->SetStatistic(store::StatisticRow{"EARLY1", "Score", 700, At("2026-01-02T00:00:00Z")});
    // EARLY2 reaches the same 700 a day after EARLY1, so it must rank behind it, just as a tie
    // between live scores would be settled.
    tx->SetStatistic(store::StatisticRow{"EARLY2", "Score", 700, At("2026-01-03T00:00:00Z")});
    tx->SetStatistic(store::StatisticRow{p.accountId, "Score", 10, At("2026-01-04T00:00:00Z")});
    tx->Commit();
  }
  accounts_.insert("EARLY1");
  accounts_.insert("EARLY2");
  std::string error;
  // A second service opened with the same configuration reads what was just committed. The running
  // one is not used for the checks, since these rows were written past its scripts.
  auto second = Service::Open(config_, &clock_, &error);
  ASSERT_TRUE(second) << error;
  auto top = second->backend().GetLeaderboard(Session{p.accountId}, {"Score", 0, 10});
  ASSERT_TRUE(top.ok());
  ASSERT_EQ(top.value().Leaderboard.size(), 3u);
  EXPECT_EQ(top.value().Leaderboard[0].AccountId, "EARLY1");
  EXPECT_EQ(top.value().Leaderboard[1].AccountId, "EARLY2");
  auto login = second->backend().Login(Session{p.accountId}, std::nullopt);
  ASSERT_TRUE(login.ok());
  // Two scores of 700 stand ahead of p's 10, so its rank, counted from zero, is 2.
  EXPECT_EQ(login.value().value->Rank, 2);
}

// A board shorter than the five players of its test leaves some of them outside the top list, so a
// new score can stay below it, enter it or move within it.
class ShortBoard : public Leaderboard {
 protected:
  void Configure(ServerConfig& c) override { c.backend.scripts.leaderboardSize = 3; }
};

// "NewBestScore" answers the board with the new value in it before the index
// holds it: its rank and top list must be what a read right after shows.
TEST_F(ShortBoard, TheReplyOfANewBestIsTheBoardAReadShowsAfterIt) {
  std::vector<Player> players;
  for (int i = 0; i < 5; ++i) {
    players.push_back(SignIn("p" + std::to_string(i)));
    Script(players.back(), "NewBestScore", {{"score", 100 * (i + 1)}});  // p4 first .. p0 last
  }
  struct Case {
    const char* what;
    int player;
    int score;
    int rank;
  };
  // The cases build on each other, so their order matters. From p4 500, p3 400, p2 300, p1 200, p0
  // 100, the second case puts p1 at 450, behind p4 only, for rank 1. By the last case the board is
  // p1 900, p2 900, p4 500, p3 400, p0 150, so p3's 50 changes nothing and its rank is 3.
  const Case cases[] = {
      {"a better value that stays below the top", 0, 150, 4},
      {"a value that enters the top", 1, 450, 1},
      {"a move inside the top, to its head", 1, 900, 0},
      {"a tie, behind who reached it first", 2, 900, 1},
      {"not a best: the stored value stands", 3, 50, 3},
  };
  for (const auto& c : cases) {
    // Without this step p2's 900 would carry the same time as p1's, and the tie would have no
    // earlier holder.
    clock_.Advance(seconds(1));
    auto reply = Script(players[c.player], "NewBestScore", {{"score", c.score}})["result"];
    EXPECT_EQ(reply["rank"], c.rank) << c.what;
    auto read = Top(players[c.player], 0, 3).doc["Leaderboard"];
    // Whole lists are compared, so positions, names and profiles must match as well as the order.
    // The count of 3 in the read has to equal the configured board size.
    EXPECT_EQ(reply["leaderboard"], read) << c.what;
    EXPECT_EQ(Script(players[c.player], "Login")["result"]["Rank"], c.rank) << c.what;
    EXPECT_EQ(Script(players[c.player], "Login")["result"]["Leaderboard"], read) << c.what;
  }
}

}  // namespace
}  // namespace chroma::server::testing
