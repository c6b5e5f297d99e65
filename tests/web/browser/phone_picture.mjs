// The page as a player sees it on a phone of 19.5:9 (390 x 844 CSS pixels at
// a pixel ratio of 3, touch), played in real time (not driven): the intro,
// the sign-in, the nickname typed and sent, then the lobby over the phone's
// whole height. Saves the picture as page_phone.png in CHROMA_SCREENSHOT_DIR
// (default: the working folder). Needs what run.sh needs (./dev web, npm ci):
//   node tests/web/browser/phone_picture.mjs
import path from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import * as lib from "./lib.mjs";

const out = path.join(process.env.CHROMA_SCREENSHOT_DIR || process.cwd(), "page_phone.png");
const viewport = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const server = await lib.startServer();
const profile = mkdtempSync(path.join(tmpdir(), "chroma-phone-picture-"));
const browser = await lib.launchBrowser(profile, [], viewport);
try {
  const page = await browser.newPage();
  await page.goto(server.game + "/play/", { waitUntil: "load" });
  // The intro's four seconds and the sign-in; a new player is asked a name:
  // a tap on the field, the name typed, a tap on OK (the popup's places on
  // this screen).
  await sleep(9000);
  await page.touchscreen.tap(195, 462);
  await sleep(300);
  await page.keyboard.type("Climber");
  await sleep(300);
  await page.touchscreen.tap(195, 523);
  await sleep(4000);
  await page.screenshot({ path: out, type: "png" });
  console.log("wrote " + out);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  await server.stop();
}
