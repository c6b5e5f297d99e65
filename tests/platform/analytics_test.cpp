/*
 * Tests the analytics sinks: one writes a JSON object per line to a file, one records events in
 * memory, one forwards to several others, and a global front hands events to whichever service is
 * set. The file tests share a fixture with a private folder, a clock the test moves by hand and a
 * capture of the debug log, so timestamps are exact and a silent sink can be told from one that
 * complained. The files are read back from disk and parsed, so what is checked is the stored text.
 */
#include "game/platform/Analytics.h"
#include "game/platform/CompositeAnalytics.h"
#include "game/platform/JsonLinesAnalytics.h"
#include "game/platform/headless/MemoryAnalytics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "game/platform/Log.h"

namespace chroma {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// sys_days counts in UTC, so the result does not depend on the machine's time zone.
system_clock::time_point At(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

class AnalyticsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, which is why it needs a writable string; afterwards
    // pattern holds the name of the folder it made.
    std::string pattern = (fs::temp_directory_path() / "chroma-analytics-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    Debug::SetQuiet(true);
    // The sink captures this, so TearDown has to replace it before the fixture is gone.
    Debug::SetSink([this](LogLevel, std::string_view line) { logs.emplace_back(line); });
  }
  void TearDown() override {
    Debug::SetSink({});
    Debug::SetQuiet(false);
    fs::remove_all(folder);
  }
  // A missing file reads as no lines.
  std::vector<std::string> FileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The lambda reads the member at each call, so changing now moves the time for sinks already
  // built. They must not log after the fixture is gone.
  AnalyticsClock FixedClock() {
    return [this] { return now; };
  }

  fs::path folder;
  std::vector<std::string> logs;
  system_clock::time_point now = At(2026, 12, 22, 20, 31, 11, 123);
};

TEST(AnalyticsTimeTest, FormatsIsoUtcWithMilliseconds) {
  // The default time point is the Unix epoch; its zeros also check the padding, and the third case
  // checks a leap day.
  EXPECT_EQ(FormatIsoUtc(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(FormatIsoUtc(At(2026, 12, 22, 20, 31, 11, 123)), "2026-12-22T20:31:11.123Z");
  EXPECT_EQ(FormatIsoUtc(At(2024, 2, 29, 23, 59, 59, 999)), "2024-02-29T23:59:59.999Z");
}

TEST_F(AnalyticsFileTest, WritesOneJsonObjectPerLine) {
  // "sub" does not exist yet, so the sink has to create it.
  fs::path path = folder / "sub" / "analytics.jsonl";
  {
    JsonLinesAnalytics sink(path, FixedClock());
    sink.LogEvent("open_shop");
    // 123 ms plus 250 ms gives the .373 expected in the second line.
    now += milliseconds(250);
    sink.LogEvent("DailyMission", "MissionIndex", 3);
    // The raw newline in the label must be escaped, or the file would hold more than three lines.
    sink.LogEvent("Custom", {{"count", 2}, {"ratio", 0.5}, {"label", std::string("코인 \"x\"\n")}});
  }
  auto lines = FileLines(path);
  ASSERT_EQ(lines.size(), 3u);
  auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first, nlohmann::json::parse(R"({"time":"2026-12-22T20:31:11.123Z","event":"open_shop","params":{}})"));
  auto second = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(second["time"], "2026-12-22T20:31:11.373Z");
  EXPECT_EQ(second["event"], "DailyMission");
  EXPECT_EQ(second["params"], nlohmann::json::parse(R"({"MissionIndex":3})"));
  // Comparing values alone would accept 3.0, so the number's type is checked too.
  EXPECT_TRUE(second["params"]["MissionIndex"].is_number_integer());
  auto third = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(third["params"]["count"], 2);
  EXPECT_TRUE(third["params"]["ratio"].is_number_float());
  EXPECT_EQ(third["params"]["ratio"], 0.5);
  EXPECT_EQ(third["params"]["label"], "코인 \"x\"\n");
  // Key order of the line as documented.
  EXPECT_EQ(lines[0].rfind("{\"time\":", 0), 0u);

  // A later session appends.
  JsonLinesAnalytics again(path, FixedClock());
  again.LogEvent("Init");
  // again is still open here, so the line must have reached the file by the time LogEvent
  // returned.
  EXPECT_EQ(FileLines(path).size(), 4u);
  EXPECT_TRUE(logs.empty());
}

TEST_F(AnalyticsFileTest, OddTextStillGivesOneValidLine) {
  fs::path path = folder / "a.jsonl";
  JsonLinesAnalytics sink(path, FixedClock());
  // Three hard cases in one event: a byte that is not valid UTF-8, a raw newline in the name, and
  // NaN, which JSON cannot express and which is expected back as null.
  sink.LogEvent(std::string("bad\xff utf8\nname"),
                {{"nan", std::nan("")}, {"text", std::string("\x01\t")}});
  auto lines = FileLines(path);
  ASSERT_EQ(lines.size(), 1u);
  // parse throws on malformed text, which fails the test, so reaching the next line already shows
  // the line is valid JSON.
  auto line = nlohmann::json::parse(lines[0]);
  EXPECT_TRUE(line["params"]["nan"].is_null());
  EXPECT_EQ(line["params"]["text"], "\x01\t");
}

TEST_F(AnalyticsFileTest, AFileThatCannotBeOpenedIsLoggedOnceAndIgnored) {
  // A plain file where the folder should be: neither it nor the log file can
  // be created.
  std::ofstream(folder / "blocker") << "x";
  JsonLinesAnalytics sink(folder / "blocker" / "analytics.jsonl", FixedClock());
  sink.LogEvent("Init");
  sink.LogEvent("open_shop");
  sink.LogEvent("DailyMission", "MissionIndex", 0);
  // Three events but a single message: the failure is not reported again for each event.
  EXPECT_EQ(logs.size(), 1u);
}

TEST_F(AnalyticsFileTest, AFullFileIsRotated) {
  fs::path path = folder / "a.jsonl";
  // The added byte is the newline. The clock stands still, so each plain "e" line has the same
  // length and the limit is exactly three lines.
  const size_t lineBytes = JsonLinesAnalytics::FormatLine("e", {}, now).size() + 1;
  JsonLinesAnalytics sink(path, FixedClock(), lineBytes * 3);
  // The third line reaches the limit and moves the file to a.jsonl.1; lines four and five start a
  // new one.
  for (int i = 0; i < 5; ++i) sink.LogEvent("e");
  fs::path old = folder / "a.jsonl.1";
  EXPECT_EQ(FileLines(old).size(), 3u);
  EXPECT_EQ(FileLines(path).size(), 2u);
  sink.LogEvent("e", "n", 6);  // the second rotation replaces the first
  EXPECT_EQ(FileLines(old).size(), 3u);
  EXPECT_NE(FileLines(old).back().find("\"n\":6"), std::string::npos);
  // The file is moved as soon as a write fills it, not before the next write, so nothing exists at
  // path until another event arrives.
  EXPECT_FALSE(fs::exists(path));
  sink.LogEvent("e");
  EXPECT_EQ(FileLines(path).size(), 1u);
  EXPECT_TRUE(logs.empty());
}

TEST(MemoryAnalyticsTest, RecordsEveryFormInOrder) {
  MemoryAnalytics sink;
  sink.LogEvent("DailyMissionAD");
  sink.LogEvent("DailyMission", "MissionIndex", 3);
  std::vector<AnalyticsParameter> params{{"a", 1}, {"b", 2.5}, {"c", std::string("x")}};
  sink.LogEvent("LogParameter", params);
  ASSERT_EQ(sink.Events().size(), 3u);
  EXPECT_EQ(sink.Names(), (std::vector<std::string>{"DailyMissionAD", "DailyMission", "LogParameter"}));
  EXPECT_TRUE(sink.Events()[0].parameters.empty());
  EXPECT_EQ(sink.Events()[1].parameters, (std::vector<AnalyticsParameter>{{"MissionIndex", 3}}));
  EXPECT_EQ(sink.Events()[2].parameters, params);
  EXPECT_EQ(sink.Count("DailyMission"), 1u);
}

// With room for two, the third event pushes out "a".
TEST(MemoryAnalyticsTest, KeepsTheNewestWhenBounded) {
  MemoryAnalytics sink(2);
  for (const char* name : {"a", "b", "c"}) sink.LogEvent(name);
  EXPECT_EQ(sink.Names(), (std::vector<std::string>{"b", "c"}));
}

TEST(CompositeAnalyticsTest, ForwardsToEverySink) {
  // The composite is given pointers to these locals; they are declared first and so outlive it.
  MemoryAnalytics one, two;
  CompositeAnalytics both({&one, &two});
  both.Add(&one);  // no double delivery
  both.LogEvent("open_shop");
  both.LogEvent("DailyMission", "MissionIndex", 5);
  EXPECT_EQ(one.Names(), (std::vector<std::string>{"open_shop", "DailyMission"}));
  EXPECT_EQ(two.Names(), one.Names());
  both.Remove(&two);
  both.LogEvent("Init");
  // After Remove only the sink still registered sees the event.
  EXPECT_EQ(one.Count("Init"), 1u);
  EXPECT_EQ(two.Count("Init"), 0u);
}

TEST(AnalyticsFrontTest, RoutesToTheServiceSet) {
  MemoryAnalytics mine;
  Analytics::Set(&mine);
  Analytics::Get().LogEvent("Init");
  // mine lives on the stack, so the front must let go of it before the test ends. Get() has to
  // stay usable with no service set, as the next call shows.
  Analytics::Set(nullptr);
  Analytics::Get().LogEvent("dropped into the fallback");
  EXPECT_EQ(mine.Names(), std::vector<std::string>{"Init"});
}

}  // namespace
}  // namespace chroma
