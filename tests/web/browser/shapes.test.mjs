// The game's page on screens of other shapes than its picture: a phone held
// upright (390 x 844 CSS pixels at three device pixels each, touch) and the
// same 19.5:9 screen turned (844 x 390 at two, mouse). The page is driven
// (?driver) against a chroma-server of its own; the session opens the pause
// popup, is resized (turned) while paused, then opens the continue and
// result popups, and taps every button they show at its place on screen
// with the browser's own touch or mouse events, which reach the game
// through the page's input and its mapping of CSS pixels to the picture.
// Its screenshots are the browser's: the bars must be black, each popup's
// panel centred on the picture, and what lies under each tap a drawn button.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import * as lib from "./lib.mjs";

const output = process.env.CHROMA_WEB_OUTPUT || path.join(tmpdir(), "chroma-web-browser-output");
// The stand-in page draws no game and has no boxes to tap.
const standIn = existsSync(path.join(lib.playFolder, "standin.js"));
// The panel colour of the run's popups, the screens' one (content's palette::Panel).
const kRunPanel = [0x24, 0x1d, 0x4a];

let server;

before(async () => {
  mkdirSync(output, { recursive: true });
  // The script's "advance" runs game time ahead of the clock, which the
  // server refuses as a run played too fast (runs.test.mjs plays one at the
  // clock's pace); here the clock's slack covers it, and every run is still
  // replayed and checked.
  if (!standIn) server = await lib.startServer(["--set", "runs.clock_slack_ms=600000"]);
});

after(async () => {
  if (server) await server.stop();
});

// Facts of a screenshot, measured in the page: the bars' lit pixels, the
// drawn panel's span across the middle of its layout box, and the colours
// under the given points. Boxes and points in CSS pixels; the screenshot
// is in device pixels.
async function measure(page, png, { picture, panel, points = [] }) {
  return page.evaluate(async (b64, picture, panel, points, runPanel) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const { data, width, height } = g.getImageData(0, 0, bitmap.width, bitmap.height);
    const ratio = width / window.innerWidth;
    const at = (x, y) => {
      const i = (Math.min(height - 1, Math.max(0, y)) * width + Math.min(width - 1, Math.max(0, x))) * 4;
      return [data[i], data[i + 1], data[i + 2]];
    };
    const distance = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
    // The picture's box in device pixels, a pixel inside each edge (its
    // edges fall between pixels at a fractional pixel ratio).
    const px0 = Math.floor(picture.x * ratio) - 1, px1 = Math.ceil((picture.x + picture.w) * ratio) + 1;
    const py0 = Math.floor(picture.y * ratio) - 1, py1 = Math.ceil((picture.y + picture.h) * ratio) + 1;
    let bars = 0, lit = 0;
    for (let y = 0; y < height; y += 2)
      for (let x = 0; x < width; x += 2) {
        if (x >= px0 && x < px1 && y >= py0 && y < py1) continue;
        ++bars;
        const c = at(x, y);
        if (c[0] + c[1] + c[2] > 0) ++lit;
      }
    const facts = { width, height, ratio, bars, lit, under: points.map((p) => at(Math.round(p.x * ratio), Math.round(p.y * ratio))) };
    if (panel) {
      const y = Math.round((panel.y + panel.h / 2) * ratio);
      const isPanel = (x) => distance(at(x, y), runPanel) < 26;
      const outLeft = Math.floor(panel.x * ratio) - 8 * ratio, outRight = Math.ceil((panel.x + panel.w) * ratio) + 8 * ratio;
      let left = outLeft, right = outRight;
      while (left < outRight && !isPanel(left)) ++left;
      while (right > outLeft && !isPanel(right)) --right;
      facts.panel = { left: left / ratio, right: (right + 1) / ratio, outside: isPanel(outLeft) || isPanel(outRight) };
    }
    return facts;
  }, png.toString("base64"), picture, panel, points, kRunPanel);
}

const shapes = [
  { name: "phone", viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    turned: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, player: "Phone1" },
  { name: "wide", viewport: { width: 844, height: 390, deviceScaleFactor: 2 },
    turned: { width: 390, height: 844, deviceScaleFactor: 2 }, player: "Wide1" },
];

