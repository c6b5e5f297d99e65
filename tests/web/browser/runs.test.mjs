// A run the server checks, played in the browser build against a real
// chroma-server that checks every run (its default): the lobby's start
// plays on the seed of the ticket the page was given, a few good steps, HP
// running out, the continue left, the result closed; the server accepts the
// run's record, holds the score and the coins the page shows, and lists the
// run as accepted. Then a second page plays the kept run from its link,
// /play/?replay=ID, at four times the speed (its picture goes to
// CHROMA_SCREENSHOT_DIR as replay_browser.png when that is set).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import * as lib from "./lib.mjs";

const name = "Checked";
// The stand-in page (tests/web/browser/standin) plays no run of the core.
const standIn = existsSync(path.join(lib.playFolder, "standin.js"));
let server;
let browser;

before(async () => {
  // The driven page runs its frames ahead of the wall clock: a minute of
  // leeway for the game time a record may hold beyond the time since its
  // ticket was issued (a player's page runs in real time).
  server = await lib.startServer(["--set", "runs.clock_slack_ms=60000"]);
  browser = await lib.launchBrowser(path.join(server.work, "profile"));
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

const line = (page, l) => lib.command(page, JSON.stringify(l));

test("a run played in the browser is accepted by the server that checks its record", async (t) => {
  if (standIn) {
    t.skip("the stand-in page plays no run the server could check");
    return;
  }
  const page = await lib.openGame(browser, server.game);
  await line(page, { call: "DisplayNamePopup.Submit", args: [name] });
  await lib.waitFor(page, "named", (s) => s.profile.displayName === name);
  const startCoins = (await lib.state(page)).profile.coin;
  await line(page, { advance: 1 });
  await line(page, { click: "Canvas/Lobby/StartButton" });
  await line(page, { advance: 2 });
  for (let i = 0; i < 8; ++i) {
    await line(page, { key: "F" });
    await line(page, { frames: 9 });
  }
  const running = await lib.state(page);
  assert.equal(running.hud.score, "8", "eight good steps");
  // HP runs out (a death by the run's own rules, which the record replays).
  await line(page, { advance: 14 });
  await lib.waitFor(page, "continue", (s) => s.popups.some((p) => p.class === "ContinuePopup" && p.shown));
  await line(page, { call: "ContinuePopup.Close" });
  const result = await lib.waitFor(page, "result", (s) => s.popups.some((p) => p.class === "ResultPopup" && p.shown));
  assert.equal(result.profile.score, 8, "the server's best is the run's");
  const runCoins = result.run.coin;
  await line(page, { call: "ResultPopup.Close" });
  const lobby = await lib.waitFor(page, "paid", (s) => s.profile.coin === startCoins + runCoins);

  const account = await lib.serverAccount(server.consoleUrl, name);
  assert.equal(account.Score.Value, 8, "the server holds the run's score");
  assert.equal(account.Balances.CO, lobby.profile.coin, "and the coins the game shows");
  const runs = await lib.serverRuns(server.consoleUrl, name);
  assert.equal(runs.length, 1, JSON.stringify(runs));
  assert.equal(runs[0].Result, "accepted", JSON.stringify(runs[0]));
  assert.equal(runs[0].Score, 8);
  assert.equal(runs[0].Coins, runCoins);
  assert.equal(runs[0].Best, true);
  assert.deepEqual(page.problems, [], "no page errors, refused requests or policy violations");
  await page.close();

  // The kept run from its link, on another page (another guest).
  const viewer = await browser.newPage();
  await viewer.goto(server.game + "/play/?driver&seed=5&replay=" + runs[0].RunId + "&speed=4", { waitUntil: "load" });
  await viewer.evaluate(() => window.chroma.ready);
  // A new guest is asked for a name over the replay; it names itself.
  await line(viewer, { call: "DisplayNamePopup.Submit", args: ["Watcher"] });
  const watching = await lib.waitFor(viewer, "replaying", (s) => s.run.replay === 4 && s.run.score >= 4 &&
                                     !s.popups.some((p) => p.class === "DisplayNamePopup" && p.shown));
  assert.equal(watching.run.seed, running.run.seed, "the replay plays the run's own column");
  // With CHROMA_SCREENSHOT_DIR set, the replay's picture for docs/img.
  if (process.env.CHROMA_SCREENSHOT_DIR)
    writeFileSync(path.join(process.env.CHROMA_SCREENSHOT_DIR, "replay_browser.png"), await viewer.screenshot({ type: "png" }));
});
