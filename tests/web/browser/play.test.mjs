// The game's browser build in a real headless Chromium, driven over the
// DevTools protocol: chroma-server serves /play from the page folder
// (CHROMA_PLAY_FOLDER, default build/web/play) on a fresh SQLite store; the
// page boots in driver mode and signs in; play.jsonl runs through
// window.chroma.command (the headless driver's lines: a new guest names
// itself, six good steps, a game over, the result's coins collected); the
// state must show the score and coins, the server must hold the same
// balance and best score; and the picture of the run at the script's
// "# picture" mark must match the desktop build's picture of the script up
// to there.
//
// Pictures go to CHROMA_WEB_OUTPUT (default: a folder in the system's
// temporary one): browser.png, desktop.png and diff.png; with
// CHROMA_SCREENSHOT_DIR set, the browser's picture is also saved there as
// play_browser.png (docs/img).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as lib from "./lib.mjs";

const script = path.join(lib.here, "play.jsonl");
const output = process.env.CHROMA_WEB_OUTPUT || path.join(tmpdir(), "chroma-web-browser-output");
const shots = process.env.CHROMA_SCREENSHOT_DIR || "";
// The stand-in page (tests/web/browser/standin) keeps the page contract but
// draws no game, so its picture is not the desktop's.
const standIn = existsSync(path.join(lib.playFolder, "standin.js"));
const name = "Climber";

// The pixel test's thresholds, over the half-size grid (see comparePictures):
// the mean absolute channel difference, and the share of grid pixels off by
// more than 64 in some channel. Text rasterised by another library and
// WebGL's software rasteriser move single pixels; a moved or missing panel,
// a wrong colour or a wrong screen moves these far past them.
const kMeanLimit = 8;
const kFarShareLimit = 0.04;

let server;
let browser;
let page;
let states = [];

before(async () => {
  mkdirSync(output, { recursive: true });
  // The run starts from the driver's GameStart (the seed of the desktop's
  // picture, not a run ticket's) and ends by its GameOver, so it goes to
  // the server in the plain form of older clients; runs.test.mjs plays one
  // the server checks.
  server = await lib.startServer(["--set", "scripts.verify_runs=false"]);
  browser = await lib.launchBrowser(path.join(server.work, "profile"));
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

test("a run in the browser pays its coins to the server's balance", async () => {
  page = await lib.openGame(browser, server.game);
  const first = await lib.state(page);
  assert.equal(first.profile.signedIn, true, "signed in at ready");
  const startCoins = first.profile.coin;

  let runCoins = 0;
  const waits = {
    named: (s) => s.profile.displayName === name && !s.popups.some((p) => p.class === "DisplayNamePopup"),
    result: (s) => {
      runCoins = s.run.coin;
      return s.popups.some((p) => p.class === "ResultPopup" && p.shown);
    },
    paid: (s) => s.profile.coin === startCoins + runCoins,
  };
  const onPicture = async () => {
    writeFileSync(path.join(output, "browser.png"), await page.screenshot({ type: "png" }));
    if (shots) copyFileSync(path.join(output, "browser.png"), path.join(shots, "play_browser.png"));
  };
  states = await lib.runScript(page, lib.readScript(script), waits, { onPicture });
  assert.equal(states.length, 3, "the script prints three states");
  const [running, result, lobby] = states;

  assert.equal(running.hud.score, "6", "six good steps");
  assert.equal(running.run.currentGameState, "GameIng");
  assert.ok(running.run.coin > 0, "the run picked up coins: " + JSON.stringify(running.run));
  assert.equal(running.hud.coin, String(running.run.coin));

  assert.equal(result.run.currentGameState, "GameEnd");
  assert.equal(result.profile.score, 6, "the best score is the run's");

  assert.equal(lobby.profile.coin, startCoins + running.run.coin, "the run's coins are collected");
  assert.equal(lobby.lobby.coin, String(lobby.profile.coin));

  const account = await lib.serverAccount(server.consoleUrl, name);
  assert.equal(account.Balances.CO, lobby.profile.coin, "the server's balance is the one the game shows");
  assert.equal(account.Score.Value, lobby.profile.score, "the server's best score is the one the game shows");

  assert.deepEqual(page.problems, [], "no page errors, refused requests or policy violations");
});

test("the browser's picture matches the desktop build's picture of the same script", async (t) => {
  if (standIn) {
    t.skip("the stand-in page draws no game to compare");
    return;
  }
  if (!existsSync(lib.gameBin)) throw new Error("no desktop build at " + lib.gameBin + " (CHROMA_GAME)");
  assert.ok(existsSync(path.join(output, "browser.png")), "the run above saved its picture");
  const desktop = path.join(output, "desktop.png");
  const prefix = path.join(output, "desktop.jsonl");
  writeFileSync(prefix, lib.scriptToPicture(script));
  lib.desktopPicture(prefix, desktop);
  const result = await lib.comparePictures(browser, readFileSync(path.join(output, "browser.png")),
                                           readFileSync(desktop));
  assert.equal(result.error, undefined, result.error);
  writeFileSync(path.join(output, "diff.png"), Buffer.from(result.diffPng, "base64"));
  const figure = `mean channel difference ${result.mean.toFixed(2)} (limit ${kMeanLimit}), ` +
                 `${(100 * result.farShare).toFixed(2)}% of pixels off by more than 64 ` +
                 `(limit ${100 * kFarShareLimit}%); pictures in ${output}`;
  console.log("browser vs desktop: " + figure);
  assert.ok(result.mean <= kMeanLimit && result.farShare <= kFarShareLimit, figure);
});
