// What the browser test of the game and its benchmark (bench/web_page.mjs)
// share: a chroma-server of their own on loopback with a fresh SQLite store
// and the game's page folder, Debian's headless Chromium, the page's driver
// (window.chroma) fed the lines of a driver script, the server's balance
// through the operator console's API, and a picture comparison.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { findBrowser } from "../../support/browser/chromium.mjs";
import { serveOnLoopback } from "../../support/browser/server.mjs";

export const here = path.dirname(new URL(import.meta.url).pathname);
export const sourceDir = process.env.CHROMA_SOURCE_DIR || path.resolve(here, "../../..");
export const serverBin = process.env.CHROMA_SERVER || path.join(sourceDir, "build/default/server/chroma-server");
export const gameBin = process.env.CHROMA_GAME || path.join(sourceDir, "build/default/game/chroma");
export let playFolder = path.resolve(process.env.CHROMA_PLAY_FOLDER || path.join(sourceDir, "build/web/play"));
export function setPlayFolder(folder) {
  playFolder = path.resolve(folder);
}
// The game's portrait size: the browser's window and the desktop's picture.
export const width = 540;
export const height = 960;

const operator = { name: "tester", password: "a long test password for the browser" };

// A chroma-server on free loopback ports serving the page folder, with an
// operator for reading balances; stop() ends it and removes its files.
// extra: more command-line settings ("--set", "key=value", ...).
export async function startServer(extra = []) {
  const work = mkdtempSync(path.join(tmpdir(), "chroma-web-browser-"));
  const settings = ["--database", path.join(work, "backend.db"), "--play-folder", playFolder,
                    "--set", "console.password_ops_limit=1", "--set", "console.password_mem_limit_kib=8192",
                    // The driver ends an ad's countdown at once (HouseAds.FinishCountdown)
                    // while the server's clock runs in real time: its views are not timed.
                    "--set", "ads.view_seconds=0",
                    ...extra];
  const added = spawnSync(serverBin, ["operator", "add", operator.name, "--role", "viewer", ...settings],
                          { cwd: sourceDir, input: operator.password + "\n", encoding: "utf8" });
  if (added.status !== 0) throw new Error("operator add failed: " + added.stderr);
  const { child, game, console: consoleAddress } = await serveOnLoopback(serverBin, settings, work);
  const consoleUrl = consoleAddress.replace(/\/$/, "");
  child.stderr.resume();
  return {
    game,
    consoleUrl,
    work,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
      }
      rmSync(work, { recursive: true, force: true });
    },
  };
}

// The browser's pages are `viewport` big (CSS pixels, its pixel ratio,
// touch or not): the game's portrait size unless a test names another.
export async function launchBrowser(profileDir, extraArgs = [],
                                    viewport = { width, height, deviceScaleFactor: 1 }) {
  const args = ["--headless=new", "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-dev-shm-usage", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                "--user-data-dir=" + profileDir, `--window-size=${viewport.width},${viewport.height}`, ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: findBrowser(), ignoreDefaultArgs: true, args, defaultViewport: viewport });
}

// Opens the page in driver mode with the run's seed (the desktop's --seed)
// and waits for window.chroma.ready; the page's errors, refused requests
// and policy violations are collected in page.problems.
export async function openGame(browser, game, seed = 3) {
  const page = await browser.newPage();
  page.setDefaultTimeout(60000);
  page.problems = [];
  page.on("pageerror", (e) => page.problems.push("page error: " + e.message));
  page.on("console", (m) => {
    // A failed load is reported with its address below.
    if (/^Failed to load resource/.test(m.text())) return;
    if (m.type() === "error" || /Content Security Policy/i.test(m.text())) page.problems.push("console: " + m.text());
  });
  // The browser asks for /favicon.ico by itself when a page names no icon;
  // that is not a request of the page.
  page.on("response", (r) => {
    if (r.status() >= 400 && new URL(r.url()).pathname !== "/favicon.ico")
      page.problems.push("answer " + r.status() + ": " + r.url());
  });
  page.on("requestfailed", (r) => page.problems.push("request failed: " + r.url() + " " + r.failure()?.errorText));
  await page.goto(game + "/play/?driver&seed=" + seed, { waitUntil: "load" });
  await page.evaluate(() => window.chroma.ready);
  return page;
}

export async function command(page, line) {
  return page.evaluate((l) => window.chroma.command(l), line);
}

export async function state(page) {
  return JSON.parse(await command(page, '{"state":true}'));
}

