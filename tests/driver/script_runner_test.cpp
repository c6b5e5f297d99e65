// The driver's script runner: the script format, on the booted game.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game/driver/Driver.h"
#include "game/driver/ScriptRunner.h"
#include "game/framework/AlertPopup.h"
#include "game/platform/Time.h"
#include "game/run/GameManager.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

// Boots a game of its own for the one call, so two calls share no harness, and returns the printed
// lines followed by the error text. The callers that parse the result line by line rely on this:
// error text is not JSON, so json::parse throws on it and the test fails.
std::string RunScript(const std::string& script, unsigned seed, int* status = nullptr) {
  GameHarness game(seed);
  std::ostringstream out, err;
  std::istringstream in(script);
  driver::ScriptRunner runner(out);
  const int rc = runner.Run(in, err);
  if (status) *status = rc;
  return out.str() + err.str();
}

// A page that must wait between frames runs a frame command one frame at a
// time: FramesOf must count exactly the frames RunLine runs, and nothing
// for a line RunLine would run otherwise or reject.
TEST(Driver, FramesOfCountsTheFramesRunLineRuns) {
  GameHarness game(1);
  std::ostringstream out;
  driver::ScriptRunner runner(out);
  // One table serves two checks: the count FramesOf gives for a line, and, where it gives one, the
  // frames the game then really runs. An advance counts 60 frames to the second, so 0.5 is 30,
  // while 0.01 is 0.6 of a frame and still counts as 1.
  const struct {
    const char* line;
    long long frames;  // -1: not a frame command FramesOf counts
  } cases[] = {
      {"{\"frames\":0}", 0},
      {"{\"frames\":7}", 7},
      {"{\"advance\":0.5}", 30},
      {"{\"advance\":0.01}", 1},
      {"{\"advance\":1}", 60},
      {"{\"advance\":0}", 0},
      {"{\"frames\":-1}", -1},
      {"{\"frames\":1.5}", -1},
      {"{\"advance\":\"x\"}", -1},
      {"{\"frames\":2,\"advance\":1}", -1},
      {"{\"state\":true}", -1},
      {"# {\"frames\":3}", -1},
      {"not json", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto n = driver::ScriptRunner::FramesOf(c.line);
    // FramesOf returns an empty value for a line it does not count, mapped here to the table's -1.
    // That differs from a count of 0, which "frames":0 and "advance":0 give and which is still run
    // below.
    EXPECT_EQ(n ? *n : -1, c.frames);
    if (!n) continue;
    // The game and runner are shared by all cases and the clock is never put back, so the frames
    // are measured as a difference.
    const long long before = Time::frameCount();
    EXPECT_EQ(runner.RunLine(c.line), "");
    EXPECT_EQ(Time::frameCount() - before, c.frames);
  }
}

TEST(Driver, BadLinesStopWithStatusTwoAndTheLineNumber) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"{\"jump\":1}", "unknown command \"jump\""},
      {"{\"frames\":", "malformed line"},
      {"[1,2]", "must be a JSON object"},
      {"{\"frames\":-1}", "\"frames\" needs"},
      {"{\"frames\":2,\"advance\":1}", "two commands"},
      {"{\"call\":\"GameManager.Fly\"}", "unknown call \"GameManager.Fly\""},
      {"{\"call\":\"GameManager.OnClickUp\",\"args\":[7]}", "colour index 7"},
      {"{\"call\":\"GameManager.OnSelectIndex\",\"args\":\"x\"}", "\"args\" must be an array"},
      {"{\"key\":\"Q\"}", "unknown key"},
      {"{\"click\":\"Canvas/Nowhere\"}", "no object at \"Canvas/Nowhere\""},
      {"{\"drag\":\"Canvas/Lobby\",\"x\":0,\"y\":1}", "has no joystick"},
      {"{\"drag\":\"Canvas/HUD/Left/ColorJoystick\"}", "needs numbers"},
      {"{\"state\":true,\"x\":1}", "does not take \"x\""},
      {"{\"call\":\"GameManager.GameStart\",\"x\":0}", "\"call\" does not take \"x\""},
      {"{\"click\":\"Canvas/Lobby/StartButton\",\"args\":[]}", "\"click\" does not take \"args\""},
      {"{\"tap\":5}", "\"tap\" needs a button's label or a point [x, y]"},
      {"{\"tap\":\"Nope\"}", "no button labelled \"Nope\" is drawn"},
      {"{\"tap\":[5000,10]}", "is outside the 1080x1920 window"},
      {"{\"tapAt\":\"START\"}", "\"tapAt\" needs a point [x, y]"},
      {"{\"tapAt\":[10,5000]}", "is outside the 1080x1920 window"},
      {"{\"tapPath\":[1,2]}", "\"tapPath\" needs an object path"},
      {"{\"tapPath\":\"Canvas/Nowhere\"}", "no object at \"Canvas/Nowhere\""},
  };
  // Each case runs on a freshly booted game, so a line that fails partway cannot influence the
  // next one.
  for (const auto& c : cases) {
    int status = 0;
    const std::string out = RunScript(std::string("{\"frames\":1}\n\n# comment\n") + c.line + "\n{\"state\":true}\n", 1, &status);
    EXPECT_EQ(status, 2) << c.line;
    EXPECT_NE(out.find("script line 4: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << " -> " << out;
    // The script's last line asks for the state, whose output holds a "run" object. Its absence
    // shows that the runner stopped at the bad line instead of reporting it and going on.
    EXPECT_EQ(out.find("\"run\""), std::string::npos) << "no state after the error";
  }
}

// The driver's own frame checks: a screen shown around its Open stops the
// script at the line whose frames saw it.
TEST(Driver, AScreenShownOffThePopupStackStopsTheScript) {
  GameHarness game(1);
  driver::AddFrameChecks();
  std::ostringstream out;
  driver::ScriptRunner runner(out);
  // A clean frame first: the checks pass on the booted lobby, so the error below comes from the
  // popup alone.
  EXPECT_EQ(runner.RunLine("{\"frames\":1}"), "");
  // Activating the object directly shows the popup without its Open, so nothing puts it on the
  // popup stack. No frame has run yet; the check sees the popup during the next RunLine.
  AlertPopup::Instance()->gameObject()->SetActive(true);
  const std::string error = runner.RunLine("{\"frames\":2}");
  EXPECT_NE(error.find("check \"screens\": Canvas/AlertPopup is shown but not on the popup stack"), std::string::npos)
      << error;
  // RunLine has already taken the failure into its own error, so none may be left for a later line
  // to report again.
  EXPECT_EQ(driver::TakeCheckFailure(), "") << "reported once";
}

TEST(Driver, SameSeedAndScriptGiveTheSameOutput) {
  // Each key press is followed by a frame, since the press is read when a frame runs; two presses
  // without one between them would not be two separate inputs.
  const std::string script =
      "{\"click\":\"Canvas/Lobby/StartButton\"}\n"
      "{\"advance\":1.5}\n"
      "{\"key\":\"F\"}\n{\"frames\":1}\n{\"key\":\"F\"}\n{\"frames\":1}\n"
      "{\"call\":\"GameManager.OnClickUp\",\"args\":[0]}\n"
      "{\"advance\":0.5}\n{\"state\":true}\n";
  const std::string a = RunScript(script, 11);
  // The second run boots again in the same process, so equal text also shows that the first game
  // left nothing behind that changes the output.
  EXPECT_EQ(a, RunScript(script, 11));
  EXPECT_NE(a, RunScript(script, 12));  // other colours on the column
}

TEST(Driver, AWholeRunShowsInTheStateLines) {
  // The coins are set before the start so that the continue popup's CoinButton can be paid for
  // later in the script.
  const std::string script =
      "{\"call\":\"DataManager.coin\",\"args\":[60]}\n"
      "{\"click\":\"Canvas/Lobby/StartButton\"}\n"
      "{\"advance\":1.5}\n"
      "{\"drag\":\"Canvas/HUD/Left/ColorJoystick\",\"x\":0,\"y\":-1}\n"
      "{\"release\":\"Canvas/HUD/Left/ColorJoystick\"}\n"
      "{\"state\":true}\n";
  std::string steps;
  // Thirty presses with a frame each bring the score to the 30 expected in the second state line,
  // and the fever with it.
  for (int i = 0; i < 30; ++i) steps += "{\"key\":\"F\"}\n{\"frames\":1}\n";
  const std::string rest =
      "{\"state\":true}\n"                                      // fever
      "{\"advance\":5.1}\n{\"state\":true}\n"                   // fever over
      "{\"call\":\"GameManager.GameOver\"}\n{\"advance\":1.1}\n{\"state\":true}\n"  // continue offered
      "{\"click\":\"Canvas/ContinuePopup/Panel/CoinButton\"}\n{\"state\":true}\n"  // continued
      "{\"key\":\"F\"}\n{\"frames\":1}\n"
      "{\"call\":\"GameManager.GameOver\"}\n{\"advance\":1.1}\n{\"state\":true}\n"  // result
      "{\"click\":\"Canvas/ResultPopup/Panel/CloseButton\"}\n{\"state\":true}\n";  // lobby
  std::string out = RunScript(script + steps + rest, 5);
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  // Only the state commands print here, one before the presses and six after. The assertion must
  // stop the test on another count, because the fixed indices below would otherwise read past the
  // end or match the wrong moment.
  ASSERT_EQ(lines.size(), 7u) << out;

  EXPECT_EQ(lines[0]["run"]["selectIndex"], 1);
  EXPECT_EQ(lines[0]["hud"]["joystickSector"], 1);
  EXPECT_EQ(lines[0]["hud"]["selectShown"], false);
  EXPECT_EQ(lines[0]["tiles"].size(), 10u);

  EXPECT_EQ(lines[1]["run"]["isFeverMode"], true);
  EXPECT_EQ(lines[1]["run"]["score"], 30);
  EXPECT_EQ(lines[1]["hud"]["feverObj"], true);
  for (const auto& t : lines[1]["tiles"]) EXPECT_EQ(t["isFeverTile"], true);

  // The 5.1 s advance outlasts the fever, and the gauge must be back at exactly zero, not merely
  // below full.
  EXPECT_EQ(lines[2]["run"]["isFeverMode"], false);
  EXPECT_EQ(lines[2]["run"]["feverGauge"], 0.0);

  EXPECT_EQ(lines[3]["screens"], nlohmann::json::array({"ContinuePopup"}));
  EXPECT_EQ(lines[3]["run"]["currentGameState"], "GameEnd");

  EXPECT_EQ(lines[4]["run"]["currentGameState"], "GameReady");
  EXPECT_EQ(lines[4]["run"]["isRevive"], true);
  EXPECT_EQ(lines[4]["run"]["hp"], 1.0);
  // The run continues at once; the coin balance is replaced by the backend's
  // answer a frame later, so this line still shows the local 60.
  EXPECT_EQ(lines[4]["profile"]["coin"], 60);

  // The second GameOver brings the result popup, not another continue offer, as this run was
  // already revived. The score is the 30 from before the continue plus one press after it: 31, as
  // text in the popup and as a number in the profile.
  EXPECT_EQ(lines[5]["screens"], nlohmann::json::array({"ResultPopup"}));
  EXPECT_EQ(lines[5]["runPopups"]["result"]["score"], "31");
  EXPECT_EQ(lines[5]["profile"]["score"], 31);

  EXPECT_EQ(lines[6]["screens"], nlohmann::json::array());
  EXPECT_EQ(lines[6]["lobby"]["shown"], true);
  EXPECT_EQ(lines[6]["hud"]["shown"], false);
  EXPECT_EQ(lines[6]["tiles"].size(), 0u);
  // Closing the result clears the tiles and shows the lobby, but the run's state stays GameEnd;
  // GameReady belongs to a run under way.
  EXPECT_EQ(lines[6]["run"]["currentGameState"], "GameEnd");
}

// A run, its record read back, and its replay at speed 4 by the driver's
// calls, then the same record given by hand; errors name what is wrong.
TEST(Driver, ALastRunIsReadAndReplayedByItsCalls) {
  std::string script =
      "{\"click\":\"Canvas/Lobby/StartButton\"}\n{\"advance\":1.5}\n";
  // Six presses give the recorded run its minimum score, checked below with "at least" because the
  // two OnClickUp calls that follow are left free to add to it.
  for (int i = 0; i < 6; ++i) script += "{\"key\":\"F\"}\n{\"frames\":1}\n";
  script +=
      "{\"call\":\"GameManager.OnClickUp\",\"args\":[0]}\n{\"call\":\"GameManager.OnClickUp\",\"args\":[1]}\n"
      "{\"advance\":1.1}\n{\"call\":\"ContinuePopup.Close\"}\n{\"frames\":3}\n"
      "{\"call\":\"ResultPopup.Close\"}\n{\"frames\":3}\n"
      "{\"call\":\"GameManager.LastRunRecord\"}\n"
      "{\"call\":\"GameManager.PlayReplay\",\"args\":[4]}\n{\"frames\":2}\n{\"state\":true}\n"
      "{\"advance\":10}\n{\"state\":true}\n"
      "{\"call\":\"ResultPopup.Close\"}\n{\"frames\":3}\n{\"state\":true}\n";
  int status = -1;
  const std::string out = RunScript(script, 8, &status);
  // The status is checked before parsing, so a refused line shows up with its message and not as a
  // JSON exception.
  ASSERT_EQ(status, 0) << out;
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  // The four lines are the answer of LastRunRecord, then the state two frames into the replay,
  // after the replay, and back in the lobby.
  ASSERT_EQ(lines.size(), 4u) << out;
  const nlohmann::json last = lines[0]["result"];
  ASSERT_TRUE(last.contains("record")) << lines[0];
  EXPECT_GE(last["score"].get<int>(), 6);
  // While a replay runs, this field holds its speed, here the 4 passed to PlayReplay; outside a
  // replay it is null, as the last line checks.
  EXPECT_EQ(lines[1]["run"]["replay"], 4);
  EXPECT_EQ(lines[1]["run"]["seed"], last["seed"]);
  EXPECT_EQ(lines[2]["screens"].back(), "ResultPopup");
  // The replay must end on the recorded score. One side is the popup's text and the other a
  // number, hence the conversion.
  EXPECT_EQ(lines[2]["runPopups"]["result"]["score"], std::to_string(last["score"].get<int>()));
  EXPECT_EQ(lines[3]["lobby"]["shown"], true);
  EXPECT_TRUE(lines[3]["run"]["replay"].is_null());

  // By hand: the record and seed the call printed, then faults.
  GameHarness game(8);
  std::ostringstream sink, err;
  driver::ScriptRunner runner(sink);
  const std::string call = "{\"call\":\"GameManager.PlayReplay\",\"args\":";
  // The order matters: the refused cases come first, and "[]" needs a game without a finished run.
  // The one accepted case is last because it starts a replay, which the final expectation looks
  // for. Speed 3 is refused even with a good seed and record, while 1 and 4 are taken.
  const struct {
    std::string args;
    bool ok;
  } cases[] = {
      {"[1, \"" + last["seed"].get<std::string>() + "\", \"00\"]", false},
      {"[1, \"x\", \"" + last["record"].get<std::string>() + "\"]", false},
      {"[1, \"" + last["seed"].get<std::string>() + "\", \"abc\"]", false},
      {"[3, \"" + last["seed"].get<std::string>() + "\", \"" + last["record"].get<std::string>() + "\"]", false},
      {"[]", false},  // this game has no run of its own yet
      {"[1, \"" + last["seed"].get<std::string>() + "\", \"" + last["record"].get<std::string>() + "\", false]", true},
  };
  for (const auto& c : cases) {
    std::istringstream line(call + c.args + "}\n");
    // Run appends to the same error stream each time, so it is emptied to keep an earlier case's
    // message out of this one's failure text.
    err.str("");
    EXPECT_EQ(runner.Run(line, err) == 0, c.ok) << c.args << ": " << err.str();
  }
  EXPECT_TRUE(GameManager::Instance()->isReplaying());
}

TEST(Driver, TheSampleWholeRunScriptPlaysToTheLobby) {
  std::ifstream file(std::string(CHROMA_SOURCE_DIR) + "/tests/run/whole_run.jsonl");
  ASSERT_TRUE(file) << "tests/run/whole_run.jsonl";
  std::stringstream text;
  text << file.rdbuf();
  int status = -1;
  const std::string out = RunScript(text.str(), 5, &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  // Besides asking for a minimum of output, this keeps lines.back() below from being called on an
  // empty vector.
  ASSERT_GE(lines.size(), 4u);
  bool sawFever = false, sawContinue = false, sawResult = false;
  // The flags gather over all state lines, so the sample may print more of them or move them
  // without breaking the test. The popup comparisons need a stack holding just that one popup;
  // only the last line is tied to a place, the lobby.
  for (const auto& l : lines) {
    sawFever |= l["run"]["isFeverMode"] == true;
    sawContinue |= l["screens"] == nlohmann::json::array({"ContinuePopup"});
    sawResult |= l["screens"] == nlohmann::json::array({"ResultPopup"});
  }
  EXPECT_TRUE(sawFever);
  EXPECT_TRUE(sawContinue);
  EXPECT_TRUE(sawResult);
  EXPECT_EQ(lines.back()["lobby"]["shown"], true);
  EXPECT_EQ(lines.back()["run"]["currentGameState"], "GameEnd");
}

}  // namespace
}  // namespace chroma::testing
