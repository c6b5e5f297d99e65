// The operator console in a real headless Chromium, driven over the DevTools
// protocol: a support operator signs in, finds a player, grants coins with a
// reason, and sees the ledger row and the audit row; the grant form sends
// nothing on Enter, asks to confirm a large amount and says why a refused
// change failed; a viewer sees no guest's custom id.
//
// It starts its own chroma-server (CHROMA_SERVER) on a fresh SQLite file and
// free loopback ports, from the source tree (CHROMA_SOURCE_DIR) for the seed
// and word sheet. With CHROMA_SCREENSHOT_DIR set it saves the player page,
// the audit page and the grant form's confirmation there (docs/img).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { findBrowser } from "../../support/browser/chromium.mjs";
import { serveOnLoopback } from "../../support/browser/server.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const sourceDir = process.env.CHROMA_SOURCE_DIR || path.resolve(here, "../../..");
const serverBin = process.env.CHROMA_SERVER || path.join(sourceDir, "build/default/server/chroma-server");
const shots = process.env.CHROMA_SCREENSHOT_DIR || "";
const password = "a long test password";
const reason = "refund for a lost run";

const work = mkdtempSync(path.join(tmpdir(), "chroma-console-browser-"));
const database = path.join(work, "backend.db");
// A cheap Argon2id cost keeps the test quick; the server's default is not.
const settings = ["--database", database, "--set", "console.password_ops_limit=1",
                  "--set", "console.password_mem_limit_kib=8192",
                  // The players' scores are set in the plain form of older clients.
                  "--set", "scripts.verify_runs=false"];
let server;
let browser;
let game;     // http://127.0.0.1:PORT of the game's API
let console_; // http://127.0.0.1:PORT/ of the console

async function startServer() {
  const started = await serveOnLoopback(serverBin, settings, sourceDir);
  server = started.child;
  game = started.game;
  console_ = started.console;
}

async function post(pathName, body, token) {
  const headers = { "Content-Type": "application/json" };
  if (token) headers.Authorization = "Bearer " + token;
  const r = await fetch(game + pathName, { method: "POST", headers, body: JSON.stringify(body) });
  const data = await r.json();
  assert.equal(r.status, 200, pathName + ": " + JSON.stringify(data));
  return data;
}

// A player as the game makes one: signed in, named, a score, some coins.
async function makePlayer(customId, name, country, score, coins) {
  const signIn = await post("/v1/auth/custom-id", { CustomId: customId, CountryCode: country });
  await post("/v1/account/display-name", { DisplayName: name }, signIn.SessionToken);
  await post("/v1/scripts/run", { FunctionName: "NewBestScore", FunctionParameter: { score } }, signIn.SessionToken);
  if (coins) await post("/v1/scripts/run", { FunctionName: "RewardCoin", FunctionParameter: { coin: coins, AD: false } },
                        signIn.SessionToken);
  return signIn.AccountId;
}

function addOperator(name, role) {
  const added = spawnSync(serverBin, ["operator", "add", name, "--role", role, ...settings],
                          { cwd: sourceDir, input: password + "\n", encoding: "utf8" });
  assert.equal(added.status, 0, added.stderr);
}

before(async () => {
  addOperator("sam", "support");
  addOperator("vera", "viewer");
  await startServer();
  await makePlayer("browser-device-1", "Climber7", "KR", 420, 7);
  await makePlayer("browser-device-2", "Skyward", "IT", 610, 30);
  await makePlayer("browser-device-3", "Tilehop", "RU", 150, 0);

  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--user-data-dir=" + path.join(work, "profile"),
                "--window-size=1280,900"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: findBrowser(), ignoreDefaultArgs: true, args,
                                     defaultViewport: { width: 1280, height: 900 } });
});

after(async () => {
  if (browser) await browser.close();
  if (server && server.exitCode === null) {
    const exited = new Promise((resolve) => server.once("exit", resolve));
    server.kill("SIGTERM");
    await exited;
  }
  rmSync(work, { recursive: true, force: true });
});

// A screenshot for the docs, without the passing notice: the whole page, or
// the element of the selector.
async function shoot(page, name, selector) {
  if (!shots) return;
  await page.$eval("#toast", (node) => { node.hidden = true; });
  if (selector) await (await page.$(selector)).screenshot({ path: path.join(shots, name) });
  else await page.screenshot({ path: path.join(shots, name), fullPage: true });
}

async function textOf(page, selector) {
  return page.$eval(selector, (node) => node.textContent);
}

// A page in a browser context of its own (its own cookies), signed in.
async function signedIn(name) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(20000);
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  await page.goto(console_);
  await page.waitForSelector("#sign-in-name");
  await page.type("#sign-in-name", name);
  await page.type("#sign-in-password", password);
  await page.click("#sign-in-button");
  await page.waitForSelector("#search-input");
  return page;
}

async function openPlayer(page, query) {
  await page.type("#search-input", query);
  await page.keyboard.press("Enter");
  await page.waitForSelector("#players-table a");
  await page.click("#players-table a");
  await page.waitForSelector("#balance-CO");
}