// The lines of a driver script: commands, the "# wait: NAME" marks and the
// "# picture" mark.
export function readScript(file) {
  const out = [];
  for (const raw of readFileSync(file, "utf8").split("\n")) {
    const line = raw.trim();
    const wait = line.match(/^#\s*wait:\s*(\S+)/);
    if (wait) out.push({ wait: wait[1] });
    else if (/^#\s*picture\s*$/.test(line)) out.push({ picture: true });
    else if (line && !line.startsWith("#")) out.push({ line });
  }
  return out;
}

// The script's text up to its "# picture" mark: what the desktop draws for
// the browser's picture.
export function scriptToPicture(file) {
  const lines = readFileSync(file, "utf8").split("\n");
  const at = lines.findIndex((l) => /^#\s*picture\s*$/.test(l.trim()));
  return (at < 0 ? lines : lines.slice(0, at)).join("\n") + "\n";
}

// Runs frames until the state satisfies the predicate: a reply of the
// server arrives in real time while the driver's clock stands still.
export async function waitFor(page, what, predicate, tries = 800) {
  let last;
  for (let i = 0; i < tries; ++i) {
    last = await state(page);
    if (predicate(last)) return last;
    await command(page, '{"frames":1}');
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error("the game never reached '" + what + "'; last state: " + JSON.stringify(last).slice(0, 2000));
}

// Runs a script through the page's driver; the states it printed, in
// order. waits maps a mark's name to the predicate waited for there;
// onPicture is called at the picture mark.
export async function runScript(page, steps, waits, { onPicture } = {}) {
  const states = [];
  for (const step of steps) {
    if (step.picture) {
      if (onPicture) await onPicture();
      continue;
    }
    if (step.wait) {
      const predicate = waits[step.wait];
      if (!predicate) throw new Error("no predicate for the wait mark " + step.wait);
      await waitFor(page, step.wait, predicate);
      continue;
    }
    const out = await command(page, step.line);
    if (out) states.push(JSON.parse(out));
  }
  return states;
}

// The account's balances and best score as the server keeps them, read
// through the operator console's API: the one player of a fresh store.
export async function serverAccount(consoleUrl, displayName) {
  const signIn = await fetch(consoleUrl + "/admin/v1/session/sign-in", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ Name: operator.name, Password: operator.password }),
  });
  if (signIn.status !== 200) throw new Error("console sign-in: " + signIn.status + " " + await signIn.text());
  const cookie = signIn.headers.getSetCookie().map((c) => c.split(";")[0]).join("; ");
  const get = async (p) => {
    const r = await fetch(consoleUrl + p, { headers: { Cookie: cookie } });
    if (r.status !== 200) throw new Error(p + ": " + r.status + " " + await r.text());
    return r.json();
  };
  const found = await get("/admin/v1/players?q=" + encodeURIComponent(displayName));
  if (found.Players.length !== 1) throw new Error("players named " + displayName + ": " + JSON.stringify(found));
  return get("/admin/v1/players/" + encodeURIComponent(found.Players[0].AccountId));
}

// The player's checked runs as the console lists them (the one player of
// that name), the latest first.
export async function serverRuns(consoleUrl, displayName) {
  const account = await serverAccount(consoleUrl, displayName);
  const signIn = await fetch(consoleUrl + "/admin/v1/session/sign-in", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ Name: operator.name, Password: operator.password }),
  });
  const cookie = signIn.headers.getSetCookie().map((c) => c.split(";")[0]).join("; ");
  const r = await fetch(consoleUrl + "/admin/v1/players/" + encodeURIComponent(account.Account.AccountId) + "/runs",
                        { headers: { Cookie: cookie } });
  if (r.status !== 200) throw new Error("runs: " + r.status + " " + await r.text());
  return (await r.json()).Runs;
}

// The desktop build's picture of the same script (SDL renderer, no window).
export function desktopPicture(script, out, seed = 3) {
  const r = spawnSync(gameBin, ["--seed", String(seed), "--screenshot", out, "--script", script,
                                "--size", `${width}x${height}`], { cwd: sourceDir, encoding: "utf8" });
  if (r.status !== 0) throw new Error("chroma --screenshot failed (" + r.status + "): " + r.stderr);
}

// Two pictures of the same size compared in the browser, both scaled to a
// half-size grid first (so one-pixel differences of anti-aliasing and glyph
// rasterising average out, and a moved panel still shows): the mean absolute
// difference per channel (0-255) and the share of grid pixels whose largest
// channel difference exceeds `far`. Also a picture of the differences.
export async function comparePictures(browser, pngA, pngB, far = 64) {
  const page = await browser.newPage();
  try {
    await page.goto("about:blank");
    return await page.evaluate(async (a, b, far) => {
      const load = (bytes) => new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => resolve(img);
        img.onerror = () => reject(new Error("not a picture"));
        img.src = "data:image/png;base64," + bytes;
      });
      const [ia, ib] = await Promise.all([load(a), load(b)]);
      if (ia.width !== ib.width || ia.height !== ib.height)
        return { error: `sizes differ: ${ia.width}x${ia.height} and ${ib.width}x${ib.height}` };
      const w = Math.round(ia.width / 2), h = Math.round(ia.height / 2);
      const pixels = (img) => {
        const c = document.createElement("canvas");
        c.width = w; c.height = h;
        const g = c.getContext("2d");
        g.imageSmoothingEnabled = true;
        g.imageSmoothingQuality = "high";
        g.drawImage(img, 0, 0, w, h);
        return g.getImageData(0, 0, w, h).data;
      };
      const pa = pixels(ia), pb = pixels(ib);
      const diff = document.createElement("canvas");
      diff.width = w; diff.height = h;
      const dg = diff.getContext("2d");
      const out = dg.createImageData(w, h);
      let sum = 0, farCount = 0;
      for (let i = 0; i < pa.length; i += 4) {
        let most = 0;
        for (let k = 0; k < 3; ++k) {
          const d = Math.abs(pa[i + k] - pb[i + k]);
          sum += d;
          most = Math.max(most, d);
          out.data[i + k] = Math.min(255, d * 4);
        }
        out.data[i + 3] = 255;
        if (most > far) ++farCount;
      }
      dg.putImageData(out, 0, 0);
      const n = pa.length / 4;
      return { mean: sum / (n * 3), farShare: farCount / n, diffPng: diff.toDataURL("image/png").split(",")[1] };
    }, pngA.toString("base64"), pngB.toString("base64"), far);
  } finally {
    await page.close();
  }
}
