/*
 * Checks how a table of terms is parsed, looked up, switched between languages and remembered,
 * first on small tables built in code and then on the tables under assets/i18n. Lookups go through
 * a TableLocalization, which falls back to the term itself and logs the gap, so several tests run
 * with a LogCapture that counts log lines. Language changes reach listeners by callback, and the
 * tests fix who is called and in what order. The log sink and the Localization front are shared by
 * the whole process, so whatever a test installs there is taken out again before the test ends.
 */
#include "game/platform/Localization.h"
#include "game/platform/TableLocalization.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/platform/Log.h"
#include "game/platform/MemoryPreferences.h"

namespace chroma {
namespace {

// Collects log lines for as long as it lives. Its sink holds this and there is one sink for the
// process, so keep one capture at a time, as a local of the test; the destructor clears the sink
// before lines is destroyed.
class LogCapture {
 public:
  LogCapture() {
    Debug::SetQuiet(true);
    Debug::SetSink([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() {
    Debug::SetSink({});
    Debug::SetQuiet(false);
  }
  // Counts lines, not occurrences: a line that holds the text twice adds one.
  size_t CountContaining(std::string_view text) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

// Korean lacks name_userid on purpose, so a term that English has can be looked up as missing
// after a switch.
TableLocalization TwoLanguages() {
  return TableLocalization({
      {"English", {{"name_day", "Day"}, {"name_userid", "User ID"}}},
      {"Korean", {{"name_day", "일차"}}},
  });
}

TEST(LocalizationTableTest, ParsesTheTranslatorFormat) {
  LogCapture log;
  auto table = TableLocalization::ParseTable(
      "\xEF\xBB\xBF# a comment\n"
      "\n"
      "name_day\tDay\r\n"
      "multi\tone\\ntwo\\tthree \\\\ four\n"
      "keeps\\\tnot an escape: \\x {0}\n"
      "no tab here\n"
      "\tno term\n"
      "name_day\tsecond copy\n"
      "last\tno line feed",
      "test.txt");
  // The first copy of a repeated term wins, and the carriage return before the line feed is not
  // part of the text.
  EXPECT_EQ(table.at("name_day"), "Day");
  EXPECT_EQ(table.at("multi"), "one\ntwo\tthree \\ four");
  // Escapes are not applied to the term, which keeps its backslash, and an unknown escape such as
  // \x stays in the text as written.
  EXPECT_EQ(table.at("keeps\\"), "not an escape: \\x {0}");
  EXPECT_EQ(table.at("last"), "no line feed");
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(log.CountContaining("test.txt:6"), 1u);
  EXPECT_EQ(log.CountContaining("test.txt:7"), 1u);
  EXPECT_EQ(log.CountContaining("test.txt:8"), 1u);
}

TEST(LocalizationTest, MissingTermShowsItsKeyAndLogsOncePerLanguage) {
  LogCapture log;
  auto loc = TwoLanguages();
  EXPECT_EQ(loc.GetTranslation("name_userid"), "User ID");
  EXPECT_EQ(loc.GetTranslation("name_nothing"), "name_nothing");
  EXPECT_EQ(loc.GetTranslation("name_nothing"), "name_nothing");
  EXPECT_EQ(log.CountContaining("name_nothing"), 1u);

  ASSERT_TRUE(loc.SetCurrentLanguage("Korean"));
  EXPECT_EQ(loc.GetTranslation("name_day"), "일차");
  EXPECT_EQ(loc.GetTranslation("name_userid"), "name_userid");
  EXPECT_EQ(loc.GetTranslation("name_userid"), "name_userid");
  // The English lookup found this term and logged nothing; the two Korean lookups share one log
  // line.
  EXPECT_EQ(log.CountContaining("name_userid"), 1u);
}

TEST(LocalizationTest, LanguageChangeNotifiesOnlyOnARealChange) {
  auto loc = TwoLanguages();
  EXPECT_EQ(loc.CurrentLanguage(), "English");
  EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"English", "Korean"}));
  std::vector<std::string> seen;
  // The listener reads the current language itself, so seen also proves that the switch is done
  // before listeners are called.
  auto id = loc.SubscribeLanguageChanged([&] { seen.push_back(loc.CurrentLanguage()); });

  // The result says whether the language is available, not whether anything changed: true without
  // a notification here, false for an unknown name.
  EXPECT_TRUE(loc.SetCurrentLanguage("English"));  // already current
  EXPECT_FALSE(loc.SetCurrentLanguage("Klingon"));
  EXPECT_EQ(loc.CurrentLanguage(), "English");
  EXPECT_TRUE(seen.empty());

  EXPECT_TRUE(loc.SetCurrentLanguage("Korean"));
  EXPECT_EQ(seen, std::vector<std::string>{"Korean"});

  loc.UnsubscribeLanguageChanged(id);
  EXPECT_TRUE(loc.SetCurrentLanguage("English"));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(loc.ListenerCount(), 0u);
}

// Screens come and go while a notification runs: a listener that removes
// itself or a later one, or adds a new one, must not break the walk.
TEST(LocalizationTest, ListenersMayChangeTheListDuringANotification) {
  auto loc = TwoLanguages();
  std::vector<std::string> calls;
  // Both ids are captured by reference and filled in after the lambdas are made, so they must be
  // declared first. They are read only when the notification runs.
  ILocalization::ListenerId second = 0, first = 0;
  first = loc.SubscribeLanguageChanged([&] {
    calls.push_back("first");
    loc.UnsubscribeLanguageChanged(first);
    loc.UnsubscribeLanguageChanged(second);
    loc.SubscribeLanguageChanged([&] { calls.push_back("added"); });
  });
  second = loc.SubscribeLanguageChanged([&] { calls.push_back("second"); });
  loc.SubscribeLanguageChanged([&] { calls.push_back("third"); });

  loc.SetCurrentLanguage("Korean");
  // "second" was removed before its turn and is skipped, "third" still gets its call, and "added"
  // has to wait for the next change.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  calls.clear();
  loc.SetCurrentLanguage("English");
  EXPECT_EQ(calls, (std::vector<std::string>{"third", "added"}));
}

TEST(LocalizationTest, RemembersTheChoiceInPreferences) {
  MemoryPreferences prefs;
  {
    // The inner scope destroys the first object, so the second can only learn of Korean through
    // prefs.
    auto loc = TwoLanguages();
    loc.RememberIn(&prefs);
    EXPECT_EQ(loc.CurrentLanguage(), "English");
    loc.SetCurrentLanguage("Korean");
  }
  auto loc = TwoLanguages();
  loc.RememberIn(&prefs);
  EXPECT_EQ(loc.CurrentLanguage(), "Korean");

  // A stored language that the tables do not have is ignored, and the default stays.
  prefs.SetString("language", "Klingon");
  auto other = TwoLanguages();
  other.RememberIn(&prefs);
  EXPECT_EQ(other.CurrentLanguage(), "English");
}

TEST(LocalizationTest, FrontFallsBackToAnEmptyService) {
  LogCapture log;
  Localization::Set(nullptr);
  EXPECT_EQ(Localization::Get().GetTranslation("name_day"), "name_day");
  auto loc = TwoLanguages();
  Localization::Set(&loc);
  EXPECT_EQ(Localization::Get().GetTranslation("name_day"), "Day");
  // loc is a local, so the front must let go of its address before the test returns.
  Localization::Set(nullptr);
}

// The shipped tables.
class ShippedTablesTest : public ::testing::Test {
 protected:
  // The tables are loaded once and shared by the tests of this suite, which only read them.
  static void SetUpTestSuite() {
    Debug::SetQuiet(true);
    loc = new TableLocalization(TableLocalization::LoadFolder(CHROMA_SOURCE_DIR "/assets/i18n"));
    Debug::SetQuiet(false);
  }
  static void TearDownTestSuite() {
    delete loc;
    loc = nullptr;
  }
  // The result of TableOf is used unchecked, so the language must be one that was loaded.
  static std::set<std::string> Keys(std::string_view language) {
    std::set<std::string> keys;
    for (const auto& [term, text] : *loc->TableOf(language)) keys.insert(term);
    return keys;
  }
  static TableLocalization* loc;
};
TableLocalization* ShippedTablesTest::loc = nullptr;

TEST_F(ShippedTablesTest, HaveTheFourLanguagesInOptionsOrder) {
  EXPECT_EQ(loc->Languages(), (std::vector<std::string>{"English", "Korean", "Italian", "Russian"}));
  EXPECT_EQ(loc->CurrentLanguage(), "English");
}

TEST_F(ShippedTablesTest, EveryLanguageHasExactlyTheTermsOfEnglish) {
  const auto english = Keys("English");
  for (const char* language : {"Korean", "Italian", "Russian"}) {
    SCOPED_TRACE(language);
    const auto keys = Keys(language);
    // The two loops look in opposite directions: the first finds terms the language lacks, the
    // second finds terms English lacks.
    for (const auto& k : english) EXPECT_TRUE(keys.count(k)) << "missing " << k;
    for (const auto& k : keys) EXPECT_TRUE(english.count(k)) << "not in English: " << k;
    for (const auto& [term, text] : *loc->TableOf(language)) EXPECT_FALSE(text.empty()) << term;
  }
}

TEST_F(ShippedTablesTest, HoldEveryTermTheGameAsksFor) {
  const std::vector<std::string> terms = {
      "help_jump", "help_color", "name_ad_load", "name_day", "name_duplicate_nickname", "name_google_login_fail",
      "name_google_login_success", "name_got_this", "name_id_copy", "name_invalid_nickname", "name_notenough_gold",
      "name_purchase", "name_userid", "name_version_update", "name_daily_mission_0", "name_daily_mission_1",
      "name_daily_mission_2", "name_daily_mission_3", "name_daily_mission_4", "name_daily_mission_5"};
  const auto english = Keys("English");
  for (const auto& t : terms) EXPECT_TRUE(english.count(t)) << t;
  // Each language really is translated: texts differ from English.
  for (const char* language : {"Korean", "Italian", "Russian"}) {
    EXPECT_NE(loc->TableOf(language)->at("name_purchase"), loc->TableOf("English")->at("name_purchase"));
  }
}

}  // namespace
}  // namespace chroma