for (const shape of shapes) {
  test(`on a ${shape.viewport.width}x${shape.viewport.height} ${shape.name} screen the popups sit centred and every button takes its tap`, async (t) => {
    if (standIn) {
      t.skip("the stand-in page draws no game");
      return;
    }
    const browser = await lib.launchBrowser(path.join(server.work, "profile-" + shape.name), [], shape.viewport);
    try {
      const page = await lib.openGame(browser, server.game);
      const run = (line) => lib.command(page, typeof line === "string" ? line : JSON.stringify(line));
      const state = () => lib.state(page);
      // A death as a player meets one: a step with a colour the front tile
      // does not take, so the run's record replays on the checking server.
      const wrongStep = async () => {
        const front = (await state()).tiles[0];
        assert.equal(front.isFeverTile, false, "a wrong step needs a tile that judges colours");
        await run({ call: "GameManager.OnClickUp", args: [(front.index + 1) % 3] });
      };
      const screens = (s) => s.screens;
      // The picture's box and a screenshot with its facts, named for the
      // failure messages and kept in the output folder.
      const shot = async (name, panelPath) => {
        const picture = await page.evaluate(() => window.chroma.picture());
        const panel = panelPath ? await page.evaluate((p) => window.chroma.boxOf(p), panelPath) : null;
        const png = await page.screenshot({ type: "png" });
        writeFileSync(path.join(output, `${shape.name}_${name}.png`), png);
        const facts = await measure(page, png, { picture, panel });
        const where = `${shape.name} ${name}`;
        assert.ok(facts.bars > 0, `${where}: no bars to look at`);
        // Drawn for the canvas's present shape: the portrait picture keeps
        // its own (a picture drawn for the canvas before it was resized is
        // stretched by the browser).
        assert.ok(Math.abs(picture.w / picture.h - 1080 / 1920) < 0.01,
                  `${where}: the picture is ${picture.w}x${picture.h} CSS pixels`);
        assert.equal(facts.lit, 0, `${where}: ${facts.lit} of ${facts.bars} bar pixels are lit`);
        if (panel) {
          assert.ok(panel.shown, `${where}: ${panelPath} is not shown`);
          const centre = picture.x + picture.w / 2;
          // The panel's soft edge, which the colour test leaves out, grows
          // with the picture: its edges within a sixtieth of its width.
          const edgeSlack = Math.max(2 / facts.ratio, panel.w / 60), slack = 2 / facts.ratio + 0.5;
          assert.ok(!facts.panel.outside, `${where}: the panel's colour outside its box`);
          assert.ok(Math.abs(facts.panel.left - panel.x) <= edgeSlack &&
                    Math.abs(facts.panel.right - (panel.x + panel.w)) <= edgeSlack,
                    `${where}: the panel is drawn at ${facts.panel.left}..${facts.panel.right}, laid out at ${panel.x}..${panel.x + panel.w}`);
          assert.ok(Math.abs((facts.panel.left + facts.panel.right) / 2 - centre) <= slack,
                    `${where}: the panel is not centred on the picture (centre ${centre})`);
        }
        return { picture, png };
      };
      // A tap (touch on the phone, a click on the wide screen) at the
      // centre of the object's box; with the screenshot before it, what is
      // under the tap must be a drawn button, neither bar nor panel.
      const tap = async (objectPath, before) => {
        const box = await page.evaluate((p) => window.chroma.boxOf(p), objectPath);
        assert.ok(box && box.shown, `${objectPath} is not shown`);
        const x = box.x + box.w / 2, y = box.y + box.h / 2;
        if (before) {
          // The point may fall on a stroke of the button's dark label, whose
          // edges over the face can take the panel's colour: the button is
          // there when any of nine points around it, 1.5 CSS pixels apart,
          // is lit and not the panel's.
          const points = [];
          for (const dy of [-1.5, 0, 1.5]) for (const dx of [-1.5, 0, 1.5]) points.push({ x: x + dx, y: y + dy });
          const under = (await measure(page, before.png, { picture: before.picture, points })).under;
          const isButton = (c) => Math.abs(c[0] - kRunPanel[0]) + Math.abs(c[1] - kRunPanel[1]) +
                                  Math.abs(c[2] - kRunPanel[2]) > 38 && c[0] + c[1] + c[2] > 50;
          assert.ok(under.some(isButton), `${objectPath}: no button under the tap (${JSON.stringify(under)})`);
        }
        if (shape.viewport.hasTouch) await page.touchscreen.tap(x, y);
        else await page.mouse.click(x, y);
      };
      const adWatched = async () => {
        await run({ call: "HouseAds.FinishCountdown" });
        await run({ frames: 1 });
        await run({ call: "HouseAds.PressClose" });
        await run({ advance: 1.2 });
      };

      await run({ call: "DisplayNamePopup.Submit", args: [shape.player] });
      await lib.waitFor(page, "named", (s) => s.profile.displayName === shape.player && !screens(s).includes("DisplayNamePopup"));
      await run({ frames: 2 });
      let before = await shot("lobby");

      // A run, paused with the HUD's button, turned, resumed.
      await tap("Canvas/Lobby/StartButton", before);
      await run({ advance: 1.5 });
      await run({ key: "F" });
      await run({ frames: 3 });
      await tap("Canvas/HUD/PauseButton");
      await run({ frames: 2 });
      let s = await state();
      assert.deepEqual(screens(s), ["PausePopup"], "the HUD's pause button");
      assert.equal(s.run.timeScale, 0);
      await shot("pause", "Canvas/PausePopup/Panel");
      // Turned while paused: the page draws the new shape with no command.
      await page.setViewport(shape.turned);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
      before = await shot("pause_turned", "Canvas/PausePopup/Panel");
      await tap("Canvas/PausePopup/Panel/ResumeButton", before);
      await run({ frames: 2 });
      s = await state();
      assert.deepEqual(screens(s), [], "RESUME");
      assert.equal(s.run.timeScale, 1);
      // Back to the screen's own shape for the rest.
      await page.setViewport(shape.viewport);

      // The first death: the continue popup; too few coins, then the ad.
      await wrongStep();
      await run({ advance: 1.1 });
      before = await shot("continue", "Canvas/ContinuePopup/Panel");
      await tap("Canvas/ContinuePopup/Panel/CoinButton", before);
      await run({ frames: 2 });
      s = await state();
      assert.deepEqual(screens(s), ["ContinuePopup"], "the coin button keeps the offer");
      assert.notEqual(s.toast, "", "the coin button says the coins are too few");
      await tap("Canvas/ContinuePopup/Panel/AdButton");
      await run({ frames: 2 });
      assert.equal((await state()).ads.rewardShowing, true, "the ad button shows the ad");
      await adWatched();
      s = await state();
      assert.deepEqual(screens(s), [], "the ad's reward continues the run");
      assert.equal(s.run.currentGameState, "GameReady");

      // The second death: the result (after the server's answer) and its reward ad.
      await run({ key: "F" });
      await run({ frames: 3 });
      await wrongStep();
      await run({ advance: 1.1 });
      await lib.waitFor(page, "result", (st) => screens(st).includes("ResultPopup"));
      before = await shot("result", "Canvas/ResultPopup/Panel");
      await tap("Canvas/ResultPopup/Panel/RewardAdButton", before);
      await run({ frames: 2 });
      await adWatched();
      await lib.waitFor(page, "confirmation", (st) => screens(st).includes("RewardConfirmPopup"));
      await tap("Canvas/RewardConfirmPopup/BackGround/ButtonClose");
      await run({ frames: 2 });
      s = await state();
      assert.deepEqual(screens(s), [], "the confirmation's OK");
      assert.equal(s.lobby.shown, true);

      // A run left through the pause popup.
      await tap("Canvas/Lobby/StartButton");
      await run({ advance: 1.5 });
      await run({ key: "Escape" });
      await run({ frames: 2 });
      before = await shot("pause_again", "Canvas/PausePopup/Panel");
      await tap("Canvas/PausePopup/Panel/LobbyButton", before);
      await run({ frames: 2 });
      s = await state();
      assert.deepEqual(screens(s), [], "LOBBY");
      assert.equal(s.lobby.shown, true);
      assert.equal(s.run.currentGameState, "GameEnd");

      // A run whose continue is left with the back key, and its result closed.
      await tap("Canvas/Lobby/StartButton");
      await run({ advance: 1.5 });
      await wrongStep();
      await run({ advance: 1.1 });
      await run({ key: "Escape" });
      await run({ frames: 3 });
      await lib.waitFor(page, "result", (st) => screens(st).includes("ResultPopup"));
      before = await shot("result_again", "Canvas/ResultPopup/Panel");
      await tap("Canvas/ResultPopup/Panel/CloseButton", before);
      await run({ frames: 2 });
      await lib.waitFor(page, "lobby", (st) => screens(st).length === 0 && st.lobby.shown);
      assert.deepEqual(page.problems, [], "no page errors, refused requests or policy violations");
    } finally {
      await browser.close();
    }
  });
}