test("a support operator signs in, finds a player, grants coins and sees the ledger and audit rows", async () => {
  const page = await browser.newPage();
  page.setDefaultTimeout(20000);
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(e.message));

  await page.goto(console_);
  await page.waitForSelector("#sign-in-name");
  await page.type("#sign-in-name", "sam");
  await page.type("#sign-in-password", "not the password");
  await page.click("#sign-in-button");
  await page.waitForFunction(() => document.querySelector("#sign-in-error").textContent.length > 0);
  assert.match(await textOf(page, "#sign-in-error"), /wrong name or password/);

  await page.$eval("#sign-in-password", (node) => { node.value = ""; });
  await page.type("#sign-in-password", password);
  await page.click("#sign-in-button");
  await page.waitForSelector("#search-input");
  assert.match(await textOf(page, "#who"), /sam\s*support/);
  const cookies = await page.cookies();
  const session = cookies.find((c) => c.name === "chroma_console");
  assert.ok(session && session.httpOnly && session.sameSite === "Strict", JSON.stringify(cookies));
  assert.equal(await page.evaluate(() => document.cookie), "", "scripts cannot read the session cookie");

  await page.type("#search-input", "climber");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#players-table a");
  assert.equal(await textOf(page, "#players-table a"), "Climber7");
  await page.click("#players-table a");

  await page.waitForSelector("#grant-amount");
  assert.equal(await textOf(page, "#balance-CO"), "7");
  await page.type("#grant-amount", "25");
  await page.type("#grant-reason", reason);
  await page.click("#grant-button");
  await page.waitForFunction((r) => document.querySelector("#ledger-table")?.textContent.includes(r), {}, reason);
  assert.equal(await textOf(page, "#balance-CO"), "32");
  const firstRow = await page.$$eval("#ledger-table tbody tr:first-child td", (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(firstRow.slice(1), ["CO", "+25", "32", "operator sam: " + reason]);
  await page.waitForFunction(() => document.querySelector("#player-audit")?.textContent.includes("player.grant"));
  await shoot(page, "console-player.png");

  await page.click('#nav a[data-page="audit"]');
  await page.waitForSelector("#audit #audit-table");
  const auditRow = await page.$$eval("#audit-table tbody tr:first-child td", (tds) => tds.map((td) => td.textContent));
  assert.equal(auditRow[1], "sam");
  assert.equal(auditRow[2], "player.grant");
  assert.equal(auditRow[4], reason);
  assert.match(auditRow[5], /"Balance":7.*→.*"Balance":32/);
  await shoot(page, "console-audit.png");

  assert.deepEqual(pageErrors, []);
});

test("the grant form sends nothing on Enter, confirms a large amount by name and says why a refusal failed", async () => {
  const page = await signedIn("sam");
  const changes = [];
  page.on("request", (r) => { if (/\/(grant|take)$/.test(r.url())) changes.push(r.url()); });
  await openPlayer(page, "Skyward");
  assert.equal(await textOf(page, "#balance-CO"), "30");

  await page.type("#grant-amount", "999995");
  await page.type("#grant-reason", "a slip of the finger");
  for (const field of ["#grant-amount", "#grant-reason", "#grant-currency"]) {
    await page.focus(field);
    await page.keyboard.press("Enter");
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(changes, [], "Enter sends no grant and no take");
  assert.equal(await textOf(page, "#balance-CO"), "30");
  assert.equal(await page.$eval("#grant-confirm", (node) => node.hidden), true);

  await page.click("#grant-button");
  await page.waitForSelector("#grant-confirm:not([hidden])");
  const question = await textOf(page, "#grant-confirm-text");
  assert.match(question, /Grant 999995 CO to Skyward \([0-9A-F]{16}\)\? That is more than 1000\./);
  assert.deepEqual(changes, [], "nothing is sent before the confirmation");
  await shoot(page, "console-grant-confirm.png", "#grant-card");
  await page.click("#grant-confirm-no");
  assert.equal(await page.$eval("#grant-confirm", (node) => node.hidden), true);
  assert.deepEqual(changes, []);

  // A take of more than the player holds, confirmed: refused, and said so,
  // with the fields left as they were.
  await page.click("#take-button");
  await page.waitForSelector("#grant-confirm:not([hidden])");
  assert.match(await textOf(page, "#grant-confirm-text"), /Take 999995 CO from Skyward/);
  await page.click("#grant-confirm-yes");
  await page.waitForFunction(() => document.querySelector("#grant-outcome").textContent.length > 0);
  assert.match(await textOf(page, "#grant-outcome"), /Take of 999995 CO refused, nothing changed: InsufficientFunds/);
  assert.equal(await page.$eval("#grant-amount", (node) => node.value), "999995");
  assert.equal(await page.$eval("#grant-reason", (node) => node.value), "a slip of the finger");
  assert.equal(await textOf(page, "#balance-CO"), "30");
  assert.equal(changes.length, 1);

  // Support sees the custom id masked and reveals it with a reason.
  assert.equal(await textOf(page, "#custom-id"), "\u2022\u2022\u2022\u2022ce-2");
  assert.ok(!(await page.content()).includes("browser-device"), "support's page shows the id masked");
  await page.type("#reveal-reason", "ticket 12: player asks for the id");
  await page.click("#reveal-button");
  await page.waitForFunction(() => document.querySelector("#custom-id").textContent === "browser-device-2");
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test("a viewer sees no custom id and no grant form", async () => {
  const page = await signedIn("vera");
  await page.type("#search-input", "browser-device-1");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#players-table a");
  assert.ok(!(await textOf(page, "#players-table")).includes("browser-device"));
  await page.click("#players-table a");
  await page.waitForSelector("#balance-CO");
  assert.equal(await textOf(page, "#custom-id"), "hidden");
  assert.equal(await page.$("#grant-form"), null);
  assert.equal(await page.$("#reveal-button"), null);
  const html = await page.content();
  assert.ok(!html.includes("browser-device"), "no custom id anywhere in the page");
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});
